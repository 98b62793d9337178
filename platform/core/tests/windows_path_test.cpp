/*
 * Checks the pure split and join functions on text tables, then both path conversions against real
 * files under a scoped machine root. The conversion tests lay out files with Touch and compare the
 * result with the spelling on disk, so upper and lower case in the expected paths matter. Some of
 * them change process-wide state (the current folder, TWL_MACHINE_ROOT, the last error), and those
 * that move the folder or the variable put it back before they end.
 */
#include "platform/core/windows_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/core/last_error.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform {
namespace {
namespace fs = std::filesystem;

struct SplitCase {
  std::string path, drive, folder, name, extension;
};

TEST(WindowsPath, SplitsIntoDriveFolderNameAndExtension) {
  // The rows probe where the cuts fall. In `C:\a.b\c` the dot belongs to the folder, so there is
  // no extension; `c.tar.gz` is cut at its last dot into "c.tar" and ".gz". The single dot of
  // ".profile" is its first character, which leaves the name empty, and "name." keeps a bare "."
  // as its extension.
  const SplitCase cases[] = {
      {R"(C:\Windows\System32\Twl_Tb_x64.dll)", "C:", R"(\Windows\System32\)", "Twl_Tb_x64", ".dll"},
      {"C:/Windows/System32/Twl_Tb_x64.dll", "C:", "/Windows/System32/", "Twl_Tb_x64", ".dll"},
      {R"(d:\mixed/separators\report.TwlDitd)", "d:", R"(\mixed/separators\)", "report", ".TwlDitd"},
      {R"(Data\difxapi.x64.dll)", "", R"(Data\)", "difxapi.x64", ".dll"},
      {R"(C:\Driver\Makefile)", "C:", R"(\Driver\)", "Makefile", ""},
      {R"(C:\a.b\c)", "C:", R"(\a.b\)", "c", ""},
      {R"(C:\a.b\c.tar.gz)", "C:", R"(\a.b\)", "c.tar", ".gz"},
      {R"(C:\logs\)", "C:", R"(\logs\)", "", ""},
      {"C:/", "C:", "/", "", ""},
      {R"(\\server\share)", "", R"(\\server\)", "share", ""},
      {R"(\\server\share\ticket.prn)", "", R"(\\server\share\)", "ticket", ".prn"},
      {"C:out.prn", "C:", "", "out", ".prn"},
      {"out.prn", "", "", "out", ".prn"},
      {".profile", "", "", "", ".profile"},
      {"name.", "", "", "name", "."},
      {"", "", "", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    const WindowsPathParts parts = SplitWindowsPath(c.path);
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_EQ(parts.folder, c.folder);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
    // Holds because the split keeps every separator and dot in its part, so the join has nothing
    // to add. For "C:out.prn" the empty folder must not gain a separator, or the path would change
    // its meaning.
    EXPECT_EQ(JoinWindowsPath(parts), c.path) << "the parts put together give the path back";
  }
}

TEST(WindowsPath, JoinsLikeThePathMakeContract) {
  struct JoinCase {
    std::string drive, folder, name, extension, path;
  };
  // Punctuation is added where it is missing and not doubled where it is present: "C" and "C:"
  // both give "C:", `\Windows` gains a separator while `\Windows\` does not, and "logs/" already
  // counts as ended by its forward slash.
  const JoinCase cases[] = {
      {"C:", R"(\Windows)", "Twl_M37", "dat", R"(C:\Windows\Twl_M37.dat)"},
      {"C", R"(\Windows\)", "Twl_M37", ".dat", R"(C:\Windows\Twl_M37.dat)"},
      {"", "logs/", "Twl_Pm_COM1", "log", "logs/Twl_Pm_COM1.log"},
      {"", "", "name", "", "name"},
      {"D:", "", "", "", "D:"},
      {"", "", "", "", ""},
  };
  for (const JoinCase& c : cases) {
    EXPECT_EQ(JoinWindowsPath(c.drive, c.folder, c.name, c.extension), c.path);
  }
}

// The driver's INI file lies beside its data file, named without the "_x64".
TEST(WindowsPath, SplitAndJoinMakeTheIniPathOfADriverDataFile) {
  WindowsPathParts parts = SplitWindowsPath(R"(C:\Windows\System32\spool\drivers\x64\3\Twl_M37_x64.gpd)");
  ASSERT_TRUE(parts.name.ends_with("_x64"));
  // The 4 is the length of "_x64", turning "Twl_M37_x64" into "Twl_M37". The fatal assertion
  // before it keeps a shorter name from making the subtraction wrap around.
  parts.name.resize(parts.name.size() - 4);
  EXPECT_EQ(JoinWindowsPath(parts.drive, parts.folder, parts.name, "dat"),
            R"(C:\Windows\System32\spool\drivers\x64\3\Twl_M37.dat)");
}

// GoogleTest builds a new fixture for each test, so files touched by one test do not affect the
// matching in another.
class MachinePathTest : public ::testing::Test {
 protected:
  // Creates the parent folders first, since opening a stream does not make them. The argument must
  // be relative: appending an absolute path with `/` would replace the root and write outside it.
  // The temporary stream closes at the end of its statement, so the file is on disk when this
  // returns.
  void Touch(const fs::path& relative) {
    fs::create_directories((root_.path() / relative).parent_path());
    std::ofstream(root_.path() / relative) << "x";
  }
  testing::ScopedMachineRoot root_;
};

TEST_F(MachinePathTest, DriveCIsTheMachineRootAndNamesTakeTheDisksCase) {
  Touch("Windows/System32/Twl_Tb_x64.dll");
  const fs::path& r = root_.path();
  struct Case {
    std::string windows;
    fs::path linux_path;
  };
  // Doubled separators and "." add no name. "new folder" matches nothing, so it and "New.INI" keep
  // the caller's spelling. `C:\Missing\WINDOWS` keeps its capitals although the root has a
  // "Windows", because matching stops at the first missing name. The lower-case
  // "spool/drivers/x64/3" has to exist on disk already; Touch above makes just "Windows/System32".
  const Case cases[] = {
      {R"(C:\)", r},
      {"c:/", r},
      {R"(\Windows)", r / "Windows"},
      {R"(C:\WINDOWS\system32\TWL_TB_X64.DLL)", r / "Windows/System32/Twl_Tb_x64.dll"},
      {R"(C:\windows\SYSTEM32\spool\Drivers\X64\3\)", r / "Windows/System32/spool/drivers/x64/3"},
      {R"(C:\Windows\.\System32\\new folder\New.INI)", r / "Windows/System32/new folder/New.INI"},
      {R"(C:\Missing\WINDOWS)", r / "Missing/WINDOWS"},
  };
  for (const Case& c : cases) {
    std::optional<fs::path> path = WindowsPathToMachinePath(c.windows);
    ASSERT_TRUE(path) << c.windows;
    EXPECT_EQ(*path, c.linux_path) << c.windows;
  }
}

TEST_F(MachinePathTest, ParentNamesNeverLeadOutOfTheMachineRoot) {
  const fs::path& r = root_.path();
  EXPECT_EQ(WindowsPathToMachinePath(R"(C:\..\..\etc\passwd)"), r / "etc/passwd");
  // The first ".." takes back "Windows", the other two find nothing left and are dropped, and "x"
  // lands directly under the root.
  EXPECT_EQ(WindowsPathToMachinePath(R"(C:\Windows\..\..\..\x)"), r / "x");
  EXPECT_EQ(WindowsPathToMachinePath(R"(\..)"), r);
}

TEST_F(MachinePathTest, AnExactNameWinsOverOthersDifferingInCase) {
  Touch("abc/one");
  Touch("ABC/two");
  EXPECT_EQ(WindowsPathToMachinePath(R"(C:\abc)"), root_.path() / "abc");
  EXPECT_EQ(WindowsPathToMachinePath(R"(C:\ABC)"), root_.path() / "ABC");
  // Neither folder is spelled "Abc", so both are candidates; 'A' (0x41) sorts before 'a' (0x61),
  // which makes "ABC" the lowest. The test needs a file system that keeps both spellings apart.
  EXPECT_EQ(WindowsPathToMachinePath(R"(C:\Abc)"), root_.path() / "ABC") << "lowest by byte order";
}

TEST_F(MachinePathTest, RelativePathsStayRelativeToTheCurrentFolder) {
  Touch("Setup/Data/difxapi.x64.dll");
  const fs::path previous = fs::current_path();
  fs::current_path(root_.path() / "Setup");
  EXPECT_EQ(WindowsPathToMachinePath(R"(.\DATA\DIFXAPI.X64.DLL)"), fs::path("Data/difxapi.x64.dll"));
  // The leading ".." is kept, and matching goes on from the parent folder, which is how "data"
  // still becomes "Data".
  EXPECT_EQ(WindowsPathToMachinePath(R"(..\Setup\data)"), fs::path("../Setup/Data"));
  EXPECT_EQ(WindowsPathToMachinePath("."), fs::path("."));
  // The current folder belongs to the whole process. The checks above are EXPECTs, which carry on
  // after a failure, so this restore is still reached.
  fs::current_path(previous);
}

TEST_F(MachinePathTest, PathsNotOnThisMachinesDriveAreRefused) {
  struct Case {
    std::string windows;
    uint32_t error;
  };
  // The last row passes its length of 6 explicitly, because a string built from the bare literal
  // would end at the NUL and the case would test `C:\a` instead.
  const Case cases[] = {
      {R"(D:\data\x.prn)", kErrorPathNotFound},
      {R"(\\server\share\x.prn)", kErrorPathNotFound},
      {R"(\\.\pipe\TREVALO-PRINTMON-PORT-COM1:)", kErrorPathNotFound},
      {"//server/share", kErrorPathNotFound},
      {"C:out.prn", kErrorInvalidName},
      {"C:", kErrorInvalidName},
      {"", kErrorInvalidName},
      {std::string("C:\\a\0b", 6), kErrorInvalidName},
  };
  for (const Case& c : cases) {
    // Cleared before each call so that the code checked below comes from this case and not from
    // the one before it.
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(WindowsPathToMachinePath(c.windows)) << c.windows;
    EXPECT_EQ(GetLastError(), c.error) << c.windows;
  }
}

TEST_F(MachinePathTest, LinuxPathsUnderTheRootComeBackInWindowsForm) {
  const fs::path& r = root_.path();
  EXPECT_EQ(MachinePathToWindowsPath(r), R"(C:\)");
  EXPECT_EQ(MachinePathToWindowsPath(r / ""), R"(C:\)");
  EXPECT_EQ(MachinePathToWindowsPath(r / "Windows/System32/x.dll"), R"(C:\Windows\System32\x.dll)");
  // The path is normalized as text: "inf" and the ".." after it cancel out, and the trailing slash
  // leaves an empty last element that adds no separator.
  EXPECT_EQ(MachinePathToWindowsPath(r / "Windows/./inf/../System32/"), R"(C:\Windows\System32)");

  const fs::path previous = fs::current_path();
  fs::current_path(r / "Windows");
  EXPECT_EQ(MachinePathToWindowsPath("inf/x.inf"), R"(C:\Windows\inf\x.inf)");
  fs::current_path(previous);

  // A root named with a trailing separator is the same root.
  setenv("TWL_MACHINE_ROOT", (r.string() + "/").c_str(), 1);
  EXPECT_EQ(MachinePathToWindowsPath(r / "Windows"), R"(C:\Windows)");
  EXPECT_EQ(MachinePathToWindowsPath(r), R"(C:\)");
  setenv("TWL_MACHINE_ROOT", r.c_str(), 1);

  // Round trip of a path the conversion made.
  const std::optional<fs::path> linux_path = WindowsPathToMachinePath(R"(C:\WINDOWS\INF\oem1.inf)");
  ASSERT_TRUE(linux_path);
  // The result differs from the text that went in: "WINDOWS" and "INF" come back in the disk's
  // spelling, while "oem1.inf" need not exist and is kept as given.
  EXPECT_EQ(MachinePathToWindowsPath(*linux_path), R"(C:\Windows\inf\oem1.inf)");
}

TEST_F(MachinePathTest, LinuxPathsOutsideTheRootAreRefused) {
  const fs::path& r = root_.path();
  struct Case {
    fs::path path;
    uint32_t error;
  };
  // The root is compared element by element, not as a string prefix, so the "-sibling" folder
  // counts as outside. A backslash is legal in a Linux name but would read as a separator in
  // Windows form, hence the different error in the last row.
  const Case cases[] = {
      {"/etc/passwd", kErrorPathNotFound},
      {r / "../elsewhere", kErrorPathNotFound},
      {r.string() + "-sibling/x", kErrorPathNotFound},  // shares the root's name as a prefix
      {r.parent_path(), kErrorPathNotFound},
      {r / "odd\\name", kErrorInvalidName},
  };
  for (const Case& c : cases) {
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(MachinePathToWindowsPath(c.path)) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }
}

}  // namespace
}  // namespace platform

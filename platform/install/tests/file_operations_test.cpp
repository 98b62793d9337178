// File operations with the system's rules: wildcards, moves that never
// replace, replacement in one step, files in use, and deletions put off to
// the next start of the machine.
#include "platform/install/file_operations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::install {
namespace {
namespace fs = std::filesystem;

// Reads in binary mode, so the text compared is the exact bytes on disk. A path that cannot be
// opened gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates an existing file before writing. The stream closes on return, so a test can map, copy
// or move the file straight afterwards.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Keeps a file mapped, as a loaded module is, for its lifetime.
class MappedFile {
 public:
  // The file must exist and hold at least one byte: mmap refuses a length of zero, and text()
  // needs a valid mapping. The descriptor stays open beside the mapping until the destructor runs.
  explicit MappedFile(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY);
    if (fd_ >= 0) {
      size_ = static_cast<size_t>(::lseek(fd_, 0, SEEK_END));
      data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    }
  }
  ~MappedFile() {
    // MAP_FAILED is not a null pointer, so it needs its own check before munmap.
    if (data_ != MAP_FAILED && data_) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would unmap and close the same resources twice.
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // Reads through the mapping rather than by path, so it shows what a process that loaded the file
  // still sees, whatever the name now refers to.
  std::string text() const { return std::string(static_cast<const char*>(data_), size_); }

 private:
  int fd_ = -1;
  void* data_ = MAP_FAILED;
  size_t size_ = 0;
};

class FileOperationsTest : public ::testing::Test {
 protected:
  // Resolved at each call against the current machine root, so it holds only while root_ is alive.
  fs::path Folder() const { return MachineFolderPath(MachineFolder::kPrinterDrivers); }
  // The framework builds a new fixture for each test, so files and pending deletions of one test
  // are not seen by the next.
  platform::testing::ScopedMachineRoot root_;
};

// The table covers letter case, stars that match nothing ("oem.inf", and the last star of
// "a*b*c*"), a prefix that must start the name ("xoem1.inf" fails), and the question mark, which
// takes exactly one character here, so "ab.b" fails "?.?".
TEST(WildcardTest, MatchesAsTheSystemDoes) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"oem12.inf", "oem*.inf", true},
      {"OEM3.INF", "oem*.inf", true},
      {"oem.inf", "oem*.inf", true},
      {"oem12.pnf", "oem*.inf", false},
      {"xoem1.inf", "oem*.inf", false},
      {"Quarnholt-Trevalo-M37.x64.inf", "Quarnholt-Trevalo-M37*.inf", true},
      {"Quarnholt-Trevalo-M24.x64.inf", "Quarnholt-Trevalo-M37*.inf", false},
      {"Quarnholt-Trevalo-M24.x64.inf", "Quarnholt-Trevalo-*.inf", true},
      {"a.b", "?.?", true},
      {"ab.b", "?.?", false},
      {"anything", "*", true},
      {"", "*", true},
      {"abc", "a*b*c*", true},
      {"abd", "a*c", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << c.name << " / " << c.pattern;
  }
}

TEST_F(FileOperationsTest, FindFilesListsMatchingRegularFilesByName) {
  WriteText(Folder() / "oem2.inf", "b");
  WriteText(Folder() / "OEM10.INF", "c");
  WriteText(Folder() / "oem1.inf", "a");
  WriteText(Folder() / "oem1.pnf", "p");
  // A folder whose name matches the pattern, to show that only regular files are listed.
  fs::create_directory(Folder() / "oem9.inf");
  // The order is by byte value, not by number or without regard to case: 'O' comes before 'o', so
  // OEM10.INF precedes oem1.inf although the match itself ignores case.
  EXPECT_EQ(FindFiles(Folder(), "oem*.inf"), (std::vector<std::string>{"OEM10.INF", "oem1.inf", "oem2.inf"}));
  EXPECT_TRUE(FindFiles(Folder() / "missing", "*").empty());
}

TEST_F(FileOperationsTest, MoveNeverReplacesAnExistingFile) {
  WriteText(Folder() / "a.dll", "first");
  WriteText(Folder() / "b.dll", "second");
  EXPECT_FALSE(MoveFile(Folder() / "a.dll", Folder() / "b.dll"));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  EXPECT_EQ(ReadText(Folder() / "b.dll"), "second");
  EXPECT_TRUE(MoveFile(Folder() / "a.dll", Folder() / "c.dll"));
  EXPECT_EQ(ReadText(Folder() / "c.dll"), "first");
  EXPECT_FALSE(fs::exists(Folder() / "a.dll"));
  // The earlier move took a.dll away, so the same source now fails as not found, which is a
  // different error from an occupied target.
  EXPECT_FALSE(MoveFile(Folder() / "a.dll", Folder() / "d.dll"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// This is what lets an installer free the name of a loaded module: move it aside, then delete it
// once nobody maps it.
TEST_F(FileOperationsTest, AMappedFileCanBeMovedButNotDeleted) {
  const fs::path module = Folder() / "Twl_Tb_x64.dll";
  WriteText(module, "module bytes");
  {
    const MappedFile loaded(module);
    EXPECT_TRUE(IsFileInUse(module));
    EXPECT_FALSE(DeleteFile(module));
    EXPECT_EQ(GetLastError(), kErrorAccessDenied);
    // The rest of the test works on the new name, so a failed move ends it here.
    ASSERT_TRUE(MoveFile(module, Folder() / "Del1234.tmp"));
    // Being in use follows the file and not its name: the mapping was made under the old path.
    EXPECT_TRUE(IsFileInUse(Folder() / "Del1234.tmp"));
    EXPECT_FALSE(DeleteFile(Folder() / "Del1234.tmp"));
  }
  // The mapping ended with the block above, so the same deletion that was refused now succeeds.
  EXPECT_FALSE(IsFileInUse(Folder() / "Del1234.tmp"));
  EXPECT_TRUE(DeleteFile(Folder() / "Del1234.tmp"));
  EXPECT_FALSE(DeleteFile(Folder() / "Del1234.tmp"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(FileOperationsTest, DeleteRefusesAFolder) {
  fs::create_directory(Folder() / "sub");
  EXPECT_FALSE(DeleteFile(Folder() / "sub"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_TRUE(fs::is_directory(Folder() / "sub"));
}

TEST_F(FileOperationsTest, ReplacingAFileLeavesAProcessThatMapsItOnTheOldContent) {
  const fs::path installed = Folder() / "Twl_UniDrv_x64.dll";
  const fs::path carried = MachineRoot() / "carried.dll";
  WriteText(installed, "old release");
  WriteText(carried, "new release, longer than the old one");
  // Owner all plus read for the others is 0744, which differs from what a plainly created file
  // gets, so the comparison of permissions below shows that the mode was carried over.
  fs::permissions(carried, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  const MappedFile loaded(installed);
  ASSERT_TRUE(CopyFileReplacing(carried, installed));
  EXPECT_EQ(ReadText(installed), "new release, longer than the old one");
  // The mapping covers the 11 bytes of the old text. Writing the 36 new bytes into the same file
  // could show "new release" here; putting a new file under the name leaves the mapped one
  // unchanged.
  EXPECT_EQ(loaded.text(), "old release");
  EXPECT_EQ(fs::status(installed).permissions(), fs::status(carried).permissions());
  // Nothing of the copy is left beside it.
  EXPECT_EQ(FindFiles(Folder(), "*"), std::vector<std::string>{"Twl_UniDrv_x64.dll"});
}

TEST_F(FileOperationsTest, AFailedCopyLeavesTheTargetAlone) {
  const fs::path installed = Folder() / "Twl_M37_x64.gpd";
  WriteText(installed, "installed");
  EXPECT_FALSE(CopyFileReplacing(MachineRoot() / "missing.gpd", installed));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_EQ(ReadText(installed), "installed");
  fs::create_directory(Folder() / "folder.dll");
  WriteText(MachineRoot() / "source.dll", "x");
  // A folder as the target is refused with the same error as deleting a folder.
  EXPECT_FALSE(CopyFileReplacing(MachineRoot() / "source.dll", Folder() / "folder.dll"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
}

TEST_F(FileOperationsTest, TemporaryNamesAreUniqueEmptyFilesOfThePrefix) {
  // Only the first three letters of the prefix count: "Delete" gives names such as Del0001.tmp,
  // which the pattern below checks.
  const auto first = CreateUniqueTempFile(Folder(), "Delete");
  const auto second = CreateUniqueTempFile(Folder(), "Delete");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const fs::path& name : {*first, *second}) {
    EXPECT_TRUE(MatchesWildcard(name.filename().string(), "Del????.tmp")) << name;
    // The file already exists when its name is returned, which keeps the name reserved for the
    // caller.
    EXPECT_EQ(fs::file_size(name), 0u);
  }
  EXPECT_FALSE(CreateUniqueTempFile(Folder() / "missing", "Del"));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
}

TEST_F(FileOperationsTest, DeletionsPutOffToTheNextStartHappenThenUnlessStillInUse) {
  const fs::path free_file = Folder() / "Del0001.tmp";
  const fs::path busy_file = Folder() / "Del0002.tmp";
  WriteText(free_file, "a");
  WriteText(busy_file, "b");
  ASSERT_TRUE(DeleteFileAtNextStart(free_file));
  ASSERT_TRUE(DeleteFileAtNextStart(busy_file));
  ASSERT_TRUE(DeleteFileAtNextStart(busy_file));  // once is enough
  // The list keeps the order of the requests and holds a path once, so three calls leave two
  // entries.
  EXPECT_EQ(PendingDeletes(), (std::vector<fs::path>{free_file, busy_file}));
  {
    const MappedFile loaded(busy_file);
    // Counts the files really deleted. The mapped one is skipped and stays on the list for a later
    // start, as the checks below confirm.
    EXPECT_EQ(CompletePendingDeletes(), 1u);
  }
  EXPECT_FALSE(fs::exists(free_file));
  EXPECT_TRUE(fs::exists(busy_file));
  EXPECT_EQ(PendingDeletes(), std::vector<fs::path>{busy_file});
  fs::remove(busy_file);  // gone by other means: done as well
  // The count is 0 because nothing was deleted, yet the entry is dropped; otherwise a vanished
  // file would wait on the list for ever.
  EXPECT_EQ(CompletePendingDeletes(), 0u);
  EXPECT_TRUE(PendingDeletes().empty());
}

TEST_F(FileOperationsTest, OnlyFilesOfTheMachineCanWaitForItsStart) {
  // The path lies outside the scoped machine root, so it is refused as a bad parameter and not put
  // on the list.
  EXPECT_FALSE(DeleteFileAtNextStart("/tmp/outside-the-machine-root"));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

}  // namespace
}  // namespace platform::install

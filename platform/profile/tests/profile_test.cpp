/*
 * Runs the profile read and write calls against real files in a fresh machine root and checks both
 * what they return and which bytes land on disk. Tests seed a file with raw bytes or through the
 * write calls, then inspect it through the read calls or byte for byte, so the stored form is
 * pinned down as well as the round trip. Refused calls are judged by their result, by the last
 * error and by what they leave untouched. The later tests turn to folders, permissions, temporary
 * files and locks.
 */
#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <numeric>
#include <sstream>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/profile/profile_file.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::profile {
namespace {
namespace fs = std::filesystem;

// Binary mode keeps CR LF pairs as they are stored. A file that cannot be opened also gives an
// empty string, so a test that must tell a missing file from an empty one asks fs::exists.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Replaces the whole content. The stream closes on return, so the bytes are in the file before the
// next profile call opens it.
void WriteBytes(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every test gets a fresh machine root and one profile file path in it.
class ProfileFile : public ::testing::Test {
 protected:
  // Declaration order matters here: file_ is built from root_ and name_ from file_. name_ then
  // stays unchanged, which keeps the pointer from path() valid for the whole test.
  testing::ScopedMachineRoot root_;
  fs::path file_ = root_.path() / "data.ini";
  std::string name_ = file_.string();
  const char* path() const { return name_.c_str(); }

  // Reads through a buffer prefilled with 0x7F, so the NUL found at buffer[count] must have been
  // written by the call and was not there before. The returned count leaves the NUL out and must
  // stay below size, hence size has to be at least 1.
  std::string Get(const char* section, const char* key, const char* fallback = "<default>", uint32_t size = 256) {
    std::string buffer(size, '\x7F');
    const uint32_t count = GetPrivateProfileString(section, key, fallback, buffer.data(), size, path());
    EXPECT_LT(count, size);
    EXPECT_EQ(buffer[count], '\0');
    return buffer.substr(0, count);
  }
};

TEST_F(ProfileFile, WritingCreatesFileSectionAndKeyWithCrLf) {
  ASSERT_TRUE(WritePrivateProfileString("Printer", "Selected", "M37", path()));
  ASSERT_TRUE(WritePrivateProfileString("Printer", "Speed", "130", path()));
  ASSERT_TRUE(WritePrivateProfileString("Command Lines", "Command 0", "LF", path()));
  EXPECT_EQ(ReadBytes(file_), "[Printer]\r\nSelected=M37\r\nSpeed=130\r\n[Command Lines]\r\nCommand 0=LF\r\n");
}

// The match ignores case, but the rewritten line takes the caller's spelling of the key, while the
// section header keeps its own. The blanks around the first "=", the comments and the empty line
// must survive, and a new key goes after the last line of its section.
TEST_F(ProfileFile, RewritingAKeyKeepsEveryOtherLineByteForByte) {
  const std::string before =
      "; Trevalo data\r\n"
      "[Printer-Info]\r\n"
      "Part-Number = 4711\r\n"
      "Serial-Number=0815\r\n"
      "\r\n"
      "[Printer-Status]\r\n"
      "; refreshed every save\r\n"
      "Printer-State=#03\r\n";
  WriteBytes(file_, before);
  ASSERT_TRUE(WritePrivateProfileString("printer-info", "serial-number", "0816", path()));
  ASSERT_TRUE(WritePrivateProfileString("Printer-Status", "Printer-Error", "[0000]", path()));
  EXPECT_EQ(ReadBytes(file_),
            "; Trevalo data\r\n"
            "[Printer-Info]\r\n"
            "Part-Number = 4711\r\n"
            "serial-number=0816\r\n"
            "\r\n"
            "[Printer-Status]\r\n"
            "; refreshed every save\r\n"
            "Printer-State=#03\r\n"
            "Printer-Error=[0000]\r\n");
}

TEST_F(ProfileFile, ReadsWithoutRegardToCaseAndFallsBackToTheDefault) {
  WriteBytes(file_, "[Printer]\nSelected=  \"M37 Line 1\"  \nEmpty=\n");  // LF only, as a Linux editor leaves it
  EXPECT_EQ(Get("PRINTER", "selected"), "M37 Line 1");
  EXPECT_EQ(Get("Printer", "Empty"), "") << "an empty value is a value, not a missing key";
  EXPECT_EQ(Get("Printer", "Missing", "fallback  \t"), "fallback") << "trailing blanks of the default go";
  // A null default counts as an empty string.
  EXPECT_EQ(Get("Missing", "Selected", nullptr), "");
  // Reset first, so that the code checked below can only come from this read.
  SetLastError(kErrorSuccess);
  EXPECT_EQ(Get("Printer", "Missing"), "<default>");
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  fs::remove(file_);
  EXPECT_EQ(Get("Printer", "Selected"), "<default>") << "a missing file reads as defaults";
}

TEST_F(ProfileFile, CutsValuesToTheCallersBuffer) {
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "abcdef", path()));
  // The size includes the closing NUL: 6 bytes hold "abcde" and the NUL, and 7 is the smallest
  // size that takes all of "abcdef".
  struct Case {
    uint32_t size;
    const char* result;
  } cases[] = {{1, ""}, {2, "a"}, {6, "abcde"}, {7, "abcdef"}, {64, "abcdef"}};
  for (const Case& c : cases) EXPECT_EQ(Get("S", "k", "", c.size), c.result) << c.size;
  EXPECT_EQ(Get("S", "missing", "default", 4), "def") << "the default is cut the same way";
  // A size of 0 leaves no room even for the NUL, so nothing may be written. Get() cannot be used
  // here, since it expects a count below the size.
  char untouched = 'x';
  EXPECT_EQ(GetPrivateProfileString("S", "k", "", &untouched, 0, path()), 0u);
  EXPECT_EQ(untouched, 'x');
}

TEST_F(ProfileFile, ListsSectionsAndKeysAsDoubleNulTerminatedLists) {
  WriteBytes(file_, "[One]\r\na=1\r\nbb=2\r\n[Two]\r\n[ONE]\r\nc=3\r\n");
  // A null section lists the sections, a null key the keys of one section. The whole buffer is
  // returned, not just the counted part, because the closing NULs lie at and after count.
  auto list = [&](const char* section, uint32_t size) {
    std::string buffer(size, '\x7F');
    const uint32_t count = GetPrivateProfileString(section, nullptr, "ignored", buffer.data(), size, path());
    return std::make_pair(count, buffer);
  };
  // "One\0Two\0" and the closing NUL.
  auto [count, buffer] = list(nullptr, 32);
  // Two names of three letters with a NUL each make 4 + 4 = 8; the NUL that closes the list is not
  // counted. [ONE] repeats [One] without regard to case, so it is listed once, in its first
  // spelling.
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(buffer.substr(0, 9), std::string("One\0Two\0\0", 9));
  std::string names(32, '\x7F');
  EXPECT_EQ(GetPrivateProfileSectionNames(names.data(), 32, path()), 8u);
  EXPECT_EQ(names.substr(0, 9), buffer.substr(0, 9));

  std::tie(count, buffer) = list("one", 32);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(buffer.substr(0, 6), std::string("a\0bb\0\0", 6)) << "keys of the first [One] only";

  // Too small: the list is cut after size - 2 bytes and closed with two NULs.
  std::tie(count, buffer) = list(nullptr, 6);
  // Of 6 bytes the last two are kept for NULs, so the four bytes "One\0" fit and the count is 6 -
  // 2.
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(buffer, std::string("One\0\0\0", 6));
  // With 5 bytes only "One" remains before the two NULs, so the count of 3 no longer covers a
  // terminator of the name.
  std::tie(count, buffer) = list(nullptr, 5);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(buffer, std::string("One\0\0", 5));

  // [Two] exists but holds no keys. Both NULs are still written, so a caller walking the list
  // stops at once.
  std::tie(count, buffer) = list("Two", 8);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buffer.substr(0, 2), std::string("\0\0", 2)) << "an empty list";

  // The vector forms follow the same rules: repeated sections merge into one name, and keys come
  // from the first matching section.
  EXPECT_EQ(ReadProfileSectionNames(file_), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(ReadProfileKeyNames(file_, "ONE"), (std::vector<std::string>{"a", "bb"}));
}

TEST_F(ProfileFile, ReadsNumbersAsTheSystemDoes) {
  // The default passed below is 130, which no row expects, so a read that wrongly falls back shows
  // up. Hex and decimal overflow differ: decimal stops at INT_MAX or INT_MIN, while 0x123456789
  // becomes 0xFFFFFFFF, read as -1, and not its low 32 bits 0x23456789.
  struct Case {
    const char* stored;
    int32_t expected;
  } cases[] = {
      {"42", 42},
      {"  -20  ", -20},
      {"+7", 7},
      {"0x1F", 31},
      {"0XfF", 255},
      {"-0x10", -16},
      {"12abc", 12},           // the leading number counts
      {"abc", 0},              // no number at all
      {"0x", 0},
      {"\"150\"", 150},         // quotes go first
      {"2147483647", INT_MAX},
      {"4294967296", INT_MAX},  // decimal stops at the 32-bit ends
      {"-2147483648", INT_MIN},
      {"-99999999999", INT_MIN},
      {"0xFFFFFFFF", -1},       // hex keeps its 32 bits
      {"0x123456789", -1},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WritePrivateProfileString("DefaultSettings", "PrintSpeed", c.stored, path()));
    EXPECT_EQ(GetPrivateProfileInt("DefaultSettings", "PrintSpeed", 130, path()), c.expected) << c.stored;
  }
  // An empty value is a value for the string read but not for the number read, which takes the
  // default here. Text without digits such as "abc" gives 0 instead.
  ASSERT_TRUE(WritePrivateProfileString("DefaultSettings", "PrintSpeed", "", path()));
  EXPECT_EQ(GetPrivateProfileInt("DefaultSettings", "PrintSpeed", 130, path()), 130) << "empty reads as default";
  EXPECT_EQ(GetPrivateProfileInt("DefaultSettings", "Missing", -5, path()), -5);
}

TEST_F(ProfileFile, NullValueDeletesTheKeyAndNullKeyTheSection) {
  WriteBytes(file_, "[Command Lines]\r\nCommand 0=a\r\nCommand 1=b\r\n\r\n[Printer]\r\nSelected=M37\r\n");
  // Only the key's own line goes; the empty line before [Printer] stays.
  ASSERT_TRUE(WritePrivateProfileString("Command Lines", "command 0", nullptr, path()));
  EXPECT_EQ(ReadBytes(file_), "[Command Lines]\r\nCommand 1=b\r\n\r\n[Printer]\r\nSelected=M37\r\n");
  // Deleting the section takes its header, its remaining keys and the empty line that followed
  // them.
  ASSERT_TRUE(WritePrivateProfileString("command lines", nullptr, nullptr, path()));
  EXPECT_EQ(ReadBytes(file_), "[Printer]\r\nSelected=M37\r\n");
  EXPECT_TRUE(WritePrivateProfileString("Command Lines", nullptr, nullptr, path())) << "already gone is fine";
  EXPECT_TRUE(WritePrivateProfileString("Printer", "Missing", nullptr, path()));
  EXPECT_EQ(ReadBytes(file_), "[Printer]\r\nSelected=M37\r\n");

  // Deleting succeeds when there is nothing to delete, and it must not create the file as an
  // ordinary write would.
  const fs::path never = root_.path() / "never.ini";
  EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, never.c_str()));
  EXPECT_FALSE(fs::exists(never)) << "deleting from no file makes no file";
}

// Two upper-case hex digits per byte, then a checksum byte: 01 + 02 + FF is 0x102, of which the
// low byte 02 is stored.
TEST_F(ProfileFile, StructureEntriesAreStoredInTheSystemsForm) {
  const uint8_t block[] = {0x01, 0x02, 0xFF};
  ASSERT_TRUE(WritePrivateProfileStruct("FwPatchToolData", "Block-00", block, sizeof block, path()));
  EXPECT_EQ(ReadBytes(file_), "[FwPatchToolData]\r\nBlock-00=0102FF02\r\n");
}

TEST_F(ProfileFile, AThousandByteBlockRoundTrips) {
  std::vector<uint8_t> block(1000);
  // 37 is odd, so the pattern passes through all 256 byte values before it repeats. The 1000 bytes
  // become 2002 digits with the checksum, a line far longer than an ordinary setting.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
  ASSERT_TRUE(WritePrivateProfileStruct("CommandToolData", "Block-00", block.data(), 1000, path()));
  ASSERT_TRUE(WritePrivateProfileStruct("CommandToolData", "Block-01", block.data(), 800, path()));
  std::vector<uint8_t> back(1000);
  ASSERT_TRUE(GetPrivateProfileStruct("commandtooldata", "block-00", back.data(), 1000, path()));
  EXPECT_EQ(back, block);
  std::vector<uint8_t> shorter(800);
  // The size must equal the stored one exactly, so the 800-byte block is read into 800 bytes and
  // not into the larger buffer.
  ASSERT_TRUE(GetPrivateProfileStruct("CommandToolData", "Block-01", shorter.data(), 800, path()));
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), block.begin()));
}

TEST_F(ProfileFile, AStructureOfAnotherLengthOrWithABadChecksumIsRefused) {
  std::vector<uint8_t> block(764);
  std::iota(block.begin(), block.end(), 0);
  ASSERT_TRUE(WritePrivateProfileStruct("Data", "Block-00", block.data(), 764, path()));
  for (uint32_t size : {763u, 765u, 0u}) {
    // The extra byte gives a real buffer even for size 0 and would show a write past the requested
    // size.
    std::vector<uint8_t> out(size + 1, 0xAA);
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(GetPrivateProfileStruct("Data", "Block-00", out.data(), size, path())) << size;
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
    EXPECT_EQ(out, std::vector<uint8_t>(size + 1, 0xAA)) << "nothing copied for " << size;
  }

  // One data digit changed by hand: the checksum no longer fits.
  std::string text = ReadBytes(file_);
  // "Block-00=" is 9 characters long, and digit 5 after it is the low digit of the third byte.
  // That byte is 02, so it becomes 00: length and digits stay valid and only the sum is off by 2.
  const size_t digit = text.find("Block-00=") + 9 + 5;
  text[digit] = text[digit] == '0' ? '1' : '0';
  WriteBytes(file_, text);
  std::vector<uint8_t> out(764, 0xAA);
  EXPECT_FALSE(GetPrivateProfileStruct("Data", "Block-00", out.data(), 764, path()));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
  EXPECT_EQ(out, std::vector<uint8_t>(764, 0xAA));

  // An entry that does not exist gives another error than a damaged one, so callers can tell them
  // apart.
  EXPECT_FALSE(GetPrivateProfileStruct("Data", "Block-01", out.data(), 764, path()));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(ProfileFile, NullStructureDataDeletesTheEntry) {
  // One byte 07 has the checksum 07, hence "0707" for the entry that remains.
  const uint8_t block[] = {7};
  ASSERT_TRUE(WritePrivateProfileStruct("Data", "Block-00", block, 1, path()));
  ASSERT_TRUE(WritePrivateProfileStruct("Data", "Block-01", block, 1, path()));
  ASSERT_TRUE(WritePrivateProfileStruct("Data", "Block-00", nullptr, 0, path()));
  EXPECT_EQ(ReadBytes(file_), "[Data]\r\nBlock-01=0707\r\n");
  ASSERT_TRUE(WritePrivateProfileStruct("Data", nullptr, nullptr, 0, path()));
  EXPECT_EQ(ReadBytes(file_), "");
}

TEST_F(ProfileFile, RefusesWhatWouldNotReadBackAsWritten) {
  // The literal is split after \xF7 because the hex escape would otherwise take the following FF
  // as more of its digits. The byte itself is outside ASCII and must pass through unchanged.
  ASSERT_TRUE(WritePrivateProfileString("User Defined Commands", "Command 1", "Form Feed\xF7" "FF", path()));
  const std::string before = ReadBytes(file_);
  // Rows break the line format in different places: a line break in the value starts a new line,
  // "=" in a key moves the split between key and value, a leading ";" makes a comment, and "]"
  // ends the header early. An empty key is refused too, unlike a null key, which means the whole
  // section.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"User Defined Commands", "Command 8", "Print Image\n#0\xF7GS [27 02 00]"},  // would split the entry
      {"User Defined Commands", "Command 8", "a\rb"},
      {"User Defined Commands", "a=b", "x"},
      {"User Defined Commands", ";x", "x"},
      {"User Defined Commands", "", "x"},
      {"A]B", "k", "x"},
      {"", "k", "x"},
      {nullptr, "k", "x"},
  };
  for (const Case& c : cases) {
    SetLastError(kErrorSuccess);
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path())) << (c.key ? c.key : "");
    EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  }
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", nullptr));
  // The refused writes must leave the earlier content exactly as it was.
  EXPECT_EQ(ReadBytes(file_), before);
  EXPECT_EQ(Get("User Defined Commands", "Command 1"), "Form Feed\xF7" "FF");
}

TEST_F(ProfileFile, AMissingFolderFailsAndIsNotCreated) {
  const fs::path nowhere = root_.path() / "no-such-folder" / "x.ini";
  SetLastError(kErrorSuccess);
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", nowhere.c_str()));
  EXPECT_EQ(GetLastError(), kErrorPathNotFound);
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST_F(ProfileFile, ARewriteLeavesNoTemporaryFileAndKeepsThePermissions) {
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "1", path()));
  // Mode 0640 is set by hand between the two writes, so the second one has to carry it over to the
  // new content.
  fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "2", path()));
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_.path())) {
    // Folders in the machine root are skipped; a leftover temporary file beside data.ini would
    // appear as a second name.
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"data.ini"}));
}

TEST_F(ProfileFile, TheLockFileLivesInTheMachineRootAndOnePerFileWhateverItsPath) {
  const fs::path folder = root_.path() / "package";
  // "sub" must really exist, since a path through "sub/.." is resolved below.
  fs::create_directories(folder / "sub");
  fs::create_directory_symlink(folder, root_.path() / "link");
  const fs::path file = folder / "Twl_M37.dat";
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "v", file.c_str()));

  // Nothing beside the profile but the profile.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Byte order puts the capital T before the small s.
  EXPECT_EQ(names, (std::vector<std::string>{"Twl_M37.dat", "sub"}));
  const fs::path lock = ProfileLockPath(file);
  EXPECT_EQ(lock.parent_path(), MachineFolderPath(MachineFolder::kProfileLocks));
  EXPECT_TRUE(fs::is_regular_file(lock));

  // Other paths to the same file share its lock; another file has its own.
  EXPECT_EQ(ProfileLockPath(root_.path() / "link" / "Twl_M37.dat"), lock);
  EXPECT_EQ(ProfileLockPath(folder / "sub" / ".." / "Twl_M37.dat"), lock);
  EXPECT_EQ(ProfileLockPath(folder / "." / "Twl_M37.dat"), lock);
  EXPECT_NE(ProfileLockPath(folder / "Twl_M24.dat"), lock);
  // File names keep their case, unlike section and key names, so this is a different file with a
  // lock of its own.
  EXPECT_NE(ProfileLockPath(folder / "twl_m37.dat"), lock);

  // Removing the package's folder leaves the lock where it was, usable again.
  fs::remove_all(folder);
  // The folder has to be made again by the test, because a write does not create a missing one.
  fs::create_directories(folder);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "w", file.c_str()));
  EXPECT_EQ(ProfileLockPath(file), lock);
}

// A name without any folder is placed in the Windows folder, which the write creates when it is
// absent. A path with a missing folder is refused instead.
TEST_F(ProfileFile, ABareFileNameLivesInTheWindowsFolder) {
  fs::remove_all(MachineFolderPath(MachineFolder::kWindows));
  ASSERT_TRUE(WritePrivateProfileString("Printer", "Selected", "M37", "Twl-PrintTerminal.INI"));
  EXPECT_EQ(ReadBytes(MachineFolderPath(MachineFolder::kWindows) / "Twl-PrintTerminal.INI"),
            "[Printer]\r\nSelected=M37\r\n");
  char buffer[16];
  EXPECT_EQ(GetPrivateProfileString("Printer", "Selected", "", buffer, sizeof buffer, "Twl-PrintTerminal.INI"), 3u);
  EXPECT_STREQ(buffer, "M37");
}

}  // namespace
}  // namespace platform::profile

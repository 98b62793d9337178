// Building and writing upload files: the layout byte for byte, the texts, and
// that a failed write never costs the file that was there before.
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_records.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::upload {
namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// A fixed time, so that two builds of the same contents can be compared byte for byte.
constexpr UploadBuildTime kNewYearsEve{2023, 12, 31, 23, 30, 0};

uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// The top byte is made unsigned before its shift, because as an int a value of 0x80 or more would
// run into the sign bit. The caller must make sure that four bytes follow.
uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Byte i is (7 + i) modulo 256, so the values run from 7 to 255 and go on at 0 from index 249.
// Bytes that are moved or swapped therefore show up in a comparison.
Bytes Counting(size_t n) {
  Bytes data(n);
  std::iota(data.begin(), data.end(), uint8_t{7});
  return data;
}

// A file that cannot be opened reads as empty, so a match with expected bytes also shows that the
// file exists.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that ends with the statement, so the text is written out and the file
// closed before the test goes on.
void WriteAll(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// EXPECT_EQ is used because the ASSERT macros return without a value and do not compile in a
// function that returns bytes; after a failure the caller still gets whatever the vector holds.
Bytes Build(const UploadFileContents& contents, std::string_view name, const UploadBuildTime& time = kNewYearsEve) {
  Bytes file;
  EXPECT_EQ(BuildUploadFile(contents, name, time, file), UploadFileError::kNone);
  return file;
}

// With 3 bytes of data the parts lie at 0 (file header), 307 (block header), 339 (data), 342
// (CRC-16) and 344 (CRC-32), which makes 348 = 3 + 345 bytes. The size field counts the block with
// its header and CRC, 3 + 34 = 37, but neither the file's header nor its trailer.
TEST(UploadFileBuild, LaysOutHeaderBlockAndTrailerByteForByte) {
  const Bytes data = {0x11, 0x22, 0x33};
  const Bytes file = Build({kContentImages, kContentsRegisteredImages, "Twl-ImageTool", data}, "LOGOS");
  ASSERT_EQ(file.size(), data.size() + 345);

  EXPECT_EQ(U16(file, 0), 307);
  EXPECT_EQ(U16(file, 2), 1);
  EXPECT_EQ(U16(file, 4), 0x0040);
  EXPECT_EQ(U32(file, 6), data.size() + 34);
  EXPECT_EQ(U32(file, 10), 20231231u);
  EXPECT_EQ(U32(file, 14), 233000u);
  // Reads up to the first NUL; the loop below then checks that the rest of the header, from that
  // NUL on, is zero.
  const std::string text(reinterpret_cast<const char*>(&file[18]));
  EXPECT_EQ(text,
            "PRINTER    \tQUARNHOLT TREVALO\nPURPOSE    \tBINARY UPLOAD FILE\nCONTENTS   \tREGISTERED IMAGES\n"
            "REVISION   \t1\nBUILD      \t2023.12.31-23:30:00 UTC\nAPPLICATION\tTwl-ImageTool\n");
  for (size_t i = 18 + text.size(); i < 307; ++i) ASSERT_EQ(file[i], 0) << "header byte " << i;

  EXPECT_EQ(U16(file, 307), kContentImages);
  EXPECT_EQ(U32(file, 309), data.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[313])), "LOGOS");
  for (size_t i = 313 + 5; i < 339; ++i) ASSERT_EQ(file[i], 0) << "block header byte " << i;
  EXPECT_EQ(Bytes(file.begin() + 339, file.begin() + 342), data);
  EXPECT_EQ(U16(file, 342), Crc16X25(data));
  EXPECT_EQ(U32(file, 344), Crc32(std::span(file).first(344)));
}

TEST(UploadFileBuild, EachBuilderGivesOneBlockOfItsTypeThatChecksAndWalks) {
  // The lengths include 0, since a block without data is valid, and 70000, which does not fit into
  // 16 bits and so needs the whole 32-bit length field.
  const struct {
    uint16_t type;
    std::string_view contents;
    std::string_view application;
    size_t length;
  } builders[] = {
      {kContentImages, kContentsRegisteredImages, "Twl-ImageTool", 1000},
      {kContentFont1, kContentsRegisteredFonts, "Twl-FontTool-V1.00", 0},
      {kContentFont2, kContentsRegisteredFonts, "Twl-FontTool-V1.00", 256},
      {kContentWideFont, kContentsWideFont, "Twl-WideFontTool-V1.00", 70000},
      {kContentTicketValidation, kContentsTicketValidation, "Twl-ValidationTool", 1},
  };
  for (const auto& b : builders) {
    SCOPED_TRACE(b.application);
    const Bytes data = Counting(b.length);
    const Bytes file = Build({b.type, b.contents, b.application, data}, "name");
    ASSERT_EQ(file.size(), b.length + 345);
    const UploadFileCheckResult check = CheckUploadFile(file);
    ASSERT_TRUE(check.valid());
    EXPECT_EQ(check.info->content_mask, 1u << b.type);
    EXPECT_EQ(check.info->size, b.length + 34);
    EXPECT_NE(check.info->information_text.find("CONTENTS   \t" + std::string(b.contents) + "\n"), std::string::npos);
    EXPECT_TRUE(check.info->information_text.ends_with("APPLICATION\t" + std::string(b.application) + "\n"));
    const BlockWalk walk = WalkUploadBlocks(check.info->block_area);
    ASSERT_TRUE(walk.complete());
    ASSERT_EQ(walk.blocks.size(), 1u);
    EXPECT_EQ(walk.content_mask, 1u << b.type);
    EXPECT_TRUE(walk.blocks[0].checksum_matches());
    EXPECT_TRUE(std::ranges::equal(walk.blocks[0].data, data));
  }
}

TEST(UploadFileBuild, BlockNameKeepsAtMostTwentyCharacters) {
  const struct {
    std::string name;
    std::string kept;
  } cases[] = {
      {"", ""},
      {"A", "A"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
  };
  for (const auto& c : cases) {
    const Bytes file = Build({kContentLogo, "X", "Y", {}}, c.name);
    // Compares all 21 bytes of the field, not only the text: a name of 25 letters keeps 20, and
    // the last byte stays NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[313]), 21), c.kept + std::string(21 - c.kept.size(), '\0'))
        << c.name;
  }
  // The folders and the last extension are dropped, so the earlier dot stays in Twl_Firmware.v2;
  // the cut to 20 characters applies to what is left.
  EXPECT_EQ(UploadBlockName("/a/b.c/Twl_Firmware.v2.TwlBin"), "Twl_Firmware.v2");
  EXPECT_EQ(UploadBlockName("ImagesForTheLobbyPrinterNo3.TwlBin"), "ImagesForTheLobbyPri");
}

// The application's name stands in the last line, so it is what gets cut, together with its line
// end. 256 characters remain, and the last byte of the 257-byte field, at 18 + 256 = 274, stays
// NUL.
TEST(UploadFileBuild, InformationTextIsCutToItsField) {
  const std::string application(400, 'a');
  const std::string text = UploadInformationText(kContentsWideFont, application, kNewYearsEve);
  EXPECT_EQ(text.size(), kInformationTextBytes - 1);
  const Bytes file = Build({kContentWideFont, kContentsWideFont, application, {}}, "w");
  EXPECT_EQ(file[18 + 256], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[18]), 256), text);
  EXPECT_TRUE(CheckUploadFile(file).valid());
}

TEST(UploadFileBuild, ClockReadingIsTheUtcTimeOfDay) {
  // The clock is read between two readings of the C library's UTC time; it
  // must equal one of them (they differ only across a second boundary).
  auto utc = [] {
    const time_t now = time(nullptr);
    tm parts{};
    gmtime_r(&now, &parts);
    // tm counts years from 1900 and months from 0, hence the two additions.
    return UploadBuildTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                           parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  };
  auto same = [](const UploadBuildTime& a, const UploadBuildTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
  };
  const UploadBuildTime before = utc();
  const UploadBuildTime read = CurrentUtcBuildTime();
  const UploadBuildTime after = utc();
  EXPECT_TRUE(same(read, before) || same(read, after))
      << read.year << "-" << read.month << "-" << read.day << " " << read.hour << ":" << read.minute << ":"
      << read.second;
}

// The five codes share three texts: none for success, one about memory without the path, and one
// that quotes the path as it stands. The code can therefore not be told from the text.
TEST(UploadFileBuild, FailureTextsOfTheBuilders) {
  EXPECT_EQ(UploadFileErrorText(UploadFileError::kNone, "x"), "");
  EXPECT_EQ(UploadFileErrorText(UploadFileError::kOutOfMemory, "x"), "ERROR\nCOULD NOT ALLOCATE MEMORY FOR UPLOAD DATA");
  EXPECT_EQ(UploadFileErrorText(UploadFileError::kTooLarge, "x"), "ERROR\nCOULD NOT ALLOCATE MEMORY FOR UPLOAD DATA");
  EXPECT_EQ(UploadFileErrorText(UploadFileError::kCannotCreate, "C:\\Data\\a.TwlBin"),
            "ERROR\nCOULD NOT CREATE/OPEN FILE \"C:\\Data\\a.TwlBin\"");
  EXPECT_EQ(UploadFileErrorText(UploadFileError::kCannotWrite, "b"), "ERROR\nCOULD NOT CREATE/OPEN FILE \"b\"");
}

class UploadFileWrite : public ::testing::Test {
 protected:
  // Names of the folder's entries, to see that no temporary is left behind.
  std::vector<std::string> Entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(names);
    return names;
  }

  platform::testing::ScopedMachineRoot root_;
  // The folder is only named here, not created. The members below and above depend on their order:
  // root_ must come before folder_, and data_ before contents_, as each is used to initialise the
  // later one.
  fs::path folder_ = root_.path() / "out";
  Bytes data_ = Counting(600);
  UploadFileContents contents_{kContentTicketValidation, kContentsTicketValidation, "Twl-ValidationTool", data_};
};

TEST_F(UploadFileWrite, WritesTheBuiltFileNamedAfterItsPath) {
  fs::create_directories(folder_);
  const fs::path path = folder_ / "Validation-Lobby.TwlBin";
  ASSERT_EQ(WriteUploadFile(path, contents_, kNewYearsEve), UploadFileError::kNone);
  // The block's name comes from the path, without folder and extension, so building with that name
  // directly must give the same bytes.
  EXPECT_EQ(ReadAll(path), Build(contents_, "Validation-Lobby"));
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"Validation-Lobby.TwlBin"});
}

TEST_F(UploadFileWrite, ReplacesAnExistingFileAndKeepsItsPermissions) {
  fs::create_directories(folder_);
  const fs::path path = folder_ / "v.TwlBin";
  WriteAll(path, "an older upload file, longer than the new one would be if it were only truncated...");
  // These permissions are 0640, while a new file under a umask of 022 would get 0644, so a
  // replacement that did not take over the old ones would show.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(WriteUploadFile(path, contents_, kNewYearsEve), UploadFileError::kNone);
  EXPECT_EQ(ReadAll(path), Build(contents_, "v"));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"v.TwlBin"});
}

TEST_F(UploadFileWrite, AFailedWriteLeavesWhatWasThereAndNoTemporary) {
  // A folder that does not exist: nothing can be created.
  EXPECT_EQ(WriteUploadFile(folder_ / "missing" / "x.TwlBin", contents_), UploadFileError::kCannotCreate);

  // A target that cannot be replaced (a folder with a file in it): the
  // new file is written, cannot be put in place, and is removed again.
  fs::create_directories(folder_ / "taken.TwlBin");
  WriteAll(folder_ / "taken.TwlBin" / "inside", "kept");
  // A file that was written but cannot be put in place counts as not created; kCannotWrite is for
  // a write that fails, as under the size limit below.
  EXPECT_EQ(WriteUploadFile(folder_ / "taken.TwlBin", contents_), UploadFileError::kCannotCreate);
  EXPECT_EQ(ReadAll(folder_ / "taken.TwlBin" / "inside"), Bytes({'k', 'e', 'p', 't'}));
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"taken.TwlBin"});
}

// Files of this process may grow to `bytes` while it lives: writing past it
// fails as on a full device, for the superuser too.
class ScopedFileSizeLimit {
 public:
  // The limit holds for the whole process. The signal is ignored before the limit is lowered, as
  // its default action ends the process. Only the soft limit changes, because a process without
  // privileges could lower the hard one but not raise it again.
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &kept_);
    kept_signal_ = std::signal(SIGXFSZ, SIG_IGN);  // a failed write instead of the signal
    rlimit limited = kept_;
    limited.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  // Undone in this order, so that the signal is not back in force while the low limit still holds.
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &kept_);
    std::signal(SIGXFSZ, kept_signal_);
  }
  // False when the limit could not be lowered; a test must check it, or its write would simply
  // succeed.
  bool set() const { return set_; }

 private:
  rlimit kept_{};
  void (*kept_signal_)(int) = SIG_DFL;
  bool set_ = false;
};

// The new file cannot be written whole (the device fills up): the write
// fails, the old file stays as it was and the part written is removed.
TEST_F(UploadFileWrite, AWriteThatFailsKeepsTheOldFileAndLeavesNoTemporary) {
  fs::create_directories(folder_);
  const fs::path path = folder_ / "old.TwlBin";
  WriteAll(path, "old");
  // Declared outside the block so that the limit is gone before the results are checked and
  // reported. The upload file would have 600 + 345 = 945 bytes, well past the 100 allowed.
  UploadFileError error = UploadFileError::kNone;
  {
    ScopedFileSizeLimit full(100);  // the header alone is 345 bytes
    ASSERT_TRUE(full.set());
    error = WriteUploadFile(path, contents_);
  }
  EXPECT_EQ(error, UploadFileError::kCannotWrite);
  EXPECT_EQ(ReadAll(path), Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"old.TwlBin"});
}

}  // namespace
}  // namespace twl::upload

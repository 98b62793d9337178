#include "platform/spooler/model_data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/core/last_error.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::spooler {
namespace {

TEST(ModelData, TheFixturesDataReadsBack) {
  std::string error;
  const std::optional<ModelData> data = ParseModelData(testing::kModelData, &error);
  ASSERT_TRUE(data) << error;
  EXPECT_EQ(data->driver_version, 1);
  EXPECT_EQ(data->resolution, 203);
  EXPECT_EQ(data->printable_width, 640);
  ASSERT_EQ(data->bins.size(), 2u);
  EXPECT_EQ(data->bins[1].number, 15);
  EXPECT_EQ(data->bins[1].name, "M37 DEFAULT");
  ASSERT_EQ(data->papers.size(), 2u);
  EXPECT_EQ(data->papers[0].number, 256);
  EXPECT_EQ(data->papers[0].name, "M37: 80mm x 3000mm");
  EXPECT_EQ(data->papers[0].width, 800);
  EXPECT_EQ(data->papers[0].length, 30000);
  EXPECT_EQ(data->default_bin, 15);
  EXPECT_EQ(data->default_paper, 256) << "without a default the first paper is it";
  EXPECT_EQ(data->private_devmode, (std::vector<uint8_t>{0x18, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0,
                                                         0,    0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0}));
}

TEST(ModelData, LayoutFreedomsThatTheFormatAllows) {
  const std::optional<ModelData> data = ParseModelData(
      "\r\n   # indented comment\r\n"
      "model-data\t1\r\n"
      "bin 3 \"Lower tray\"   # a comment after a statement\r\n"
      "private-devmode 0a0B\r\n"
      "private-devmode\tFF   00\n"
      "paper 9 \"\xB5-wide \xF7 1\" 1 32767");  // code page 1252 in names, no final line end
  ASSERT_TRUE(data);
  ASSERT_EQ(data->bins.size(), 1u);
  EXPECT_EQ(data->bins[0].name, "Lower tray");
  EXPECT_EQ(data->default_bin, 3);
  EXPECT_EQ(data->private_devmode, (std::vector<uint8_t>{0x0A, 0x0B, 0xFF, 0x00}));
  ASSERT_EQ(data->papers.size(), 1u);
  EXPECT_EQ(data->papers[0].name, "\xB5-wide \xF7 1");

  const std::optional<ModelData> bare = ParseModelData("model-data 1\n");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->bins.empty());
  EXPECT_EQ(bare->default_bin, 0);
  EXPECT_EQ(bare->default_paper, 0);
  EXPECT_EQ(bare->printable_width, 0) << "not given: the paper's width is printed on";
}

TEST(ModelData, BrokenTextIsRefusedWithItsLine) {
  struct Case {
    std::string text;
    const char* line;  // the line named in the message, or nullptr for a message of the whole file
  } const cases[] = {
      {"", nullptr},
      {"# only a comment\n", nullptr},
      {"bin 1 \"X\"\nmodel-data 1\n", "line 1"},
      {"model-data 2\n", "line 1"},
      {"model-data 1 1\n", "line 1"},
      {"model-data 1\nbin 0 \"X\"\n", "line 2"},
      {"model-data 1\nbin 32768 \"X\"\n", "line 2"},
      {"model-data 1\nbin -1 \"X\"\n", "line 2"},
      {"model-data 1\nbin 1.5 \"X\"\n", "line 2"},
      {"model-data 1\nbin 1 \"\"\n", "line 2"},
      {"model-data 1\nbin 1 X\n", "line 2"},
      {"model-data 1\nbin 1 \"unterminated\n", "line 2"},
      {"model-data 1\nbin 1 \"" + std::string(kMaxBinName + 1, 'b') + "\"\n", "line 2"},
      {"model-data 1\nbin 1 \"tab\there\"\n", "line 2"},
      {"model-data 1\nbin 1 \"A\"\"B\"\n", "line 2"},
      {"model-data 1\nbin 1 \"A\" extra\n", "line 2"},
      {"model-data 1\nbin 1 \"A\"\nbin 1 \"B\"\n", "line 3"},
      {"model-data 1\npaper 1 \"P\" 800\n", "line 2"},
      {"model-data 1\npaper 1 \"P\" 0 100\n", "line 2"},
      {"model-data 1\npaper 1 \"" + std::string(kMaxPaperName + 1, 'p') + "\" 1 1\n", "line 2"},
      {"model-data 1\nbin 1 \"A\"\ndefault-bin 2\n", nullptr},
      {"model-data 1\ndefault-paper 7\n", nullptr},
      {"model-data 1\nprivate-devmode ABC\n", "line 2"},
      {"model-data 1\nprivate-devmode GG\n", "line 2"},
      {"model-data 1\nprivate-devmode\n", "line 2"},
      {"model-data 1\nprivate-devmode " + std::string(2 * (kMaxPrivateDevModeSize + 1), '0') + "\n", "line 2"},
      {"model-data 1\ntray 1 \"A\"\n", "line 2"},
      {"model-data 1\ndriver-version 65536\n", "line 2"},
      {"model-data 1\nprintable-width 0\n", "line 2"},
      {"model-data 1\nprintable-width 640 dots\n", "line 2"},
      {"model-data 1\n" + std::string(kMaxModelDataSize, '#'), nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    SetLastError(0);
    EXPECT_FALSE(ParseModelData(c.text, &error)) << c.text.substr(0, 80);
    EXPECT_EQ(GetLastError(), kErrorInvalidData);
    EXPECT_FALSE(error.empty());
    if (c.line) {
      EXPECT_EQ(error.rfind(std::string(c.line) + ":", 0), 0u) << error;
    } else {
      EXPECT_EQ(error.find("line "), std::string::npos) << error;
    }
  }
}

TEST(ModelData, AMissingFileIsNotFound) {
  EXPECT_FALSE(LoadModelData("/nonexistent/Twl_M37_x64.gpd"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

// A file is not read again while it is unchanged, and a change is always
// seen: another write time, or a write so soon after the last that the file
// system's clock might not have moved.
TEST(ModelData, AFileChangedSinceItWasReadIsReadAgain) {
  platform::testing::ScopedMachineRoot root;
  const std::filesystem::path file = root.path() / "Twl_M37_x64.gpd";
  // The same size each time: only the resolution's digits differ.
  const auto write = [&](std::string_view resolution, std::optional<time_t> written) {
    std::string text(testing::kModelData);
    text.replace(text.find("203"), 3, resolution);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    if (written) {
      const timespec times[2] = {{*written, 0}, {*written, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
  };
  const time_t now = ::time(nullptr);
  write("203", now - 60);
  ASSERT_TRUE(LoadModelData(file));
  EXPECT_EQ(LoadModelData(file)->resolution, 203);
  write("300", now - 30);
  EXPECT_EQ(LoadModelData(file)->resolution, 300) << "written again at another time";

  write("180", std::nullopt);
  EXPECT_EQ(LoadModelData(file)->resolution, 180);
  struct stat first {};
  ASSERT_EQ(::stat(file.c_str(), &first), 0);
  write("190", std::nullopt);
  // As a file system whose clock did not move between the two writes has it.
  const timespec same[2] = {first.st_mtim, first.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), same, 0), 0);
  EXPECT_EQ(LoadModelData(file)->resolution, 190) << "written again at once";
}

// A file kept since its last read and rewritten with the same size a moment
// later, inside the same second, is read again: the write times differ in
// their nanoseconds only. The entry is shown to be kept first (a rewrite
// that leaves the write time as it was is not seen), so that the rewrite's
// new time is what makes it seen.
TEST(ModelData, ARewriteOfTheSameSizeWithinASecondOfTheLastIsSeen) {
  platform::testing::ScopedMachineRoot root;
  const std::filesystem::path file = root.path() / "Twl_M37_x64.gpd";
  const auto write = [&](std::string_view resolution) {
    std::string text(testing::kModelData);
    text.replace(text.find("203"), 3, resolution);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  };
  const auto set_written = [&](timespec written) {
    const timespec times[2] = {written, written};
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
  };
  timespec now{};
  ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &now), 0);
  const auto before_now = [&](long ms) {
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec - ms * 1000000LL;
    return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  };
  const struct {
    const char* what;
    timespec first;
    std::optional<timespec> second;  // nothing: the write's own time, at once after the read
  } cases[] = {
      {"half a second later in the same second", {now.tv_sec - 10, 100000000}, timespec{now.tv_sec - 10, 600000000}},
      {"a millisecond later", {now.tv_sec - 20, 400000000}, timespec{now.tv_sec - 20, 401000000}},
      {"at once after a read 150 ms after the last write", before_now(150), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("203");
    ASSERT_TRUE(set_written(c.first));
    ASSERT_EQ(LoadModelData(file)->resolution, 203);
    write("204");
    ASSERT_TRUE(set_written(c.first));
    ASSERT_EQ(LoadModelData(file)->resolution, 203) << "kept since the read";

    write("300");
    if (c.second) {
      ASSERT_TRUE(set_written(*c.second));
    }
    EXPECT_EQ(LoadModelData(file)->resolution, 300);
  }
}

}  // namespace
}  // namespace platform::spooler

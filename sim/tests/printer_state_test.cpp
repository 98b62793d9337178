/*
 * Checks the printer's saved state at three levels: the factory configuration block with its
 * checksum, the key=value text that FormatState writes and ParseState reads, and the file behind
 * SaveStateFile and LoadStateFile. Reading returns an optional that is empty on refusal, with the
 * reason in an error string, so the refusal tests look at both. The file tests work in a temporary
 * folder that is made before and removed after each of them.
 */
#include "sim/printer_state.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "sim/byte_fields.h"
#include "sim/configuration_block.h"
#include "sim/record_layouts.h"

namespace twl::sim {
namespace {
namespace fs = std::filesystem;

TEST(ConfigurationBlock, FactoryBlocksCarryTheirLengthAndAValidChecksum) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The checksum routine is held against fixed values first, because the loop below applies the
  // same routine to the block and could not by itself show a mistake in it.
  ASSERT_EQ(Crc16X25(check), 0x906E);
  const uint8_t abc[] = {'a', 'b', 'c'};
  ASSERT_EQ(Crc16X25(abc), 0x9E25);
  for (const Edition edition : {Edition::kFirst, Edition::kQz}) {
    const std::vector<uint8_t> block = FactoryConfigurationBlock(edition);
    ASSERT_EQ(block.size(), ConfigurationBlockLength(edition));
    EXPECT_EQ(block[0], 0x01);
    // The stored length counts the whole block, including its own bytes and the two checksum bytes
    // at the end.
    EXPECT_EQ(GetU16(block, 2), block.size());
    const size_t n = block.size();
    // The checksum covers everything before the last two bytes, which hold it.
    EXPECT_EQ(GetU16(block, n - 2), Crc16X25(std::span(block).first(n - 2)));
    EXPECT_EQ(DefaultSpeedOf(edition, block), 130);
    EXPECT_EQ(DefaultDensityOf(edition, block), 0);
  }
}

TEST(StateText, RoundTripsAndKeepsKeysOfLaterSimulators) {
  // Writer and reader get the same kind, since ParseState refuses a text that names another model
  // or edition.
  const PrinterKind kind{Model::kM24, Edition::kFirst, true};
  PrinterState state = FactoryState(kind);
  state.firmware_patch_mask = 0x21;
  state.configuration[50] = 0xAB;
  state.counters.cuts = 12;
  // This value needs 41 bits; narrowing it to 32 bits anywhere on the way would turn it into 0.
  state.counters.printed_dot_rows = 1ull << 40;
  state.other_entries["uploaded-logo"] = "0A0B0C";
  std::string error;
  const std::optional<PrinterState> read = ParseState(FormatState(state), kind, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(*read, state);
}

TEST(StateText, OlderFilesWithoutSomeKeysTakeTheFactoryValues) {
  std::string error;
  // One text covers a comment, an empty line, blanks around the equals sign and a carriage return
  // before the line feed.
  const std::optional<PrinterState> read = ParseState("# just a comment\n\ncuts = 7\r\n", PrinterKind{}, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->counters.cuts, 7u);
  EXPECT_EQ(read->configuration, FactoryConfigurationBlock(Edition::kQz));
}

TEST(StateText, RefusesWhatWouldLoseOrMisreadAState) {
  const struct {
    const char* text;
    const char* error_part;
  } cases[] = {
      {"cuts 7\n", "line 1: not a key=value"},
      {"=7\n", "line 1: not a key=value"},
      // A key of nothing but blanks would be written back as "=7", which no
      // later start could read.
      {"\r=7\n", "line 1: not a key=value"},
      {"cuts=1\n \t\r =7\n", "line 2: not a key=value"},
      {"cuts=7\ncuts=8\n", "line 2: key cuts appears twice"},
      {"cuts=-1\n", "not a whole number"},
      {"cuts=12x\n", "not a whole number"},
      {"cuts=99999999999999999999999\n", "not a whole number"},
      {"firmware-patch-mask=0x1FFFFFFFF\n", "firmware-patch-mask"},
      {"model=M24\n", "belongs to an M24 printer"},
      {"edition=first\n", "first edition"},
      {"model=M99\n", "unknown model"},
      {"configuration=01 00 AD\n", "configuration has 3 bytes"},
      {"configuration=01 0G\n", "not hexadecimal"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case keeps an earlier message from satisfying the search below.
    std::string error;
    EXPECT_FALSE(ParseState(c.text, PrinterKind{}, error).has_value()) << c.text;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " gave: " << error;
  }
}

class StateFileTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the X's in the string itself, so folder_ is taken from it
  // only after the call.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "twl-sim-state-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  size_t FilesInFolder() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {})); }
  fs::path folder_;
};

TEST_F(StateFileTest, MissingFileIsAFactoryNewPrinterAndSavesReplaceWhole) {
  const PrinterKind kind;
  const fs::path path = folder_ / "printer.state";
  std::string error;
  std::optional<PrinterState> state = LoadStateFile(path, kind, error);
  ASSERT_TRUE(state.has_value()) << error;
  EXPECT_EQ(*state, FactoryState(kind));

  state->counters.tickets = 3;
  ASSERT_TRUE(SaveStateFile(path, *state, error)) << error;
  // The second save meets an existing file, so reading back 4 rather than 3 shows that it was
  // replaced.
  state->counters.tickets = 4;
  ASSERT_TRUE(SaveStateFile(path, *state, error)) << error;
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file stays behind";
  const std::optional<PrinterState> read = LoadStateFile(path, kind, error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->counters.tickets, 4u);
}

TEST_F(StateFileTest, FailedSaveLeavesTheOldStateAndABrokenFileIsNotOverwritten) {
  const PrinterKind kind;
  std::string error;
  // The parent folder does not exist, so this save cannot succeed whatever rights the test runs
  // with.
  EXPECT_FALSE(SaveStateFile(folder_ / "missing" / "printer.state", FactoryState(kind), error));
  EXPECT_FALSE(error.empty());

  const fs::path path = folder_ / "printer.state";
  { std::ofstream(path) << "tickets=5\nthis line is damaged\n"; }
  // The first line alone would parse; the damaged second one must refuse the whole file instead of
  // yielding a state with only tickets set.
  EXPECT_FALSE(LoadStateFile(path, kind, error).has_value());
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  std::ifstream in(path);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text, "tickets=5\nthis line is damaged\n");
}

}  // namespace
}  // namespace twl::sim

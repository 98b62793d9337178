// Data files: the bytes on disk are the profile structure form, a file of
// the other edition or damaged is refused and changes nothing, and the
// proposed name keeps to safe characters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "toolkit/configuration_exchange/configuration_data_file.h"
#include "platform/profile/structure_encoding.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::configuration {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The files of a test lie under its own machine root, as gtest builds a new fixture for each test.
class ConfigurationDataFile : public ::testing::Test {
 protected:
  fs::path File(const char* name) const { return root_.path() / name; }
  static std::string Read(const fs::path& file) {
    // Binary mode keeps the line ends as they are on disk, so the damaged copy made below differs
    // from its source in one character only.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  platform::testing::ScopedMachineRoot root_;
};

TEST_F(ConfigurationDataFile, WritesTheStructureFormAndReadsItBack) {
  const auto qz = InitialQzBlock();
  const fs::path file = File("desk.TzlCftd");
  ASSERT_TRUE(WriteConfigurationDataFile(file, qz));
  const std::string text = Read(file);
  EXPECT_NE(text.find("[ConfigurationToolData]"), std::string::npos);
  // Block-00 holds 173 hex pairs and the sum of the bytes modulo 256.
  EXPECT_NE(text.find("Block-00=" + platform::profile::EncodeStructure(qz)), std::string::npos);
  // The expected text above comes from the encoder itself, so this literal pins the hex form
  // independently: the third byte AD is 173, the length of a QZ block.
  EXPECT_NE(text.find("Block-00=0100AD00"), std::string::npos);
  Bytes read(kQzBlockLength, 0);
  EXPECT_EQ(ReadConfigurationDataFile(file, Edition::kQz, read), DataFileVerdict::kLoaded);
  EXPECT_TRUE(std::ranges::equal(read, qz));
}

TEST_F(ConfigurationDataFile, RefusesWhatIsNotABlockOfItsEdition) {
  const fs::path qz_file = File("qz.TzlCftd");
  const fs::path first_file = File("first.TwlCftd");
  ASSERT_TRUE(WriteConfigurationDataFile(qz_file, InitialQzBlock()));
  ASSERT_TRUE(WriteConfigurationDataFile(first_file, InitialFirstEditionBlock()));
  const fs::path odd = File("odd.TwlCftd");
  // 100 bytes fit neither edition (173 and 120), so the verdict is a wrong size and not the other
  // edition.
  ASSERT_TRUE(WriteConfigurationDataFile(odd, Bytes(100, 1)));
  const fs::path damaged = File("damaged.TwlCftd");
  {
    std::string text = Read(first_file);
    // The key with its equals sign takes 9 characters and 20 hex digits cover bytes 0 to 9, so
    // this is the high digit of byte 10. Changing it shifts the sum by a multiple of 16 below 256,
    // which the stored sum must reveal while the length still fits.
    const size_t at = text.find("Block-00=") + 9 + 20;
    text[at] = text[at] == '0' ? '1' : '0';
    std::ofstream(damaged, std::ios::binary) << text;
  }
  const struct {
    fs::path file;
    Edition edition;
    DataFileVerdict verdict;
  } cases[] = {
      {qz_file, Edition::kFirst, DataFileVerdict::kOtherEdition},
      {first_file, Edition::kQz, DataFileVerdict::kOtherEdition},
      {odd, Edition::kFirst, DataFileVerdict::kWrongSize},
      {damaged, Edition::kFirst, DataFileVerdict::kDamaged},
      {File("missing.TwlCftd"), Edition::kFirst, DataFileVerdict::kUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    // The buffer starts as 0xEE throughout, so a refused file that had written even part of its
    // data would show in the comparison below.
    Bytes block(LayoutOf(c.edition).block_length, 0xEE);
    EXPECT_EQ(ReadConfigurationDataFile(c.file, c.edition, block), c.verdict);
    EXPECT_EQ(block, Bytes(block.size(), 0xEE));
    EXPECT_NE(DataFileMessage(c.verdict, c.edition, c.file.string()).find("Nothing was changed."),
              std::string::npos);
  }
  // The message names the edition that the file belongs to, not the one that was asked for.
  EXPECT_NE(DataFileMessage(DataFileVerdict::kOtherEdition, Edition::kFirst, "x").find("QZ edition"),
            std::string::npos);
}

// The folder and the extension come from the last file, and the edition's own extension is used
// when there is no last file. In the name, letters, digits, spaces, hyphens and underscores stay,
// and each other byte becomes one underscore: "../../etc/passwd" turns its first six characters
// into six underscores and its last slash into a seventh, so the name cannot leave the folder.
TEST(ConfigurationDataFileName, ProposesASafeNameInTheLastFolder) {
  const struct {
    const char* last;
    const char* text;
    Edition edition;
    const char* proposed;
  } cases[] = {
      {"C:\\data\\old.TzlCftd", "Desk 4", Edition::kQz, "C:\\data\\Desk 4.TzlCftd"},
      {"C:\\data\\old.cfg", "PN-123_A", Edition::kFirst, "C:\\data\\PN-123_A.cfg"},
      // An empty name proposes the folder alone (an extension alone would get a second one).
      {"C:\\data\\old", "", Edition::kQz, "C:\\data\\"},
      {"/home/user/cfg/last.TwlCftd", "", Edition::kFirst, "/home/user/cfg/"},
      {"", "", Edition::kFirst, ""},
      {"", "x", Edition::kFirst, "x.TwlCftd"},
      {"/home/user/cfg/a.TwlCftd", "../../etc/passwd", Edition::kFirst, "/home/user/cfg/______etc_passwd.TwlCftd"},
      {"/tmp/a.TzlCftd", "a\\b:c*?.d\x01\xE4", Edition::kQz, "/tmp/a_b_c___d__.TzlCftd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProposedDataFileName(c.last, c.text, c.edition), c.proposed) << c.text;
  }
  // An extension is added only where there is none. A trailing dot counts as none and is not
  // doubled, while a foreign extension such as .ini is kept.
  EXPECT_EQ(WithDataFileExtension("/tmp/desk", Edition::kQz), "/tmp/desk.TzlCftd");
  EXPECT_EQ(WithDataFileExtension("/tmp/desk.", Edition::kFirst), "/tmp/desk.TwlCftd");
  EXPECT_EQ(WithDataFileExtension("/tmp/desk.ini", Edition::kFirst), "/tmp/desk.ini");
  EXPECT_EQ(DataFileFilterText(Edition::kFirst), "Trevalo Configuration Tool Data (*.TwlCftd)");
}

}  // namespace
}  // namespace twl::configuration

// The first-edition tool's own logic as plain functions: the settings
// record in the profile, the page texts of this edition, the block requests
// and the diagnostic data file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Twl-DiagnosticTool/dit_data_file.h"
#include "Twl-DiagnosticTool/dit_first_edition.h"
#include "Twl-DiagnosticTool/dit_first_pages.h"
#include "Twl-DiagnosticTool/dit_tool_state.h"
#include "toolkit/answers/tests/byte_image.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"

namespace twl::dit::first {
namespace {

namespace fs = std::filesystem;
using answers::testing::ByteImage;

// Gives each test that writes files its own folder. SetUp empties and creates it, TearDown removes
// it with everything inside, so a test may leave its files where they are.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart, and the test's name keeps
    // the tests of one program apart.
    folder_ = fs::path(::testing::TempDir()) /
              ("twl_dit_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off leaves its folder behind, and a later process can get the same id.
    // Clearing first keeps old files out of the comparisons.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  static std::string ReadFile(const fs::path& path) {
    // Binary mode keeps every \r\n as it is on disk; a text-mode read on Windows would turn it
    // into \n and the comparison with kGoldenFile would fail.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path folder_;
};

// ---- The settings record ------------------------------------------------------

DitSettings SomeSettings() {
  // Every value here differs from its default (delay 10, speed 130, density 0, form count 0,
  // time-out 5, empty texts), so a field that is lost or falls back shows up in
  // ExpectSameSettings. Keep that so when changing a value.
  DitSettings s;
  s.printer_name = "Trevalo M24";
  s.printout_delay_s = 30;
  s.print_speed_mms = 260;
  s.print_density_percent = -5;
  s.form_count = 3;
  s.presentation_timeout_s = 12;
  s.print_file = "C:\\tickets\\page.prn";
  s.report_file = "C:\\data\\old.TwlDitd";
  return s;
}

// Compares all eight fields singly, so that a failure names the field; why tells which case or
// step it came from. A new field in DitSettings needs a line here, or the round trips stop
// covering it.
void ExpectSameSettings(const DitSettings& a, const DitSettings& b, const std::string& why) {
  EXPECT_EQ(a.printer_name, b.printer_name) << why;
  EXPECT_EQ(a.printout_delay_s, b.printout_delay_s) << why;
  EXPECT_EQ(a.print_speed_mms, b.print_speed_mms) << why;
  EXPECT_EQ(a.print_density_percent, b.print_density_percent) << why;
  EXPECT_EQ(a.form_count, b.form_count) << why;
  EXPECT_EQ(a.presentation_timeout_s, b.presentation_timeout_s) << why;
  EXPECT_EQ(a.print_file, b.print_file) << why;
  EXPECT_EQ(a.report_file, b.report_file) << why;
}

TEST(ToolState, StoredFormByteForByte) {
  // The offsets below are the stored layout: name from 0, delay at 201, speed at 202, density at
  // 204, form count at 208, time-out at 209, print file from 210 and data file from 470. Moving
  // one makes profiles that are already saved unreadable.
  const ToolStateBytes bytes = EncodeToolState(SomeSettings());
  // Twelve bytes are the eleven characters and the terminating zero. The length is passed because
  // a string built from the literal alone would end before that zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 12), std::string("Trevalo M24\0", 12));
  EXPECT_EQ(bytes[201], 30);
  EXPECT_EQ(bytes[202], 0x04);  // 260, little-endian
  EXPECT_EQ(bytes[203], 0x01);
  // The density is a signed 32-bit value, low byte first: -5 is 0xFFFFFFFB, stored as FB FF FF FF.
  EXPECT_THAT(std::vector<uint8_t>(bytes.begin() + 204, bytes.begin() + 208), ::testing::ElementsAre(0xFB, 0xFF, 0xFF, 0xFF));
  EXPECT_EQ(bytes[208], 3);
  EXPECT_EQ(bytes[209], 12);
  EXPECT_EQ(bytes[210], 'C');
  EXPECT_EQ(bytes[470], 'C');
  // Whatever follows the data file's 260 bytes (470 to 729) is written as zeros, so equal settings
  // give equal bytes.
  EXPECT_TRUE(std::all_of(bytes.begin() + 730, bytes.end(), [](uint8_t b) { return b == 0; }));

  DitSettings back;
  ASSERT_TRUE(DecodeToolState(bytes, back));
  ExpectSameSettings(back, SomeSettings(), "round trip");
}

// A text keeps one byte of its field for the terminating zero: the name field has 201 bytes and
// holds 200 characters, a path field has 260 and holds 259. The rest is dropped and the record
// still decodes.
TEST(ToolState, OverlongTextsAreCutToTheirFields) {
  DitSettings s = SomeSettings();
  s.printer_name = std::string(300, 'P');
  s.print_file = std::string(400, 'F');
  DitSettings back;
  ASSERT_TRUE(DecodeToolState(EncodeToolState(s), back));
  EXPECT_EQ(back.printer_name, std::string(200, 'P'));
  EXPECT_EQ(back.print_file, std::string(259, 'F'));
}

// Each field is judged alone. A value out of range, or a text with no zero inside its field, falls
// back to its default while the other fields keep what was stored, and decoding still succeeds.
TEST(ToolState, DamagedFieldsFallBackToTheirDefaults) {
  const DitSettings defaults;
  // damage changes bytes of the encoded record, expect makes the matching change to the settings
  // awaited. The cases sit at the edges of the ranges: form count 9 is kept and 10 becomes 0, and
  // speed 400 is 0x0190, written as 90 01.
  const struct {
    const char* name;
    std::function<void(ToolStateBytes&)> damage;
    std::function<void(DitSettings&)> expect;  // applied to SomeSettings()
  } cases[] = {
      {"speed 400", [](ToolStateBytes& b) { b[202] = 0x90, b[203] = 0x01; },
       [&](DitSettings& s) { s.print_speed_mms = defaults.print_speed_mms; }},
      {"speed 49", [](ToolStateBytes& b) { b[202] = 49, b[203] = 0; },
       [&](DitSettings& s) { s.print_speed_mms = defaults.print_speed_mms; }},
      {"density 101", [](ToolStateBytes& b) { b[204] = 101, b[205] = b[206] = b[207] = 0; },
       [&](DitSettings& s) { s.print_density_percent = 0; }},
      {"density -2^31", [](ToolStateBytes& b) { b[204] = b[205] = b[206] = 0, b[207] = 0x80; },
       [&](DitSettings& s) { s.print_density_percent = 0; }},
      {"delay 0", [](ToolStateBytes& b) { b[201] = 0; }, [&](DitSettings& s) { s.printout_delay_s = 10; }},
      {"delay 61", [](ToolStateBytes& b) { b[201] = 61; }, [&](DitSettings& s) { s.printout_delay_s = 10; }},
      {"ten forms is the last", [](ToolStateBytes& b) { b[208] = 9; }, [&](DitSettings& s) { s.form_count = 9; }},
      {"eleven forms", [](ToolStateBytes& b) { b[208] = 10; }, [&](DitSettings& s) { s.form_count = 0; }},
      {"time-out 0", [](ToolStateBytes& b) { b[209] = 0; }, [&](DitSettings& s) { s.presentation_timeout_s = 5; }},
      {"printer name without its end", [](ToolStateBytes& b) { std::fill(b.begin(), b.begin() + 201, 'x'); },
       [&](DitSettings& s) { s.printer_name = ""; }},
      {"print file without its end", [](ToolStateBytes& b) { std::fill(b.begin() + 210, b.begin() + 470, 'x'); },
       [&](DitSettings& s) { s.print_file = ""; }},
      {"data file without its end", [](ToolStateBytes& b) { std::fill(b.begin() + 470, b.begin() + 730, 'x'); },
       [&](DitSettings& s) { s.report_file = ""; }},
  };
  for (const auto& c : cases) {
    // Encoded anew for each case, so that the damage of one does not carry over into the next.
    ToolStateBytes bytes = EncodeToolState(SomeSettings());
    c.damage(bytes);
    DitSettings expected = SomeSettings();
    c.expect(expected);
    DitSettings back;
    ASSERT_TRUE(DecodeToolState(bytes, back)) << c.name;
    // Compares every field, so a case also fails when its damage spills into a neighbouring field.
    ExpectSameSettings(back, expected, c.name);
  }
}

// Goes through the profile file and not only the codec: no entry, a saved entry, an entry of the
// wrong length and one with a damaged field, in that order on the same profile.
TEST_F(TempFolder, ProfileEntryRoundTripAndEntriesOfAnotherLength) {
  platform::profile::ProgramProfile profile(folder_ / "Twl-DiagnosticTool.INI");
  DitSettings loaded;
  LoadToolState(profile, loaded);  // no entry: the defaults stay
  ExpectSameSettings(loaded, DitSettings{}, "absent");

  ASSERT_TRUE(SaveToolState(profile, SomeSettings()));
  LoadToolState(profile, loaded);
  ExpectSameSettings(loaded, SomeSettings(), "saved");

  // An entry of 763 bytes is not this record.
  std::vector<uint8_t> shorter(763, 0);
  // Replaces the entry saved above, so the next load meets only the entry of the wrong length.
  ASSERT_TRUE(profile.WriteBinary(kProfileSection, kToolStateEntry, shorter));
  // A new object, because loaded still holds the saved settings and could not show that the
  // defaults stay.
  DitSettings fresh;
  LoadToolState(profile, fresh);
  ExpectSameSettings(fresh, DitSettings{}, "763 bytes");

  // A damaged profile cannot send speed 400.
  ToolStateBytes bytes = EncodeToolState(SomeSettings());
  // The bytes are 0x0190, which is 400. Only the speed returns to its default of 130; the printer
  // name from the same entry is still taken.
  bytes[202] = 0x90, bytes[203] = 0x01;
  ASSERT_TRUE(profile.WriteBinary(kProfileSection, kToolStateEntry, bytes));
  LoadToolState(profile, fresh);
  EXPECT_EQ(fresh.print_speed_mms, 130);
  EXPECT_EQ(fresh.printer_name, "Trevalo M24");
}

// ---- Records of a fixed printer ---------------------------------------------------

ByteImage Status(uint32_t bits, uint8_t state = kPrinterStateIdle, uint16_t error = 0) {
  // Builds a status answer: the bits at offset 0, temperature at 5, voltage at 7, state at 9,
  // error at 10. The voltage 240 becomes 24.0 V in kGoldenFile; Sensors() carries 239 instead, so
  // the file shows which of the two answers was used.
  return std::move(ByteImage(pcl::kLengthStatus).U32(0, bits).I16(5, 24).U16(7, 240).U8(9, state).U16(10, error));
}

// Fields not set here stay zero, and kGoldenFile shows what becomes of them: the manufacturing
// date reads <UNDEFINED>, the feature code [00000000], and the firmware build date is empty. The
// firmware part number holds brackets and a line break on purpose; the file gets FW_1__X.
ByteImage Information() {
  return std::move(ByteImage(pcl::kLengthInformation)
                       .Text(1, "4711")
                       .Text(18, "0815")
                       .U32(52, 0x12345678)
                       .U32(56, 0xABCDEF01)
                       .Text(64, "FW[1]\nX")
                       .Text(81, "V2.04")
                       .U32(105, 5));
}

ByteImage Sensors() {
  ByteImage image(pcl::kLengthSensors);
  // Eight readings from 0x10 to 0x80, all different, so that each line of the data file proves
  // which channel it reads. The pre-end sensor, for one, shows [40] and 1.3 V.
  for (uint8_t i = 0; i < 8; ++i) image.U8(1 + i, static_cast<uint8_t>(0x10 * (i + 1)));
  image.U8(17, 0b101).I16(19, 24).U16(21, 239);
  // Pre-end TLIGHT active, entry #1 none, entry #2 of kind 4, head up switch,
  // cutter #1 switch parked, cutter #2 none, exit reflex with no paper,
  // auxiliary reflex with a state of neither of its two.
  const uint8_t descriptors[] = {0x27, 0x00, 0x4F, 0x36, 0x33, 0x0F, 0x11, 0x12, 0x17, 0x18};
  // One byte for each descriptor, from offset 23 to 32. Their order decides which sensor row a
  // descriptor belongs to.
  for (size_t i = 0; i < std::size(descriptors); ++i) image.U8(23 + i, descriptors[i]);
  return image;
}

ByteImage Flash() {
  // Six rows, stored by column: texts of 21 bytes from offset 1, two 16-bit words per row from
  // 127, and one status byte per row from 151. Row 1 is correct but has no text, and row 2 has a
  // text but status 0, so a text shows only when its status allows it.
  ByteImage image(pcl::kLengthFlash);
  const uint8_t status[] = {1, 1, 0, 2, 7, 4};
  image.Text(1, "FW 2.04").Text(1 + 2 * 21, "[LOGO]");
  for (size_t i = 0; i < 6; ++i) {
    image.U16(127 + 4 * i, static_cast<uint16_t>(0xA000 + i)).U16(129 + 4 * i, static_cast<uint16_t>(0xB000 + i));
    image.U8(151 + i, status[i]);
  }
  return image;
}

ByteImage Presenter() {
  // The status 0x12 is 18 and appears in kGoldenFile as [0018], so this field is written in
  // decimal although the printer's status and error are in hexadecimal.
  return std::move(
      ByteImage(pcl::kLengthPresenter).U8(1, 1).U16(2, 0x12).U8(4, 2).U8(5, 3).U32(6, 100).U32(10, 90).U32(14, 7));
}

ByteImage RecordedData() {
  // 90061 seconds are one day, one hour, one minute and one second; the file drops the last
  // second. The distances are millimetres: 123456 becomes 123.456 m.
  return std::move(ByteImage(pcl::kLengthRecordedData)
                       .U32(1, 90061)
                       .U32(5, 123456)
                       .U32(9, 2500)
                       .U32(25, 42)
                       .U32(33, 3)
                       .U32(37, 1000)
                       .U16(41, 17)
                       .U32(55, 98765));
}

ByteImage MarkTest(uint16_t print_status) { return std::move(ByteImage(pcl::kLengthMarkTest).U16(3, print_status)); }

// Gives the text of the first value with this id. A control the page does not fill gives "(none)",
// which differs from the placeholders the pages show, so a missing control cannot pass for an
// empty one.
std::string TextOf(const PageView& view, int id) {
  for (const ControlValue& v : view.values) {
    if (v.id == id) return v.text;
  }
  return "(none)";
}

// Collects the ids of the lit labels in the view's order; labels that are present but dark are
// left out.
std::vector<int> LitLabels(const PageView& view) {
  std::vector<int> lit;
  for (const LabelLight& l : view.labels) {
    if (l.lit) lit.push_back(l.id);
  }
  return lit;
}

// ---- Page texts ---------------------------------------------------------------------

TEST(FirstEditionPages, PartialCutLabelsFollowOneTwoBitValue) {
  // kStatusLabelIds of the three labels, in the table's order.
  const int taken = kStatusLabelIds[20], removed = kStatusLabelIds[21], holding = kStatusLabelIds[22];
  // The labels share bits 20 and 21, read as one number: 1 is taken, 2 is removed, 3 is holding.
  // 0x300000 must therefore light holding alone, not taken and removed together as two separate
  // bits would.
  const struct {
    uint32_t bits;
    std::vector<int> lit;
  } cases[] = {
      {0x000000, {}},
      {0x100000, {taken}},
      {0x200000, {removed}},
      {0x300000, {holding}},
  };
  for (const auto& c : cases) {
    const ByteImage status = Status(c.bits);
    PageData data;
    // PageData refers to the answer's bytes, so the image stays a named variable that lives as
    // long as data does.
    data.status = status;
    const std::vector<int> lit = LitLabels(first::ViewOfPage(kTabStatus, data));
    // Looks at these three labels only; what the other labels do with the same bits does not
    // matter here.
    for (int id : {taken, removed, holding}) {
      const bool expected = std::find(c.lit.begin(), c.lit.end(), id) != c.lit.end();
      EXPECT_EQ(std::find(lit.begin(), lit.end(), id) != lit.end(), expected) << std::hex << c.bits << " " << id;
    }
  }
}

TEST(FirstEditionPages, TextsOfThisEdition) {
  // The answers are named variables because the cases below refer to their bytes; a temporary
  // would be gone before the loop reads it.
  const ByteImage state40 = Status(0, 40), flash = Flash(), sensors = Sensors();
  const ByteImage failed = MarkTest(3), bits = MarkTest(0x0101);
  const ByteImage sensor_info = std::move(ByteImage(pcl::kLengthSensorInfo).U8(1, 17).U8(7, 0xFF));
  // One row per text that is easy to mix up. The placeholder for a missing answer differs by page:
  // <INVALID> for status, information and presenter, <UNDEFINED> for flash and recorded data,
  // <N/A> for mark test and sensor information.
  const struct {
    const char* name;
    int tab;
    PageData data;
    int id;
    std::string text;
  } cases[] = {
      {"state 40: number", kTabStatus, {.status = state40}, kStateNumber, "#40"},
      {"state 40: text", kTabStatus, {.status = state40}, kStateText, "<UNKNOWN>"},
      {"no status", kTabStatus, {}, kStatusBits, "<INVALID>"},
      {"flash status 0: information", kTabFlash, {.flash = flash}, kFlashRowIds[2][0], "<INVALID>"},
      {"flash status 0: checksum", kTabFlash, {.flash = flash}, kFlashRowIds[2][1], "<INVALID>"},
      {"flash status 0: status", kTabFlash, {.flash = flash}, kFlashRowIds[2][2], "UNDEFINED"},
      {"flash status 7", kTabFlash, {.flash = flash}, kFlashRowIds[4][2], "<UNDEFINED>"},
      {"flash correct, empty text", kTabFlash, {.flash = flash}, kFlashRowIds[1][0], "<UNDEFINED>"},
      {"flash correct", kTabFlash, {.flash = flash}, kFlashRowIds[0][0], "FW 2.04"},
      {"flash Images row", kTabFlash, {.flash = flash}, kFlashRowIds[5][2], "SIZE-ERROR"},
      {"no flash", kTabFlash, {}, kFlashRowIds[0][0], "<UNDEFINED>"},
      {"no information", kTabInfo, {}, 1025, "<INVALID>"},
      {"sensor of kind 0", kTabSensors, {.sensors = sensors}, kSensorRowIds[3][0], "<N/A>"},
      {"sensor of kind 4", kTabSensors, {.sensors = sensors}, kSensorRowIds[4][1], "<INVALID>"},
      {"mark test failed", kTabMarkTest, {.mark_test = failed}, 1311, "PRINT FAILED"},
      {"mark test 0x0101", kTabMarkTest, {.mark_test = bits}, 1311, "UNDEFINED"},
      {"no mark test", kTabMarkTest, {}, 1311, "<N/A>"},
      {"no mark test: counter", kTabMarkTest, {}, 1315, "<N/A>"},
      {"sensor current outside its table", kTabSensorInfo, {.sensor_info = sensor_info}, kSensorCurrentIds[0][0],
       "INVALID"},
      {"sensor current 0xFF", kTabSensorInfo, {.sensor_info = sensor_info}, kSensorCurrentIds[1][0], "DYNAMIC"},
      {"no sensor information", kTabSensorInfo, {}, kSensorCurrentIds[0][0], "<N/A>"},
      {"no recorded data", kTabRecordedData, {}, kLifeCycleIds[0], "<UNDEFINED>"},
      {"no presenter record", kTabPresenter, {}, kPresenterType, "<INVALID>"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(first::ViewOfPage(c.tab, c.data), c.id), c.text) << c.name;
}

TEST(FirstEditionPages, DisconnectedPagesShowOnlyPlaceholders) {
  const PageData none;
  const PageView status = first::ViewOfPage(kTabStatus, none);
  // Goes over all values the page returns, so a control added later is held to the same
  // placeholder.
  for (const ControlValue& v : status.values) EXPECT_EQ(v.text, "<INVALID>") << v.id;
  EXPECT_THAT(LitLabels(status), ::testing::IsEmpty());
  for (const ControlValue& v : first::ViewOfPage(kTabRecordedData, none).values) EXPECT_EQ(v.text, "<UNDEFINED>") << v.id;
  EXPECT_TRUE(first::ViewOfPage(10, none).values.empty());  // no memory page
}

TEST(FirstEditionSettingsTexts, LowerCase) {
  EXPECT_EQ(SpeedText(200), "200 mm/sec");
  EXPECT_EQ(SecondsText(5), "5 seconds");
}

// ---- The data file ------------------------------------------------------------------------

struct HeldRecords {
  // The two bits together are 0x00040010, which kGoldenFile shows as [00040010]; the error 0x0102
  // shows as [0102].
  ByteImage status = Status(kStatusPaperOut | kStatusPresenterAvailable, kPrinterStateIdle, 0x0102);
  ByteImage information = Information();
  ByteImage sensors = Sensors();
  ByteImage flash = Flash();
  ByteImage presenter = Presenter();
  ByteImage recorded = RecordedData();
  // The result refers to the images held in this object, so the object has to outlive it. An image
  // that is replaced must be replaced before Data() is called.
  PageData Data() const {
    return {.status = status,
            .information = information,
            .sensors = sensors,
            .flash = flash,
            .presenter = presenter,
            .recorded_data = recorded,
            .presenter_available = true};
  }
};

// The whole file for HeldRecords, byte by byte, with the order of sections and keys. The degree
// sign and the middle dot are single bytes, not UTF-8. The literal is split after \xB0 because the
// C behind it would otherwise be read as another hexadecimal digit.
constexpr char kGoldenFile[] =
    "[Printer-Info]\r\n"
    "Part-Number=4711\r\n"
    "Serial-Number=0815\r\n"
    "Date-Of-Manufacturing=<UNDEFINED>\r\n"
    "Configuration-Code=[12345678]\r\n"
    "SensorCode-Code=[abcdef01]\r\n"
    "Feature-Code=[00000000]\r\n"
    "Firmware-Part-Number=FW_1__X\r\n"
    "Firmware-Version=V2.04\r\n"
    "Firmware-Build-Date=\r\n"
    "Firmware-Patch-Code=[00000005]\r\n"
    "[Printer-Status]\r\n"
    "Printer-Status=[00040010]\r\n"
    "Printer-State=#03\r\n"
    "Printer-Error=[0102]\r\n"
    "[Printer-Sensors]\r\n"
    "ADC-00-07=[10 20 30 40 \xB7 50 60 70 80]\r\n"
    "Print-Head-Temperature=+24 \xB0""C - <N/A> - [30] - 0.9 V\r\n"
    "Board-Voltage=24.0 V - <N/A> - [20] - 0.6 V\r\n"
    "Paper-Pre-End-Sensor=ACTIVE - TLIGHT - [40] - 1.3 V\r\n"
    "Paper-Entry-1-Sensor=<N/A> - <N/A> - [50] - 1.6 V\r\n"
    "Paper-Entry-2-Sensor=<INVALID> - <INVALID> - [60] - 1.9 V\r\n"
    "Head-Up-Sensor=HEAD UP - SWITCH - HIGH - <N/A>\r\n"
    "Cutter-1-Sensor=PARKED - SWITCH - LOW - <N/A>\r\n"
    "Cutter-2-Sensor=<N/A> - <N/A> - <N/A> - <N/A>\r\n"
    "Paper-Exit-Sensor=NO PAPER - REFLEX - [10] - 0.3 V\r\n"
    "Auxiliary-Sensor=<INVALID> - REFLEX - [70] - 2.2 V\r\n"
    "[Flash-Memory]\r\n"
    "Firmware=FW 2.04 - [A000] - [B000] - CORRECT\r\n"
    "Font-1=<UNDEFINED> - [A001] - [B001] - CORRECT\r\n"
    "Logo=<INVALID> - [A002] - [B002] - UNDEFINED\r\n"
    "Font-2=<INVALID> - [A003] - [B003] - CRC-ERROR\r\n"
    "Wide-Font=<INVALID> - [A004] - [B004] - <UNDEFINED>\r\n"
    "Images=<INVALID> - [A005] - [B005] - SIZE-ERROR\r\n"
    "[Presenter-Unit]\r\n"
    "Presenter-Type=LOOP PRESENTER\r\n"
    "Presenter-Status=[0018]\r\n"
    "Presenter-State=#02\r\n"
    "Number-Of-Loaded-Pages=3\r\n"
    "Total-Number-Of-Processed-Pages=100\r\n"
    "Total-Number-Of-Ejected-Pages=90\r\n"
    "Total-Number-Of-Rejected-Pages=7\r\n"
    "[Life-Cycle]\r\n"
    "Time-Powered=00 years, 01 days, 01 hours, 01 minutes\r\n"
    "Distance-Stepped=123.456 m\r\n"
    "Distance-Burned=2.500 m\r\n"
    "Paper-Transported=98.765 m\r\n"
    "Number-Of-System-Starts=42\r\n"
    "Number-Of-Hard-Resets=3\r\n"
    "Number-Of-Paper-Cuts=1000\r\n"
    "Number-Of-Paper-Loads=17\r\n";

TEST_F(TempFolder, DataFileOfAFixedPrinterState) {
  const HeldRecords held;
  const std::string path = (folder_ / "4711-0815.TwlDitd").string();
  // Starts with no file at this path, so the keys come out in the order of DataFileEntries.
  ASSERT_TRUE(WriteDataFile(path, DataFileEntries(held.Data())));
  EXPECT_EQ(ReadFile(path), kGoldenFile);
  // Saving twice leaves one copy of each key.
  ASSERT_TRUE(WriteDataFile(path, DataFileEntries(held.Data())));
  EXPECT_EQ(ReadFile(path), kGoldenFile);
}

TEST_F(TempFolder, OtherSectionsOfAnExistingFileStay) {
  const std::string path = (folder_ / "notes.TwlDitd").string();
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before WriteDataFile opens it.
  std::ofstream(path, std::ios::binary) << "[Service]\r\nTechnician=B. Ohm\r\n[Printer-Status]\r\nOld=1\r\n";
  const HeldRecords held;
  ASSERT_TRUE(WriteDataFile(path, DataFileEntries(held.Data())));
  const std::string text = ReadFile(path);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // foreign section still comes first and unchanged.
  EXPECT_EQ(text.rfind("[Service]\r\nTechnician=B. Ohm\r\n", 0), 0u);
  // An existing section is used again: the new keys go behind the foreign key Old instead of into
  // a second [Printer-Status].
  EXPECT_NE(text.find("[Printer-Status]\r\nOld=1\r\nPrinter-Status=[00040010]\r\n"), std::string::npos);
}

TEST_F(TempFolder, AFileThatCannotBeWrittenIsReported) {
  const HeldRecords held;
  // The folder in the path does not exist. WriteDataFile does not create it and returns false.
  EXPECT_FALSE(WriteDataFile((folder_ / "no-folder" / "x.TwlDitd").string(), DataFileEntries(held.Data())));
}

TEST(DataFile, AnswersNotHeldAreWrittenAsNotValid) {
  const HeldRecords held;
  PageData data = held.Data();
  // Clearing the sensors turns the whole section to <INVALID>, including the board voltage, whose
  // value comes from the status answer that is still held.
  data.sensors = {};
  data.recorded_data = {};
  data.flash = {};
  for (const DataFileEntry& e : DataFileEntries(data)) {
    if (e.section == "Printer-Sensors" || e.section == "Life-Cycle" || e.section == "Flash-Memory") {
      EXPECT_EQ(e.value, "<INVALID>") << e.key;
    }
  }
  // With no answer at all the presenter section reads <INVALID> as well, and not NO PRESENTER
  // AVAILABLE: that text needs a status that says so.
  for (const DataFileEntry& e : DataFileEntries(PageData{})) EXPECT_EQ(e.value, "<INVALID>") << e.key;
}

// Without a presenter no presenter answer is needed: none is asked for.
TEST(DataFile, PresenterAbsent) {
  // The seven values must be the same whether a presenter answer is held or not, so an answer left
  // over from before cannot show through.
  for (const bool presenter_answer : {true, false}) {
    HeldRecords held;
    // Clears the status bits, and presenter_available below is set to match, since Data() fills
    // that flag with true whatever the status says.
    held.status = Status(0);
    PageData data = held.Data();
    data.presenter_available = false;
    if (!presenter_answer) data.presenter = {};
    std::vector<std::string> values;
    for (const DataFileEntry& e : DataFileEntries(data)) {
      if (e.section == "Presenter-Unit") values.push_back(e.value);
    }
    EXPECT_THAT(values, ::testing::ElementsAre("NO PRESENTER AVAILABLE", "<N/A>", "<N/A>", "<N/A>", "<N/A>", "<N/A>",
                                               "<N/A>"))
        << presenter_answer;
  }
}

TEST(DataFile, PrinterTextsCannotAddKeysOrSections) {
  HeldRecords held;
  // The carriage return, line feed and both brackets each become one underscore, giving
  // 1___Evil___k=v. The equals sign may stay, because it stands behind the key's own and so
  // belongs to the value.
  held.information = std::move(Information().Text(1, "1\r\n[Evil]\r\nk=v"));
  for (const DataFileEntry& e : DataFileEntries(held.Data())) {
    EXPECT_EQ(e.value.find_first_of("\r\n"), std::string::npos) << e.key;
    if (e.key == "Part-Number") {
      EXPECT_EQ(e.value, "1___Evil___k=v");
    }
  }
}

TEST(DataFile, ProposedFileNames) {
  const ByteImage plain = Information();
  const ByteImage hostile = std::move(ByteImage(pcl::kLengthInformation).Text(1, "..\\..\\x").Text(18, "a/b c"));
  const ByteImage empty(pcl::kLengthInformation);
  // The information is a span and not an image, so that {} can stand for an answer that is not
  // held; it gives the same name as an answer with empty texts.
  const struct {
    std::string setting;
    std::span<const uint8_t> info;
    std::string proposed;
  } cases[] = {
      {"", plain, "4711-0815.TwlDitd"},
      {"C:\\data\\old.txt", plain, "C:\\data\\4711-0815.txt"},
      {"C:\\data\\", plain, "C:\\data\\4711-0815.TwlDitd"},
      {"", hostile, "_._.._x-a_b_c.TwlDitd"},
      {"", empty, "_UNDEFINED_-_UNDEFINED_.TwlDitd"},
      {"old", {}, "_UNDEFINED_-_UNDEFINED_.TwlDitd"},
  };
  for (const auto& c : cases) {
    // Folder and extension come from the stored setting, the name from part and serial number, and
    // the extension defaults to .TwlDitd. In the hostile case the leading dot, the separators and
    // the space become underscores, so the printer's texts cannot lead to another folder.
    EXPECT_EQ(ProposedDataFilePath(c.setting, PageData{.information = c.info}), c.proposed) << c.setting;
  }
}

}  // namespace
}  // namespace twl::dit::first

// The tool's logic without its dialog: the settings file (defaults, bounds,
// round trip), the texts and enabled states of the controls, and the pages'
// texts for valid and missing data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "toolkit/answers/answer_texts.h"
#include "toolkit/diagnostic_tool/dit_controls.h"
#include "toolkit/diagnostic_tool/dit_pages.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "toolkit/diagnostic_tool/dit_settings.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"
#include "toolkit/testing/stored_information.h"

namespace twl::dit {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder of its own process, so a test that writes nothing starts without
// a settings file.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(::testing::TempDir()) / ("dit_settings_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    path_ = folder_ / "Tzl-DiagnosticTool.xml";
  }
  void TearDown() override { fs::remove_all(folder_); }
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before LoadSettings opens the file.
  void Write(const std::string& text) { std::ofstream(path_) << text; }
  fs::path folder_, path_;
};

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndARoundTripKeepsEverything) {
  DitSettings s;
  LoadSettings(path_, s);
  EXPECT_EQ(s.printer_name, "");
  EXPECT_EQ(s.printout_delay_s, 10);
  EXPECT_EQ(s.print_speed_mms, 130);
  EXPECT_EQ(s.print_density_percent, 0);
  EXPECT_EQ(s.form_count, 0);
  EXPECT_EQ(s.presentation_timeout_s, 5);

  // The values are given by position: delay, speed, density, form count and presentation timeout
  // between the names. Each differs from its default, so a field that was not saved or not loaded
  // shows. The paths hold characters that XML must escape.
  DitSettings saved{"Trevalo M37", 20, 250, -40, 3, 9, "/tmp/page <1>.prn", "/tmp/report & co.xml"};
  SaveSettings(path_, saved);
  DitSettings loaded;
  LoadSettings(path_, loaded);
  EXPECT_EQ(loaded.printer_name, saved.printer_name);
  EXPECT_EQ(loaded.printout_delay_s, 20);
  EXPECT_EQ(loaded.print_speed_mms, 250);
  EXPECT_EQ(loaded.print_density_percent, -40);
  EXPECT_EQ(loaded.form_count, 3);
  EXPECT_EQ(loaded.presentation_timeout_s, 9);
  EXPECT_EQ(loaded.print_file, saved.print_file);
  EXPECT_EQ(loaded.report_file, saved.report_file);
  // Stored as they are: the XML writer escapes once, nothing else does.
  std::ifstream in(path_);
  // The raw text is checked because a round trip alone would also pass if writer and reader both
  // escaped twice; the file would then hold "&amp;lt;".
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(text, ::testing::HasSubstr("<PrintFile>/tmp/page &lt;1&gt;.prn</PrintFile>"));
  EXPECT_THAT(text, ::testing::HasSubstr("Application=\"Tzl-DiagnosticTool\""));
}

// Loading limits a value only by the field it goes into: 200 characters for the name and 259 for
// the path. The hexadecimal 0x190 is read as 400, and 258 is 0x102, of which the byte keeps 0x02.
// The density field is wider than a byte and holds -500.
TEST_F(SettingsFile, LongTextsAreCutToTheirFieldsAndNumbersKeepTheirWidths) {
  const std::string long_name(300, 'P'), long_path(400, 'f');
  Write("<?xml version=\"1.0\"?><Configuration Application=\"Tzl-DiagnosticTool\"><Printer>" + long_name +
        "</Printer><PrintFile>" + long_path + "</PrintFile><PrintSpeedMms>0x190</PrintSpeedMms>"
        "<PrintoutDelayS>258</PrintoutDelayS><PrintDensityPrcnt>-500</PrintDensityPrcnt></Configuration>");
  DitSettings s;
  LoadSettings(path_, s);
  EXPECT_EQ(s.printer_name, std::string(200, 'P'));
  EXPECT_EQ(s.print_file, std::string(259, 'f'));
  EXPECT_EQ(s.print_speed_mms, 400);  // kept, but never sent as it is
  EXPECT_EQ(s.printout_delay_s, 2);   // a byte keeps the low 8 bits
  EXPECT_EQ(s.print_density_percent, -500);
  // The printer's limits are applied in this separate step: 400 becomes 350, the 2 left of 258
  // becomes 5, and -500 becomes -100.
  const DitSettings sent = ClampedForPrinter(s);
  EXPECT_EQ(sent.print_speed_mms, 350);
  EXPECT_EQ(sent.printout_delay_s, 5);
  EXPECT_EQ(sent.print_density_percent, -100);
}

// The Application attribute decides whether the file counts. The speed of 200 in it is well
// formed, and still the default of 130 stands.
TEST_F(SettingsFile, AnotherApplicationsFileYieldsTheDefaults) {
  Write("<?xml version=\"1.0\"?><Configuration Application=\"Other\"><PrintSpeedMms>200</PrintSpeedMms>"
        "</Configuration>");
  DitSettings s;
  LoadSettings(path_, s);
  EXPECT_EQ(s.print_speed_mms, 130);
}

// The extension is appended to the program's path. Without a path the fixed file name remains,
// relative to the current folder.
TEST(SettingsFilePath, BesideTheProgram) {
  EXPECT_EQ(SettingsFilePath("/opt/tools/Tzl-DiagnosticTool"), fs::path("/opt/tools/Tzl-DiagnosticTool.xml"));
  EXPECT_EQ(SettingsFilePath(""), fs::path("Tzl-DiagnosticTool.xml"));
}

// The density carries a sign even at zero, and the form count is stored from zero, so 0 reads "1
// x". The file button shows what follows the last slash of either kind, and falls back to its
// prompt when the flag says that there is no file.
TEST(ControlTexts, AsTheTrackbarsShowThem) {
  EXPECT_EQ(SpeedText(200), "200 MM/SEC");
  EXPECT_EQ(DensityText(-5), "-5%");
  EXPECT_EQ(DensityText(0), "+0%");
  EXPECT_EQ(DensityText(100), "+100%");
  EXPECT_EQ(SecondsText(5), "5 SECONDS");
  EXPECT_EQ(FormCountText(0), "1 x");
  EXPECT_EQ(TicketText(24), "Record #24");
  EXPECT_EQ(PrintFileButtonText("/home/a/tickets/page.prn", true), "PRINT FILE => \"page.prn\"");
  EXPECT_EQ(PrintFileButtonText("C:\\Data\\page.prn", true), "PRINT FILE => \"page.prn\"");
  EXPECT_EQ(PrintFileButtonText("/gone.prn", false), "SELECT PRINT FILE");
}

TEST(ControlEnables, FollowConnectionRequestsAndFile) {
  // In each state the first flag is the connection and the last the presence of a print file; the
  // three between are requests under way, the first of them periodic printing. A running request
  // greys the file choice and the settings, while a lost connection leaves the file choice usable.
  // The main buttons follow the connection alone.
  const struct {
    ToolState state;
    bool select_file, settings, periodic, single, main_buttons;
  } cases[] = {
      {{true, false, false, false, true}, true, true, true, true, true},
      {{false, false, false, false, true}, true, false, false, false, false},
      {{true, false, false, false, false}, true, true, false, false, true},
      // Periodic printing on: the stop button stays usable, the rest is grey.
      {{true, true, false, false, true}, false, false, true, false, true},
      {{true, false, true, false, true}, false, false, false, false, true},
      {{true, false, false, true, true}, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    const ControlEnables e = EnablesOf(c.state);
    EXPECT_EQ(e.select_file, c.select_file);
    EXPECT_EQ(e.settings, c.settings);
    EXPECT_EQ(e.periodic, c.periodic);
    EXPECT_EQ(e.single, c.single);
    // Expected in all rows, even without a connection, so the table has no column for it.
    EXPECT_TRUE(e.mark_test);
    EXPECT_EQ(e.main_buttons, c.main_buttons);
  }
  EXPECT_EQ(PeriodicButtonText(true), "STOP PERIODICAL PRINTING");
  EXPECT_EQ(PeriodicButtonText(false), "START PERIODICAL PRINTING");
}

// The result points into the view, so the view must outlive it. Null means that the page has no
// such control, which the callers check before they read the text.
const ControlValue* Find(const PageView& view, int id) {
  for (const ControlValue& v : view.values) {
    if (v.id == id) return &v;
  }
  return nullptr;
}

TEST(PageViews, EveryValueControlOfAPageIsFilledAndMissingDataShowsItsPlaceholder) {
  // Data that was never set stands for a printer that has not answered.
  const PageData none;
  const struct {
    int tab;
    size_t values;
    int probe;
    const char* placeholder;
  } cases[] = {
      {kTabInfo, 10, 1025, "INVALID"},           {kTabStatus, 4, kStatusBits, "INVALID"},
      {kTabSensors, 49, 1049, "INVALID"},        {kTabFlash, 18, 1112, "UNDEFINED"},
      {kTabPresenter, 8, kPresenterType, "INVALID"}, {kTabLifeCycle, 8, 1184, "UNDEFINED"},
      {kTabMarkTest, 11, 1315, "N/A"},           {kTabSensorInfo, 33, 1314, "N/A"},
      {kTabRecordedData, 16, 1182, "UNDEFINED"}, {kTabMemory, 6, 1363, "N/A"},
      {kTabRecording, 5, 1383, "N/A"},           {kTabTickets, 16, 1399, "N/A"},
  };
  for (const auto& c : cases) {
    const PageView view = ViewOfPage(c.tab, none);
    // The count catches a control that was added to or lost from a page, which the single probe
    // would miss.
    EXPECT_EQ(view.values.size(), c.values) << c.tab;
    const ControlValue* probe = Find(view, c.probe);
    ASSERT_NE(probe, nullptr) << c.tab;
    EXPECT_EQ(probe->text, c.placeholder) << c.tab;
    EXPECT_FALSE(probe->enabled) << c.tab;
  }
  // The labels are there without data too; only the values turn into placeholders.
  EXPECT_EQ(ViewOfPage(kTabStatus, none).labels.size(), 23u + 3u + 13u);
  EXPECT_TRUE(ViewOfPage(kTabPrintTest, none).values.empty());
}

TEST(PageViews, EachInformationFieldInItsOwnControl) {
  const PrinterInfoResponse answer = tools::testing::DistinctInformation(0x21);
  PageData data;
  // The page data only views the answer, so the answer has to stay alive while the view is built.
  data.information = std::span(reinterpret_cast<const uint8_t*>(&answer), sizeof answer);
  const PageView view = ViewOfPage(kTabInfo, data);
  const info::InformationFieldTexts& t = tools::testing::kShownTexts;
  // The texts differ from field to field, so two controls that were swapped would fail. The last
  // one is the 0x21 given above, shown as eight hexadecimal digits in brackets.
  const std::pair<int, std::string> fields[] = {
      {1025, t.part_number},          {1027, t.serial_number},    {1046, t.manufacturing_date},
      {1028, t.configuration_code},   {1029, t.sensor_code},      {1030, t.feature_code},
      {1047, t.firmware_part_number}, {1031, t.firmware_version}, {1048, t.firmware_build_date},
      {1135, "[00000021]"},
  };
  for (const auto& [id, text] : fields) {
    const ControlValue* value = Find(view, id);
    ASSERT_NE(value, nullptr) << id;
    EXPECT_EQ(value->text, text) << id;
    EXPECT_TRUE(value->enabled) << id;
  }
}

// The recorded-data record with every counter a value of its own: each on its
// page's control, the life cycle page showing eight of them.
TEST(PageViews, EachRecordedCounterInItsOwnControl) {
  PrinterRecordResponse record{};
  record.time_powered.set(360000);
  record.distance_stepped.set(1001000);
  record.distance_burned.set(2002000);
  record.distance_burned_below_0c.set(3003000);
  record.distance_burned_above_50c.set(4004000);
  record.distance_burned_above_70c.set(5005000);
  record.system_starts.set(11);
  record.presenter_jams.set(12);
  record.hard_resets.set(13);
  record.paper_cuts.set(14);
  record.paper_loads.set(15);
  record.paper_jams.set(16);
  record.cutter_jams.set(17);
  record.flash_writes.set(18);
  record.eeprom_writes.set(19);
  record.paper_transported.set(6006000);
  PageData data;
  data.recorded_data = std::span(reinterpret_cast<const uint8_t*>(&record), sizeof record);
  using answers::DistanceText;
  // Times and distances are expected through the tool's own text functions, so this test checks
  // which counter lands in which control and leaves the wording to them.
  const std::vector<std::pair<int, std::string>> life_cycle = {
      {1184, answers::TimePoweredText(360000)}, {1177, DistanceText(1001000)}, {1173, DistanceText(2002000)},
      {1186, DistanceText(6006000)},            {1170, "11"},                  {1172, "13"},
      {1178, "14"},                             {1179, "15"},
  };
  // The recorded-data page repeats the eight values of the life cycle page and adds eight more,
  // which makes the 16 of the table above.
  std::vector<std::pair<int, std::string>> recorded = life_cycle;
  recorded.insert(recorded.end(), {{1174, DistanceText(3003000)}, {1175, DistanceText(4004000)},
                                   {1176, DistanceText(5005000)}, {1171, "12"}, {1180, "16"}, {1181, "17"},
                                   {1183, "18"}, {1182, "19"}});
  for (const auto& [tab, fields] : {std::pair{kTabLifeCycle, life_cycle}, std::pair{kTabRecordedData, recorded}}) {
    const PageView view = ViewOfPage(tab, data);
    // Equal counts, together with the lookups below, mean that no control is left over without an
    // expected text.
    EXPECT_EQ(view.values.size(), fields.size()) << tab;
    for (const auto& [id, text] : fields) {
      const ControlValue* value = Find(view, id);
      ASSERT_NE(value, nullptr) << tab << " " << id;
      EXPECT_EQ(value->text, text) << tab << " " << id;
    }
  }
}

TEST(PageViews, ValidBlocksFillTheirControls) {
  // The total starts at byte 1: bytes 1 to 4 are 00 00 04 00, low byte first, which is 0x00040000
  // or 262144. The bytes left at zero give the two zeros in the text.
  std::vector<uint8_t> memory(pcl::kLengthMemoryInfo, 0);
  memory[1] = 0x00;
  memory[2] = 0x00;
  memory[3] = 0x04;  // total of all heaps: 0x40000 little-endian
  PageData data;
  data.memory = memory;
  const PageView view = ViewOfPage(kTabMemory, data);
  const ControlValue* all = Find(view, 1363);
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(all->enabled);
  // Numbers are padded to seven places, which accounts for the runs of spaces.
  EXPECT_EQ(all->text, "TOTAL  262144 | CURRENT       0 | MAX       0 (BYTES)");
}

}  // namespace
}  // namespace twl::dit

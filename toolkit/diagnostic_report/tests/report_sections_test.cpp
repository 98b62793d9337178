// The report's sections, written into a workbook and read back as its cells.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "toolkit/diagnostic_report/configuration_list_texts.h"
#include "toolkit/diagnostic_report/report_sections.h"
#include "toolkit/diagnostic_report/tests/workbook_reading.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::dit {
namespace {

using testing::Row;

// Written runs one section function against a real workbook file, closes it, parses the file again
// and returns that section's rows, so a test checks the cells a reader would get and not the calls
// made to the writer. Value then looks up one row of that result by its label. The tests fill
// protocol blocks by hand, starting from zeroed ones, which makes every field left alone a case of
// its own: empty text, number zero, no sensor or no ticket.
class SectionTest : public ::testing::Test {
 protected:
  // The rows of section `title` after `write` ran on a fresh workbook.
  std::vector<Row> Written(const std::string& title, const std::function<void(CTzl_DitXmlReportWriter&)>& write) {
    // Every call within a test writes to this same path, so the rows are read back and returned by
    // value before another call replaces the file.
    const auto path = root_.path() / "section.xml";
    {
      // The inner scope ends the writer's life before the file is read; Close is checked inside
      // it, so a failed write shows up there and not only as missing rows.
      CTzl_DitXmlReportWriter writer(path, {"tester", "2026-01-01T00:00:00Z"});
      write(writer);
      EXPECT_TRUE(writer.Close());
    }
    const auto rows = testing::ReadWorkbookRows(path);
    EXPECT_TRUE(rows.has_value()) << "not a well-formed workbook";
    // EXPECT_TRUE does not stop the function, and ASSERT cannot be used in one that returns a
    // value, so this return keeps the lines below from dereferencing an empty optional. The caller
    // then gets no rows.
    if (!rows) return {};
    EXPECT_TRUE(!rows->empty() && (*rows)[0].empty()) << "a section begins with an empty row";
    return testing::SectionRows(*rows, title);
  }
  // The value of the row labelled `label`, "<no row>" when there is none.
  static std::string Value(const std::vector<Row>& rows, std::string_view label) {
    // The first row with the label wins. A row holding its label alone gives "<no value>", which
    // keeps a cell that was not written apart from both a missing row and a cell with other text.
    for (const Row& row : rows) {
      if (!row.empty() && row[0] == label) return row.size() > 1 ? row[1] : std::string("<no value>");
    }
    return "<no row>";
  }

  platform::testing::ScopedMachineRoot root_;
};

// Fills a fixed-width field: the rest is zeroed and longer text is cut at N bytes. Text of N bytes
// or more leaves no terminating zero, so a reader of the field has to stop at its width.
template <size_t N>
void SetText(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N));
}

// The two empty texts are treated differently: the part number gets a word in its cell, the
// firmware version gets no cell. The serial number holds XML's special characters and must come
// back unchanged, which needs escaping on the way out. The configuration code 0x137 is padded to
// eight hex digits.
TEST_F(SectionTest, InfoShowsUndefinedForAnEmptyPartNumberAndNoCellForAnEmptyFirmwareVersion) {
  PrinterInfoResponse info{};
  SetText(info.serial_number, "SN<&>1");
  info.configuration_code.set(0x137);
  const auto rows = Written("Printer Info", [&](auto& w) { WriteInfoSection(w, info); });
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(Value(rows, "Part Number"), "UNDEFINED");
  EXPECT_EQ(Value(rows, "Serial Number"), "SN<&>1");
  EXPECT_EQ(Value(rows, "Configuration Code"), "[00000137]");
  EXPECT_EQ(Value(rows, "Firmware Version"), "<no value>");
}

TEST_F(SectionTest, SensorRowsJoinStateKindReadingAndVoltage) {
  PrinterSensorsResponse s{};
  // Each input gets a value of its own (index 0 holds 1, index 1 holds 2), so a row that reads the
  // wrong input shows a wrong number. Index 4 is then raised to 0x80 to give a voltage well above
  // zero.
  for (uint8_t i = 0; i < kAnalogInputCount; ++i) s.analog_inputs[i] = static_cast<uint8_t>(i + 1);
  s.analog_inputs[4] = 0x80;
  // The high digit of a descriptor gives the kind of sensor and the low digit its state: 0x12 is a
  // reflex sensor that detects paper, 0x11 a reflex sensor without paper, 0x33 a switch in its
  // parked state.
  s.sensor_descriptors[1] = 0x12;  // offset 24: paper entry #1, reflex, paper detected
  s.sensor_descriptors[2] = 0x11;
  s.sensor_descriptors[3] = 0x06;  // head up with no sensor fitted
  s.sensor_descriptors[4] = 0x33;  // cutter 1, switch, parked
  s.switch_inputs = 0x02;
  s.head_temperature.set(-5);
  s.board_voltage.set(241);
  const auto rows = Written("Sensor Info", [&](auto& w) { WriteSensorsSection(w, s); });
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(Value(rows, "ADC Sensors 00-07"), "[01 02 03 04 \u00B7 80 06 07 08]");
  // The reading in brackets is the raw input in hex, followed by its voltage: 80 gives 2.5 V, 03
  // gives 0.1 V and 02 rounds down to 0.0 V. The temperature keeps its sign and two digits; the
  // board voltage is stored in tenths, so 241 reads 24.1 V.
  EXPECT_EQ(Value(rows, "Print Head Temperature"), "-05 \u00B0C - N/A - [03] - 0.1 V");
  EXPECT_EQ(Value(rows, "Board Voltage"), "24.1 V - N/A - [02] - 0.0 V");
  EXPECT_EQ(Value(rows, "Paper Entry 1 Sensor"), "PAPER DETECTED - REFLEX - [80] - 2.5 V");
  EXPECT_EQ(Value(rows, "Paper Entry 2 Sensor"), "NO PAPER - REFLEX - [06] - 0.1 V");
  // With kind 0 the state digit 6 is ignored and all four parts read N/A.
  EXPECT_EQ(Value(rows, "Head Up Sensor"), "N/A - N/A - N/A - N/A");
  // A switch has no voltage, so its level comes from switch_inputs (0x02 here) and the last part
  // is N/A.
  EXPECT_EQ(Value(rows, "Cutter-1 Sensor"), "PARKED - SWITCH - HIGH - N/A");
}

TEST_F(SectionTest, FlashPresenterAndRecordingCases) {
  PrinterFlashResponse flash{};
  // Area 0 has a checksum but status 0 and no text, so it reads INVALID and UNDEFINED; area 1 has
  // status 1 and a text but zero checksums, and reads CORRECT. The verdict follows the status
  // byte, not a comparison of the two checksums.
  flash.area_checksums[0].first.set(0x1234);
  flash.area_status[1] = 1;
  SetText(flash.area_information[1], "FONT A&B");
  PrinterStatusResponse status{};
  PresenterStatusResponse presenter{};
  presenter.presenter_type = 1;
  presenter.presenter_status_bits.set(0x0105);
  RecordingInfoBlock recording{};
  recording.write_cycle_limit.set(100000);
  recording.area_occurrences[0].set(50000);
  // 2500000000 is above the largest signed 32-bit number (2147483647), so a signed conversion
  // anywhere on the way would print it as negative.
  recording.area_writes[0].set(2500000000u);
  std::vector<Row> flash_rows, absent, present, recording_rows;
  flash_rows = Written("Flash Memory", [&](auto& w) { WriteFlashSection(w, flash); });
  // The presenter block is already filled in, yet the section must ignore it while the printer's
  // status lacks the available bit. The lambdas capture by reference, so this call has to come
  // before the bit is set below.
  absent = Written("Presenter Unit", [&](auto& w) { WritePresenterSection(w, status, presenter); });
  status.status_bits.set(kStatusPresenterAvailable);
  present = Written("Presenter Unit", [&](auto& w) { WritePresenterSection(w, status, presenter); });
  recording_rows = Written("Recording Info", [&](auto& w) { WriteRecordingInfoSection(w, recording); });

  EXPECT_EQ(Value(flash_rows, "Firmware"), "INVALID - [1234] - [0000] - UNDEFINED");
  EXPECT_EQ(Value(flash_rows, "Standard Font"), "FONT A&B - [0000] - [0000] - CORRECT");
  ASSERT_EQ(absent.size(), 7u);
  EXPECT_EQ(absent[0][1], "NO PRESENTER AVAILABLE");
  for (size_t i = 1; i < absent.size(); ++i) EXPECT_EQ(absent[i][1], "N/A");
  EXPECT_EQ(Value(present, "Presenter Type"), "LOOP PRESENTER");
  // The status word is shown in decimal, padded to four digits: 0x0105 is 261. The brackets do not
  // mean hex here, unlike in the configuration code.
  EXPECT_EQ(Value(present, "Presenter Status"), "[0261]");
  // The share consumed is occurrences against the limit, 50000 of 100000, and not the far larger
  // number of writes.
  EXPECT_EQ(Value(recording_rows, "Recording Area #1"),
            "TOTAL       0 BYTES / RECORD       0 BYTES /   50000 OCCURENCES / 2500000000 WRITES /  50.00% WRITE "
            "CYCLES CONSUMED");
  // A limit of zero must not end in a division by zero: the share reads 0.00%, padded to the same
  // width as 50.00%.
  recording.write_cycle_limit.set(0);
  recording_rows = Written("Recording Info", [&](auto& w) { WriteRecordingInfoSection(w, recording); });
  EXPECT_TRUE(Value(recording_rows, "Recording Area #1").ends_with("/   0.00% WRITE CYCLES CONSUMED"));
}

TEST(ManufacturingFieldTest, WordsReadAsTheirTables) {
  struct Case {
    uint32_t word;
    uint32_t mask;
    uint8_t word_index;
    std::string_view text;
  };
  const Case cases[] = {
      {0x21111001, 0xF0000000, 0, "[2-------] ROHM/KF2003-GF41A/T/24V/80MM/640D"},
      {0x21111001, 0x0F000000, 0, "[-1------] 08 VDC"},
      {0x21111001, 0x00F00000, 0, "[--1-----] RS232"},
      {0x21111001, 0x000F0000, 0, "[---1----] SKEVLIN - FULL &amp; PARTIAL CUT"},
      {0x21111001, 0x0000F000, 0, "[----1---] LOOP PRESENTER"},
      {0x21111001, 0x00000FFF, 0, "[-----001] TREVALO VORNESK"},
      {0x00000002, 0x00000FFF, 0, "[-----?" "??] UNDEFINED"},
      {0x00000FFF, 0x00000FFF, 0, "[-----FFF] CUSTOMIZED"},
      {0x90000000, 0xF0000000, 0, "[?-------] UNDEFINED"},
      {0x0A000000, 0xFF000000, 2, "[0A------] 5.0  YEARS"},
      {0x01000000, 0xFF000000, 2, "[01------] 0.5  YEARS"},
      {0x14000000, 0xFF000000, 2, "[14------] 10.0 YEARS"},
      {0x00000000, 0xFF000000, 2, "[00------] UNDEFINED"},
      {0x15000000, 0xFF000000, 2, "[?" "?------] UNDEFINED"},
      {0x00002000, 0x0000F000, 2, "[----?---] UNDEFINED"},
      {0x00000200, 0x00000F00, 1, "[-----2--] AVAILABLE"},
  };
  // The text comes back already escaped for XML, as "&amp;" in the cutter's entry shows, so a
  // caller that escaped it again would change what the reader sees.
  for (const Case& c : cases) EXPECT_EQ(ManufacturingFieldText(c.word, c.mask, c.word_index), c.text);
}

TEST_F(SectionTest, ManufacturingSectionNamesTheTextsInReportOrder) {
  ManufacturingBlock block{};
  SetText(block.part_number, "PN-1");
  block.hardware_word.set(0x21111001);
  const auto rows = Written("Manufacturing Settings", [&](auto& w) { WriteManufacturingSection(w, block); });
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows[0], (Row{"Part Number", "PN-1"}));
  EXPECT_EQ(rows[1], (Row{"Serial Number", "UNDEFINED"}));
  // The same cutter text as in the table above, now with a plain "&": the escaping is undone once
  // by reading the workbook.
  EXPECT_EQ(Value(rows, "Cutter Type"), "[---1----] SKEVLIN - FULL & PARTIAL CUT");
  EXPECT_EQ(rows[18][0], "Software Configuration");
}

TEST_F(SectionTest, SensorAdjustmentShowsConfigurationsAndSamples) {
  SensorInfoBlock currents{};
  // 0xFF stands for the dynamic setting and 17 lies outside the known ones. Currents are stored in
  // tenths, so 96 reads 9.6 mA, with a leading blank to keep the column's width.
  currents.paper_entry.configuration = 0xFF;
  currents.paper_entry.applied_current.set(96);
  currents.paper_exit.configuration = 17;
  SensorAdjustmentBlock samples{};
  // Samples are in tenths of a volt: 47 in the fourth place gives 4.7 V at the fourth current,
  // 24.0 mA, which ties each sample's index to its current.
  samples.paper_exit_samples[3] = 47;
  const auto rows =
      Written("Sensor Adjustment Info", [&](auto& w) { WriteSensorAdjustmentSection(w, currents, samples); });
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(Value(rows, "Paper Entry Sensor Configuration"), "DYNAMIC");
  EXPECT_EQ(Value(rows, "Paper Entry Sensor Applied Current"), " 9.6 mA");
  EXPECT_EQ(Value(rows, "Paper Exit Sensor Configuration"), "INVALID");
  const std::string entry = Value(rows, "Presenter Entry Sensor Sampling");
  EXPECT_TRUE(entry.starts_with("9.6 mA = 0.0 V / 10.8 mA = 0.0 V")) << entry;
  EXPECT_TRUE(entry.ends_with(" / 26.1 mA = 0.0 V")) << entry;
  // Fifteen separators mean sixteen samples; together with the checks of both ends this covers the
  // row without spelling out every step.
  size_t separators = 0;
  for (size_t at = entry.find(" / "); at != std::string::npos; at = entry.find(" / ", at + 1)) ++separators;
  EXPECT_EQ(separators, 15u);
  EXPECT_EQ(Value(rows, "Printer Exit Sensor Sampling"),
            "10.0 mA = 0.0 V / 15.0 mA = 0.0 V / 20.0 mA = 0.0 V / 24.0 mA = 4.7 V");
}

// The list texts the configuration library will give: two code pages and
// one entry per current list.
class FakeLists final : public ConfigurationListTexts {
 public:
  // Number 0 alone has an entry; any other number gives nothing, which the section shows as
  // UNDEFINED. The views point at string literals and so stay valid after the return.
  std::optional<std::string_view> CodePage(uint8_t number) const override {
    if (number == 0) return "CP00437    / ENGLISH*";
    return std::nullopt;
  }
  // List A answers with a text of its own, so a row that asks for the wrong list can be told
  // apart.
  std::optional<std::string_view> Current(CurrentList list, uint8_t number) const override {
    if (number != 0) return std::nullopt;
    return list == CurrentList::kA ? "AUTO A" : "AUTO";
  }
};

// Bytes not set here stay zero, and for many fields zero is a valid choice. Two-byte numbers are
// stored low byte first: 1300 is 0x0514, so byte 45 holds 0x14 and byte 46 holds 0x05. Speeds are
// in tenths, so 1300 reads 130 mm/s and 700 reads 70 mm/s. The array is returned by value, so each
// test changes its own copy.
std::array<uint8_t, kQzConfigurationLength> InitialConfiguration() {
  std::array<uint8_t, kQzConfigurationLength> b{};
  b[0] = 0x01;
  b[2] = 0xAD;
  b[38] = 5;
  b[40] = 1;
  b[41] = 1;
  b[43] = 1;
  b[45] = 1300 & 0xFF;
  b[46] = 1300 >> 8;
  b[77] = 700 & 0xFF;
  b[78] = 700 >> 8;
  b[81] = 1300 & 0xFF;
  b[82] = 1300 >> 8;
  b[92] = 1;
  return b;
}

TEST_F(SectionTest, ConfigurationOfInitialValues) {
  const auto block = InitialConfiguration();
  const FakeLists lists;
  const auto rows = Written("Configuration Settings", [&](auto& w) { WriteConfigurationSection(w, block, &lists); });
  ASSERT_EQ(rows.size(), 70u);
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"Customer Description", "UNDEFINED"},
      {"Customer Flags", "NONE*"},
      {"Serial Communication Settings - Baudrate", "115200*"},
      {"Serial Communication Settings - Parity", "NONE*"},
      {"Serial Communication Settings - Data Bits", "8*"},
      {"Serial Communication Settings - Flow Control", "HARDWARE*"},
      {"Speed Settings - Default Print Speed", "130 mm/s"},
      {"Speed Settings - Paper Load Speed", "70 mm/s"},
      {"Print Settings - Default Print Density", "+0 %"},
      {"Font Settings - Character Dimension", "W12 x H24*"},
      {"Paper Settings - Paper Width", "DEFAULT*"},
      {"Paper Load Control Settings - Paper Feed on Paper Load", "ENABLED*, 0.0 mm"},
      {"Font Settings - Code Page", "CP00437    / ENGLISH*"},
      {"Sensor Current Adjustment - Paper Entry Sensor (4 BIT)", "AUTO A"},
      {"Sensor Current Adjustment - Presenter Exit Sensor (2 BIT)", "AUTO"},
      {"Paper Sensors - Paper Pre-End Sensor Signal", "PAPER LOW ON SENSOR HIGH"},
  };
  for (const auto& [label, value] : expected) EXPECT_EQ(Value(rows, label), value) << label;
  // Every on/off row reads its default.
  for (const Row& row : rows) {
    // This stops the test before row[1] is read from a row without a value.
    ASSERT_EQ(row.size(), 2u) << row[0];
    // Rows that add a distance, such as "ENABLED*, 0.0 mm", go on after the asterisk, so for them
    // only the beginning is compared.
    if (row[1].starts_with("ENABLED") || row[1].starts_with("DISABLED")) {
      EXPECT_TRUE(row[1] == "ENABLED*" || row[1] == "DISABLED*" || row[1].starts_with("ENABLED*,")) << row[0];
    }
  }
}

// The library's lists, looked up by the number stored in the block (not the
// entry's place), with their padding blanks.
TEST_F(SectionTest, ConfigurationRowsReadTheBlockLibrarysLists) {
  auto block = InitialConfiguration();
  block[94] = 2;    // code page: the second entry stands for 2, not 1
  block[83] = 255;  // list A's last entry
  block[88] = 0;
  block[89] = 0;
  block[84] = 1;
  block[85] = 200;  // no entry of list D
  const auto rows = Written("Configuration Settings",
                            [&](auto& w) { WriteConfigurationSection(w, block, &QzConfigurationListTexts()); });
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"Font Settings - Code Page", "CP00850    / WESTERN EUROPE"},
      {"Sensor Current Adjustment - Paper Entry Sensor (4 BIT)", "DYNAMIC DURING EVERY PAPER LOAD"},
      {"Sensor Current Adjustment - Presenter Exit Sensor (2 BIT)", "UNDEFINED"},
  };
  for (const auto& [label, value] : expected) EXPECT_EQ(Value(rows, label), value) << label;
  // The direct lookups show that numbers may have gaps: 1 is no code page although 2 is. Lists B
  // and C differ only in their currents, so a mix-up of the two would be seen here.
  const ConfigurationListTexts& lists = QzConfigurationListTexts();
  EXPECT_EQ(lists.CodePage(1), std::nullopt);
  EXPECT_EQ(lists.Current(ConfigurationListTexts::CurrentList::kD, 1), "FIXED 10,0 mA");
  EXPECT_EQ(lists.Current(ConfigurationListTexts::CurrentList::kB, 0), "DEFAULT (REFLEX 11,8 mA, TLIGHT 9,6 mA)*");
  EXPECT_EQ(lists.Current(ConfigurationListTexts::CurrentList::kC, 0), "DEFAULT (REFLEX 26,1 mA, TLIGHT 26,1 mA)*");
}

TEST_F(SectionTest, ConfigurationFieldCases) {
  auto block = InitialConfiguration();
  // The low byte comes first, so 0x90 in the second byte makes the word 0x9000. The two
  // neighbouring options checked as DISABLED* show that no other bit was taken for these.
  block[51] = 0x00;
  block[52] = 0x90;  // option bits 12 and 15
  block[38] = 6;
  block[41] = 0;
  block[86] = 25;
  block[94] = 20;
  block[64] = 0x00;
  block[65] = 0xA3;  // sensor word 0xA300
  // The control byte 0x01 is not allowed in XML 1.0 and comes out as a question mark, while "<"
  // survives by escaping: the three bytes read "C<?".
  block[4] = 'C';
  block[5] = '<';
  block[6] = 0x01;
  // A negative two-byte number, low byte first: -15 is 0xFFF1, so the bytes are 0xF1 and 0xFF.
  // Read as signed tenths it gives -1.5 mm; read as unsigned it would be a large positive
  // distance.
  block[72] = static_cast<uint8_t>(-15);
  block[73] = 0xFF;
  const FakeLists lists;
  const auto rows = Written("Configuration Settings", [&](auto& w) { WriteConfigurationSection(w, block, &lists); });
  const std::pair<std::string_view, std::string_view> expected[] = {
      {"Add Flag to USB Serial Number", "ENABLED"},
      {"Print Control Settings - Disable Retract at Print Start", "ENABLED"},
      {"Assign Model Specific USB Device Identifier", "DISABLED*"},
      {"Print Control Settings - Pre-Pull Form Before Print", "DISABLED*"},
      {"Serial Communication Settings - Baudrate", "UNDEFINED"},
      {"Serial Communication Settings - Data Bits", "UNDEFINED"},
      {"Form Settings - Pre Mark Validation Distance", "2.5 mm"},
      {"Form Settings - Mark Cut Correction", "-1.5 mm"},
      {"Font Settings - Code Page", "UNDEFINED"},
      {"Paper Sensors - Paper Pre-End Sensor Type", "TLIGHT"},
      {"Paper Sensors - Paper Pre-End Sensor Signal", "PAPER LOW ON SENSOR LOW*"},
      {"Auxiliary Sensors - Auxiliary Type", "SWITCH"},
      {"Auxiliary Sensors - Auxiliary Sensor Signal", "ACTIVE ON SENSOR HIGH"},
      {"Customer Description", "C<?"},
  };
  for (const auto& [label, value] : expected) EXPECT_EQ(Value(rows, label), value) << label;
}

// A null list pointer is allowed: the rows are still written, and number 0, which FakeLists would
// have named, reads UNDEFINED.
TEST_F(SectionTest, ConfigurationWithoutListTextsReadsUndefinedForTheirRows) {
  const auto block = InitialConfiguration();
  const auto rows = Written("Configuration Settings", [&](auto& w) { WriteConfigurationSection(w, block, nullptr); });
  EXPECT_EQ(Value(rows, "Font Settings - Code Page"), "UNDEFINED");
  EXPECT_EQ(Value(rows, "Sensor Current Adjustment - Paper Entry Sensor (4 BIT)"), "UNDEFINED");
}

// A slot with number zero counts as empty, so the number alone makes a ticket visible. Assigning
// the result replaces the whole slot, so other fields must be set after it.
TicketRecordBlock Ticket(uint32_t number) {
  TicketRecordBlock t{};
  t.ticket_number.set(number);
  return t;
}

TEST_F(SectionTest, TicketsShownAreTheLeadingSlotsWithANumber) {
  std::array<TicketRecordBlock, kReportTicketCount> tickets{};
  tickets[0] = Ticket(7);
  // The high byte is the strobe setting and the low byte the dot history in percent: 0x14 is 20.
  // The status 0x12 below has two bits set, which give the two comments joined by a comma.
  tickets[0].head_settings.set(0x0214);
  tickets[0].ticket_status.set(0x12);
  tickets[0].dot_lines.set(100);
  // All 100 lines are empty, so no line is left to divide the powering time by, and the average
  // must read 0.
  tickets[0].empty_dot_lines.set(100);
  tickets[0].head_powering_time.set(5000);
  tickets[1] = Ticket(6);
  tickets[1].dot_lines.set(200);
  tickets[1].empty_dot_lines.set(100);
  // The average covers only lines with dots: 5050 over 200 - 100 lines is 50.5, cut to 50.
  tickets[1].head_powering_time.set(5050);
  tickets[1].dots_per_line.set(640);
  // The pitch is in thousandths of a millimetre: 200 lines x 0.125 give 25.0 mm and 640 dots give
  // 80.0 mm. 6400 black dots of 128000 are 5.0%, and 25.0 mm in 250 ms are 100.0 mm/s.
  tickets[1].dot_pitch.set(125);
  tickets[1].black_dots.set(6400);
  tickets[1].printing_duration.set(250);
  tickets[1].print_density_minimum = -10;
  tickets[2] = Ticket(5);
  tickets[4] = Ticket(3);  // beyond the first empty slot: not shown
  const auto rows = Written("Recorded Tickets", [&](auto& w) { WriteRecordedTicketsSection(w, tickets); });
  ASSERT_EQ(rows.size(), 18u);
  for (const Row& row : rows) EXPECT_EQ(row.size(), 4u) << row[0];
  EXPECT_EQ(rows[0], (Row{"Record Number", "Record #0", "Record #1", "Record #2"}));
  EXPECT_EQ(rows[1], (Row{"Ticket Number", "7", "6", "5"}));
  // Column 0 holds the label, so ticket n is found in column n + 1. The fallback is built as a
  // std::string because both returns of the lambda must have the same type.
  const auto cell = [&](std::string_view label, size_t ticket) {
    for (const Row& row : rows) {
      if (row[0] == label) return row[1 + ticket];
    }
    return std::string("<no row>");
  };
  EXPECT_EQ(cell("Print Head Settings", 0), "MULTI STROBE 2X, DOT HISTORY 20%");
  EXPECT_EQ(cell("Print Head Settings", 1), "MULTI STROBE OFF, DOT HISTORY OFF");
  EXPECT_EQ(cell("Comments", 0), "PAPER JAMMED, PAPER OUT DETECTED");
  EXPECT_EQ(cell("Comments", 1), "-");
  EXPECT_EQ(cell("Ticket Status at End of Print", 0), "[00000012]");
  EXPECT_EQ(cell("Print Head Powering Time", 0), "TOTAL 0.005 sec, MAX 0 \u00B5s, AVG 0 \u00B5s");
  EXPECT_EQ(cell("Print Head Powering Time", 1), "TOTAL 0.005 sec, MAX 0 \u00B5s, AVG 50 \u00B5s");
  EXPECT_EQ(cell("Dimension of Ticket", 1), "200 lines x 640 dots, 25.0 mm X 80.0 mm");
  EXPECT_EQ(cell("Number of Black Dots", 1), "TOTAL 6400, OCCUPATION 5.0%");
  EXPECT_EQ(cell("Print Speed", 1), "MIN 0.0 mm/s, MAX 0.0 mm/s, AVG 100.0 mm/s");
  EXPECT_EQ(cell("Print Density", 1), "MIN -10%, MAX +0%");
  EXPECT_EQ(cell("Print Head Temperature", 1), "MIN +0\u00B0C, MAX +0\u00B0C");
}

// The number of rows is the same 18 as with tickets; only the value columns go away.
TEST_F(SectionTest, NoTicketLeavesTheLabelsAlone) {
  const std::array<TicketRecordBlock, kReportTicketCount> tickets{};
  const auto rows = Written("Recorded Tickets", [&](auto& w) { WriteRecordedTicketsSection(w, tickets); });
  ASSERT_EQ(rows.size(), 18u);
  for (const Row& row : rows) EXPECT_EQ(row.size(), 1u);
}

}  // namespace
}  // namespace twl::dit

// The tools' state records byte for byte, their bounded texts, the firmware
// list and enabling by firmware code, and the connection check on the tick
// counter's arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolkit/configuration_tool/configuration_tool_state.h"
#include "platform/profile/profile.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::configuration {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fp = first_page;

TEST(ConfigurationToolState, RecordsHoldTheirFieldsAtTheirOffsets) {
  ToolSettings settings = InitialToolSettings(Edition::kQz);
  settings.printer_name = "Trevalo M37";
  settings.firmware_code = 1000;
  settings.last_data_file = "C:\\data\\Desk 4.TzlCftd";
  settings.inquire_on_connect = false;
  const Bytes record = EncodeToolState(Edition::kQz, settings);
  // The QZ record holds the name from byte 0, the firmware code at 202, the data file at 204, the
  // block at 724 and the two flags right behind it at 897 and 898.
  ASSERT_EQ(record.size(), 916u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())), "Trevalo M37");
  EXPECT_EQ(record[201], 0);
  // The code is stored low byte first: 1000 is 0x03E8, so byte 202 holds 0xE8 and byte 203 holds
  // 0x03.
  EXPECT_EQ(record[202] | record[203] << 8, 1000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + 204)), settings.last_data_file);
  EXPECT_EQ(Bytes(record.begin() + 724, record.begin() + 897), settings.block);
  EXPECT_EQ(record[897], 0);
  EXPECT_EQ(record[898], 1);
  EXPECT_EQ(Bytes(record.begin() + 899, record.end()), Bytes(17, 0));
  const std::optional<ToolSettings> back = DecodeToolState(Edition::kQz, record);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->printer_name, settings.printer_name);
  EXPECT_EQ(back->last_data_file, settings.last_data_file);
  EXPECT_EQ(back->block, settings.block);
  EXPECT_FALSE(back->inquire_on_connect);
  EXPECT_TRUE(back->reset_after_upload);

  ToolSettings first = InitialToolSettings(Edition::kFirst);
  EXPECT_EQ(first.firmware_code, 1030);
  const Bytes first_record = EncodeToolState(Edition::kFirst, first);
  ASSERT_EQ(first_record.size(), 862u);
  // The block starts at 724 here too but is 120 bytes long instead of 173, so the flags move to
  // 844 and 845.
  EXPECT_EQ(Bytes(first_record.begin() + 724, first_record.begin() + 844), first.block);
  EXPECT_EQ(first_record[844], 1);
  EXPECT_EQ(first_record[845], 1);
}

TEST(ConfigurationToolState, TextsAreBoundedAndARecordOfAnotherLengthIsIgnored) {
  ToolSettings settings = InitialToolSettings(Edition::kFirst);
  // Both texts are too long but fare differently: the name is cut to 200 characters, which leaves
  // one of its 201 bytes for the terminator, while the 301-character path is dropped whole.
  settings.printer_name = std::string(300, 'P');
  settings.last_data_file = "/" + std::string(300, 'd');
  const Bytes record = EncodeToolState(Edition::kFirst, settings);
  const std::optional<ToolSettings> back = DecodeToolState(Edition::kFirst, record);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->printer_name, std::string(200, 'P'));
  EXPECT_EQ(back->last_data_file, "");

  Bytes unterminated = record;
  // With no terminator in either field, decoding has to stop by length: the name after its 201
  // bytes, the path after 260 characters, although its field runs for 520 bytes up to the block at
  // 724.
  std::memset(unterminated.data(), 'N', 201);
  std::memset(unterminated.data() + 204, 'F', 520);
  const std::optional<ToolSettings> bounded = DecodeToolState(Edition::kFirst, unterminated);
  ASSERT_TRUE(bounded);
  EXPECT_EQ(bounded->printer_name, std::string(201, 'N'));
  EXPECT_EQ(bounded->last_data_file, std::string(260, 'F'));

  EXPECT_FALSE(DecodeToolState(Edition::kFirst, EncodeToolState(Edition::kQz, settings)));
  EXPECT_FALSE(DecodeToolState(Edition::kQz, record));
}

TEST(ConfigurationToolState, SavedInTheProfileAndRestored) {
  platform::testing::ScopedMachineRoot root;
  const auto profile = root.path() / "Tzl-ConfigurationTool.ini";
  // Nothing has been saved under this root yet, so loading gives the initial settings.
  EXPECT_EQ(LoadToolState(profile, Edition::kQz).block, InitialToolSettings(Edition::kQz).block);
  ToolSettings settings = InitialToolSettings(Edition::kQz);
  settings.printer_name = "P1";
  settings.block[10] = 'x';
  ASSERT_TRUE(SaveToolState(profile, Edition::kQz, settings));
  EXPECT_EQ(LoadToolState(profile, Edition::kQz).printer_name, "P1");
  EXPECT_EQ(LoadToolState(profile, Edition::kQz).block[10], 'x');
  // An entry of another length leaves the initial state.
  ASSERT_TRUE(platform::profile::WriteProfileStruct(profile, "Tzl-ConfigurationTool-Data", "Block-00", Bytes(915, 0)));
  // The 915 bytes are one short of a QZ record, and the P1 saved before does not come back.
  EXPECT_EQ(LoadToolState(profile, Edition::kQz).printer_name, "");
}

TEST(ConfigurationToolState, FirmwareCodesAndTheirEntries) {
  EXPECT_EQ(FirmwareCodeAtStart(Edition::kQz, 2000), 1000);
  EXPECT_EQ(FirmwareCodeAtStart(Edition::kFirst, 1020), 2019);
  EXPECT_EQ(FirmwareCodeAtStart(Edition::kFirst, 2500), 2500);
  EXPECT_EQ(FirmwareEntryOf(Edition::kFirst, 2500), 6);
  // The way through the list does not lead back: 2500 falls on entry 6, and that entry stands for
  // 2019, so taking the code from the list loses the 2500.
  EXPECT_EQ(FirmwareCodeOf(Edition::kFirst, FirmwareEntryOf(Edition::kFirst, 2500)), 2019);
  EXPECT_EQ(FirmwareEntryOf(Edition::kFirst, 2000), 3);
  EXPECT_EQ(FirmwareList(Edition::kFirst)[3].text, "V2.00");
  EXPECT_EQ(FirmwareCodeOf(Edition::kFirst, -1), 2019);
  EXPECT_EQ(FirmwareList(Edition::kQz)[0].text, "V1.00a and up");
}

TEST(ConfigurationToolState, FirstEditionControlsFollowTheFirmware) {
  const struct {
    // The page belongs to the key because control ids repeat: at 1000, 1901 is off on the paper
    // page and on on the printer page.
    ControlKey key;
    uint16_t code;
    bool enabled;
  } cases[] = {
      // "V2.00": the speeds come, the validation distances and currents not yet,
      // and the automatic recovery goes.
      {{fp::kPrintSettings, 1056}, 2000, true},
      {{fp::kPrintSettings, 1021}, 2000, true},
      {{fp::kPaperSettings, 1018}, 2000, false},
      {{fp::kSensorSettings, 1025}, 2000, false},
      {{fp::kControlSettings2, 1052}, 2000, false},
      {{fp::kControlSettings2, 1052}, 1030, true},
      // "V1.00 - V1.01": no corrections, no threshold.
      {{fp::kControlSettings1, 1070}, 1000, false},
      {{fp::kPaperSettings, 1071}, 1000, false},
      {{fp::kPaperSettings, 1901}, 1000, false},
      {{fp::kPaperSettings, 1901}, 1030, true},
      {{fp::kPaperSettings, 1902}, 2010, true},
      {{fp::kPaperSettings, 1902}, 2000, false},
      {{fp::kSensorSettings, 1029}, 2019, true},
      {{fp::kPrinterSettings, 1042}, 1030, false},
      {{fp::kControlSettings1, 1042}, 1000, true},  // the same id on another page needs nothing
      {{fp::kPrinterSettings, 1901}, 1000, true},
  };
  // Some controls appear at two codes to show on which side they change: paper control 1902 is off
  // at 2000 and on at 2010, while 1052 goes the other way, on at 1030 and off at 2000.
  for (const auto& c : cases) {
    EXPECT_EQ(ControlEnabled(Edition::kFirst, c.key, c.code), c.enabled)
        << int{c.key.page} << "/" << c.key.control << " at " << c.code;
  }
  EXPECT_TRUE(ControlEnabled(Edition::kQz, {qz_page::kSensorSettings, 1025}, 1000));
}

TEST(ConfigurationToolConnection, FifteenSecondsOfAnswerAgeAndOneRequestPerConnection) {
  ConnectionWatch watch;
  ConnectionCheck check = watch.Tick(100000, std::nullopt, true);
  EXPECT_FALSE(check.connected);
  EXPECT_FALSE(check.request_due);

  // The age limit is inclusive: 100000 - 85000 is exactly 15000 and still counts as connected.
  check = watch.Tick(100000, 85000, true);  // 15000 ms old
  EXPECT_TRUE(check.connected);
  EXPECT_TRUE(check.refresh);
  EXPECT_TRUE(check.request_due);
  // Still connected, a newer answer: not asked again.
  check = watch.Tick(101000, 100500, true);
  EXPECT_TRUE(check.connected);
  EXPECT_TRUE(check.refresh);
  EXPECT_FALSE(check.request_due);
  // The same answer, now 15001 ms old.
  check = watch.Tick(115501, std::nullopt, true);
  // Passing no answer tick does not erase the last one: the watch goes on ageing the answer of
  // 100500, and 115501 - 100500 is 15001.
  EXPECT_FALSE(check.connected);
  EXPECT_TRUE(check.refresh);
  // Connected again while the first request still runs: no second one.
  check = watch.Tick(116000, 116000, true);
  EXPECT_TRUE(check.connected);
  EXPECT_FALSE(check.request_due);
  // The request reported due at 100000 still counts as running, although the connection was lost
  // and regained in between.
  EXPECT_TRUE(watch.request_pending());
  watch.RequestEnded();

  // Another printer: disconnected until its answer, then asked once.
  watch.Reset();
  // The answer of 116000 would be just 1000 ms old, so being disconnected here shows that Reset
  // forgot it; a former printer's answer must not count for the next.
  EXPECT_FALSE(watch.Tick(117000, std::nullopt, true).connected);
  check = watch.Tick(118000, 117500, true);
  EXPECT_TRUE(check.request_due);
  watch.RequestEnded();
  // Without the option nobody asks.
  watch.Reset();
  EXPECT_FALSE(watch.Tick(120000, 119000, false).request_due);
  // Across the tick counter's wrap.
  watch.Reset();
  // The age is an unsigned 32-bit difference: 0xFFFFF000 lies 4096 before the wrap, so at 500 the
  // answer is 4096 + 500 = 4596 ms old.
  EXPECT_TRUE(watch.Tick(500, 0xFFFFF000u, false).connected);
}

}  // namespace
}  // namespace twl::configuration

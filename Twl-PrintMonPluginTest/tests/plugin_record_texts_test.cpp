// The plug-in's three records as the test tool's fields show them: ages,
// records that do not count or are too old, jobs not yet seen, answers not
// valid, and every field of the information and status answers.
#include "Twl-PrintMonPluginTest/plugin_record_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "common/printer_answer_records.h"

namespace twl::pmpt {
namespace {

// Large enough that the oldest stamp used relative to it, 99999000 ms back, is still 100001000 and
// does not wrap below zero.
constexpr uint32_t kNow = 200000000;

// The default stamp lies 5500 ms back, which must show as 5 sec: part seconds are dropped, not
// rounded.
PmpJobInfo Job(int32_t id, uint32_t status, uint32_t pages, uint32_t stamp = kNow - 5500) {
  PmpJobInfo r{};
  r.Size = kPmpJobInfoSize;
  r.Version = kPmpJobInfoVersion;
  r.Stamp = stamp;
  r.JobId = id;
  r.Status = status;
  r.Pages = pages;
  return r;
}

// Puts an answer behind the head that the information and status records have in common. `valid`
// changes the flag alone; the answer's bytes are copied either way, so a test passing false proves
// that the texts go by the flag and not by what the data holds.
template <typename Record, typename Answer>
Record AnswerRecord(uint32_t size, uint8_t version, const Answer& answer, bool valid, uint32_t stamp = kNow - 1000) {
  Record r{};
  r.Head.Size = size;
  r.Head.Version = version;
  r.Head.Stamp = stamp;
  r.Head.Flags = valid ? kPmpAnswerValid : 0;
  // The copy takes its length from the answer, so a larger answer would run past Data and a
  // smaller one would leave a tail of zeros; the build stops on either.
  static_assert(sizeof answer == sizeof r.Data);
  std::memcpy(r.Data, &answer, sizeof answer);
  return r;
}

// A complete answer in which the fields differ from one another, so that two fields mixed up in
// the texts would show. It starts zeroed, which fills the rest of each shorter text with zero
// bytes.
PrinterInfoResponse Information() {
  PrinterInfoResponse info{};
  info.protocol_revision = 3;
  std::strcpy(info.part_number, "TRV-M37-QZ");
  std::strcpy(info.serial_number, "M37000123");
  std::memcpy(info.manufacturing_date, "2018-07-02 XXXXXX", 17);  // a full field has no terminator
  // The three codes pin the format to eight lower-case hex digits in brackets: leading zeros stay,
  // 0x5 becomes [00000005], and all bits set gives [ffffffff] and not a negative number.
  info.configuration_code.set(0x00A1B2C3);
  info.sensor_code.set(0x5);
  info.feature_code.set(0xFFFFFFFF);
  std::strcpy(info.firmware_part_number, "FW-QZ-37");
  std::strcpy(info.firmware_version, "2.04");
  std::strcpy(info.firmware_build_date, "2018JUL02");
  return info;
}

// The answer from which the status cases start; each changes at most one field of it.
PrinterStatusResponse Status() {
  PrinterStatusResponse status{};
  status.status_bits.set(0x8001);
  status.job_id = 17;
  status.head_temperature.set(-5);
  // Counted in tenths of a volt: 240 shows as 24.0 V.
  status.board_voltage.set(240);
  status.printer_state = 3;
  // The two bytes differ so that a wrong byte order is noticed: 0x0102 is 258, while swapped it
  // would read 513.
  status.printer_error.set(0x0102);
  return status;
}

PmpPrinterInfo InfoRecord(const PrinterInfoResponse& info, bool valid = true, uint32_t stamp = kNow - 1000) {
  return AnswerRecord<PmpPrinterInfo>(kPmpPrinterInfoSize, kPmpPrinterInfoVersion, info, valid, stamp);
}
PmpPrinterStatus StatusRecord(const PrinterStatusResponse& status, bool valid = true, uint32_t stamp = kNow - 1000) {
  return AnswerRecord<PmpPrinterStatus>(kPmpPrinterStatusSize, kPmpPrinterStatusVersion, status, valid, stamp);
}

using Texts = std::map<int, std::string>;

// A case lists just the fields it is about; the registry entry is checked for all of them, as it
// must appear even without a record. The last check crosses the counter's wrap: 5000 - 0xFFFFF000
// in 32 bits is 5000 + 4096 = 9096 ms, hence 9 sec.
TEST(JobInfoTexts, JobsAgesAndRecordsThatDoNotCount) {
  struct Case {
    const char* what;
    std::optional<PmpJobInfo> record;
    Texts expected;
  };
  // The last two cases sit on either side of kOldestCurrentAge: 99998999 ms is 99998 seconds and
  // still shows data, one millisecond more is 99999 and leaves the age alone. The stamp with all
  // bits set is 200000001 ms back, or 200000 seconds, and there the age itself must be <INVALID>
  // too.
  const Case cases[] = {
      {"a printing job", Job(42, kPmpJobPrinting, 2),
       {{kJobIdentifier, "42"}, {kJobStatus, "1"}, {kPageCount, "2"}, {kJobAge, "5 sec"}}},
      {"a cancelled job", Job(7, kPmpJobCancelled, 0), {{kJobStatus, "3"}, {kPageCount, "0"}}},
      {"no job seen yet", Job(-1, kPmpJobNone, 0),
       {{kJobIdentifier, "<UNDEFINED>"}, {kJobStatus, "<UNDEFINED>"}, {kPageCount, "<UNDEFINED>"},
        {kJobAge, "5 sec"}}},
      {"no record", std::nullopt,
       {{kJobIdentifier, "<INVALID>"}, {kJobStatus, "<INVALID>"}, {kPageCount, "<INVALID>"},
        {kJobAge, "<INVALID>"}}},
      {"a stamp with all bits set", Job(42, kPmpJobPrinting, 2, 0xFFFFFFFF),
       {{kJobIdentifier, "<INVALID>"}, {kJobAge, "<INVALID>"}}},
      {"99998 seconds old", Job(42, kPmpJobEnded, 2, kNow - 99998999), {{kJobIdentifier, "42"}, {kJobAge, "99998 sec"}}},
      {"99999 seconds old", Job(42, kPmpJobEnded, 2, kNow - 99999000),
       {{kJobIdentifier, "<INVALID>"}, {kPageCount, "<INVALID>"}, {kJobAge, "99999 sec"}}},
  };
  for (const Case& c : cases) {
    const Texts texts = JobInfoTexts(c.record, kNow);
    EXPECT_EQ(texts.at(kJobRegistryEntry), "...\\TREVALO-DRIVER\\TREVALO-PMP-JOB-INFO");
    for (const auto& [id, text] : c.expected) EXPECT_EQ(texts.at(id), text) << c.what << " " << id;
  }
  // A stamp from before the counter wrapped ages across the wrap.
  EXPECT_EQ(JobInfoTexts(Job(42, kPmpJobEnded, 2, 0xFFFFF000), 5000).at(kJobAge), "9 sec");
}

TEST(PrinterInfoTexts, EveryFieldOfAValidAnswer) {
  const Texts texts = PrinterInfoTexts(InfoRecord(Information()), kNow);
  const Texts expected = {
      {kInfoRegistryEntry, "...\\TREVALO-DRIVER\\TREVALO-PMP-PRINTER-INFO"},
      {kProtocolRevision, "3"},
      {kPartNumber, "TRV-M37-QZ"},
      {kSerialNumber, "M37000123"},
      {kManufacturingDate, "2018-07-02 XXXXXX"},
      {kConfigurationCode, "[00a1b2c3]"},
      {kSensorCode, "[00000005]"},
      {kFeatureCode, "[ffffffff]"},
      {kFirmwarePartNumber, "FW-QZ-37"},
      {kFirmwareVersion, "2.04"},
      {kFirmwareBuildDate, "2018JUL02"},
      {kInfoAge, "1 sec"},
  };
  // Comparing whole maps also catches a missing or an extra field, which lookups by id would pass
  // over.
  EXPECT_EQ(texts, expected);
}

// An empty serial number is undefined; an empty firmware text is shown empty.
TEST(PrinterInfoTexts, EmptyTextsAndAnswersThatAreNotValid) {
  PrinterInfoResponse info = Information();
  std::memset(info.serial_number, 0, sizeof info.serial_number);
  std::memset(info.part_number, 0, sizeof info.part_number);
  std::memset(info.firmware_version, 0, sizeof info.firmware_version);
  Texts texts = PrinterInfoTexts(InfoRecord(info), kNow);
  EXPECT_EQ(texts.at(kSerialNumber), "<UNDEFINED>");
  EXPECT_EQ(texts.at(kPartNumber), "<UNDEFINED>");
  EXPECT_EQ(texts.at(kFirmwareVersion), "");

  // The answer is complete and only its flag is off, so <UNDEFINED> can come from nothing but the
  // flag. The stamp still counts, and 61000 ms stays 61 sec without turning into minutes.
  texts = PrinterInfoTexts(InfoRecord(Information(), false, kNow - 61000), kNow);
  EXPECT_EQ(texts.at(kInfoAge), "61 sec");
  for (int id : {kProtocolRevision, kPartNumber, kConfigurationCode, kFeatureCode, kFirmwareBuildDate}) {
    EXPECT_EQ(texts.at(id), "<UNDEFINED>") << id;
  }
  // Without a record there is no stamp either, so the age is <INVALID> along with the data; an
  // answer that is not valid keeps its age.
  texts = PrinterInfoTexts(std::nullopt, kNow);
  EXPECT_EQ(texts.at(kInfoAge), "<INVALID>");
  EXPECT_EQ(texts.at(kFirmwareVersion), "<INVALID>");
}

TEST(PrinterStatusTexts, FieldsOfTheStatusAnswer) {
  struct Case {
    const char* what;
    std::function<void(PrinterStatusResponse&)> change;
    int field;
    const char* text;
  };
  // An empty change tests the value that Status() sets. \xB0 is the degree sign as a single
  // Latin-1 byte, and the literal is split after it because the C would otherwise be read as one
  // more hex digit. Zero degrees carries a plus sign.
  const Case cases[] = {
      {"bits 15 and 0", [](PrinterStatusResponse&) {}, kStatusBits, "[00008001]"},
      {"job", [](PrinterStatusResponse&) {}, kStatusJobIdentifier, "17"},
      {"below zero", [](PrinterStatusResponse&) {}, kHeadTemperature, "-5 \xB0" "C"},
      {"above zero", [](PrinterStatusResponse& s) { s.head_temperature.set(40); }, kHeadTemperature, "+40 \xB0" "C"},
      {"zero", [](PrinterStatusResponse& s) { s.head_temperature.set(0); }, kHeadTemperature, "+0 \xB0" "C"},
      {"voltage", [](PrinterStatusResponse&) {}, kBoardVoltage, "24.0 V"},
      {"low voltage", [](PrinterStatusResponse& s) { s.board_voltage.set(5); }, kBoardVoltage, "0.5 V"},
      {"state", [](PrinterStatusResponse&) {}, kPrinterState, "3"},
      {"error", [](PrinterStatusResponse&) {}, kPrinterError, "258"},
      {"largest error", [](PrinterStatusResponse& s) { s.printer_error.set(0xFFFF); }, kPrinterError, "65535"},
      {"age", [](PrinterStatusResponse&) {}, kStatusAge, "1 sec"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so one case's change cannot reach the next.
    PrinterStatusResponse status = Status();
    c.change(status);
    EXPECT_EQ(PrinterStatusTexts(StatusRecord(status), kNow).at(c.field), c.text) << c.what;
  }
  // The last query failed: no data, while the age keeps counting.
  const Texts texts = PrinterStatusTexts(StatusRecord(Status(), false, kNow - 9000), kNow);
  EXPECT_EQ(texts.at(kStatusAge), "9 sec");
  for (int id : {kStatusBits, kStatusJobIdentifier, kHeadTemperature, kBoardVoltage, kPrinterState, kPrinterError}) {
    EXPECT_EQ(texts.at(id), "<UNDEFINED>") << id;
  }
  EXPECT_EQ(PrinterStatusTexts(std::nullopt, kNow).at(kHeadTemperature), "<INVALID>");
}

}  // namespace
}  // namespace twl::pmpt

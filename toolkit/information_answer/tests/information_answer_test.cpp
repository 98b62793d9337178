// The information answer as the watching tools show it: the texts of its
// fields, and the connection that follows the age of its stamp on the fake
// clock.
#include "toolkit/information_answer/information_answer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/data_response.h"
#include "common/printer_answer_records.h"
#include "platform/core/tick.h"

namespace twl::info {
namespace {

std::vector<uint8_t> Answer(uint32_t patch_code, const char* part_number = "PN-37") {
  PrinterInfoResponse r{};
  std::strncpy(r.part_number, part_number, sizeof r.part_number);
  std::strncpy(r.serial_number, "SN0001", sizeof r.serial_number);
  r.configuration_code.set(0x1234abcd);
  r.sensor_code.set(0x10);
  r.feature_code.set(0x2);
  std::strncpy(r.firmware_part_number, "FW-37", sizeof r.firmware_part_number);
  std::strncpy(r.firmware_version, "V3.00", sizeof r.firmware_version);
  std::strncpy(r.firmware_build_date, "2018JUL02", sizeof r.firmware_build_date);
  r.firmware_patch_code.set(patch_code);
  std::vector<uint8_t> bytes(sizeof r);
  std::memcpy(bytes.data(), &r, sizeof r);
  return bytes;
}

TEST(InformationTexts, FieldsOfAConnectedPrinterAndPlaceholders) {
  const InformationFieldTexts t = InformationTexts(Answer(0x21), true);
  EXPECT_EQ(t.part_number, "PN-37");
  EXPECT_EQ(t.serial_number, "SN0001");
  EXPECT_EQ(t.manufacturing_date, "<UNDEFINED>");
  EXPECT_EQ(t.configuration_code, "[1234abcd]");
  EXPECT_EQ(t.sensor_code, "[00000010]");
  EXPECT_EQ(t.feature_code, "[00000002]");
  EXPECT_EQ(t.firmware_part_number, "FW-37");
  EXPECT_EQ(t.firmware_version, "V3.00");
  EXPECT_EQ(t.firmware_build_date, "2018JUL02");
  EXPECT_EQ(t.firmware_patch_code, "[00000021]");

  for (const InformationFieldTexts& invalid :
       {InformationTexts(Answer(1), false), InformationTexts(std::vector<uint8_t>(108), true)}) {
    EXPECT_EQ(invalid.part_number, "<INVALID>");
    EXPECT_EQ(invalid.firmware_patch_code, "<INVALID>");
    EXPECT_EQ(invalid.feature_code, "<INVALID>");
  }
}

TEST(InformationTexts, AFullFieldWithoutNulShowsOnlyItsWidth) {
  std::vector<uint8_t> answer = Answer(0);
  std::memset(answer.data() + 1, 'A', 17 * 3);  // part, serial and date without a NUL
  const InformationFieldTexts t = InformationTexts(answer, true);
  EXPECT_EQ(t.part_number, std::string(17, 'A'));
  EXPECT_EQ(t.manufacturing_date, std::string(17, 'A'));
}

// A reader that hands out a stored answer with the stamp the test sets.
struct StoredAnswer {
  uint32_t stamp = kNoDataResponse;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kInformationLength);
  std::string asked_for;
  InformationReader Reader() {
    return [this](const std::string& printer, std::span<uint8_t> buffer) {
      asked_for = printer;
      if (stamp != kNoDataResponse) std::memcpy(buffer.data(), bytes.data(), buffer.size());
      return stamp;
    };
  }
};

TEST(InformationAnswerWatch, ConnectedWhileTheStampIsYoungerThanTheLimit) {
  platform::FakeTickCounter clock(100000);
  struct Case {
    uint32_t limit_ms;
    uint32_t age_ms;
    bool connected;
  };
  // The upload tool allows 15 s, the firmware patch tool 10 s.
  const Case cases[] = {{15001, 0, true},     {15001, 15000, true}, {15001, 15001, false},
                        {10001, 10000, true}, {10001, 10001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit_ms << " ms limit, " << c.age_ms << " ms old");
    StoredAnswer stored;
    stored.stamp = 100000;
    stored.bytes = Answer(0x5);
    InformationAnswerWatch watch(c.limit_ms, stored.Reader());
    clock.Set(100000 + c.age_ms);
    EXPECT_TRUE(watch.Poll("M37"));  // a first stamp is a change
    EXPECT_EQ(stored.asked_for, "M37");
    EXPECT_EQ(watch.connected(), c.connected);
    EXPECT_EQ(watch.texts().firmware_patch_code, c.connected ? "[00000005]" : "<INVALID>");
  }
}

TEST(InformationAnswerWatch, ChangesAndFlipsAskForARefreshAndForgettingDisconnects) {
  platform::FakeTickCounter clock(0xFFFFF000u);  // the counter wraps on the way
  StoredAnswer stored;
  InformationAnswerWatch watch(10001, stored.Reader());
  EXPECT_FALSE(watch.Poll("M37"));  // no answer yet: nothing to show anew
  EXPECT_FALSE(watch.connected());

  stored.stamp = clock.Now();
  stored.bytes = Answer(0x1);
  EXPECT_TRUE(watch.Poll("M37"));
  EXPECT_TRUE(watch.connected());
  clock.Advance(1000);
  EXPECT_FALSE(watch.Poll("M37"));  // same stamp, still young

  stored.stamp = clock.Now();
  stored.bytes = Answer(0x21);
  EXPECT_TRUE(watch.Poll("M37"));
  EXPECT_EQ(watch.texts().firmware_patch_code, "[00000021]");

  // The printer's last answer: 10 s later it counts as gone.
  clock.Advance(10000);
  EXPECT_FALSE(watch.Poll("M37"));
  EXPECT_TRUE(watch.connected());
  clock.Advance(1);
  EXPECT_TRUE(watch.Poll("M37"));
  EXPECT_FALSE(watch.connected());
  EXPECT_EQ(watch.texts().part_number, "<INVALID>");

  // A stamp stored after this process read its tick is fresh, not 49 days old.
  stored.stamp = clock.Now() + 5;
  EXPECT_TRUE(watch.Poll("M37"));
  EXPECT_TRUE(watch.connected());

  watch.Forget();
  EXPECT_FALSE(watch.connected());
  EXPECT_TRUE(watch.Poll("M24"));  // the same stamp counts as new after forgetting
}

}  // namespace
}  // namespace twl::info

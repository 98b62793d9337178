/*
 * Asks the simulated printer for its records and compares the answers with the condition it was
 * put in. A test sets that condition through the printer's switches or through print commands,
 * sends an inquiry mask, splits the returned stream at its heads and reads fields at the offsets
 * of the shared layouts. Time comes from the fixture's clock, which moves only when told in these
 * tests, so time limits can be checked to the last tick.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "sim/printer.h"
#include "sim/record_layouts.h"
#include "sim/tests/printer_fixture.h"

namespace twl::sim {
namespace {
using namespace test_support;
namespace st = layout::status;
namespace se = layout::sensors;

using RecordTest = PrinterFixture;

// The record of each inquiry bit as the printer's hosts know it, written out
// here rather than taken from the shared table, so a slip there shows too.
struct ExpectedRecord {
  uint8_t bit;
  uint8_t id;
  uint8_t length;
};
// Entries stand in ascending bit order, and the tests take the expected order of the answers from
// that. Bit 0x80 has no entry, so mask 0x80 expects an empty stream and 0x81 the same single
// answer as 0x01.
constexpr ExpectedRecord kExpected[] = {
    {0x01, 2, 14}, {0x02, 3, 109}, {0x04, 4, 35}, {0x08, 5, 163}, {0x10, 6, 26}, {0x20, 7, 39}, {0x40, 15, 63},
};

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failure the
// caller therefore goes on with an answer that has id 0 and no data, so check the size before
// reading offsets where that can happen.
Answer Only(const Bytes& stream) {
  const auto answers = SplitAnswers(stream);
  EXPECT_TRUE(answers.has_value());
  EXPECT_EQ(answers ? answers->size() : 0u, 1u);
  return answers && answers->size() == 1 ? (*answers)[0] : Answer{};
}

TEST_F(RecordTest, EveryMaskIsAnsweredBitByBitInAscendingOrder) {
  // The counter is wider than a byte on purpose: a uint8_t would wrap from 255 to 0 and the loop
  // would not end. Mask 0 is included and expects no answer at all.
  for (unsigned mask = 0; mask < 256; ++mask) {
    const Bytes stream = Send(RecordInquiry(static_cast<uint8_t>(mask)));
    const auto answers = SplitAnswers(stream);
    ASSERT_TRUE(answers.has_value()) << "mask " << mask;
    std::vector<ExpectedRecord> expected;
    for (const ExpectedRecord& record : kExpected) {
      // Mask 0x05, for example, collects ids 2 and 4 with lengths 14 and 35, in that order.
      if (mask & record.bit) expected.push_back(record);
    }
    ASSERT_EQ(answers->size(), expected.size()) << "mask " << mask;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*answers)[i].id, expected[i].id) << "mask " << mask << " answer " << i;
      EXPECT_EQ((*answers)[i].length, expected[i].length) << "mask " << mask << " answer " << i;
    }
  }
}

// Each case puts the printer in one condition and reads it through two records. The expected
// sensor values are derived from the expected status bits, so a new case needs only one set of
// expectations and the two records cannot drift apart unnoticed.
TEST_F(RecordTest, StateShowsConsistentlyInStatusAndSensors) {
  const uint32_t presenter = st::kBitPresenterAvailable;
  const struct {
    const char* what;
    // Takes the fixture as its argument so that a case can both flip the printer's switches and
    // send commands.
    std::function<void(RecordTest&)> setup;
    uint32_t bits;
    uint8_t state;
    uint16_t error;
    int16_t temperature;
  } cases[] = {
      {"ready", [](RecordTest&) {}, presenter, st::kStateIdle, 0, 24},
      {"paper out", [](RecordTest& t) { t.printer_->SetPaperOut(true); },
       presenter | st::kBitPaperOut | st::kBitNotReady, st::kStateOutOfPaper, 0, 24},
      {"paper low", [](RecordTest& t) { t.printer_->SetPaperLow(true); }, presenter | st::kBitPaperLow, st::kStateIdle,
       0, 24},
      {"cover open", [](RecordTest& t) { t.printer_->SetCoverOpen(true); },
       presenter | st::kBitHeadUp | st::kBitNotReady, st::kStateHeadUp, 0, 24},
      {"cutter jam", [](RecordTest& t) { t.printer_->SetJam(Jam::kCutter); },
       presenter | st::kBitPrinterError | st::kBitNotReady, st::kStateError, 0x0205, 24},
      {"busy", [](RecordTest& t) { t.printer_->SetBusy(true); }, presenter | st::kBitBusy | st::kBitNotReady,
       st::kStateIdle, 0, 24},
      {"hot head", [](RecordTest& t) { t.printer_->SetAmbientTemperature(70); },
       presenter | st::kBitHeadTemperatureAlert, st::kStateIdle, 0, 70},
      {"printing", [](RecordTest& t) { t.Send(DotLine({0xFF})); }, presenter | st::kBitBusy, st::kStatePrinting, 0, 32},
      {"printout lost",
       [](RecordTest& t) {
         // The order matters: the row opens a ticket, the paper runs out under it, and the end of
         // print arrives while there is none. Paper is back before the inquiry, so the lost bit
         // must outlast its cause while the paper-out bit is gone.
         t.Send(DotLine({0xFF}));
         t.printer_->SetPaperOut(true);
         t.Send(EndOfPrint(2));
         t.printer_->SetPaperOut(false);
       },
       presenter | st::kBitLastPrintoutLost, st::kStateIdle, 0, 24},
      {"printout in the presenter", [](RecordTest& t) { t.Send(DotLine({0xFF}) + EndOfPrint(2)); },
       presenter | st::kBitPaperInChute | st::kBitPresenterActive, st::kStateIdle, 0, 24},
  };
  for (const auto& c : cases) {
    // No case undoes what it set, so each one needs a new start; otherwise an open cover or a jam
    // would show in the cases after it.
    Start();
    c.setup(*this);
    const Answer status = Only(Send(RecordInquiry(pcl::kRecordStatus)));
    ASSERT_EQ(status.data.size(), pcl::kLengthStatus) << c.what;
    EXPECT_EQ(U32(status.data, st::kStatusBits), c.bits) << c.what;
    EXPECT_EQ(status.data[st::kPrinterState], c.state) << c.what;
    EXPECT_EQ(U16(status.data, st::kPrinterError), c.error) << c.what;
    // The field is read as unsigned and cast back to signed, so a temperature below zero would
    // compare correctly too.
    EXPECT_EQ(static_cast<int16_t>(U16(status.data, st::kHeadTemperature)), c.temperature) << c.what;
    EXPECT_EQ(U16(status.data, st::kBoardVoltage), 240) << c.what;

    const Answer sensors = Only(Send(RecordInquiry(pcl::kRecordSensors)));
    ASSERT_EQ(sensors.data.size(), pcl::kLengthSensors) << c.what;
    // Slot constants count from the start of the descriptors, not from the start of the record.
    const uint8_t* d = sensors.data.data() + se::kDescriptors;
    const bool paper_out = c.bits & st::kBitPaperOut;
    // Only the low four bits hold the state compared here; the head-up slot further down is
    // compared as a whole byte.
    EXPECT_EQ(d[se::kSlotPaperEntry1] & 0x0F, paper_out ? se::kStateNoPaper : se::kStatePaperDetected) << c.what;
    // The pre-end sensor must be active when the paper is out as well as when it is low, although
    // the paper-out case does not set the paper-low status bit.
    EXPECT_EQ(d[se::kSlotPaperPreEnd] & 0x0F,
              (c.bits & (st::kBitPaperLow | st::kBitPaperOut)) ? se::kStateActive : se::kStateInactive)
        << c.what;
    const bool head_up = c.bits & st::kBitHeadUp;
    EXPECT_EQ(d[se::kSlotHeadUp], head_up ? 0x36 : 0x35) << c.what;
    EXPECT_EQ(sensors.data[se::kSwitchInputs] & 0x1, head_up ? 1 : 0) << c.what;
    EXPECT_EQ(static_cast<int16_t>(U16(sensors.data, se::kHeadTemperature)), c.temperature) << c.what;
  }
}

TEST_F(RecordTest, WrongIdAndWrongLengthSpoilEveryHead) {
  printer_->SetWrongAnswerId(true);
  auto answers = SplitAnswers(Send(RecordInquiry(0x7F)));
  ASSERT_TRUE(answers.has_value());
  ASSERT_EQ(answers->size(), std::size(kExpected));
  for (size_t i = 0; i < answers->size(); ++i) {
    EXPECT_NE((*answers)[i].id, kExpected[i].id);
    // A wrong id must not match another record either, or a host could take one record for
    // another.
    for (const ExpectedRecord& record : kExpected) EXPECT_NE((*answers)[i].id, record.id) << "an id no answer has";
    EXPECT_EQ((*answers)[i].length, kExpected[i].length);
  }

  printer_->SetWrongAnswerId(false);
  printer_->SetWrongAnswerLength(true);
  // The data must shrink together with the head. If a status head said 13 while 14 bytes followed,
  // the splitter would look for the next head one byte early and return nothing.
  answers = SplitAnswers(Send(RecordInquiry(0x7F)));
  ASSERT_TRUE(answers.has_value()) << "heads and data still agree, so the stream stays readable";
  ASSERT_EQ(answers->size(), std::size(kExpected));
  for (size_t i = 0; i < answers->size(); ++i) {
    EXPECT_EQ((*answers)[i].id, kExpected[i].id);
    EXPECT_EQ((*answers)[i].length, kExpected[i].length - 1);
  }

  printer_->SetWrongAnswerLength(false);
  // With both faults switched off the status answer has its full length again.
  EXPECT_EQ(Only(Send(RecordInquiry(0x01))).length, 14);
}

TEST_F(RecordTest, SilenceSwallowsAnswersUntilItsTimeIsUp) {
  printer_->SilenceFor(2000);
  // Mask 0x03 asks for two records, and with the single inquiry below that makes the three
  // silenced answers: the counter counts answers, not inquiries.
  EXPECT_TRUE(Send(RecordInquiry(0x03)).empty());
  clock_.Advance(1999);
  EXPECT_TRUE(Send(RecordInquiry(0x01)).empty());
  EXPECT_EQ(printer_->traffic().answers_silenced, 3u);
  clock_.Advance(1);
  EXPECT_EQ(Only(Send(RecordInquiry(0x01))).id, pcl::kAnswerStatus);
  // A silence across the wrap of the 32-bit counter ends on time as well.
  clock_.Set(0xFFFFFF00u);
  // The silence ends at 0xFFFFFF00 + 0x200, which wraps to 0x100. A plain comparison of the clock
  // with that end would see it as already past. At 0xFF the printer must still be silent, one tick
  // later it answers.
  printer_->SilenceFor(0x200);
  clock_.Advance(0x1FF);
  EXPECT_TRUE(Send(RecordInquiry(0x01)).empty());
  clock_.Advance(1);
  EXPECT_FALSE(Send(RecordInquiry(0x01)).empty());
  printer_->SilenceFor(60000);
  printer_->SilenceFor(0);
  EXPECT_FALSE(Send(RecordInquiry(0x01)).empty()) << "silence 0 ends a silence";
}

TEST_F(RecordTest, CountersFollowWhatThePrinterDid) {
  namespace lc = layout::life_cycle;
  namespace rd = layout::recorded;
  // Power time, stepped distance and cuts are checked as growth since this reading, so their
  // starting values do not matter. The print below makes 1 + 3 * 255 + 34 = 800 rows.
  const Bytes before = Only(Send(RecordInquiry(pcl::kRecordLifeCycle))).data;
  // 800 rows = 100 mm, one cut; 61 s of power.
  Send(DotLine(Bytes(80, 0xFF)) + Repeat(255) + Repeat(255) + Repeat(255) + Repeat(34) + EndOfPrint(2));
  // The jam comes after the end of print, so the ticket is complete and its cut counted before the
  // presenter stalls.
  printer_->SetJam(Jam::kPresenter);
  clock_.Advance(61'000);
  const Bytes life = Only(Send(RecordInquiry(pcl::kRecordLifeCycle))).data;
  EXPECT_EQ(U32(life, lc::kTimePowered), U32(before, lc::kTimePowered) + 61);
  EXPECT_EQ(U32(life, lc::kDistanceStepped), U32(before, lc::kDistanceStepped) + 100);
  EXPECT_EQ(U32(life, lc::kDistanceBurned), 100u);
  EXPECT_EQ(U32(life, lc::kPaperCuts), U32(before, lc::kPaperCuts) + 1);
  EXPECT_EQ(U32(life, lc::kSystemStarts), 1u);
  const Bytes recorded = Only(Send(RecordInquiry(pcl::kRecordRecordedData))).data;
  EXPECT_EQ(U32(recorded, rd::kPaperCuts), 1u);
  EXPECT_EQ(U16(recorded, rd::kPresenterJams), 1u);
  EXPECT_EQ(U32(recorded, rd::kPaperTransported), 100u);

  const Bytes presenter = Only(Send(RecordInquiry(pcl::kRecordPresenter))).data;
  EXPECT_EQ(presenter[layout::presenter::kPagesLoaded], 1);
  EXPECT_EQ(presenter[layout::presenter::kState], layout::presenter::kStateStalled);
  // Masked to one bit, because other presenter status bits may be set at the same time.
  EXPECT_EQ(U16(presenter, layout::presenter::kStatusBits) & layout::presenter::kBitJammed,
            layout::presenter::kBitJammed);
}

TEST_F(RecordTest, InformationNamesThePrinterAndItsPatchMask) {
  namespace in = layout::information;
  for (const PrinterKind kind : {PrinterKind{Model::kM24, Edition::kFirst, false}, PrinterKind{}}) {
    Start(kind);
    const Bytes info = Only(Send(RecordInquiry(pcl::kRecordInformation))).data;
    const IdentityTexts identity = IdentityOf(kind);
    // The search for the terminating zero stops at the field's width, so a text that filled its
    // field would not run into the next one.
    auto text = [&info](size_t offset, size_t width) {
      return std::string(reinterpret_cast<const char*>(info.data() + offset), strnlen(reinterpret_cast<const char*>(info.data() + offset), width));
    };
    EXPECT_EQ(text(in::kPartNumber, in::kTextWidth), identity.part_number);
    EXPECT_EQ(text(in::kSerialNumber, in::kTextWidth), identity.serial_number);
    EXPECT_EQ(text(in::kFirmwareVersion, in::kFirmwareVersionWidth), identity.firmware_version);
    EXPECT_EQ(info[in::kPartNumber + in::kTextWidth - 1], 0) << "every text ends inside its field";
    // The low byte carries the model number as two hexadecimal digits: 0x24 for M24, 0x37 for the
    // other kind.
    EXPECT_EQ(U32(info, in::kConfigurationCode) & 0xFF, kind.model == Model::kM24 ? 0x24u : 0x37u);
    EXPECT_EQ(U32(info, in::kFirmwarePatchCode), 0u);

    const Bytes status = Only(Send(RecordInquiry(pcl::kRecordStatus))).data;
    EXPECT_EQ((U32(status, st::kStatusBits) & st::kBitPresenterAvailable) != 0, kind.presenter_fitted);
    const Bytes presenter = Only(Send(RecordInquiry(pcl::kRecordPresenter))).data;
    // A printer without a presenter still answers this inquiry, with type 0.
    EXPECT_EQ(presenter[layout::presenter::kType], kind.presenter_fitted ? layout::presenter::kTypeLoop : 0);
  }
}

TEST_F(RecordTest, FlashAreasAgreeWithTheirStatus) {
  namespace fl = layout::flash;
  const Bytes flash = Only(Send(RecordInquiry(pcl::kRecordFlash))).data;
  for (size_t area = 0; area < fl::kAreaCount; ++area) {
    const uint8_t status = flash[fl::AreaStatus(area)];
    const bool has_text = flash[fl::AreaText(area)] != 0;
    // Comparing two truth values checks both directions: a correct area has a text, and an area in
    // another state has none.
    EXPECT_EQ(status == fl::kAreaCorrect, has_text) << "area " << area;
    // A checksum is present unless the area is empty, so an area that is neither correct nor empty
    // must show a checksum but no text.
    EXPECT_EQ(U16(flash, fl::FirstChecksum(area)) != 0, status != fl::kAreaEmpty) << "area " << area;
  }
  EXPECT_EQ(flash[fl::AreaStatus(0)], fl::kAreaCorrect) << "the firmware is always there";
}

}  // namespace
}  // namespace twl::sim

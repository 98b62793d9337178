#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "sim/block_layouts.h"
#include "sim/printer.h"
#include "sim/record_layouts.h"
#include "sim/tests/printer_fixture.h"

namespace twl::sim {
namespace {
using namespace test_support;
namespace bi = layout::block_inquiry;
namespace tr = layout::ticket_record;
namespace mt = layout::mark_test;

// The QZ edition's request: a 32-bit mask, most significant byte first.
Bytes QzInquiry(uint32_t mask, const Bytes& arguments = {}) {
  Bytes b = {pcl::kEsc,
             pcl::kFamilyPrinterControl,
             pcl::kCtlBlockInquiry,
             static_cast<uint8_t>(4 + arguments.size()),
             static_cast<uint8_t>(mask >> 24),
             static_cast<uint8_t>(mask >> 16),
             static_cast<uint8_t>(mask >> 8),
             static_cast<uint8_t>(mask)};
  return b + arguments;
}

// The first edition's request: a 16-bit block code, least significant byte first.
Bytes FirstEditionInquiry(uint16_t code) {
  return {pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlBlockInquiry, 2, static_cast<uint8_t>(code),
          static_cast<uint8_t>(code >> 8)};
}

Bytes MarkTestCommand(uint8_t forms, uint16_t speed, int8_t density) {
  return {pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlMarkTest, 6, 0x00, 0x0F, forms,
          static_cast<uint8_t>(speed >> 8), static_cast<uint8_t>(speed), static_cast<uint8_t>(density)};
}

Bytes SmallTicket() { return DotLine({0xFF, 0x00, 0x0F}) + Repeat(7) + DotLine({}) + EndOfPrint(2); }

class BlockTest : public PrinterFixture {
 protected:
  std::optional<Answer> Ask(const Bytes& request) {
    const auto answers = SplitAnswers(Send(request));
    if (!answers || answers->size() != 1) return std::nullopt;
    return (*answers)[0];
  }
};

TEST_F(BlockTest, EachBlockOfTheQzEditionIsAnsweredWithItsIdAndLength) {
  // Written out here, not taken from the shared table, so a slip there shows.
  const struct {
    uint32_t mask;
    Bytes arguments;
    uint8_t id;
    uint8_t length;
  } blocks[] = {{0x2, {}, 13, 57},  {0x4, {}, 16, 101}, {0x8, {}, 17, 57},
                {0x40, {}, 19, 105}, {0x80, {}, 20, 69}, {0x100, {}, 21, 131},
                {0x200, {}, 22, 173}, {0x400, {0}, 23, 80}};
  for (const auto& block : blocks) {
    const auto answer = Ask(QzInquiry(block.mask, block.arguments));
    ASSERT_TRUE(answer.has_value()) << block.mask;
    EXPECT_EQ(answer->id, block.id) << block.mask;
    EXPECT_EQ(answer->length, block.length) << block.mask;
  }
  EXPECT_EQ(printer_->traffic().unhandled_commands, 0u);
}

TEST_F(BlockTest, BlocksItDoesNotKeepAreNotAnswered) {
  const Bytes requests[] = {
      QzInquiry(0x6),           // two blocks at once
      QzInquiry(0x400),         // a ticket without its index
      QzInquiry(0x400, {25}),   // past the oldest ticket
      QzInquiry(0),
  };
  for (const Bytes& request : requests) EXPECT_TRUE(Send(request).empty());
  EXPECT_EQ(printer_->traffic().unhandled_commands, std::size(requests));
  // A request too short to hold a mask is malformed.
  EXPECT_TRUE(Send({pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlBlockInquiry, 2, 0, 4}).empty());
  EXPECT_EQ(printer_->traffic().malformed_commands, 1u);
  // The printer stays in step: a record inquiry afterwards is answered.
  EXPECT_TRUE(Ask(RecordInquiry(pcl::kRecordStatus)).has_value());
}

TEST_F(BlockTest, TheFirstEditionReadsABlockCodeAndKeepsThreeBlocks) {
  Start({Model::kM24, Edition::kFirst, false});
  const struct {
    uint16_t code;
    uint8_t id;
    uint8_t length;
  } blocks[] = {{0x2, 13, 57}, {0x4, 16, 101}, {0x8, 17, 57}};
  for (const auto& block : blocks) {
    const auto answer = Ask(FirstEditionInquiry(block.code));
    ASSERT_TRUE(answer.has_value()) << block.code;
    EXPECT_EQ(answer->id, block.id);
    EXPECT_EQ(answer->length, block.length);
  }
  EXPECT_TRUE(Send(FirstEditionInquiry(0x40)).empty());
  EXPECT_TRUE(Send(FirstEditionInquiry(0x80)).empty());
  EXPECT_EQ(printer_->traffic().unhandled_commands, 2u);
}

TEST_F(BlockTest, FaultsSpoilBlockAnswersLikeRecordAnswers) {
  printer_->SetWrongAnswerId(true);
  auto answer = Ask(QzInquiry(bi::kSensorInfo));
  ASSERT_TRUE(answer.has_value());
  EXPECT_NE(answer->id, pcl::kAnswerSensorInfo);
  printer_->SetWrongAnswerId(false);
  printer_->SetWrongAnswerLength(true);
  answer = Ask(QzInquiry(bi::kSensorInfo));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->length, pcl::kLengthSensorInfo - 1);
  printer_->SetWrongAnswerLength(false);
  printer_->SilenceFor(1000);
  EXPECT_TRUE(Send(QzInquiry(bi::kMemoryInfo)).empty());
  EXPECT_EQ(printer_->traffic().answers_silenced, 1u);
}

TEST_F(BlockTest, TicketsAreRecordedNewestFirst) {
  EXPECT_EQ(U32(Ask(QzInquiry(bi::kTicketRecord, {0}))->data, tr::kNumber), 0u) << "nothing printed yet";

  Send(SpeedOneByte(130) + Density(-20) + SmallTicket());
  printer_->SetAmbientTemperature(-15);
  Send(SpeedTwoBytes(300) + Density(40) + SmallTicket());
  // The third is lost to paper out, the moment the paper runs out.
  Send(DotLine({0xFF}));
  printer_->SetPaperOut(true);

  const Answer newest = *Ask(QzInquiry(bi::kTicketRecord, {0}));
  EXPECT_EQ(U32(newest.data, tr::kNumber), 3u);
  EXPECT_EQ(U32(newest.data, tr::kStatus), tr::kLastPrintoutLost | tr::kPaperOut);

  const Answer cold = *Ask(QzInquiry(bi::kTicketRecord, {1}));
  EXPECT_EQ(U32(cold.data, tr::kNumber), 2u);
  EXPECT_EQ(U16(cold.data, tr::kSpeedMinimum), 3000);
  EXPECT_EQ(static_cast<int8_t>(cold.data[tr::kDensityMaximum]), 40);
  EXPECT_EQ(static_cast<int8_t>(cold.data[tr::kTemperatureMinimum]), -15);
  EXPECT_EQ(U16(cold.data, tr::kDotLines), 9);
  EXPECT_EQ(U16(cold.data, tr::kEmptyDotLines), 1);
  EXPECT_EQ(U16(cold.data, tr::kDotsPerLine), 640);
  EXPECT_EQ(U32(cold.data, tr::kBlackDots), 8u * 12u);  // eight rows of FF 00 0F
  EXPECT_EQ(U32(cold.data, tr::kStatus), 0u);

  const Answer oldest = *Ask(QzInquiry(bi::kTicketRecord, {2}));
  EXPECT_EQ(U32(oldest.data, tr::kNumber), 1u);
  EXPECT_EQ(U16(oldest.data, tr::kSpeedMinimum), 1300);
  EXPECT_EQ(static_cast<int8_t>(oldest.data[tr::kDensityMinimum]), -20);

  EXPECT_EQ(U32(Ask(QzInquiry(bi::kTicketRecord, {3}))->data, tr::kNumber), 0u) << "an empty slot";
}

TEST_F(BlockTest, OnlyTheLatestTwentyFiveTicketsAreKept) {
  for (int i = 0; i < 30; ++i) Send(SmallTicket());
  EXPECT_EQ(printer_->ticket_records().size(), 25u);
  EXPECT_EQ(U32(Ask(QzInquiry(bi::kTicketRecord, {0}))->data, tr::kNumber), 30u);
  EXPECT_EQ(U32(Ask(QzInquiry(bi::kTicketRecord, {24}))->data, tr::kNumber), 6u);
}

TEST_F(BlockTest, PaperMarkTestLeavesItsResult) {
  const uint64_t rows_before = printer_->state().counters.printed_dot_rows;
  Send(MarkTestCommand(2, 200, 0));
  const Answer result = *Ask(QzInquiry(bi::kMarkTest));
  EXPECT_EQ(U16(result.data, mt::kPrintCounter), 1);
  EXPECT_EQ(U16(result.data, mt::kPrintStatus), mt::kStatusCompleted);
  EXPECT_EQ(U16(result.data, mt::kPageCounter), 3) << "setting 2 feeds three forms";
  EXPECT_EQ(U32(result.data, mt::kPrintLength), 3 * U32(result.data, mt::kPageLength));
  EXPECT_EQ(result.data[mt::kMarkDetected], 1);
  EXPECT_GT(printer_->state().counters.printed_dot_rows, rows_before);

  // Without paper nothing is fed and no mark is seen.
  printer_->SetPaperOut(true);
  Send(MarkTestCommand(0, 100, 0));
  const Answer failed = *Ask(QzInquiry(bi::kMarkTest));
  EXPECT_EQ(U16(failed.data, mt::kPrintCounter), 2);
  EXPECT_EQ(U16(failed.data, mt::kPrintStatus), 0);
  EXPECT_EQ(failed.data[mt::kMarkDetected], 0);

  // A command of another form is malformed and leaves the result alone.
  Send({pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlMarkTest, 2, 0x00, 0x0F});
  EXPECT_EQ(printer_->traffic().malformed_commands, 1u);
  EXPECT_EQ(printer_->mark_test().print_counter, 2);
}

TEST_F(BlockTest, PaperBurnedBelowZeroIsCounted) {
  printer_->SetAmbientTemperature(-20);  // the head warms to -12 while printing
  Send(DotLine({0xFF}) + Repeat(79) + EndOfPrint(0));
  const Answer recorded = *Ask(RecordInquiry(pcl::kRecordRecordedData));
  EXPECT_EQ(U32(recorded.data, layout::recorded::kDistanceBurnedBelow0), 10u) << "80 rows are 10 mm";
  EXPECT_EQ(printer_->state().counters.burned_rows_below_0c, 80u);
}

TEST_F(BlockTest, SensorsAndMemoryDriftWithTimeAndReturn) {
  // A tool that watches the pages sees them move; a printer just powered on
  // answers its plain values.
  auto blocks = [&] {
    return std::vector<Bytes>{Ask(QzInquiry(bi::kSensorInfo))->data, Ask(QzInquiry(bi::kSensorAdjustment))->data,
                              Ask(QzInquiry(bi::kMemoryInfo))->data};
  };
  const std::vector<Bytes> at_start = blocks();
  std::set<std::vector<Bytes>> seen = {at_start};
  for (int i = 0; i < 8; ++i) {
    clock_.Advance(700);
    const std::vector<Bytes> now = blocks();
    for (size_t b = 0; b < now.size(); ++b) ASSERT_EQ(now[b].size(), at_start[b].size());
    seen.insert(now);
  }
  EXPECT_GE(seen.size(), 5u);
  // The memory in use never passes the heap's size.
  const Bytes memory = blocks()[2];
  for (size_t heap = 0; heap < layout::memory_info::kHeapCount; ++heap) {
    EXPECT_LE(U32(memory, layout::memory_info::HeapCurrent(heap)), U32(memory, layout::memory_info::HeapTotal(heap)));
  }
}

}  // namespace
}  // namespace twl::sim

/*
 * Checks the exact bytes of each command sent to the printer and the test that decides whether
 * received bytes are the expected answer. Requests share a scheme: a fixed start, a count of the
 * bytes that follow, then a code and its arguments. The byte order of the code differs between the
 * two kinds of block request, so both are pinned down with codes whose bytes all differ. The
 * accepting side returns a view into the received bytes, not a copy.
 */
#include "toolkit/answers/inquiry_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace twl::answers {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using Bytes = std::vector<uint8_t>;

// The fourth byte counts the four mask bytes plus the arguments, so it is 5 for a ticket with its
// index and 4 for the others.
TEST(BlockInquiryRequest, BytesOfEachBlock) {
  EXPECT_THAT(TicketRecordRequest(7), ElementsAre(0x1B, 0xF2, 0x0D, 0x05, 0x00, 0x00, 0x04, 0x00, 0x07));
  EXPECT_THAT(BlockInquiryRequest(kBlockMemoryInfo), ElementsAre(0x1B, 0xF2, 0x0D, 0x04, 0x00, 0x00, 0x00, 0x40));
  EXPECT_THAT(BlockInquiryRequest(kBlockMarkTest), ElementsAre(0x1B, 0xF2, 0x0D, 0x04, 0x00, 0x00, 0x00, 0x02));
  EXPECT_THAT(BlockInquiryRequest(kBlockManufacturing),
              ElementsAre(0x1B, 0xF2, 0x0D, 0x04, 0x00, 0x00, 0x01, 0x00));
  // The mask travels most significant byte first.
  EXPECT_THAT(BlockInquiryRequest(0x12345678), ElementsAre(0x1B, 0xF2, 0x0D, 0x04, 0x12, 0x34, 0x56, 0x78));
}

// Further arguments are dropped without an error, and the count byte follows what is really sent:
// six given, four sent, 4 + 4 = 8.
TEST(BlockInquiryRequest, AtMostFourArgumentsAreSent) {
  const uint8_t args[] = {1, 2, 3, 4, 5, 6};
  const struct {
    size_t count;
    Bytes expected;
  } cases[] = {
      {0, {0x1B, 0xF2, 0x0D, 0x04, 0, 0, 0, 0x80}},
      {1, {0x1B, 0xF2, 0x0D, 0x05, 0, 0, 0, 0x80, 1}},
      {4, {0x1B, 0xF2, 0x0D, 0x08, 0, 0, 0, 0x80, 1, 2, 3, 4}},
      {6, {0x1B, 0xF2, 0x0D, 0x08, 0, 0, 0, 0x80, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(BlockInquiryRequest(kBlockRecordingInfo, std::span(args, c.count)), ElementsAreArray(c.expected))
        << c.count;
  }
}

// The code takes two bytes here, so the count starts at 2, and 0x1234 goes out as 0x34, 0x12. The
// limit of four arguments holds as well: five given make a count of 6.
TEST(FirstEditionBlockInquiryRequest, SixteenBitCodeLeastSignificantByteFirst) {
  const uint8_t args[] = {1, 2, 3, 4, 5};
  const struct {
    uint16_t code;
    size_t count;
    Bytes expected;
  } cases[] = {
      {kBlockMarkTest, 0, {0x1B, 0xF2, 0x0D, 0x02, 0x02, 0x00}},
      {kBlockSensorInfo, 0, {0x1B, 0xF2, 0x0D, 0x02, 0x04, 0x00}},
      {kBlockSensorAdjustment, 0, {0x1B, 0xF2, 0x0D, 0x02, 0x08, 0x00}},
      {0x1234, 1, {0x1B, 0xF2, 0x0D, 0x03, 0x34, 0x12, 1}},
      {0x0400, 5, {0x1B, 0xF2, 0x0D, 0x06, 0x00, 0x04, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(FirstEditionBlockInquiryRequest(c.code, std::span(args, c.count)), ElementsAreArray(c.expected))
        << c.code;
  }
}

// A mask must be a single known bit: 0x6 joins two known bits and 0x1 is not in the table, so both
// give nothing. Only the ticket record, 0x400, takes an argument.
TEST(BlockInquiryRequest, BlockTableMatchesTheAnswers) {
  const struct {
    uint32_t mask;
    uint8_t id;
    uint8_t length;
  } expected[] = {{0x2, 13, 57},   {0x4, 16, 101},  {0x8, 17, 57},  {0x40, 19, 105},
                  {0x80, 20, 69},  {0x100, 21, 131}, {0x200, 22, 173}, {0x400, 23, 80}};
  for (const auto& e : expected) {
    const auto block = BlockAnswerOfMask(e.mask);
    ASSERT_TRUE(block.has_value()) << e.mask;
    EXPECT_EQ(block->id, e.id);
    EXPECT_EQ(block->length, e.length);
    EXPECT_EQ(block->argument_count, e.mask == 0x400 ? 1 : 0);
  }
  EXPECT_FALSE(BlockAnswerOfMask(0).has_value());
  EXPECT_FALSE(BlockAnswerOfMask(0x6).has_value());
  EXPECT_FALSE(BlockAnswerOfMask(0x1).has_value());
}

TEST(RecordInquiryRequest, OneBit) {
  EXPECT_THAT(RecordInquiryRequest(0x40), ElementsAre(0x1D, 0x61, 0x40));
  EXPECT_THAT(RecordInquiryRequest(0x01), ElementsAre(0x1D, 0x61, 0x01));
}

// The length goes high byte first, 300 being 0x01, 0x2C. The density is the last byte, as a signed
// byte: -20 is 0xEC.
TEST(PaperMarkTestCommand, BytesAndDensityClamp) {
  EXPECT_THAT(PaperMarkTestCommand(0, 130, 0), ElementsAre(0x1B, 0xF2, 0x07, 0x06, 0x00, 0x0F, 0x00, 0x00, 0x82, 0x00));
  EXPECT_THAT(PaperMarkTestCommand(9, 300, -20),
              ElementsAre(0x1B, 0xF2, 0x07, 0x06, 0x00, 0x0F, 0x09, 0x01, 0x2C, 0xEC));
  // Limiting to -100..100 has to come before the cut to one byte: 150 is 0x96, which would read
  // back as -106. -128 would fit a signed byte but is still raised to -100.
  const struct {
    int32_t density;
    uint8_t sent;
  } densities[] = {{150, 0x64}, {-128, 0x9C}, {100, 0x64}, {-100, 0x9C}, {-1, 0xFF}, {INT32_MIN, 0x9C}, {INT32_MAX, 0x64}};
  for (const auto& d : densities) {
    EXPECT_EQ(PaperMarkTestCommand(0, 130, d.density)[9], d.sent) << d.density;
  }
}

TEST(AnswerData, AcceptsOnlyTheExpectedHeadAndWholeData) {
  Bytes answer = {0x1B, 0xFF, 13, 57};
  for (uint8_t i = 0; i < 57; ++i) answer.push_back(i);
  const auto data = AnswerData(answer, 13, 57);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->size(), 57u);
  // The result points into the answer, so the answer's buffer must outlive it.
  EXPECT_EQ(data->data(), answer.data() + 4);

  // A following answer is left alone.
  Bytes two = answer;
  two.insert(two.end(), {0x1B, 0xFF, 2, 14});
  ASSERT_TRUE(AnswerData(two, 13, 57).has_value());
  EXPECT_EQ(AnswerData(two, 13, 57)->size(), 57u);

  const struct {
    const char* what;
    Bytes bytes;
  } refused[] = {
      {"no bytes", {}},
      {"half a head", {0x1B, 0xFF}},
      {"not ESC", {0x1C, 0xFF, 13, 57}},
      {"not FF", {0x1B, 0xFE, 13, 57}},
      {"other id", {0x1B, 0xFF, 14, 57}},
      // The right id with one byte less announced is refused on its head alone.
      {"length 56", {0x1B, 0xFF, 13, 56}},
  };
  for (const auto& r : refused) {
    Bytes bytes = r.bytes;
    // The bare heads get 57 data bytes, so they fail on the head and not for lack of data. The
    // "length 56" case thus has enough bytes and is still refused.
    if (bytes.size() == 4) bytes.resize(4 + 57, 0);
    EXPECT_FALSE(AnswerData(bytes, 13, 57).has_value()) << r.what;
  }
  // A head without all its data.
  Bytes short_answer(answer.begin(), answer.end() - 1);
  EXPECT_FALSE(AnswerData(short_answer, 13, 57).has_value());
  // An answer of no data bytes.
  const Bytes acknowledged = {0x1B, 0xFF, 0x27, 0x00};
  // An answer without data is a success with an empty span, so callers must test has_value() and
  // not the size.
  ASSERT_TRUE(AnswerData(acknowledged, 0x27, 0).has_value());
  EXPECT_TRUE(AnswerData(acknowledged, 0x27, 0)->empty());
}

}  // namespace
}  // namespace twl::answers

/*
 * Runs the inquiry functions against a scripted channel and checks the bytes sent as well as the
 * order, sizes and time-outs of the steps. An exchange clears old input, writes the request, reads
 * the four-byte head and then reads the data into the caller's buffer, whose size is the length
 * the head must announce. A failing step ends the exchange at once, which the log shows by the
 * steps it lacks.
 */
#include "toolkit/answers/block_exchange.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/block_answer_records.h"

namespace twl::answers {
namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

// A printer that answers after the input has been cleared: `answer` is what
// it sends in reply to the request. The log names each step with its time-out.
class AnsweringChannel final : public dx::ByteChannel {
 public:
  // Logs the size asked for, not the size taken, so a request cut to 5 bytes still shows as "write
  // 8 500". The cut is reported only through the return value.
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    log.push_back("write " + std::to_string(bytes.size()) + " " + std::to_string(timeout_ms));
    const size_t taken = std::min(bytes.size(), write_limit);
    written.insert(written.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(taken));
    return taken;
  }
  // Hands out the answer piece by piece from where the last read stopped, and returns fewer bytes,
  // down to 0, when it runs out. The position grows by no more than what is left, so the
  // subtraction cannot wrap as long as a test does not shorten the answer midway.
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    log.push_back("read " + std::to_string(bytes.size()) + " " + std::to_string(timeout_ms));
    const size_t count = std::min(bytes.size(), answer.size() - at);
    std::copy_n(answer.begin() + static_cast<ptrdiff_t>(at), count, bytes.begin());
    at += count;
    return count;
  }
  bool ClearInput() override {
    log.push_back("clear");
    return true;
  }
  Bytes answer;
  Bytes written;
  size_t write_limit = SIZE_MAX;
  std::vector<std::string> log;

 private:
  size_t at = 0;
};

// The fill differs from the zeros of a new buffer, so data that was read can be told from bytes
// left untouched.
Bytes Answer(uint8_t id, uint8_t length, uint8_t fill = 0x5A) {
  Bytes b = {0x1B, 0xFF, id, length};
  b.insert(b.end(), length, fill);
  return b;
}

TEST(InquireBlock, ClearsSendsTheRequestAndReadsHeadThenData) {
  AnsweringChannel channel;
  channel.answer = Answer(pcl::kAnswerMemoryInfo, pcl::kLengthMemoryInfo);
  Bytes block(pcl::kLengthMemoryInfo);
  ASSERT_TRUE(InquireBlock(channel, block, kBlockMemoryInfo, pcl::kAnswerMemoryInfo));
  EXPECT_THAT(channel.written, ElementsAre(0x1B, 0xF2, 0x0D, 0x04, 0x00, 0x00, 0x00, 0x40));
  EXPECT_THAT(channel.log, ElementsAre("clear", "write 8 500", "read 4 1000", "read 105 1000"));
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0x5A; }));
}

TEST(InquireBlock, TicketRecordCarriesItsIndex) {
  AnsweringChannel channel;
  channel.answer = Answer(pcl::kAnswerTicketRecord, pcl::kLengthTicketRecord);
  std::array<uint8_t, 80> block{};
  ASSERT_TRUE(InquireTicketRecord(channel, 7, block));
  // The fourth byte counts what follows: four bytes of mask and one for the index, so 5.
  EXPECT_THAT(channel.written, ElementsAre(0x1B, 0xF2, 0x0D, 0x05, 0x00, 0x00, 0x04, 0x00, 0x07));
}

// The buffer holds 57 bytes, so a head with length 56 or another id is refused before the data
// read. Only the last case gets that far: its head is right, but 56 of the 57 bytes arrive.
TEST(InquireBlock, FailuresStopTheExchangeWhereTheyHappen) {
  const struct {
    const char* name;
    Bytes answer;
    size_t write_limit;
    std::vector<std::string> log;
  } cases[] = {
      {"request cut short", Answer(13, 57), 5, {"clear", "write 8 500"}},
      {"silent printer", {}, SIZE_MAX, {"clear", "write 8 500", "read 4 1000"}},
      {"length 56 fails before any data byte is read", Answer(13, 56), SIZE_MAX,
       {"clear", "write 8 500", "read 4 1000"}},
      {"another answer id", Answer(16, 57), SIZE_MAX, {"clear", "write 8 500", "read 4 1000"}},
      {"short data", [] { Bytes b = Answer(13, 57); b.pop_back(); return b; }(), SIZE_MAX,
       {"clear", "write 8 500", "read 4 1000", "read 57 1000"}},
  };
  for (const auto& c : cases) {
    AnsweringChannel channel;
    channel.answer = c.answer;
    channel.write_limit = c.write_limit;
    Bytes block(pcl::kLengthMarkTest);
    EXPECT_FALSE(InquireBlock(channel, block, kBlockMarkTest, pcl::kAnswerMarkTest)) << c.name;
    EXPECT_EQ(channel.log, c.log) << c.name;
  }
}

// The refusal comes before the first step, so not even the input is cleared.
TEST(InquireBlock, EmptyBufferIsRefusedWithNothingSent) {
  AnsweringChannel channel;
  EXPECT_FALSE(InquireBlock(channel, {}, kBlockMarkTest, pcl::kAnswerMarkTest));
  EXPECT_FALSE(InquireRecord(channel, {}, 0x01, pcl::kAnswerStatus));
  EXPECT_TRUE(channel.log.empty());
}

TEST(InquireRecord, SendsTheThreeBytesAndReadsTheRecord) {
  AnsweringChannel channel;
  channel.answer = Answer(pcl::kAnswerStatus, pcl::kLengthStatus);
  Bytes record(pcl::kLengthStatus);
  ASSERT_TRUE(InquireRecord(channel, record, 0x01, pcl::kAnswerStatus));
  EXPECT_THAT(channel.written, ElementsAre(0x1D, 0x61, 0x01));
  EXPECT_THAT(channel.log, ElementsAre("clear", "write 3 500", "read 4 1000", "read 14 1000"));
}

TEST(SendPaperMarkTest, ClearsThenWritesTheTenBytesWithItsLongTimeOut) {
  AnsweringChannel channel;
  ASSERT_TRUE(SendPaperMarkTest(channel, 0, 350, 150));
  // 350 is 0x015E and travels high byte first; the density 150 is limited to 100, which is 0x64.
  // No answer is read afterwards.
  EXPECT_THAT(channel.written, ElementsAre(0x1B, 0xF2, 0x07, 0x06, 0x00, 0x0F, 0x00, 0x01, 0x5E, 0x64));
  EXPECT_THAT(channel.log, ElementsAre("clear", "write 10 10000"));

  AnsweringChannel short_channel;
  short_channel.write_limit = 9;
  // Nine of the ten bytes taken counts as a failure.
  EXPECT_FALSE(SendPaperMarkTest(short_channel, 3, 130, -128));
}

}  // namespace
}  // namespace twl::answers

// The data exchange byte for byte on a scripted channel: how data is cut into
// packets and batches, the time-outs and pauses of each caller, and that
// every failure ends the exchange without another byte.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "common/checksum.h"
#include "common/data_exchange/data_exchange.h"
#include "common/data_exchange/data_exchange_status.h"
#include "common/data_exchange/tests/scripted_channel.h"

namespace twl::dx {
namespace {
using testing::Bytes;
using testing::Operation;
using testing::ScriptedChannel;

// Four bytes of head, the last being the payload's length, then the status; 0 means accepted.
const Bytes kStartAccepted = {0x1B, 0xFF, 0x21, 0x01, 0x00};
const Bytes kEndAccepted = {0x1B, 0xFF, 0x25, 0x01, 0x00};

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Counts 1 to 255, then 0, and starts over. The period of 256 differs from the packet size of 255,
// so neighbouring packets start with different values (1, 0, 255) and a swapped or repeated packet
// shows in the comparison.
Bytes Counting(size_t n) {
  Bytes data(n);
  std::iota(data.begin(), data.end(), uint8_t{1});
  return data;
}

// The whole stream of one exchange, written out by hand.
Bytes ExpectedStream(uint16_t mask, const Bytes& data) {
  // The size goes out least significant byte first, as the mask does: 600 bytes become 58 02 00 00
  // and mask 0x0040 becomes 40 00.
  const uint32_t n = static_cast<uint32_t>(data.size());
  Bytes s = {0x1B, 0xFF, 0x20, 0x08, 0x00, 0x00, static_cast<uint8_t>(mask), static_cast<uint8_t>(mask >> 8),
             static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 24)};
  // Packets carry up to 255 bytes because their length is a single byte. 600 bytes make 255, 255
  // and 90; no data makes no packet.
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t length = std::min<size_t>(255, data.size() - at);
    s.insert(s.end(), {0x1B, 0xFF, 0x22, static_cast<uint8_t>(length)});
    s.insert(s.end(), data.begin() + static_cast<ptrdiff_t>(at), data.begin() + static_cast<ptrdiff_t>(at + length));
  }
  // The checksum covers the data alone, without the packets' heads, and is sent low byte first.
  const uint16_t crc = Crc16X25(data);
  return s + Bytes{0x1B, 0xFF, 0x24, 0x02, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
}

class Exchange : public ::testing::Test {
 protected:
  DataExchangeResult Run(const Bytes& data, DataExchangeSettings settings = UploadToolExchangeSettings(false),
                         uint16_t mask = 0x0040) {
    // Puts the pauses into the same log as the reads and writes, so their order can be checked.
    // The other hooks stay as the test has set them.
    hooks_.pause = [this](uint32_t ms) { channel_.Pause(ms); };
    return UploadDataExchange(channel_, mask, data, settings, hooks_);
  }

  ScriptedChannel channel_;
  DataExchangeHooks hooks_;
};

TEST_F(Exchange, DataIsCutIntoPacketsAndBatches) {
  // The first two writes of each row are the start's head and payload, the last two those of the
  // end. Each packet adds 4 bytes of head: 256 bytes batched are 259 + 5 = 264. A full batch is 20
  // * 259 = 5180, so 12000 bytes leave 1800 for the third, which with 8 heads makes 1832.
  const struct {
    PacketMode mode;
    size_t length;
    std::vector<size_t> writes;
  } cases[] = {
      {PacketMode::kBatched, 0, {4, 8, 4, 2}},
      {PacketMode::kBatched, 1, {4, 8, 5, 4, 2}},
      {PacketMode::kBatched, 255, {4, 8, 259, 4, 2}},
      {PacketMode::kBatched, 256, {4, 8, 264, 4, 2}},
      {PacketMode::kBatched, 5099, {4, 8, 5179, 4, 2}},
      {PacketMode::kBatched, 5100, {4, 8, 5180, 4, 2}},
      // 20 packets of 255 are the first batch above 5120 bytes; the 21st goes alone.
      {PacketMode::kBatched, 5120, {4, 8, 5180, 24, 4, 2}},
      {PacketMode::kBatched, 12000, {4, 8, 5180, 5180, 1832, 4, 2}},
      {PacketMode::kOnePacketPerWrite, 0, {4, 8, 4, 2}},
      {PacketMode::kOnePacketPerWrite, 255, {4, 8, 4, 255, 4, 2}},
      {PacketMode::kOnePacketPerWrite, 256, {4, 8, 4, 255, 4, 1, 4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.mode == PacketMode::kBatched ? "batched " : "one per write ") << c.length);
    channel_.Reset();
    // Both answers are queued before the run; the exchange takes the first after the start and the
    // second after the end.
    channel_.answers = kStartAccepted + kEndAccepted;
    const Bytes data = Counting(c.length);
    const DataExchangeResult result = Run(data, UploadToolExchangeSettings(c.mode == PacketMode::kOnePacketPerWrite));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.data_bytes_sent, c.length);
    EXPECT_EQ(channel_.WriteSizes(), c.writes);
    EXPECT_EQ(channel_.Written(), ExpectedStream(0x0040, data));
  }
}

TEST_F(Exchange, AnEmptyFileSendsSizeZeroAndTheChecksumOfNoBytes) {
  channel_.answers = kStartAccepted + kEndAccepted;
  ASSERT_TRUE(Run({}, UploadToolExchangeSettings(false), 0x0000).ok());
  // Without data the end follows the start directly. CRC-16/X-25 over no bytes is 0x0000, since
  // its final inversion undoes the initial 0xFFFF.
  EXPECT_EQ(channel_.Written(), (Bytes{0x1B, 0xFF, 0x20, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0x1B, 0xFF, 0x24, 0x02, 0x00,
                                       0x00}));
}

// Each caller's time-outs and pauses, in the order the exchange meets them.
TEST_F(Exchange, EachCallerHasItsTimeOutsAndPauses) {
  using K = Operation::Kind;
  struct Step {
    K kind;
    size_t size;  // bytes written or asked for
    uint32_t milliseconds;
  };
  // An answer is read in two parts, the head of 4 bytes and then its one status byte, each with
  // its own time-out.
  const std::vector<Step> start = {{K::kWrite, 4, 5000}, {K::kWrite, 8, 5000}, {K::kRead, 4, 5000}, {K::kRead, 1, 5000}};
  // Only the wait for the head of the end's answer differs between the callers.
  auto end = [](uint32_t head_ms) {
    return std::vector<Step>{{K::kWrite, 4, 5000}, {K::kWrite, 2, 5000}, {K::kRead, 4, head_ms}, {K::kRead, 1, 5000}};
  };
  // The 300 data bytes make packets of 255 and 45. Head and data are separate writes, and the
  // pause follows the last packet too.
  auto per_packet = [](uint32_t pause) {
    return std::vector<Step>{{K::kWrite, 4, 5000}, {K::kWrite, 255, 5000}, {K::kPause, 0, pause},
                             {K::kWrite, 4, 5000}, {K::kWrite, 45, 5000},  {K::kPause, 0, pause}};
  };
  auto join = [](std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // The input is cleared between two pauses, ahead of the start.
  const std::vector<Step> clear_first = {{K::kPause, 0, 100}, {K::kClear, 0, 0}, {K::kPause, 0, 100}};
  // The batched rows expect a single write of 308 bytes: 300 of data and two heads of 4.
  const struct {
    const char* caller;
    DataExchangeSettings settings;
    std::vector<Step> steps;
  } cases[] = {
      {"upload tool", UploadToolExchangeSettings(false), join({start, {{K::kWrite, 308, 20000}}, end(120000)})},
      {"upload tool, handshake-free", UploadToolExchangeSettings(true), join({start, per_packet(5), end(120000)})},
      {"service tool", ServiceToolExchangeSettings(false),
       join({clear_first, start, {{K::kWrite, 308, 10000}}, end(60000)})},
      {"service tool, secure", ServiceToolExchangeSettings(true),
       join({clear_first, start, per_packet(10), end(60000)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    channel_.Reset();
    // The service tool clears the input first: its answers arrive after that.
    const bool clears = c.settings.clear_input_first;
    if (!clears) channel_.answers = kStartAccepted + kEndAccepted;
    // Answers queued before the run would be lost when the input is cleared. This hook is asked
    // during the exchange, so it supplies them at the first question after something was logged,
    // and it returns false to let the exchange go on.
    hooks_.stop_requested = [&] {
      if (clears && channel_.answers.empty() && !channel_.log.empty()) channel_.answers = kStartAccepted + kEndAccepted;
      return false;
    };
    ASSERT_TRUE(Run(Counting(300), c.settings).ok());
    // Fatal on a different count, because the loop below indexes both lists.
    ASSERT_EQ(channel_.log.size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Operation& op = channel_.log[i];
      // For a read the size asked for is compared, not the bytes that came back.
      const size_t size = op.kind == K::kRead ? op.requested : op.bytes.size();
      EXPECT_EQ(op.kind, c.steps[i].kind) << "operation " << i;
      EXPECT_EQ(size, c.steps[i].size) << "operation " << i;
      EXPECT_EQ(op.milliseconds, c.steps[i].milliseconds) << "operation " << i;
    }
  }
}

TEST_F(Exchange, EveryFailureEndsTheExchangeWithoutAnotherByte) {
  // 600 bytes go out as one batch: writes 0 and 1 are the start, 2 the
  // batch, 3 and 4 the end.
  const struct {
    // The status is nonzero only in the two refused rows. `data_sent` is still 0 when the batch is
    // cut at 611 of its 612 bytes (600 of data and three heads), and 600 once the batch is out,
    // even if the end then fails.
    const char* what;
    Bytes answers;
    std::optional<std::pair<size_t, size_t>> short_write;  // write index, bytes taken
    DataExchangeFailure failure;
    uint8_t status;
    size_t writes;
    uint64_t data_sent;
  } cases[] = {
      {"start head cut short", kStartAccepted + kEndAccepted, {{0, 3}}, DataExchangeFailure::kStartNotSent, 0, 1, 0},
      {"start payload cut short", kStartAccepted + kEndAccepted, {{1, 7}}, DataExchangeFailure::kStartNotSent, 0, 2, 0},
      {"no start answer", {}, {}, DataExchangeFailure::kNoStartAnswer, 0, 2, 0},
      {"start answer head cut", {0x1B, 0xFF, 0x21}, {}, DataExchangeFailure::kNoStartAnswer, 0, 2, 0},
      {"start answered with the end's head", kEndAccepted, {}, DataExchangeFailure::kNoStartAnswer, 0, 2, 0},
      {"start answer of the wrong length", {0x1B, 0xFF, 0x21, 0x02, 0x00, 0x00}, {},
       DataExchangeFailure::kNoStartAnswer, 0, 2, 0},
      {"start answer without its status", {0x1B, 0xFF, 0x21, 0x01}, {}, DataExchangeFailure::kNoStartAnswer, 0, 2, 0},
      {"start refused", {0x1B, 0xFF, 0x21, 0x01, 0x0E}, {}, DataExchangeFailure::kStartRefused, 0x0E, 2, 0},
      {"batch cut short", kStartAccepted + kEndAccepted, {{2, 611}}, DataExchangeFailure::kPacketsNotSent, 0, 3, 0},
      {"end head not taken", kStartAccepted + kEndAccepted, {{3, 0}}, DataExchangeFailure::kEndNotSent, 0, 4, 600},
      {"end checksum cut short", kStartAccepted + kEndAccepted, {{4, 1}}, DataExchangeFailure::kEndNotSent, 0, 5, 600},
      {"no end answer", kStartAccepted, {}, DataExchangeFailure::kNoEndAnswer, 0, 5, 600},
      {"end answered with the start's head", kStartAccepted + kStartAccepted, {},
       DataExchangeFailure::kNoEndAnswer, 0, 5, 600},
      {"end refused", kStartAccepted + Bytes{0x1B, 0xFF, 0x25, 0x01, 0x06}, {}, DataExchangeFailure::kEndRefused,
       0x06, 5, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    channel_.Reset();
    channel_.answers = c.answers;
    // Rows with a short write also queue good answers, so the exchange has to fail on the write
    // and not for want of an answer.
    if (c.short_write) channel_.ShortenWrite(c.short_write->first, c.short_write->second);
    const DataExchangeResult result = Run(Counting(600));
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.data_bytes_sent, c.data_sent);
    EXPECT_EQ(channel_.WriteSizes().size(), c.writes);
    // Nothing at all after the operation that failed.
    const Operation& last = channel_.log.back();
    // After a short write the log must end with that write, so no answer was asked for. In the
    // other rows it ends with the read that failed or brought the refusal.
    if (c.short_write) {
      EXPECT_EQ(last.kind, Operation::kWrite);
    } else {
      EXPECT_EQ(last.kind, Operation::kRead);
    }
  }
}

TEST_F(Exchange, AStopRequestEndsItBetweenWrites) {
  // 1000 bytes are packets of 255, 255, 255 and 235. Question 0 comes before the start, 1 before
  // the packets, 2 to 5 before each packet and 6 before the end. In the batched row, question 3
  // falls while the batch is still being filled, so none of its packets has been written.
  const struct {
    const char* what;
    PacketMode mode;
    int stop_at_question;  // the question (from 0) answered with "stop"
    DataExchangeStep last_step;
    std::vector<size_t> writes;
  } cases[] = {
      {"before the start", PacketMode::kOnePacketPerWrite, 0, DataExchangeStep::kStart, {}},
      {"before the packets", PacketMode::kOnePacketPerWrite, 1, DataExchangeStep::kStart, {4, 8}},
      {"after two packets", PacketMode::kOnePacketPerWrite, 4, DataExchangeStep::kPackets, {4, 8, 4, 255, 4, 255}},
      {"before the end", PacketMode::kOnePacketPerWrite, 6, DataExchangeStep::kPackets,
       {4, 8, 4, 255, 4, 255, 4, 255, 4, 235}},
      {"inside a batch", PacketMode::kBatched, 3, DataExchangeStep::kPackets, {4, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    channel_.Reset();
    channel_.answers = kStartAccepted + kEndAccepted;
    int questions = 0;
    std::vector<DataExchangeStep> steps;
    // Counts the questions and says stop at just one of them, so an exchange that ignored it would
    // run on to the end and fail the test.
    hooks_.stop_requested = [&] { return questions++ == c.stop_at_question; };
    hooks_.step_begins = [&](DataExchangeStep step) { steps.push_back(step); };
    const DataExchangeResult result = Run(Counting(1000), UploadToolExchangeSettings(c.mode == PacketMode::kOnePacketPerWrite));
    EXPECT_EQ(result.failure, DataExchangeFailure::kCancelled);
    EXPECT_EQ(channel_.WriteSizes(), c.writes);
    // A stop at the very first question comes before a step is announced.
    if (c.stop_at_question > 0) {
      ASSERT_FALSE(steps.empty());
      EXPECT_EQ(steps.back(), c.last_step);
    } else {
      EXPECT_TRUE(steps.empty());
    }
  }
}

TEST_F(Exchange, ReportsItsStepsAndProgress) {
  channel_.answers = kStartAccepted + kEndAccepted;
  std::vector<DataExchangeStep> steps;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  hooks_.step_begins = [&](DataExchangeStep step) { steps.push_back(step); };
  hooks_.progress = [&](uint64_t sent, uint64_t total) { progress.emplace_back(sent, total); };
  ASSERT_TRUE(Run(Counting(600)).ok());
  EXPECT_EQ(steps, (std::vector{DataExchangeStep::kStart, DataExchangeStep::kPackets, DataExchangeStep::kEnd}));
  // Progress is reported per packet and counts data without heads, even though the 600 bytes leave
  // in one write.
  EXPECT_EQ(progress, (std::vector<std::pair<uint64_t, uint64_t>>{{255, 600}, {510, 600}, {600, 600}}));
}

TEST(DataExchangeStatusText, EveryStatusHasItsText) {
  // The known codes end at 0x0F; 0x10, 0x80 and 0xFF stand for the range above, which shares one
  // text. Status 0 has an empty text.
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, ""},
      {0x01, "PROTOCOL NOT SUPPORTED"},
      {0x02, "MODE NOT SUPPORTED"},
      {0x03, "PACKET SIZE MISMATCH"},
      {0x04, "DATA TYPE MISMATCH"},
      {0x05, "DATA SIZE MISMATCH"},
      {0x06, "DATA CHECKSUM MISMATCH"},
      {0x07, "DATA MISSING"},
      {0x08, "EXCHANGE ID MISMATCH"},
      {0x09, "NO EXCHANGE ACTIVE"},
      {0x0A, "FLASH FAILURE"},
      {0x0B, "DATA CONTENTS MISMATCH"},
      {0x0C, "FIRMWARE INVALID"},
      {0x0D, "FIRMWARE TOO OLD"},
      {0x0E, "OUT OF MEMORY"},
      {0x0F, "HARDWARE MISMATCH"},
      {0x10, "UNDEFINED"},
      {0x80, "UNDEFINED"},
      {0xFF, "UNDEFINED"},
  };
  // The cast makes a failure print the status as a number rather than as a character.
  for (const auto& [status, text] : cases) EXPECT_EQ(DataExchangeStatusText(status), text) << int{status};
}

}  // namespace
}  // namespace twl::dx

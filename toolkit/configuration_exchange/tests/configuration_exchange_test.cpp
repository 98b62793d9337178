// The request and the upload with read-back, byte for byte on a scripted
// channel: every failure and its text, the reset phase, stops between
// phases.
#include <gtest/gtest.h>

#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "toolkit/configuration_exchange/configuration_exchange.h"
#include "toolkit/configuration_exchange/tests/exchange_fixtures.h"
#include "common/data_exchange/tests/scripted_channel.h"

namespace twl::configuration {
namespace {

using Bytes = std::vector<uint8_t>;
using dx::testing::Operation;
using dx::testing::ScriptedChannel;
using testing::RecordingProgress;
using testing::TestLink;

// Builds a sealed block whose bytes run 3, 10, 17 and so on modulo 256. As 7 is odd, no value of
// the pattern repeats within a block's length, so a shifted or swapped byte shows up in a
// comparison. SealBlock then replaces the last two bytes with the checksum.
Bytes Block(size_t length) {
  Bytes block(length);
  for (size_t i = 0; i < length; ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
  SealBlock(block);
  return block;
}

// The printer's answer to a request: a four-byte head whose last byte is the block length (0xAD
// for 173, 0x78 for 120), then the block itself.
Bytes Answer(const Bytes& block) {
  Bytes answer{0x1B, 0xFF, 0x47, static_cast<uint8_t>(block.size())};
  answer.insert(answer.end(), block.begin(), block.end());
  return answer;
}

// Joins the logged writes in order, so a test can compare what the printer would see without
// caring how the job splits it into writes.
Bytes Written(const ScriptedChannel& channel) {
  Bytes bytes;
  for (const Operation& op : channel.log) {
    if (op.kind == Operation::kWrite) bytes.insert(bytes.end(), op.bytes.begin(), op.bytes.end());
  }
  return bytes;
}

// channel_ is declared first because link_ is built from it. Tests that loop over cases make their
// own three objects in each round, so no log, event or leftover answer passes from one case to the
// next.
class ConfigurationRequest : public ::testing::Test {
 protected:
  ScriptedChannel channel_;
  TestLink link_{channel_};
  RecordingProgress progress_;
};

TEST_F(ConfigurationRequest, FetchesTheBlockOfEitherLength) {
  for (const size_t length : {kQzBlockLength, kFirstEditionBlockLength}) {
    ScriptedChannel channel;
    TestLink link(channel);
    RecordingProgress progress;
    const Bytes block = Block(length);
    channel.answers = Answer(block);
    Bytes buffer(length, 0);
    EXPECT_EQ(RequestConfiguration(link, progress, buffer), 1);
    EXPECT_EQ(buffer, block);
    EXPECT_EQ(Written(channel), (Bytes{0x1B, 0xFF, 0x46, 0x00}));
    // Reads and writes alike must carry the timeout kExchangeTimeoutMs.
    for (const Operation& op : channel.log) EXPECT_EQ(op.milliseconds, 5000u);
    EXPECT_EQ(progress.return_value, 1);
    EXPECT_TRUE(progress.completed);
    EXPECT_EQ(progress.error, "");
    EXPECT_EQ(progress.status, "\nRECEIVING CONFIGURATION DATA FROM PRINTER COMPLETED");
    EXPECT_EQ(progress.title, "TREVALO CONFIGURATION TOOL - REQUESTING CONFIGURATION DATA FROM PRINTER ...");
    EXPECT_EQ(progress.phases, (std::vector<std::string>{"Connection to printer opened",
                                                         "Configuration data request sent to printer",
                                                         "Configuration data received from printer",
                                                         "Connection to printer closed"}));
    EXPECT_EQ(link.opens, 1);
    EXPECT_EQ(link.closes, 1);
    // Even a successful job stays until the dialog asks it to end, and this wait is its last
    // event.
    EXPECT_EQ(progress.events.back(), "wait for stop");
  }
}

TEST_F(ConfigurationRequest, FailuresNameWhatWentWrongAndCloseTheChannel) {
  const Bytes first = Block(kFirstEditionBlockLength);
  Bytes damaged = Answer(first);
  // Index 50 of the answer is byte 46 of the block, after the four-byte head. Head and length stay
  // right, so only the checksum can reveal the flipped bit.
  damaged[50] ^= 0x10;
  Bytes qz_answer = Answer(Block(kQzBlockLength));  // a QZ printer asked for a first-edition block
  Bytes wrong_id = Answer(first);
  wrong_id[2] = 0xC7;
  Bytes short_answer = Answer(first);
  // The head still announces 120 bytes but only 119 follow, so the block never arrives whole.
  short_answer.pop_back();
  const struct {
    const char* name;
    Bytes answers;
    bool open_fails, close_fails, short_request;
    const char* error;
  } cases[] = {
      {"no channel", {}, true, false, false, "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER"},
      {"request cut", Answer(first), false, false, true, "ERROR\nCOULD NOT SEND CONFIGURATION DATA REQUEST TO PRINTER"},
      {"silence", {}, false, false, false, "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER"},
      {"other edition", qz_answer, false, false, false, "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER"},
      {"wrong id", wrong_id, false, false, false, "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER"},
      {"short", short_answer, false, false, false, "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER"},
      {"bad checksum", damaged, false, false, false,
       "ERROR\nCHECKSUM MISMATCH IN RECEIVED CONFIGURATION DATA PRINTER"},
      {"close fails", Answer(first), false, true, false, "ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChannel channel;
    TestLink link(channel);
    RecordingProgress progress;
    channel.answers = c.answers;
    link.open_fails = c.open_fails;
    link.close_fails = c.close_fails;
    // Index 0 is the job's first write, the request itself.
    if (c.short_request) channel.ShortenWrite(0, 2);
    Bytes buffer(kFirstEditionBlockLength, 0);
    EXPECT_EQ(RequestConfiguration(link, progress, buffer), 2);
    EXPECT_EQ(progress.error, c.error);
    EXPECT_EQ(progress.return_value, 2);
    EXPECT_FALSE(progress.completed);
    // A failed open leaves nothing to close. After every other failure the channel is closed
    // exactly once, also when that close is itself what fails.
    EXPECT_EQ(link.closes, c.open_fails ? 0 : 1);
    EXPECT_EQ(progress.events.back(), "wait for stop");
  }
}

// An empty span is refused before the link is opened, so a bad call never reaches the printer.
TEST_F(ConfigurationRequest, RefusesAJobWithoutABuffer) {
  EXPECT_EQ(RequestConfiguration(link_, progress_, {}), 2);
  EXPECT_EQ(progress_.error, "ERROR\nINVALID PARAMETERS IN THREAD");
  EXPECT_EQ(link_.opens, 0);
}

TEST_F(ConfigurationRequest, AStopIsSeenBetweenPhasesOnly) {
  // Asked during phase 2, the stop lets it finish and cancels before the
  // close phase; asked after the close, it still cancels.
  for (const int stop_after : {0, 1, 2, 3}) {
    SCOPED_TRACE(stop_after);
    ScriptedChannel channel;
    TestLink link(channel);
    RecordingProgress progress;
    const Bytes block = Block(kQzBlockLength);
    channel.answers = Answer(block);
    // The recorder asks for the stop once this phase is done. Phases count from 0, so 0 is the
    // opened connection and 3 the closed one.
    progress.stop_after_done = stop_after;
    Bytes buffer(kQzBlockLength, 0);
    EXPECT_EQ(RequestConfiguration(link, progress, buffer), 2);
    EXPECT_EQ(progress.status, "\nREQUESTING CONFIGURATION DATA FROM PRINTER CANCELLED");
    // A cancelled job shows its status for one second and returns without waiting for a stop,
    // which has already come.
    EXPECT_EQ(progress.events.back(), "wait 1000");
    // The phase that triggered the stop is the event just before the wait, so no later phase was
    // begun.
    EXPECT_EQ(progress.events.end()[-2], "done " + std::to_string(stop_after));
    EXPECT_FALSE(progress.completed);
    EXPECT_EQ(progress.error, "");
    // The cancel skips the close phase but not the close: the count is 1 after an early stop, and
    // still 1 when the close phase had already run.
    EXPECT_EQ(link.closes, 1);
  }
}

class ConfigurationUpload : public ::testing::Test {
 protected:
  // All that the printer sends during an upload: the acknowledgement, whose fourth byte is 0, then
  // the answer to the read-back request. A `read_back` other than the block sent plays a printer
  // that stored something else.
  Bytes Acknowledged(const Bytes& read_back) {
    Bytes answers{0x1B, 0xFF, 0x27, 0x00};
    const Bytes answer = Answer(read_back);
    answers.insert(answers.end(), answer.begin(), answer.end());
    return answers;
  }

  ScriptedChannel channel_;
  TestLink link_{channel_};
  RecordingProgress progress_;
};

TEST_F(ConfigurationUpload, SealsSendsVerifiesAndResets) {
  for (const bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    ScriptedChannel channel;
    TestLink link(channel);
    RecordingProgress progress;
    Bytes block = Block(kFirstEditionBlockLength);
    // The last two bytes of the 120 hold the checksum. With them cleared, the test passes only if
    // the job computes them and writes them into the caller's block.
    block[118] = block[119] = 0;  // the job seals it
    Bytes sealed = block;
    SealBlock(sealed);
    channel.answers = Acknowledged(sealed);
    EXPECT_EQ(SendConfiguration(link, progress, block, reset), 1);
    EXPECT_EQ(block, sealed);
    // The order on the wire: the upload head with the length 120, the sealed block, the read-back
    // request and, only when asked for, the reset command after verification.
    Bytes expected{0x1B, 0xFF, 0x26, 120};
    expected.insert(expected.end(), sealed.begin(), sealed.end());
    expected.insert(expected.end(), {0x1B, 0xFF, 0x46, 0x00});
    if (reset) expected.insert(expected.end(), {0x1B, 0xF2, 0x03, 0x00});
    EXPECT_EQ(Written(channel), expected);
    // The reset is phase 3, between read-back and close, so it moves the close from phase 3 to
    // phase 4.
    EXPECT_EQ(progress.phases.size(), reset ? 5u : 4u);
    EXPECT_EQ(progress.phases.back(), "Connection to printer closed");
    if (reset) {
      EXPECT_EQ(progress.phases[3], "Printer resetted");
      EXPECT_NE(std::ranges::find(progress.events, "done 4"), progress.events.end());
      EXPECT_EQ(std::ranges::count(progress.events, std::string("wait 500")), 2);
    }
    EXPECT_EQ(progress.status, "\nSENDING CONFIGURATION DATA TO PRINTER COMPLETED");
    EXPECT_TRUE(progress.completed);
    EXPECT_EQ(link.closes, 1);
  }
}

TEST_F(ConfigurationUpload, FailuresNameWhatWentWrong) {
  const Bytes block = Block(kQzBlockLength);
  Bytes reserved_differs = block;
  // One flipped bit in byte 120, sealed anew on the next line, leaves length and checksum valid,
  // so only the comparison of every byte can fail.
  reserved_differs[120] ^= 1;
  SealBlock(reserved_differs);  // a checksum that matches is not enough
  Bytes nak = Acknowledged(block);
  nak[3] = 0x01;
  const struct {
    const char* name;
    Bytes answers;
    // The index of the write to cut short, or empty for none. An upload writes the head (0), the
    // block (1), the read-back request (2) and the reset command (3).
    std::optional<size_t> cut_write;
    const char* error;
  } cases[] = {
      {"head cut", Acknowledged(block), 0, "ERROR\nCOULD NOT SEND CONFIGURATION DATA TO PRINTER"},
      {"block cut", Acknowledged(block), 1, "ERROR\nCOULD NOT SEND CONFIGURATION DATA TO PRINTER"},
      {"no acknowledgement", {}, {}, "ERROR\nCOULD NOT RECEIVE RESPONSE FROM PRINTER"},
      {"bad acknowledgement", nak, {}, "ERROR\nCOULD NOT RECEIVE RESPONSE FROM PRINTER"},
      {"read-back request cut", Acknowledged(block), 2,
       "ERROR\nCOULD NOT SEND CONFIGURATION DATA REQUEST TO PRINTER"},
      {"no read-back", {0x1B, 0xFF, 0x27, 0x00}, {}, "ERROR\nCOULD NOT RECEIVE CONFIGURATION DATA FROM PRINTER"},
      {"read-back differs", Acknowledged(reserved_differs), {}, "ERROR\nVERIFCATION OF CONFIGURATION DATA FAILED"},
      {"reset cut", Acknowledged(block), 3, "ERROR\nCOULD NOT RESET PRINTER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedChannel channel;
    TestLink link(channel);
    RecordingProgress progress;
    channel.answers = c.answers;
    if (c.cut_write) channel.ShortenWrite(*c.cut_write, 1);
    Bytes sent = block;
    // The reset is asked for in every case, since the last one fails only there; the others must
    // end before it.
    EXPECT_EQ(SendConfiguration(link, progress, sent, true), 2);
    EXPECT_EQ(progress.error, c.error);
    EXPECT_EQ(sent, block);  // the tool's block stays as it was sent
    EXPECT_EQ(link.closes, 1);
    EXPECT_EQ(progress.events.back(), "wait for stop");
  }
}

TEST_F(ConfigurationUpload, AStopAfterTheUploadLeavesTheSealedBlock) {
  Bytes block = Block(kQzBlockLength);
  // Clears one checksum byte, which the job has to restore before it sends.
  block[171] = 0;
  // The read-back part of these answers carries the unsealed block, which does not matter because
  // the job stops before it asks for it.
  channel_.answers = Acknowledged(block);
  progress_.stop_after_done = 1;
  EXPECT_EQ(SendConfiguration(link_, progress_, block, true), 2);
  EXPECT_TRUE(ChecksumMatches(block));
  EXPECT_EQ(progress_.status, "\nSENDING CONFIGURATION DATA TO PRINTER CANCELLED");
  // A cancelled upload waits 250 ms, where a cancelled request waits 1000.
  EXPECT_EQ(progress_.events.back(), "wait 250");
  // The four-byte head and the 173 bytes of the block make 177.
  EXPECT_EQ(Written(channel_).size(), 4u + kQzBlockLength);  // no read-back, no reset
  EXPECT_EQ(link_.closes, 1);
}

}  // namespace
}  // namespace twl::configuration

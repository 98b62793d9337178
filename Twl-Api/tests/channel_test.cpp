/*
 * Drives the exported channel calls inside the test process against a FakeMonitor that holds the
 * monitor's end of the port's pipe. The fixture installs the drivers and printers, then starts
 * that monitor on the pipe of COM1:, the port of "M37 Lobby". A typical test opens a channel, may
 * script the monitor's next answer, and then checks both sides: the return value with the last
 * error, and the requests the monitor recorded. OpenQuietly marks where that record stands so that
 * NewRequests leaves the opening out. Tests that need other printers derive from ApiPrintersTest
 * directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Twl-Api/image_printing.h"
#include "Twl-Api/tests/api_printers.h"
#include "Twl-Api/tests/fake_monitor.h"
#include "Twl-Api/twl_api.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "platform/core/last_error.h"
#include "platform/ipc/pipe.h"
#include "platform/portmon/port_table.h"

namespace twl::api::testing {
namespace {

using pipe::PipeCommand;
using Clock = std::chrono::steady_clock;

// Written as numbers rather than taken from PipeCommand, so the recorded commands are compared
// with fixed values on the pipe and not with whatever the enumeration currently says.
constexpr uint32_t kConnect = 1, kDisconnect = 2, kWrite = 3, kRead = 4, kClear = 7;
// This is -2 as an unsigned 64-bit value.
constexpr uint64_t kPseudoThreadHandle = 0xFFFFFFFFFFFFFFFEull;

// Takes a string_view so that a caller can pass an explicit length and keep NUL bytes; a bare
// literal would end at its first NUL.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Cuts off fractions of a millisecond: 299.9 ms counts as 299, so a lower bound of 300 is met only
// by a full 300 ms.
long MillisecondsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Closes a channel a test left open, so the monitor is not left waiting.
struct ChannelCloser {
  // unique_ptr skips the deleter for a null handle, so a failed open closes nothing. The result is
  // dropped; tests that care about it call the close themselves.
  void operator()(void* handle) const { Twl_Api_Pio_PrinterClose(handle); }
};
using Channel = std::unique_ptr<void, ChannelCloser>;

class ChannelTest : public ApiPrintersTest {
 protected:
  // The base class installs the drivers, which the printers added next refer to by name. A failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    ApiPrintersTest::SetUp();
    AddMixedPrinters();
    monitor_ = std::make_unique<FakeMonitor>(kCom1Pipe);
    ASSERT_TRUE(monitor_->listening()) << platform::GetLastError();
  }

  // A channel to "M37 Lobby" without wake-up, with the monitor's record of
  // the opening forgotten.
  Channel OpenQuietly() {
    // With kApiOpenNoWakeUp the open sends just the connect, so the number stored below covers
    // that request and the test's own begin right after it. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value; callers assert on the channel themselves.
    Channel channel(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 1000));
    EXPECT_TRUE(channel) << platform::GetLastError();
    opened_requests_ = monitor_->Requests().size();
    return channel;
  }
  // The requests since OpenQuietly.
  std::vector<Request> NewRequests() const {
    // Works on a copy of the record. The offset belongs to the current monitor_, so a test that
    // replaces the monitor cannot use it any longer.
    auto all = monitor_->Requests();
    return {all.begin() + static_cast<long>(opened_requests_), all.end()};
  }

  // Held by pointer so that a test can take the monitor away or start a fresh one halfway through.
  std::unique_ptr<FakeMonitor> monitor_;
  size_t opened_requests_ = 0;
};

TEST_F(ChannelTest, OpenWakesAndClearsAndCloseSaysGoodbye) {
  void* channel = Twl_Api_Pio_PrinterOpen("M37 Lobby", 0, 1000);
  ASSERT_NE(channel, nullptr) << platform::GetLastError();
  EXPECT_TRUE(monitor_->client_connected());
  // The order matters: connect first, then the wake-up bytes, then the clear that drops what the
  // printer had sent earlier.
  EXPECT_EQ(monitor_->Commands(), (std::vector<uint32_t>{kConnect, kWrite, kClear}));
  EXPECT_EQ(Twl_Api_Pio_PrinterClose(channel), 1);
  EXPECT_EQ(monitor_->Commands(), (std::vector<uint32_t>{kConnect, kWrite, kClear, kWrite, kDisconnect}));
  EXPECT_EQ(monitor_->PrinterReceived(), std::vector<uint8_t>(10, 0x00)) << "five NUL bytes at open and at close";

  // Every request numbered one up from the last, from 1; the caller id is the
  // thread pseudo handle; the wake-up write goes with a 100 ms time-out.
  const auto requests = monitor_->Requests();
  // The whole session makes five requests, so the numbers run from 1 for the connect to 5 for the
  // disconnect. A write's head is eight bytes longer than that of the other commands sent here.
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i].head.sequence, i + 1);
    EXPECT_EQ(requests[i].head.caller_id, kPseudoThreadHandle);
    EXPECT_EQ(requests[i].head_bytes.size(), requests[i].head.command == kWrite ? 36u : 28u);
  }
  // Index 1 is the wake-up write, right behind the connect at index 0.
  EXPECT_EQ(requests[1].head.timeout_ms, 100u);
  EXPECT_EQ(requests[1].head.count, 5u);
  EXPECT_EQ(requests[1].head.payload_length, 5u);
}

TEST_F(ChannelTest, OpenWithFlagBit0SendsNeitherWakeUpNorClear) {
  void* channel = Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 1000);
  ASSERT_NE(channel, nullptr) << platform::GetLastError();
  EXPECT_EQ(monitor_->Commands(), std::vector<uint32_t>{kConnect});
  EXPECT_EQ(Twl_Api_Pio_PrinterClose(channel), 1);
  // The flag given at the open also governs the close: no farewell wake-up is written, just the
  // disconnect.
  EXPECT_EQ(monitor_->Commands(), (std::vector<uint32_t>{kConnect, kDisconnect}));
  EXPECT_TRUE(monitor_->PrinterReceived().empty());
  EXPECT_FALSE(monitor_->client_connected());
}

TEST_F(ChannelTest, WriteAndReadCarryTheBytesAndTheCallersTimeOuts) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  // The length is passed apart from the data because the last of the four bytes is a NUL that has
  // to arrive too.
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), "\x1B\xF2\x01\x00", 4, 5000), 4);
  EXPECT_EQ(monitor_->PrinterReceived(), Bytes(std::string_view("\x1B\xF2\x01\x00", 4)));

  monitor_->SetPrinterOutput("ANSWER");
  char buffer[16] = {};
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel.get(), buffer, sizeof buffer, 1000), 6);
  EXPECT_EQ(std::string(buffer, 6), "ANSWER");

  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].head.command, kWrite);
  EXPECT_EQ(requests[0].head.timeout_ms, 5000u);
  EXPECT_EQ(requests[1].head.command, kRead);
  // The request asks for the full 16 bytes of the buffer although 6 come back; a read carries no
  // payload of its own.
  EXPECT_EQ(requests[1].head.count, 16u);
  EXPECT_EQ(requests[1].head.payload_length, 0u);
  EXPECT_EQ(requests[1].head.timeout_ms, 1000u);
}

TEST_F(ChannelTest, ArgumentsThatAskForNothingSendNothing) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  char buffer[4];
  // A count of 0 is a success that moves nothing, while a null buffer with a count above 0 is an
  // error, -1. Both are settled before anything goes onto the pipe.
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel.get(), buffer, 0, 100), 0);
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), "x", 0, 100), 0);
  // Cleared first so that an error code left by an earlier call cannot satisfy the check below;
  // the other tests do the same.
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel.get(), nullptr, 4, 100), -1);
  EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), nullptr, 4, 100), -1);
  EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  EXPECT_TRUE(NewRequests().empty());
}

TEST_F(ChannelTest, AnAnswerLargerThanTheBufferFillsItAndLeavesNothingBehind) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  // The scripted answer announces and carries 10 bytes although the read asked for 4, so the call
  // has to cut it to the buffer and deal with the other six.
  monitor_->ScriptNext(PipeCommand::kRead, [](const Request& request) {
    return AnswerBytes(request, pipe::kStatusDone, 10, Bytes("0123456789"));
  });
  char buffer[4] = {};
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel.get(), buffer, sizeof buffer, 100), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The six bytes that did not fit are not taken for the next answer.
  EXPECT_EQ(Twl_Api_Pio_PrinterReadClear(channel.get()), 1);
  monitor_->SetPrinterOutput("ok");
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel.get(), buffer, sizeof buffer, 100), 2);
  EXPECT_EQ(std::string(buffer, 2), "ok");
}

TEST_F(ChannelTest, AStaleAnswerIsSkippedWithItsData) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  // An answer to an earlier read that the client gave up on arrives first,
  // data and all; then the answer to this one.
  monitor_->ScriptNext(PipeCommand::kRead, [](const Request& request) {
    // The connect was request 1 and this read is request 2, so the stale answer carries number 1.
    // Its 40 bytes would fit the 64-byte buffer: a client that ignored the number would return 40
    // instead of 5.
    auto bytes = AnswerBytes(request, pipe::kStatusDone, 40, std::vector<uint8_t>(40, 0x55),
                             request.head.sequence - 1);
    const auto fresh = AnswerBytes(request, pipe::kStatusDone, 5, Bytes("fresh"));
    // Both answers arrive as one run of bytes, so the client must use the first one's length to
    // find where the second begins.
    bytes.insert(bytes.end(), fresh.begin(), fresh.end());
    return bytes;
  });
  char buffer[64] = {};
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel.get(), buffer, sizeof buffer, 100), 5);
  EXPECT_EQ(std::string(buffer, 5), "fresh");
  // A further exchange succeeds only if the pipe is in step again after the skipped answer.
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), "next", 4, 100), 4);
}

TEST_F(ChannelTest, AWriteTheMonitorDoesNotConfirmReturns0) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  // A script covers one request, after which the monitor answers normally again. An unconfirmed
  // write returns 0, unlike the -1 for refused arguments.
  monitor_->ScriptNext(PipeCommand::kWrite,
                       [](const Request& request) { return AnswerBytes(request, pipe::kStatusFailed, 0); });
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), "abc", 3, 100), 0);
  EXPECT_EQ(platform::GetLastError(), kApiErrorWriteFailed);

  // An answer that is not an answer at all fails the same way, and what it
  // left on the pipe does not spoil the next exchange.
  monitor_->ScriptNext(PipeCommand::kWrite, [](const Request&) { return std::vector<uint8_t>(40, 0xEE); });
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), "abc", 3, 100), 0);
  EXPECT_EQ(platform::GetLastError(), kApiErrorWriteFailed);
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), "abc", 3, 100), 3);
}

TEST_F(ChannelTest, AWriteLargerThanThePipeTakesGoesInPieces) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  // One full request and 1000 bytes over, so exactly two writes are expected below.
  std::vector<uint8_t> data(pipe::kMaxRequestPayload + 1000);
  // The values run through all 256 byte values before they repeat (i = 36 gives 252, i = 37 gives
  // 3), so a lost or misplaced stretch of bytes is likely to show in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // The result is the total over both pieces, not the size of the last one.
  EXPECT_EQ(Twl_Api_Pio_PrinterWrite(channel.get(), data.data(), static_cast<uint32_t>(data.size()), 5000),
            static_cast<int>(data.size()));
  EXPECT_EQ(monitor_->PrinterReceived(), data);
  const auto requests = NewRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].head.count, pipe::kMaxRequestPayload);
  EXPECT_EQ(requests[1].head.count, 1000u);
}

// A picture printed on a channel reaches the printer as exactly the stream
// that image printing builds for it with the printer's parameters, in one
// write request; a picture that cannot be printed sends nothing.
TEST_F(ChannelTest, APicturePrintsAsTheImageStreamInOneWrite) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  const std::string picture = TWL_SAMPLE_PICTURE;
  std::vector<uint8_t> expected;
  // Built by the library's own stream builder, so this test checks the way the stream travels and
  // the choice of parameters, not the rendering itself.
  ASSERT_TRUE(BuildImageCommandStream(picture.c_str(), ReadImagePrintParameters("M37 Lobby"), expected));
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(Twl_Api_Pio_PrinterPrintImage(channel.get(), picture.c_str(), 5000), 1);
  EXPECT_EQ(monitor_->PrinterReceived(), expected);
  EXPECT_EQ(monitor_->Commands().back(), kWrite);
  EXPECT_EQ(NewRequests().size(), 1u);

  const size_t before = monitor_->Requests().size();
  platform::SetLastError(0);
  // A null path, a missing file and a null channel each return 0. For the missing file the test
  // requires some error code but does not fix which one.
  EXPECT_EQ(Twl_Api_Pio_PrinterPrintImage(channel.get(), nullptr, 5000), 0);
  EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  EXPECT_EQ(Twl_Api_Pio_PrinterPrintImage(channel.get(), "/nonexistent/picture.png", 5000), 0);
  EXPECT_NE(platform::GetLastError(), 0u);
  EXPECT_EQ(Twl_Api_Pio_PrinterPrintImage(nullptr, picture.c_str(), 5000), 0);
  EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  EXPECT_EQ(monitor_->Requests().size(), before) << "nothing is sent for a picture that cannot be printed";
}

TEST_F(ChannelTest, ReadClearIsTrueOnlyWhenTheMonitorConfirms) {
  Channel channel = OpenQuietly();
  ASSERT_TRUE(channel);
  monitor_->SetPrinterOutput("stale");
  EXPECT_EQ(Twl_Api_Pio_PrinterReadClear(channel.get()), 1);
  // An empty input is a normal read of 0 bytes, not an error.
  char buffer[8];
  EXPECT_EQ(Twl_Api_Pio_PrinterRead(channel.get(), buffer, sizeof buffer, 100), 0) << "the monitor dropped it";

  monitor_->ScriptNext(PipeCommand::kClearInput,
                       [](const Request& request) { return AnswerBytes(request, pipe::kStatusFailed, 0); });
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterReadClear(channel.get()), 0);
  EXPECT_EQ(platform::GetLastError(), kApiErrorReadFailed);
}

TEST_F(ChannelTest, ABusyPipeIsTriedUntilTheTimeOut) {
  // Takes the pipe's instance directly, past the library, so the opens below find it busy.
  auto holder = platform::ipc::PipeClient::Open(kCom1Pipe);
  ASSERT_TRUE(holder);

  auto start = Clock::now();
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 300), nullptr);
  EXPECT_EQ(platform::GetLastError(), kApiErrorOpenFailed);
  EXPECT_GE(MillisecondsSince(start), 300);
  EXPECT_LT(MillisecondsSince(start), 3000);

  // Once the other client lets go, a waiting open gets through.
  std::thread release([&] {
    // The lower bound checked below is 150 ms rather than 200 because this sleep may begin before
    // the start time is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.reset();
  });
  start = Clock::now();
  Channel channel(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 5000));
  // Joined before any check, since a std::thread destroyed while still joinable ends the process.
  release.join();
  EXPECT_TRUE(channel) << platform::GetLastError();
  EXPECT_GE(MillisecondsSince(start), 150);
}

TEST_F(ChannelTest, ARefusedConnectIsAskedAgainWhileTheTimeOutLasts) {
  monitor_->RefuseConnects(3);
  Channel channel(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 2000));
  EXPECT_TRUE(channel) << platform::GetLastError();
  // Three refusals and the one that is accepted make four connects. No disconnect stands between
  // them, so the repeats stay within one session on the pipe.
  EXPECT_EQ(monitor_->Commands(), (std::vector<uint32_t>{kConnect, kConnect, kConnect, kConnect}));
}

TEST_F(ChannelTest, TimeOut0TriesThePipeOnceAndConnectsFor100Ms) {
  // With the monitor there, time-out 0 is enough.
  Channel channel(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 0));
  EXPECT_TRUE(channel) << platform::GetLastError();
  channel.reset();
  // A fresh monitor, whose pipe nobody holds: the old one lets its pipe go a
  // moment after the goodbye, and any look at whether it has (WaitForPipe
  // takes the instance itself) can leave it busy for the open that follows,
  // which with time-out 0 would try nothing more.
  monitor_.reset();
  // The old monitor was destroyed first because both use the same pipe name.
  monitor_ = std::make_unique<FakeMonitor>(kCom1Pipe);
  ASSERT_TRUE(monitor_->listening()) << platform::GetLastError();

  // A monitor that keeps refusing: connect requests for about 100 ms, then
  // the goodbye.
  monitor_->RefuseConnects(-1);
  const size_t before = monitor_->Requests().size();
  auto start = Clock::now();
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 0), nullptr);
  EXPECT_EQ(platform::GetLastError(), kApiErrorOpenFailed);
  EXPECT_GE(MillisecondsSince(start), 100);
  EXPECT_LT(MillisecondsSince(start), 3000);
  const auto commands = monitor_->Commands();
  // At least one refused connect and the goodbye; how many connects fit into the 100 ms is left
  // open.
  ASSERT_GE(commands.size(), before + 2);
  EXPECT_EQ(commands[before], kConnect);
  EXPECT_EQ(commands.back(), kDisconnect);

  // Without a monitor: the pipe is looked at, and the open gives up without
  // waiting for a monitor to appear.
  monitor_.reset();
  start = Clock::now();
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 0), nullptr);
  EXPECT_EQ(platform::GetLastError(), kApiErrorOpenFailed);
  EXPECT_LT(MillisecondsSince(start), 1000);
}

TEST_F(ChannelTest, AForeignPrinterIsRefusedAndAnUnknownNameFallsBackToTheFirstOfOurs) {
  platform::SetLastError(0);
  // A printer that exists but has a foreign driver is an error of its own. The fallback to another
  // printer is kept for names that are not found.
  EXPECT_EQ(Twl_Api_Pio_PrinterOpen("Acme Office", kApiOpenNoWakeUp, 200), nullptr);
  EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  EXPECT_TRUE(monitor_->Requests().empty()) << "nothing reaches the first printer of the product line";

  // The first product-line printer by name is "M37 Lobby" on COM1:, where the monitor listens.
  // Falling back to "Zeta Bar" on COM7: would meet no monitor here.
  Channel channel(Twl_Api_Pio_PrinterOpen("No Such Printer", 0, 1000));
  ASSERT_TRUE(channel) << platform::GetLastError();
  EXPECT_EQ(monitor_->Commands().front(), kConnect);
}

TEST_F(ChannelTest, NamesTheChannelCannotStandForAreRefused) {
  const std::string too_long(kApiMaxPrinterName + 1, 'M');
  // The cast gives both list elements the type const char*, without which the loop's list has no
  // common type.
  for (const char* name : {static_cast<const char*>(nullptr), too_long.c_str()}) {
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Api_Pio_PrinterOpen(name, 0, 100), nullptr);
    EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  }
  EXPECT_TRUE(monitor_->Requests().empty());
}

TEST_F(ChannelTest, ChannelCallsRefuseHandlesTheyDidNotHandOut) {
  void* closed = Twl_Api_Pio_PrinterOpen("M37 Lobby", kApiOpenNoWakeUp, 1000);
  ASSERT_NE(closed, nullptr);
  ASSERT_EQ(Twl_Api_Pio_PrinterClose(closed), 1);
  // Readable memory that the library never handed out as a handle.
  uint32_t forged[64] = {0x948A72BF};
  void* list = Twl_Api_Pe_PrinterEnumStart();  // a handle of the other kind
  ASSERT_NE(list, nullptr);
  const size_t before = monitor_->Requests().size();

  char buffer[4];
  // Four kinds of bad handle: null, already closed, made up, and one from the printer enumeration.
  // Write and read report them with -1, clear and close with 0.
  for (void* bad : {static_cast<void*>(nullptr), closed, static_cast<void*>(forged), list}) {
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Api_Pio_PrinterWrite(bad, "x", 1, 100), -1);
    EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
    EXPECT_EQ(Twl_Api_Pio_PrinterRead(bad, buffer, sizeof buffer, 100), -1);
    EXPECT_EQ(Twl_Api_Pio_PrinterReadClear(bad), 0);
    EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
    EXPECT_EQ(Twl_Api_Pio_PrinterClose(bad), 0);
    EXPECT_EQ(platform::GetLastError(), kApiErrorInvalidArgument);
  }
  EXPECT_EQ(monitor_->Requests().size(), before);
  // The enumeration handle still ends normally, so being refused by the channel calls, the close
  // among them, did not use it up.
  EXPECT_EQ(Twl_Api_Pe_PrinterEnumEnd(list), 1);
}

TEST_F(ApiPrintersTest, WithoutAPrinterOfTheProductLineThereIsNothingToFallBackTo) {
  AddTestPrinter("Acme Office", "COM2:", kForeignDriver);
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Api_Pio_PrinterOpen("No Such Printer", 0, 100), nullptr);
  // Here the unknown name finds nothing to fall back to, which gives a different code from the one
  // for a foreign or unusable name.
  EXPECT_EQ(platform::GetLastError(), kApiErrorNoMemory);
}

TEST_F(ApiPrintersTest, ClientAndMonitorMeetOnAPortNameWithTextAfterItsColon) {
  ASSERT_TRUE(platform::portmon::SetPortTransport("NET1:9100", "serial:/dev/ttyS0"));
  AddTestPrinter("M37 Door", "NET1:9100", kM37Driver);
  // The monitor names the pipe by the port name up to and including its colon.
  FakeMonitor monitor("\\\\.\\pipe\\TREVALO-PRINTMON-PORT-NET1:");
  ASSERT_TRUE(monitor.listening());
  // Declared after the monitor and so destroyed before it, which leaves the monitor there to take
  // the goodbye.
  Channel channel(Twl_Api_Pio_PrinterOpen("M37 Door", kApiOpenNoWakeUp, 1000));
  EXPECT_TRUE(channel) << platform::GetLastError();
  EXPECT_TRUE(monitor.client_connected());
}

}  // namespace
}  // namespace twl::api::testing

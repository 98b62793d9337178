// The monitor's pipe server with a real pipe client in front and a scripted
// port behind: the frames it serves and refuses, the port it lends and takes
// back (disconnect, a client gone, 30 s of silence, the stop), the reading
// away of garbage, and a client in another process.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "Twl-PrintMon/pipe_server.h"
#include "Twl-PrintMon/tests/monitor_fakes.h"
#include "Twl-PrintMon/tests/pipe_test_client.h"
#include "Twl-PrintMon/tests/wait_for.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "common/printer_command_language.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/ipc/pipe.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::pm {
namespace {

using platform::ipc::PipeClient;
using platform::ipc::testing::ChildProcess;
using platform::ipc::testing::CrossProcessSignal;
using pipe::PipeCommand;
using testing::Ask;
using testing::Bytes;
using testing::FakePort;
using testing::FakeSpooler;
using testing::kWaitMs;
using testing::NextAnswer;
using testing::OpenClient;
using testing::RawRequest;
using testing::Request;
using testing::Send;
using testing::StatusOf;
using testing::Text;
using testing::WaitFor;

// The left side is taken by value and grown, so the caller's operands stay as they were. The tests
// use it to put one run of bytes directly behind another.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Moves the clock on until the server has made its pipe: the half second
// counts from the thread's own start, which the test cannot see.
bool LetPipeAppear(platform::FakeTickCounter& ticks, const LogManager& log) {
  return WaitFor([&] {
    // The flags are compared as a whole, not masked: with kApiFlagPrinterOpen up as well, this
    // would go on waiting.
    if (log.Snapshot().ApiFlags == (kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected)) return true;
    // At 10 ms a try the half second is over after about fifty tries, a small part of the 30 s of
    // silence a client is allowed.
    ticks.Advance(10);
    return false;
  });
}

// Puts a real IoManager and ApiManager between a real pipe and a fake port, on a clock that moves
// when a test moves it. The members are declared in the order they need each other, so they are
// destroyed the other way round: the server goes before the port and the log it works with, and
// those go before the fakes and the clock.
class PipeServerTest : public ::testing::Test {
 protected:
  PipeServerTest() { log->Begin("P", port_name, DriverSettings{}); }

  // The server is stopped first because its thread still works with the port and the log. It is
  // null in a test that never called StartServer.
  ~PipeServerTest() override {
    if (server) server->Stop();
    io->Close();
    log->End();
  }

  // Starts the port and the server, and lets the pipe appear.
  void StartServer(const platform::spooler::PortMonitorTable& table = FakePort::Table()) {
    ASSERT_TRUE(io->Start("P", port_name, table));
    server = std::make_unique<ApiManager>(io, log, "P", port_name);
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(LetPipeAppear(ticks, *log));
  }

  // Starts the server and connects one client.
  std::unique_ptr<PipeClient> Connected() {
    StartServer();
    auto client = OpenClient(server->pipe_name());
    if (client == nullptr) {
      // The ASSERT macros need a function that returns void, so the failure is recorded by hand
      // and null is returned, which the callers assert on.
      ADD_FAILURE() << "the pipe did not open";
      return nullptr;
    }
    // This takes sequence number 1; later requests count on from there, so a stale answer can be
    // told from the one expected.
    const auto answer = Ask(*client, Request(PipeCommand::kConnect, ++sequence));
    EXPECT_EQ(StatusOf(answer), pipe::kStatusDone);
    return client;
  }

  uint32_t ApiFlags() const { return log->Snapshot().ApiFlags; }

  // Whether the server still answers on this client: a clear-input request
  // comes back with its own sequence number and `status`.
  void ExpectServed(PipeClient& client, uint32_t status = pipe::kStatusDone) {
    const uint32_t seq = ++sequence;
    const auto answer = Ask(client, Request(PipeCommand::kClearInput, seq));
    ASSERT_TRUE(answer.has_value());
    // An answer left over from an earlier request would be read first and carry another number, so
    // a match also shows that nothing extra was waiting on the pipe.
    EXPECT_EQ(answer->sequence, seq);
    EXPECT_EQ(answer->status, status);
  }

  // Declared ahead of `port`, whose initializer reads it.
  const std::string port_name = "USB001";
  platform::testing::ScopedMachineRoot root;
  platform::FakeTickCounter ticks{100000};
  FakeSpooler spooler;
  FakePort port{port_name};
  std::shared_ptr<LogManager> log = std::make_shared<LogManager>(&spooler);
  // Takes the log by reference, so the log has to be declared before it and outlive it.
  std::shared_ptr<IoManager> io = std::make_shared<IoManager>(*log);
  std::unique_ptr<ApiManager> server;
  uint32_t sequence = 0;
};

TEST_F(PipeServerTest, PipeIsNamedAfterThePortUpToItsFirstColon) {
  const struct {
    const char* port;
    const char* pipe;
  } cases[] = {{"COM1:", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM1:"},
               {"USB001", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-USB001"},
               {"NE01:extra", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-NE01:"}};
  for (const auto& c : cases) {
    // The server is built but never started, so the name has to be settled by the constructor. The
    // first colon itself stays in the name and what follows is cut: "NE01:extra" ends in "NE01:",
    // while "USB001" has no colon and is kept whole.
    EXPECT_EQ(ApiManager(io, log, "P", c.port).pipe_name(), c.pipe) << c.port;
  }
}

TEST_F(PipeServerTest, ChannelConnectsWritesReadsClearsResetsAndDisconnects) {
  StartServer();
  auto client = OpenClient(server->pipe_name());
  ASSERT_NE(client, nullptr);

  // The last argument is the caller id. The server keeps the one from the connect, and the write
  // below sends 0x9999 to show that a later id is ignored.
  auto answer = Ask(*client, Request(PipeCommand::kConnect, 1, {}, 0, 0, 0x1234));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone);
  EXPECT_EQ(answer->caller_id, 0x1234u);
  EXPECT_EQ(answer->sequence, 1u);
  EXPECT_EQ(io->Owner(), kLockOwnerPipeClient);
  // Lending the port raises a flag on top of those LetPipeAppear waits for; the check after the
  // disconnect finds it down again.
  EXPECT_EQ(ApiFlags(), 0xFu);

  answer = Ask(*client, Request(PipeCommand::kWrite, 2, Text("hello"), 0, 1000, 0x9999));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone);
  EXPECT_EQ(answer->count, 5u);
  EXPECT_TRUE(answer->data.empty());
  EXPECT_EQ(answer->caller_id, 0x1234u) << "answers carry the id stored at connect";
  EXPECT_EQ(port.Received(), Text("hello"));

  // The bytes are put in before the request because the read has a time-out of 0 and would not
  // wait for them.
  port.Send({1, 2, 3});
  answer = Ask(*client, Request(PipeCommand::kRead, 3, {}, 3, 0));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone);
  EXPECT_EQ(answer->count, 3u);
  EXPECT_EQ(answer->data, (Bytes{1, 2, 3}));

  // Four bytes wait at the port when the input is cleared. The read that follows asks for four and
  // gets none, which shows they were thrown away and not merely passed over.
  port.Send({7, 7, 7, 7});
  answer = Ask(*client, Request(PipeCommand::kClearInput, 4));
  EXPECT_EQ(StatusOf(answer), pipe::kStatusDone);
  answer = Ask(*client, Request(PipeCommand::kRead, 5, {}, 4, 0));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone) << "a read is answered positively even when nothing came";
  EXPECT_EQ(answer->count, 0u);
  EXPECT_TRUE(answer->data.empty());

  answer = Ask(*client, Request(PipeCommand::kReset, 6));
  EXPECT_EQ(StatusOf(answer), pipe::kStatusDone);
  EXPECT_EQ(port.resets, 1);

  answer = Ask(*client, Request(PipeCommand::kDisconnect, 7));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone);
  EXPECT_EQ(answer->caller_id, 0x1234u);
  // Checked without waiting: by the time the client has the answer to its disconnect, the port is
  // already given back.
  EXPECT_EQ(io->Owner(), kLockOwnerNone);
  EXPECT_EQ(ApiFlags(), kApiFlagServiceRunning | kApiFlagPipeOpen | kApiFlagPipeConnected);
  uint8_t byte = 0;
  uint32_t read = 0;
  EXPECT_FALSE(client->Read(std::span(&byte, 1), kWaitMs, read));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBrokenPipe) << "the server let the client go";

  // The pipe listens again for the next client.
  auto next = OpenClient(server->pipe_name());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(StatusOf(Ask(*next, Request(PipeCommand::kConnect, 1))), pipe::kStatusDone);
}

TEST_F(PipeServerTest, WriteOfManyBytesArrivesWhole) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  Bytes data(100000);
  // Multiplying by 7 runs through the 256 byte values before it repeats, so a piece that arrives
  // shifted by anything but a multiple of 256 bytes shows in the comparison, and lost bytes show
  // in the length.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const auto answer = Ask(*client, Request(PipeCommand::kWrite, ++sequence, data, 0, 10000));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone);
  EXPECT_EQ(answer->count, data.size());
  EXPECT_EQ(port.Received(), data);
}

TEST_F(PipeServerTest, CommandsOtherThanConnectAreRefusedBeforeConnect) {
  StartServer();
  auto client = OpenClient(server->pipe_name());
  ASSERT_NE(client, nullptr);
  const Bytes requests[] = {
      Request(PipeCommand::kDisconnect, 1),       Request(PipeCommand::kWrite, 2, Text("x"), 0, 100),
      Request(PipeCommand::kRead, 3, {}, 1, 0),   Request(PipeCommand::kReset, 4),
      Request(PipeCommand::kClearInput, 5),
  };
  // The requests go over one connection, so a refusal must also leave the pipe open for the next.
  for (const Bytes& request : requests) {
    const auto answer = Ask(*client, request);
    ASSERT_TRUE(answer);
    // Byte 16 of a request is its command; the plus turns it into an int, so the message prints a
    // number and not a character.
    EXPECT_EQ(answer->status, pipe::kStatusFailed) << "command " << +request[16];
  }
  EXPECT_TRUE(port.Received().empty());
  EXPECT_EQ(port.resets, 0);
  EXPECT_EQ(port.opens, 0) << "the port was never taken";
  EXPECT_EQ(io->Owner(), kLockOwnerNone);
}

// The RawRequest arguments that vary here are the head length (28 short, 36 long), the command,
// the payload length, the sequence number and the count. In the case with sequence 56 the payload
// is four bytes but the count says 10, so the write is refused whole and not cut to four.
TEST_F(PipeServerTest, BadFramesAreRefusedAndTheNextFrameIsServed) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  const struct {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"command 0", RawRequest(0xAA55, 28, 1, 0, 0, 50, 0, 0)},
      {"command 6", RawRequest(0xAA55, 28, 1, 6, 0, 51, 0, 0)},
      {"command 8", RawRequest(0xAA55, 28, 1, 8, 0, 52, 0, 0)},
      {"write in the short form", RawRequest(0xAA55, 28, 1, 3, 0, 53, 0, 0)},
      {"connect in the long form", RawRequest(0xAA55, 36, 1, 1, 0, 54, 0, 0)},
      {"read with a payload", RawRequest(0xAA55, 36, 1, 4, 3, 55, 3, 0, {9, 9, 9})},
      {"write whose count exceeds its payload", RawRequest(0xAA55, 36, 1, 3, 4, 56, 10, 0, Text("abcd"))},
      {"write whose count falls short of its payload", RawRequest(0xAA55, 36, 1, 3, 4, 57, 2, 0, Text("abcd"))},
      {"frame length 40", RawRequest(0xAA55, 40, 1, 7, 0, 58, 0, 0)},
      {"payload beyond the pipe's buffer", RawRequest(0xAA55, 36, 1, 3, 0xFFFFFFF0u, 59, 0xFFFFFFF0u, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sequence number starts at offset 24 with its low byte first. The cases use 50 to 59, so
    // this one byte is the whole number.
    const uint32_t seq = c.frame[24];
    const auto answer = Ask(*client, c.frame);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, pipe::kStatusFailed);
    EXPECT_EQ(answer->sequence, seq);
    EXPECT_EQ(answer->count, 0u);
    EXPECT_TRUE(answer->data.empty());
    // A payload left unread after the refusal would be taken for the start of this request, so a
    // proper answer shows that the bad frame was consumed to its end.
    ExpectServed(*client);
  }
  EXPECT_TRUE(port.Received().empty()) << "no refused write reached the printer";
  EXPECT_EQ(io->Owner(), kLockOwnerPipeClient) << "refusals change nothing";
}

TEST_F(PipeServerTest, ReadCountOutsideOneTo4095ReadsUpTo4096) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // With a port that never runs dry, the server's own limit decides how much comes back.
  port.endless_talk = true;
  const struct {
    uint32_t count;
    uint32_t expected;
  } cases[] = {{0, 4096}, {5000, 4096}, {4095, 4095}, {1, 1}};
  // 0 and 5000 lie outside the range and both read 4096, while 4095 and 1 are taken as they stand.
  for (const auto& c : cases) {
    const auto answer = Ask(*client, Request(PipeCommand::kRead, ++sequence, {}, c.count, 1000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, pipe::kStatusDone);
    EXPECT_EQ(answer->count, c.expected) << c.count;
    EXPECT_EQ(answer->data.size(), c.expected) << c.count;
  }
}

TEST_F(PipeServerTest, WriteTimeOutIsCutToTenSeconds) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // A port that takes nothing while a second passes at every try.
  {
    // The server's thread uses these fields too, so they are changed under the port's mutex.
    std::lock_guard lock(port.mutex);
    port.accept_per_write = 0;
    // Each try moves the fake clock on by a second, so the time-out runs out after a handful of
    // tries and no real waiting.
    port.advance_per_write = 1000;
    port.clock = &ticks;
  }
  const auto answer = Ask(*client, Request(PipeCommand::kWrite, ++sequence, Text("abc"), 0, 20000));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->count, 0u);
  std::lock_guard lock(port.mutex);
  // Ten seconds at one second a try makes about ten calls, where the 20000 ms asked for would make
  // about twenty. The lower bound catches a time-out cut too short.
  EXPECT_GE(port.write_calls, 10);
  EXPECT_LE(port.write_calls, 12) << "about 10 s of tries, not 20 s";
}

TEST_F(PipeServerTest, ResetIsRefusedWhenThePortOffersNoDeviceRequest) {
  platform::spooler::PortMonitorTable table = FakePort::Table();
  // Only this test's copy of the table loses the entry. Connecting must still work without it; it
  // is the reset that depends on it.
  table.GetPrinterDataFromPort = nullptr;
  StartServer(table);
  auto client = OpenClient(server->pipe_name());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kConnect, 1))), pipe::kStatusDone);
  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kReset, 2))), pipe::kStatusFailed);
}

TEST_F(PipeServerTest, SecondConnectKeepsThePortAndStoresTheNewCallerId) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // The client already holds the port, so this connect must not be refused as a second taker would
  // be. It replaces the stored id with 0xBEEF, and the 0x1111 sent below leaves that alone.
  auto answer = Ask(*client, Request(PipeCommand::kConnect, 20, {}, 0, 0, 0xBEEF));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone);
  EXPECT_EQ(answer->caller_id, 0xBEEFu);
  EXPECT_EQ(io->Owner(), kLockOwnerPipeClient);
  answer = Ask(*client, Request(PipeCommand::kClearInput, 21, {}, 0, 0, 0x1111));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->caller_id, 0xBEEFu);
}

// After a wrong magic the server does not look for the next good frame. In the second case a valid
// request, number 91, comes in the same send and is lost with the rest; an answer to it would be
// read first by ExpectServed and fail its sequence check.
TEST_F(PipeServerTest, GarbageIsReadAwayWithWhateverCameWithIt) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"bytes without the magic", Bytes(40, 0x11)},
      {"a frame behind a wrong magic", RawRequest(0x55AA, 28, 1, 7, 0, 90, 0, 0) + Request(PipeCommand::kClearInput, 91)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Send(*client, c.bytes));
    // The client's side is empty once the server has read everything away.
    ASSERT_TRUE(client->Flush(kWaitMs));
    ExpectServed(*client);  // its answer is the first on the pipe
  }
}

TEST_F(PipeServerTest, IncompleteFrameIsReadAwayAfterItsWait) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // A write head whose four payload bytes never come.
  const Bytes head = RawRequest(0xAA55, 36, 1, 3, 4, 70, 4, 0);
  ASSERT_TRUE(Send(*client, head));
  // Flush(0) asks without waiting whether the server has taken the bytes, and the clock moves 100
  // ms a try until it has. Had the server dropped the client instead, ExpectServed would fail.
  ASSERT_TRUE(WaitFor([&] {
    ticks.Advance(100);
    return client->Flush(0);
  }));
  ExpectServed(*client);
  EXPECT_TRUE(port.Received().empty());
}

TEST_F(PipeServerTest, HeadAndPayloadSentApartAfterAQuietTimeAreServedTogether) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // The wait for the rest of a frame has to count from the arrival of its head. Counted from the
  // last request, these 5000 ms would already be charged against it.
  ticks.Advance(5000);  // quiet, but far from the 30 s
  const Bytes request = Request(PipeCommand::kWrite, ++sequence, Text("late"), 0, 1000);
  // The first 36 bytes are the long head; the four of "late" follow in a send of their own.
  ASSERT_TRUE(Send(*client, Bytes(request.begin(), request.begin() + 36)));
  // Real time passes but the fake clock stands still, so the wait for the payload cannot run out
  // here.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the server looks many times meanwhile
  ASSERT_TRUE(Send(*client, Bytes(request.begin() + 36, request.end())));
  const auto answer = NextAnswer(*client);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, pipe::kStatusDone);
  EXPECT_EQ(answer->count, 4u);
  EXPECT_EQ(port.Received(), Text("late"));
}

TEST_F(PipeServerTest, SilentClientLosesThePipeAndThePortAfterThirtySeconds) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // One millisecond short of the limit the client must keep the port, and the single tick further
  // down must be enough to lose it, which pins the limit exactly.
  ticks.Advance(kPipeClientSilenceMs - 1);
  // Gives the server's thread real time to drop the client too early, if it were going to.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(io->Owner(), kLockOwnerPipeClient) << "not yet";

  ticks.Advance(1);
  ASSERT_TRUE(WaitFor([&] { return io->Owner() == kLockOwnerNone; }));
  uint8_t byte = 0;
  uint32_t read = 0;
  EXPECT_FALSE(client->Read(std::span(&byte, 1), kWaitMs, read));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorBrokenPipe);
  // A new pipe is there at once, without the half-second wait.
  ASSERT_TRUE(WaitFor([&] { return ApiFlags() == 0x7u; }));
  auto next = OpenClient(server->pipe_name());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(StatusOf(Ask(*next, Request(PipeCommand::kConnect, 1))), pipe::kStatusDone);
}

TEST_F(PipeServerTest, ClientThatGoesAwayMidSessionFreesThePort) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // The client leaves without reading its answer, so the server may meet the loss while answering
  // as well as while listening.
  ASSERT_TRUE(Send(*client, Request(PipeCommand::kClearInput, ++sequence)));
  client.reset();
  ASSERT_TRUE(WaitFor([&] { return io->Owner() == kLockOwnerNone; }));
  // The flag follows the lock in the server's own thread, a moment later.
  EXPECT_TRUE(WaitFor([&] { return (ApiFlags() & kApiFlagPrinterOpen) == 0; }));
  auto next = OpenClient(server->pipe_name());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(StatusOf(Ask(*next, Request(PipeCommand::kConnect, 1))), pipe::kStatusDone);
}

// A client that wrote to the printer and went without disconnecting may have
// left half a ticket there: the printer is reset in-band, behind what the
// client wrote, before the port goes back, and the port's hold mark stays for
// a service that would end before that reset reached the printer. One that
// disconnects leaves the printer alone and clears the mark; one that never
// wrote leaves the printer alone.
TEST_F(PipeServerTest, APrinterIsResetOnlyAfterAClientThatWroteIsLost) {
  StartServer();
  const Bytes in_band(pcl::kInBandReset.begin(), pcl::kInBandReset.end());
  enum class End { kGoesAway, kDisconnects, kFallsSilent };
  const struct {
    const char* label;
    bool writes;
    End end;
    bool reset;
  } cases[] = {
      {"wrote, went away", true, End::kGoesAway, true},
      {"wrote, disconnected", true, End::kDisconnects, false},
      {"only cleared its input, went away", false, End::kGoesAway, false},
      {"wrote, fell silent", true, End::kFallsSilent, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The port keeps what it received in earlier cases, so each case compares only what came after
    // this point.
    const size_t received_before = port.Received().size();
    std::unique_ptr<PipeClient> client;
    // The server may still be busy with the end of the previous case, so opening is tried again
    // until a pipe listens.
    ASSERT_TRUE(WaitFor([&] { return (client = OpenClient(server->pipe_name())) != nullptr; }));
    ASSERT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kConnect, ++sequence))), pipe::kStatusDone);
    if (c.writes) {
      ASSERT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kWrite, ++sequence, Text("half a ticket"), 0, 1000))),
                pipe::kStatusDone);
    } else {
      ExpectServed(*client);
    }
    switch (c.end) {
      case End::kGoesAway: client.reset(); break;
      case End::kDisconnects:
        ASSERT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kDisconnect, ++sequence))), pipe::kStatusDone);
        client.reset();
        break;
      // The client object stays open here; it is the clock alone that ends the session.
      case End::kFallsSilent: ticks.Advance(kPipeClientSilenceMs); break;
    }
    // The in-band reset goes out before the port is given back, so once the owner is none the
    // received bytes are complete and can be compared.
    ASSERT_TRUE(WaitFor([&] { return io->Owner() == kLockOwnerNone; }));
    EXPECT_TRUE(WaitFor([&] { return (ApiFlags() & kApiFlagPrinterOpen) == 0; }));
    const Bytes received = port.Received();
    const Bytes written = c.writes ? Text("half a ticket") : Bytes{};
    // The order matters as much as the content: a client that wrote and was lost leaves its 13
    // bytes of "half a ticket" first and the reset behind them.
    EXPECT_EQ(Bytes(received.begin() + static_cast<std::ptrdiff_t>(received_before), received.end()),
              c.reset ? written + in_band : written);
    EXPECT_EQ(port.resets, 0) << "never the request, which would drop what the client sent whole";
    // The mark is expected exactly where a reset was sent. The second case must clear what the
    // first left behind, so the third starts without a mark and shows that a client that never
    // wrote sets none.
    EXPECT_EQ(testing::HoldMarkLeft(port_name), c.reset);
  }
}

TEST_F(PipeServerTest, PrintJobAndPipeClientTakeThePortInTurn) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // The test takes the print job's part by calling the IoManager directly; the pipe client goes
  // through the server to the same lock, so each side shuts the other out.
  EXPECT_FALSE(io->Lock(kLockOwnerPrintJob, "P", 7, 1, nullptr)) << "the client holds the port";
  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kDisconnect, ++sequence))), pipe::kStatusDone);
  ASSERT_TRUE(io->Lock(kLockOwnerPrintJob, "P", 7, 1, nullptr));

  auto next = OpenClient(server->pipe_name());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(StatusOf(Ask(*next, Request(PipeCommand::kConnect, 1))), pipe::kStatusFailed) << "the job holds it";
  EXPECT_EQ(io->Owner(), kLockOwnerPrintJob);
  ASSERT_TRUE(io->Unlock(kLockOwnerPrintJob));
  // The same client tries again after its refusal, so a busy port costs it neither the pipe nor
  // its turn later.
  EXPECT_EQ(StatusOf(Ask(*next, Request(PipeCommand::kConnect, 2))), pipe::kStatusDone);
  EXPECT_EQ(io->Owner(), kLockOwnerPipeClient);
}

TEST_F(PipeServerTest, StopEndsTheSessionAndClearsTheFlags) {
  auto client = Connected();
  ASSERT_NE(client, nullptr);
  // Nothing is waited for afterwards: the session has to be over and the flags down when Stop
  // returns. The fixture's destructor calls Stop once more, so a second call must do no harm.
  server->Stop();
  EXPECT_EQ(io->Owner(), kLockOwnerNone);
  EXPECT_EQ(ApiFlags(), 0u);
  uint8_t byte = 0;
  uint32_t read = 0;
  EXPECT_FALSE(client->Read(std::span(&byte, 1), kWaitMs, read));
}

TEST_F(PipeServerTest, ClientInAnotherProcess) {
  StartServer();
  // Queued before the child starts, because its read has a time-out of 0 and takes what is already
  // there.
  port.Send(Text("pong"));
  const std::string name = server->pipe_name();
  // The child touches nothing but the pipe, while the port and the server stay in this process.
  // Each step returns its own number on failure, so the exit code compared below tells how far the
  // child came.
  ChildProcess child([name]() -> int {
    auto client = OpenClient(name);
    if (client == nullptr) return 1;
    if (StatusOf(Ask(*client, Request(PipeCommand::kConnect, 1))) != pipe::kStatusDone) return 2;
    const auto written = Ask(*client, Request(PipeCommand::kWrite, 2, Text("ping"), 0, 1000));
    if (!written || written->status != pipe::kStatusDone || written->count != 4) return 3;
    const auto read = Ask(*client, Request(PipeCommand::kRead, 3, {}, 4, 0));
    if (!read || read->status != pipe::kStatusDone || read->data != Text("pong")) return 4;
    if (StatusOf(Ask(*client, Request(PipeCommand::kDisconnect, 4))) != pipe::kStatusDone) return 5;
    return 0;
  });
  EXPECT_EQ(child.Join(), 0);
  EXPECT_EQ(port.Received(), Text("ping"));
  // The child ends only after it has read the answer to its disconnect, and the port is back
  // before that answer, so no wait is needed.
  EXPECT_EQ(io->Owner(), kLockOwnerNone);
}

TEST_F(PipeServerTest, ClientProcessKilledMidSessionFreesThePort) {
  StartServer();
  const std::string name = server->pipe_name();
  CrossProcessSignal connected;
  ChildProcess child([name, &connected]() -> int {
    auto client = OpenClient(name);
    if (client == nullptr || StatusOf(Ask(*client, Request(PipeCommand::kConnect, 1))) != pipe::kStatusDone) {
      return 1;
    }
    // Sent only after the connect succeeded, so the kill cannot come before the port is lent.
    connected.Notify();
    // The child never returns by itself, so it is the kill that ends it. No destructor runs and no
    // disconnect is sent; the server learns of the loss from the pipe alone.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
  ASSERT_TRUE(connected.Await());
  EXPECT_EQ(io->Owner(), kLockOwnerPipeClient);
  child.Kill();
  ASSERT_TRUE(WaitFor([&] { return io->Owner() == kLockOwnerNone; }));
  EXPECT_EQ(ApiFlags() & kApiFlagPrinterOpen, 0u);
}

// The fixture is left out because the monitor makes the log, the port and the server itself. The
// test hands over only the factory, and opening the port must be enough to bring the pipe up.
TEST(PipeServerWiringTest, MonitorGivesEachPortRecordItsPipeServer) {
  platform::testing::ScopedMachineRoot root;
  platform::FakeTickCounter ticks{100000};
  FakeSpooler spooler;
  FakePort port("COM4:");
  PrintMonitor::Options options;
  options.spooler = &spooler;
  // Nothing lies at this path, and opening the port has to succeed all the same.
  options.plugin_path = "/nonexistent/Twl_PrintMonPlugin_x64.dll";
  options.make_pipe_server = MakeApiManager;
  PrintMonitor monitor(options);
  platform::spooler::MonitorHandle handle = nullptr;
  ASSERT_TRUE(monitor.OpenPortEx("COM4:", "P", &handle, &FakePort::Table()));
  const auto record = monitor.Find(handle);
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->pipe_server, nullptr);
  // Waits on the record's own log, since that is where this server reports its flags.
  ASSERT_TRUE(LetPipeAppear(ticks, *record->log));
  auto client = OpenClient("\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM4:");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(StatusOf(Ask(*client, Request(PipeCommand::kConnect, 1))), pipe::kStatusDone);
  EXPECT_EQ(record->io->Owner(), kLockOwnerPipeClient);
  // The plus hands EXPECT_EQ a copy of the value and not a reference to the snapshot's field.
  EXPECT_EQ(+record->log->Snapshot().ApiFlags, 0xFu);
}

}  // namespace
}  // namespace twl::pm

/*
 * Exercises pipe servers and clients over real sockets in a machine root of the fixture's own.
 * Clients run in the test process or in forked children, which can be killed or can change user,
 * and their exit codes carry the result back. A server has one instance: a client takes it by
 * opening, the server takes the client on, and Disconnect frees the instance for the next one. The
 * tests follow that cycle through data, time-outs, deaths and stops, and check the last error
 * after failures. The access tests at the end need root.
 */
#include "platform/ipc/pipe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/thread.h"
#include "platform/ipc/object_name.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::ipc {
namespace {

using testing::ChildProcess;
using testing::CrossProcessSignal;

constexpr std::string_view kPipe = "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM1:";
// Serves as both user and group number; the group tests expect the group named nogroup to have it
// too.
constexpr uint32_t kNobody = 65534;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string Text(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Repeats `step` until it holds, for at most a few seconds of real time.
template <typename Step>
bool Eventually(Step step) {
  // The step runs at least once, and the time is looked at only after it has failed, so a slow but
  // successful step still counts.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!step()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The error with which a client's open failed, 0 when it opened; for children.
int OpenResult(std::string_view name = kPipe) {
  // The opened client is a temporary that is closed before the function returns, so a result of 0
  // does not keep the instance taken.
  return PipeClient::Open(name) ? 0 : static_cast<int>(GetLastError());
}

class PipeTest : public ::testing::Test {
 protected:
  // As a member of the fixture it outlives the servers and clients local to a test body, so they
  // can still clean up in the folder when they end.
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(PipeTest, WithoutAServerThereIsNoPipe) {
  EXPECT_EQ(PipeClient::Open(kPipe), nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  { ASSERT_TRUE(PipeServer::Create(kPipe)); }
  // An ended server leaves nothing behind to connect to.
  EXPECT_EQ(PipeClient::Open(kPipe), nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // With no server at all the wait reports a missing pipe, not a time-out; a pipe that exists but
  // stays busy gives kErrorSemTimeout in a later test.
  EXPECT_FALSE(WaitForPipe(kPipe, 20));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(PipeTest, OneLiveServerPerNameAndADeadOnesPlaceIsTakenOver) {
  CrossProcessSignal ready;
  // The owner has to be a process of its own: killing it runs no destructors, which is what leaves
  // the socket file in place.
  ChildProcess owner([&] {
    auto server = PipeServer::Create(kPipe);
    if (!server) return 1;
    ready.Notify();
    ::pause();  // until killed
    return 0;
  });
  // Without this wait the parent could create the pipe first and the child would be the one
  // refused.
  ASSERT_TRUE(ready.Await());
  EXPECT_EQ(PipeServer::Create(kPipe), nullptr);
  EXPECT_EQ(GetLastError(), kErrorPipeBusy);

  owner.Kill();  // its socket file stays behind, with nobody listening
  // The file exists but nobody listens, and the client is to see the same error as for a missing
  // pipe. ErrorFromErrno maps ECONNREFUSED and ENOENT to one value for this.
  EXPECT_EQ(PipeClient::Open(kPipe), nullptr);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  EXPECT_TRUE(PipeClient::Open(kPipe));
}

TEST_F(PipeTest, BytesTravelBothWaysAndPeekLeavesThemWaiting) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  const std::string request(40, 'r');
  // Each exit code names the step that failed: 1 for opening or writing, 2 for reading, 3 for a
  // wrong answer.
  ChildProcess client([&] {
    auto pipe = PipeClient::Open(kPipe);
    uint32_t written = 0;
    if (!pipe || !pipe->Write(Bytes(request), 1000, written) || written != request.size()) return 1;
    std::vector<uint8_t> answer(16);
    uint32_t read = 0;
    if (!pipe->Read(answer, testing::kChildWaitMs, read)) return 2;
    return Text({answer.data(), read}) == "answer" ? 0 : 3;
  });

  uint32_t copied = 0, available = 0;
  std::vector<uint8_t> head(28);
  // The child may not have connected or written yet, so Peek is repeated until all 40 bytes are
  // counted. No Connect comes before it: Peek works on a client that has merely opened the pipe.
  ASSERT_TRUE(Eventually([&] { return server->Peek(head, copied, available) && available == request.size(); }));
  // Asking for less than is there copies that much and still counts it all.
  EXPECT_EQ(copied, 28u);
  EXPECT_EQ(Text(head), request.substr(0, 28));
  // An empty buffer asks for the count alone; the 40 bytes are still there after the 28 copied
  // above.
  ASSERT_TRUE(server->Peek({}, copied, available));
  EXPECT_EQ(available, request.size());
  EXPECT_EQ(copied, 0u);

  std::vector<uint8_t> whole(64);
  uint32_t read = 0;
  // The buffer has room for 64 bytes but Read returns with the 40 that are there instead of
  // waiting to fill it.
  ASSERT_TRUE(server->Read(whole, 1000, read));
  EXPECT_EQ(Text({whole.data(), read}), request);
  // An emptied pipe whose client is still connected is no error: Peek succeeds and counts 0. The
  // child is waiting for its answer, so its end is open here.
  ASSERT_TRUE(server->Peek(head, copied, available));
  EXPECT_EQ(available, 0u);

  uint32_t written = 0;
  ASSERT_TRUE(server->Write(Bytes("answer"), 1000, written));
  EXPECT_EQ(written, 6u);
  EXPECT_TRUE(server->Flush(testing::kChildWaitMs));
  EXPECT_EQ(client.Join(), 0);
}

TEST_F(PipeTest, ASecondClientIsBusyAtOnceWhileTheInstanceIsTaken) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  auto first = PipeClient::Open(kPipe);
  ASSERT_TRUE(first);
  // The server has not even looked yet: the instance is taken all the same.
  EXPECT_EQ(ChildProcess([] { return OpenResult(); }).Join(), static_cast<int>(kErrorPipeBusy));
  // The pipe exists but its instance stays taken for the whole 20 ms, so this wait ends by
  // time-out.
  EXPECT_FALSE(WaitForPipe(kPipe, 20));
  EXPECT_EQ(GetLastError(), kErrorSemTimeout);

  // A client that leaves before the server took it on frees the instance by itself.
  first.reset();
  EXPECT_EQ(ChildProcess([] { return OpenResult(); }).Join(), 0);

  // One the server has taken on holds it until the server lets it go.
  ASSERT_TRUE(server->Disconnect());
  auto second = PipeClient::Open(kPipe);
  ASSERT_TRUE(second);
  // From here the instance belongs to the server's side: closing the client no longer frees it, in
  // contrast to the first client above, which left before Connect.
  ASSERT_TRUE(server->Connect());
  second.reset();
  EXPECT_EQ(OpenResult(), static_cast<int>(kErrorPipeBusy));
  ASSERT_TRUE(server->Disconnect());
  EXPECT_EQ(OpenResult(), 0);
}

// One thread of the process answers the clients of all its servers: each
// server keeps its own instance, one that goes leaves the others answering,
// and a child made with fork() answers its own servers' clients.
TEST_F(PipeTest, TheServersOfOneProcessAreAnsweredEachOnItsOwn) {
  constexpr std::string_view kOther = "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-USB001";
  constexpr std::string_view kThird = "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM9:";
  auto first = PipeServer::Create(kPipe);
  auto second = PipeServer::Create(kOther);
  auto third = PipeServer::Create(kThird);
  ASSERT_TRUE(first && second && third);
  auto client = PipeClient::Open(kPipe);
  ASSERT_TRUE(client);
  // This client stays open to the end of the test, so the first server is busy while the other two
  // are tried.
  EXPECT_EQ(OpenResult(kPipe), static_cast<int>(kErrorPipeBusy)) << "the first server's instance is taken";
  EXPECT_EQ(OpenResult(kOther), 0) << "the second server's is not";

  second.reset();
  // The ended server's name is gone at once, while the third server, created after it, keeps
  // answering.
  EXPECT_EQ(OpenResult(kOther), static_cast<int>(kErrorFileNotFound));
  EXPECT_EQ(OpenResult(kThird), 0);
  second = PipeServer::Create(kOther);
  ASSERT_TRUE(second);
  EXPECT_EQ(OpenResult(kOther), 0);

  // The child inherits the parent's servers through fork and then makes one of its own. It returns
  // 100 when that server could not be created, otherwise the result of opening it.
  EXPECT_EQ(ChildProcess([] {
              auto own = PipeServer::Create("\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM8:");
              return own ? OpenResult("\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM8:") : 100;
            }).Join(),
            0);
}

TEST_F(PipeTest, TheServerSeesItsClientDie) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  // Notified after the write, so the five bytes are already in the socket when the parent kills
  // the child.
  CrossProcessSignal sent;
  ChildProcess client([&] {
    auto pipe = PipeClient::Open(kPipe);
    uint32_t written = 0;
    if (!pipe || !pipe->Write(Bytes("hello"), 1000, written)) return 1;
    sent.Notify();
    ::pause();  // until killed
    return 0;
  });
  ASSERT_TRUE(sent.Await());
  ASSERT_TRUE(server->Connect());
  client.Kill();

  // What it sent before it died is still there; then the pipe is broken.
  std::vector<uint8_t> buffer(16);
  uint32_t copied = 0, available = 0, read = 0, written = 0;
  ASSERT_TRUE(server->Peek(buffer, copied, available));
  EXPECT_EQ(available, 5u);
  // A time-out of 0 is enough because the bytes have already arrived.
  ASSERT_TRUE(server->Read(buffer, 0, read));
  EXPECT_EQ(Text({buffer.data(), read}), "hello");
  // The break shows only once the buffered bytes are used up; from then on Peek, Read and Write
  // agree on kErrorBrokenPipe.
  EXPECT_FALSE(server->Peek(buffer, copied, available));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
  EXPECT_FALSE(server->Read(buffer, 0, read));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
  EXPECT_FALSE(server->Write(Bytes("x"), 100, written));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);

  ASSERT_TRUE(server->Disconnect());
  // After Disconnect the server is listening again, and the two calls tell that apart: Connect
  // reports that nobody has come yet, Peek that there is no client to look at.
  EXPECT_FALSE(server->Connect());
  EXPECT_EQ(GetLastError(), kErrorPipeListening);
  EXPECT_FALSE(server->Peek(buffer, copied, available));
  EXPECT_EQ(GetLastError(), kErrorBadPipe);
  EXPECT_TRUE(PipeClient::Open(kPipe));
}

TEST_F(PipeTest, TheClientSeesTheServerLetItGoAfterTheLastAnswer) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  auto client = PipeClient::Open(kPipe);
  ASSERT_TRUE(client);
  ASSERT_TRUE(server->Connect());
  uint32_t written = 0, read = 0;
  ASSERT_TRUE(server->Write(Bytes("bye"), 1000, written));
  // Disconnecting right after the write must not lose the answer: the client first reads "bye" and
  // meets the broken pipe on its next read.
  ASSERT_TRUE(server->Disconnect());

  std::vector<uint8_t> buffer(16);
  ASSERT_TRUE(client->Read(buffer, 1000, read));
  EXPECT_EQ(Text({buffer.data(), read}), "bye");
  EXPECT_FALSE(client->Read(buffer, 1000, read));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
  EXPECT_FALSE(client->Write(Bytes("late"), 100, written));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
}

// The server's wait ends for each thing it has to look at: a client to take
// on, its bytes, its end closing, a stop; otherwise only at its time-out.
TEST_F(PipeTest, TheServersWaitEndsForAClientItsBytesItsEndAndAStop) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  EXPECT_FALSE(server->WaitForInput(20, nullptr)) << "nobody came";

  auto client = PipeClient::Open(kPipe);
  ASSERT_TRUE(client);
  // A client that has opened but was not taken on yet ends the wait; after Connect the same client
  // no longer does, until it sends something.
  EXPECT_TRUE(server->WaitForInput(testing::kChildWaitMs, nullptr));
  ASSERT_TRUE(server->Connect());
  EXPECT_FALSE(server->WaitForInput(20, nullptr)) << "the client sent nothing";

  std::thread sender([&] {
    // The delay gives the wait below time to begin, so that it is woken by the byte instead of
    // finding it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint32_t written = 0;
    client->Write(Bytes("x"), 1000, written);
  });
  EXPECT_TRUE(server->WaitForInput(testing::kChildWaitMs, nullptr));
  sender.join();
  std::vector<uint8_t> byte(1);
  uint32_t read = 0;
  // The byte has to be taken out, or it would end the next wait in place of the closing client.
  ASSERT_TRUE(server->Read(byte, 0, read));

  client.reset();
  EXPECT_TRUE(server->WaitForInput(testing::kChildWaitMs, nullptr));
  uint32_t copied = 0, available = 0;
  EXPECT_FALSE(server->Peek(byte, copied, available));
  EXPECT_EQ(GetLastError(), kErrorBrokenPipe);
  // Back to listening without a client; otherwise the closed end would satisfy the infinite wait
  // below before the stop could.
  ASSERT_TRUE(server->Disconnect());

  std::atomic<bool> woke{false};
  Thread waiter;
  // With no client and no time-out, the stop is what can end this wait, and WaitForInput returns
  // true for it. The request may come before or after the wait has begun, and both must work.
  ASSERT_TRUE(waiter.Start([&](const StopToken& stop) { woke = server->WaitForInput(kInfinite, &stop); }));
  waiter.RequestStop();
  ASSERT_TRUE(waiter.Join(testing::kChildWaitMs)) << "the stop did not end the wait";
  EXPECT_TRUE(woke);
}

// A client that found the instance taken sleeps until the server lets its
// client go, not a fixed time.
TEST_F(PipeTest, AWatchWakesAWaitingClientWhenTheServerLetsItsClientGo) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  auto first = PipeClient::Open(kPipe);
  ASSERT_TRUE(first);
  ASSERT_TRUE(server->Connect());

  // Stays at -1 when the thread returns early or never gets to its second attempt.
  std::atomic<int> opened{-1};
  CrossProcessSignal watching;
  std::thread second([&] {
    // The watch is set up before the attempt to open, so that a release falling between the busy
    // answer and Wait is not missed.
    PipeWatch watch(kPipe);
    if (PipeClient::Open(kPipe) || GetLastError() != kErrorPipeBusy) return;
    watching.Notify();
    watch.Wait(testing::kChildWaitMs * 2);  // far beyond the join below
    opened = OpenResult();
  });
  ASSERT_TRUE(watching.Await());
  first.reset();
  // This is the event that wakes the watcher: the client closed above had been taken on, so its
  // leaving did not free the instance.
  ASSERT_TRUE(server->Disconnect());
  const auto start = std::chrono::steady_clock::now();
  second.join();
  // The watch itself may wait for twice this long, so finishing earlier shows that it was woken
  // and did not just run out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(testing::kChildWaitMs));
  EXPECT_EQ(opened, 0);
}

TEST_F(PipeTest, NothingToReadIsReportedByTimeOut) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  auto client = PipeClient::Open(kPipe);
  ASSERT_TRUE(client);
  std::vector<uint8_t> buffer(8);
  uint32_t read = 0, copied = 0, available = 0;
  // The two errors depend on the time-out given: 20 ms that pass without data end in
  // kErrorTimeout, while a time-out of 0 does not wait and gives kErrorNoData.
  EXPECT_FALSE(client->Read(buffer, 20, read));
  EXPECT_EQ(GetLastError(), kErrorTimeout);
  EXPECT_FALSE(server->Read(buffer, 0, read));
  EXPECT_EQ(GetLastError(), kErrorNoData);
  EXPECT_TRUE(server->Peek(buffer, copied, available));
  EXPECT_EQ(available, 0u);
  EXPECT_TRUE(client->Read({}, 0, read));  // an empty buffer is no read at all
}

TEST_F(PipeTest, WritesLargerThanTheSocketBuffersArriveWhole) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  // 4 MiB, which takes at least 64 reads with the 64 KiB buffer below, so the child's write has to
  // go on while the parent reads.
  std::vector<uint8_t> big(4 << 20);
  // Neighbouring bytes differ, so dropped or swapped bytes show: byte 36 is 252, and byte 37 is
  // 259, stored as 3.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  ChildProcess client([&] {
    auto pipe = PipeClient::Open(kPipe);
    uint32_t written = 0;
    return pipe && pipe->Write(big, testing::kChildWaitMs, written) && written == big.size() ? 0 : 1;
  });
  ASSERT_TRUE(Eventually([&] { return server->Connect(); }));
  std::vector<uint8_t> received;
  std::vector<uint8_t> buffer(65536);
  uint32_t read = 0;
  // A failed read also ends the loop; the comparison after it then catches what is missing.
  while (received.size() < big.size() && server->Read(buffer, testing::kChildWaitMs, read)) {
    received.insert(received.end(), buffer.begin(), buffer.begin() + read);
  }
  EXPECT_TRUE(received == big);
  EXPECT_EQ(client.Join(), 0);
}

TEST_F(PipeTest, WaitForPipeSeesAFreeInstanceWithoutKeepingIt) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  EXPECT_TRUE(WaitForPipe(kPipe, 0));
  // Opening succeeds only if the check above has given the instance back.
  EXPECT_TRUE(PipeClient::Open(kPipe));
}

TEST_F(PipeTest, WorksUnderAMachineRootTooDeepForASocketAddress) {
  const std::filesystem::path deep = root_.path() / std::string(60, 'd') / std::string(60, 'e');
  // The two folder levels alone add 122 characters, more than the 108 bytes of a Linux socket
  // path, so the server and client cannot use the plain path as the address.
  ASSERT_GT((deep / "pipes" / *PipeFileName(kPipe)).string().size(), 108u);
  setenv("TWL_MACHINE_ROOT", deep.c_str(), 1);  // the fixture puts the old value back
  // The root has just changed to a folder that does not exist yet, so it must be made before a
  // server is created in it.
  ASSERT_TRUE(EnsureMachineRoot());
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  auto client = PipeClient::Open(kPipe);
  ASSERT_TRUE(client);
  uint32_t written = 0, read = 0;
  ASSERT_TRUE(client->Write(Bytes("deep"), 1000, written));
  std::vector<uint8_t> buffer(8);
  ASSERT_TRUE(server->Read(buffer, 1000, read));
  EXPECT_EQ(Text({buffer.data(), read}), "deep");
}

TEST_F(PipeTest, HostileNamesStayInsideThePipesFolder) {
  const std::string names[] = {"\\\\.\\pipe\\..\\..\\x", "\\\\.\\pipe\\../../x", "\\\\.\\pipe\\" + std::string(3000, '.')};
  for (const std::string& name : names) {
    auto server = PipeServer::Create(name);
    ASSERT_TRUE(server) << name;
    EXPECT_TRUE(PipeClient::Open(name)) << name;
    // Walks the whole root while the server is alive and its files exist. Whatever is not a folder
    // must lie directly in the pipes folder, not in a subfolder made from the name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      if (entry.is_directory()) continue;
      EXPECT_EQ(entry.path().parent_path(), MachineFolderPath(MachineFolder::kPipes)) << entry.path();
    }
  }
}

// ---------------------------------------------------------------------------
// Who may connect. These run as root and let children become user nobody.

class PipeAccessTest : public PipeTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running as well.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Let other users reach the folder, so that only the socket's own access and
    // the server's check stand between them and the pipe.
    std::filesystem::permissions(root_.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(MachineFolderPath(MachineFolder::kPipes), std::filesystem::perms(0755));
  }
  void SetPipeGroup(const std::string& text) {
    // Opening the stream empties the file first, so a call replaces the earlier group and ""
    // leaves none. The temporary stream is closed at the end of the statement, so the text is
    // written when the method returns.
    std::ofstream(MachineFolderPath(MachineFolder::kConfig) / "pipe-group") << text;
  }
  struct stat SocketStat() {
    // Zeroed, so that a failed stat shows up as mode 0 and group 0, which match none of the
    // expected values.
    struct stat info {};
    ::stat((MachineFolderPath(MachineFolder::kPipes) / *PipeFileName(kPipe)).c_str(), &info);
    return info;
  }
};

TEST_F(PipeAccessTest, WithoutAPipeGroupOnlyTheOwnerAndRootGetIn) {
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  EXPECT_EQ(SocketStat().st_mode & 0777, 0600u);
  // The child gives up root before opening. 100 means that it could not change user, and -1 stands
  // in when Join yields no exit code.
  const int result = ChildProcess([] {
                       if (!testing::BecomeUser(kNobody, kNobody, {kNobody})) return 100;
                       return OpenResult();
                     }).Join().value_or(-1);
  EXPECT_EQ(result, static_cast<int>(kErrorAccessDenied));
  EXPECT_FALSE(server->Connect());
}

TEST_F(PipeAccessTest, MembersOfThePipeGroupGetInByPrimaryOrSupplementaryGroup) {
  SetPipeGroup("nogroup\n");
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  EXPECT_EQ(SocketStat().st_mode & 0777, 0660u);
  EXPECT_EQ(SocketStat().st_gid, kNobody);
  struct Case {
    uint32_t gid;
    // The first case is a member by primary group alone; the second has primary group 100 and is a
    // member only through its supplementary groups.
    std::initializer_list<uint32_t> groups;
  } const cases[] = {{kNobody, {}}, {100, {kNobody}}};
  for (const Case& c : cases) {
    const int result = ChildProcess([&] {
                         if (!testing::BecomeUser(kNobody, c.gid, c.groups)) return 100;
                         auto pipe = PipeClient::Open(kPipe);
                         uint32_t written = 0;
                         if (!pipe) return static_cast<int>(GetLastError());
                         return pipe->Write(Bytes("member"), 1000, written) ? 0 : 101;
                       }).Join().value_or(-1);
    EXPECT_EQ(result, 0) << c.gid;
    std::vector<uint8_t> buffer(16);
    uint32_t read = 0;
    // The child has already exited, but what it wrote is still there to read. Disconnect then
    // frees the instance for the next case.
    ASSERT_TRUE(server->Read(buffer, 1000, read));
    EXPECT_EQ(Text({buffer.data(), read}), "member");
    ASSERT_TRUE(server->Disconnect());
  }
}

TEST_F(PipeAccessTest, APeerTheServerNoLongerAllowsIsTurnedAwayUnread) {
  SetPipeGroup("nogroup\n");
  // The socket gets its group and mode here, while the group is still configured; the later change
  // to the configuration does not touch the file.
  auto server = PipeServer::Create(kPipe);
  ASSERT_TRUE(server);
  // The socket still lets the group in, but the configuration has dropped it:
  // the server's own check must catch the peer.
  SetPipeGroup("");
  const int result = ChildProcess([] {
                       if (!testing::BecomeUser(kNobody, kNobody, {kNobody})) return 100;
                       return OpenResult();
                     }).Join().value_or(-1);
  EXPECT_EQ(result, static_cast<int>(kErrorAccessDenied));
  // The refused peer must not count as a client: the server is still listening, and the open below
  // finds the instance free.
  EXPECT_FALSE(server->Connect());
  EXPECT_EQ(GetLastError(), kErrorPipeListening);
  EXPECT_TRUE(PipeClient::Open(kPipe));  // root still gets in
}

}  // namespace
}  // namespace platform::ipc

// Broadcast packets between processes: who is reached, and who may send or
// be sent to. The window layer's tests (platform/ui) cover the answers and
// the time-out with real window programs.
#include "platform/ipc/broadcast.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/ipc/tests/child_process.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::ipc {
namespace {

using testing::ChildProcess;
using testing::CrossProcessSignal;

constexpr uint32_t kNobody = 65534;

std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// A receiver that signals each packet it gets (across a fork too).
struct SignallingReceiver {
  CrossProcessSignal got;
  std::string expected;
  std::unique_ptr<BroadcastReceiver> Start() {
    return BroadcastReceiver::Create([this](std::string_view packet, std::shared_ptr<BroadcastReceipt>) {
      if (packet == expected) got.Notify();
    });
  }
};

class BroadcastTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(BroadcastTest, APacketReachesTheReceiversOfOtherProcessesOnly) {
  SignallingReceiver own;
  own.expected = "devmode";
  auto receiver = own.Start();
  ASSERT_TRUE(receiver);
  EXPECT_TRUE(Broadcast(Bytes("devmode"), 1000));
  EXPECT_FALSE(own.got.Await(50));  // the sender's own process is never reached this way

  const int sent = ChildProcess([] { return Broadcast(Bytes("devmode"), 5000) ? 0 : 1; }).Join().value_or(-1);
  EXPECT_EQ(sent, 0);
  EXPECT_TRUE(own.got.Await());

  EXPECT_FALSE(Broadcast({}, 1000));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  const std::vector<uint8_t> too_long(kMaxBroadcastPacket + 1, 'x');
  EXPECT_FALSE(Broadcast(too_long, 1000));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(BroadcastTest, WithoutAMachineRootNothingListens) {
  std::filesystem::remove_all(root_.path());
  EXPECT_FALSE(BroadcastReceiver::Create([](std::string_view, std::shared_ptr<BroadcastReceipt>) {}));
  EXPECT_FALSE(std::filesystem::exists(root_.path()));
  EXPECT_TRUE(Broadcast(Bytes("x"), 1000));
}

// These run as root and let children become user nobody.
class BroadcastAccessTest : public BroadcastTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // Let other users into the folders, so that only the sockets' own access
    // and the checks of both ends stand between them.
    std::filesystem::permissions(root_.path(), std::filesystem::perms(0755));
    std::filesystem::create_directories(MachineFolderPath(MachineFolder::kBroadcast));
    std::filesystem::permissions(MachineFolderPath(MachineFolder::kBroadcast), std::filesystem::perms(0777));
    // Sockets made now admit the group; the configuration then drops it, so
    // that only the peers' checks can tell.
    SetPipeGroup("nogroup\n");
  }
  void SetPipeGroup(const std::string& text) {
    std::ofstream(MachineFolderPath(MachineFolder::kConfig) / "pipe-group") << text;
  }
};

TEST_F(BroadcastAccessTest, AReceiverOfAnUnknownUserIsNotSentTo) {
  SignallingReceiver stranger;
  stranger.expected = "devmode";
  CrossProcessSignal ready;
  ChildProcess child([&] {
    if (!testing::BecomeUser(kNobody, kNobody, {kNobody})) return 100;
    auto receiver = stranger.Start();
    if (!receiver) return 101;
    ready.Notify();
    ::pause();  // until killed
    return 0;
  });
  ASSERT_TRUE(ready.Await());
  SetPipeGroup("");
  EXPECT_TRUE(Broadcast(Bytes("devmode"), 1000));
  EXPECT_FALSE(stranger.got.Await(200));
  child.Kill();
}

TEST_F(BroadcastAccessTest, ASenderOfAnUnknownUserIsTurnedAwayUnread) {
  SignallingReceiver own;
  own.expected = "devmode";
  auto receiver = own.Start();
  ASSERT_TRUE(receiver);
  SetPipeGroup("");
  const int answered = ChildProcess([] {
                         if (!testing::BecomeUser(kNobody, kNobody, {kNobody})) return 100;
                         return Broadcast(Bytes("devmode"), 1000) ? 1 : 0;
                       }).Join().value_or(-1);
  EXPECT_EQ(answered, 0);
  EXPECT_FALSE(own.got.Await(200));
}

}  // namespace
}  // namespace platform::ipc

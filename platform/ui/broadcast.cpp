#include "platform/ui/broadcast.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/ipc/broadcast.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window.h"

namespace platform::ui {
namespace {

using Clock = std::chrono::steady_clock;

// What may reach the windows of another process: a message whose only
// parameter is its text.
constexpr MessageCode kBroadcastable[] = {msg::kDevModeChange};

bool IsBroadcastable(MessageCode code) {
  return std::find(std::begin(kBroadcastable), std::end(kBroadcastable), code) != std::end(kBroadcastable);
}

// A packet: "TWLM", the code (32 bits, little-endian), the text.
constexpr char kPacketTag[] = {'T', 'W', 'L', 'M'};
constexpr size_t kPacketHead = sizeof kPacketTag + 4;

std::vector<uint8_t> Packet(MessageCode code, std::string_view text) {
  std::vector<uint8_t> packet(std::begin(kPacketTag), std::end(kPacketTag));
  for (int shift = 0; shift < 32; shift += 8) packet.push_back(static_cast<uint8_t>(code >> shift));
  packet.insert(packet.end(), text.begin(), text.end());
  return packet;
}

struct Broadcast {
  MessageCode code;
  std::string text;
};

std::optional<Broadcast> Unpack(std::string_view packet) {
  if (packet.size() < kPacketHead || packet.size() > kPacketHead + kMaxBroadcastText ||
      std::memcmp(packet.data(), kPacketTag, sizeof kPacketTag) != 0) {
    return std::nullopt;
  }
  MessageCode code = 0;
  for (int i = 0; i < 4; ++i) {
    code |= static_cast<MessageCode>(static_cast<uint8_t>(packet[sizeof kPacketTag + i])) << (8 * i);
  }
  if (!IsBroadcastable(code)) return std::nullopt;
  return Broadcast{code, std::string(packet.substr(kPacketHead))};
}

// Sends the message to every top-level window of the calling thread. A
// window may end another while it handles the message: each is looked up
// by its handle when its turn comes.
void SendToTopLevelsHere(const Broadcast& message) {
  const std::shared_ptr<MessageQueue> queue = MessageQueue::CurrentIfAny();
  if (!queue) return;
  std::vector<WindowHandle> handles;
  for (Window* w : queue->top_levels()) handles.push_back(w->handle());
  for (WindowHandle handle : handles) {
    if (Window* w = FromHandle(handle)) w->Send(message.code, 0, reinterpret_cast<int64_t>(&message.text));
  }
}

// Hands the message to each thread's loop. `answer` is kept until every
// thread has handled it, or dropped it because its queue closed.
void PostToThreads(const std::vector<std::shared_ptr<MessageQueue>>& queues, const Broadcast& message,
                   const std::shared_ptr<void>& answer) {
  for (const auto& queue : queues) {
    queue->PostCall([message, answer] { SendToTopLevelsHere(message); });
  }
}

void HandlePacket(std::string_view packet, std::shared_ptr<ipc::BroadcastReceipt> receipt);

// The threads of this process that have top-level windows, and the receiver
// through which other processes reach them while there is any.
class Listeners {
 public:
  void Set(MessageQueue& queue, bool has_top_levels) {
    std::unique_ptr<ipc::BroadcastReceiver> ending;
    {
      std::lock_guard lock(mu_);
      std::erase_if(queues_, [&](const auto& entry) { return entry.first == &queue || entry.second.expired(); });
      if (has_top_levels) queues_.emplace_back(&queue, queue.weak_from_this());
      if (queues_.empty()) {
        ending = std::move(receiver_);
      } else if (!receiver_) {
        // Without a machine root nobody could reach this process anyway.
        receiver_ = ipc::BroadcastReceiver::Create(&HandlePacket);
      }
    }
    // Ended outside the lock: its thread may be waiting for it to hand on a packet.
  }

  std::vector<std::shared_ptr<MessageQueue>> Queues() {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<MessageQueue>> queues;
    for (const auto& entry : queues_) {
      if (auto queue = entry.second.lock()) queues.push_back(std::move(queue));
    }
    return queues;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<const MessageQueue*, std::weak_ptr<MessageQueue>>> queues_;
  std::unique_ptr<ipc::BroadcastReceiver> receiver_;
};

Listeners& TheListeners() {
  static Listeners* listeners = new Listeners;  // outlives every thread's queue
  return *listeners;
}

void HandlePacket(std::string_view packet, std::shared_ptr<ipc::BroadcastReceipt> receipt) {
  if (const auto message = Unpack(packet)) PostToThreads(TheListeners().Queues(), *message, receipt);
}

// Tells a waiting sender once the threads of its own process have answered.
class ThreadAnswers {
 public:
  // Kept by each thread's posted message; the answer is complete when the
  // last copy goes.
  std::shared_ptr<void> Token() {
    return std::shared_ptr<void>(nullptr, [state = state_](void*) {
      {
        std::lock_guard lock(state->mu);
        state->done = true;
      }
      state->cv.notify_all();
    });
  }

  bool WaitUntil(Clock::time_point until) {
    std::unique_lock lock(state_->mu);
    return state_->cv.wait_until(lock, until, [&] { return state_->done; });
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

uint32_t MillisecondsUntil(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<uint32_t>(left);
}

}  // namespace

bool BroadcastTextMessage(MessageCode code, std::string_view text, uint32_t timeout_ms) {
  if (!IsBroadcastable(code) || text.size() > kMaxBroadcastText) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const Broadcast message{code, std::string(text)};
  const std::shared_ptr<MessageQueue> own = MessageQueue::CurrentIfAny();
  std::vector<std::shared_ptr<MessageQueue>> others = TheListeners().Queues();
  std::erase(others, own);
  ThreadAnswers threads;
  PostToThreads(others, message, threads.Token());
  // The calling thread cannot wait for its own loop: its windows get it now.
  SendToTopLevelsHere(message);
  const bool processes = ipc::Broadcast(Packet(code, message.text), MillisecondsUntil(until));
  return threads.WaitUntil(until) && processes;
}

void ListenForBroadcasts(MessageQueue& queue, bool has_top_levels) { TheListeners().Set(queue, has_top_levels); }

}  // namespace platform::ui

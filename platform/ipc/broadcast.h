// Broadcasts to the processes of one machine root: a small packet handed to
// every process that listens, each answering once it has handled it.
//
// A listening process keeps one BroadcastReceiver: a Unix sequenced-packet
// socket in the machine root's `broadcast` folder, named after the process
// ("<pid>-<random>"). Broadcast() connects to each socket there but the
// caller's own process's, hands over the packet, and waits for the answers,
// at most the given time in all: a receiver that is stopped, swamped or never
// answers costs the sender no more than that. A socket left by a process that
// died refuses the connection at once; the sender removes it.
//
// Access as the pipes have it: the socket files admit their owner, root and
// the configured pipe group, and each side checks the other's credentials
// against access::IsAllowedPeer() before it reads or hands over a packet.
//
// Time-outs are real milliseconds, not the replaceable tick counter: they
// wait for other processes. Broadcast() is safe from any thread; a receiver
// belongs to the thread that made it, and its handler runs on a thread of
// its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace platform::ipc {

// The largest packet a broadcast carries.
inline constexpr size_t kMaxBroadcastPacket = 4096;

// The answer a receiver owes its sender for one packet: given when the last
// copy goes, whether the packet was handled or dropped.
class BroadcastReceipt {
 public:
  ~BroadcastReceipt();
  BroadcastReceipt(const BroadcastReceipt&) = delete;
  BroadcastReceipt& operator=(const BroadcastReceipt&) = delete;

 private:
  friend class BroadcastReceiver;
  explicit BroadcastReceipt(int fd) : fd_(fd) {}
  int fd_;
};

// Called with each packet from an allowed sender, on the receiver's thread.
// It must not block (a sender waits for nobody but its receivers): it hands
// the work on and keeps the receipt until the work is done.
using BroadcastHandler = std::function<void(std::string_view packet, std::shared_ptr<BroadcastReceipt> receipt)>;

class BroadcastReceiver {
 public:
  // Starts listening. Null with the last error: 3 when the machine root does
  // not exist (a process never makes one just to listen), 5 when the folder
  // or socket cannot be made.
  static std::unique_ptr<BroadcastReceiver> Create(BroadcastHandler handler);
  // Stops listening and removes the socket; never from within the handler.
  ~BroadcastReceiver();
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

 private:
  struct Listener;
  explicit BroadcastReceiver(std::unique_ptr<Listener> listener);
  std::unique_ptr<Listener> listener_;
};

// Hands `packet` (1 to kMaxBroadcastPacket bytes) to every receiver of the
// machine root but those of the calling process, and waits up to
// `timeout_ms` in all for their answers. True when every receiver reached
// answered in time (also when there is none); false when one did not, or
// with last error 87 for a packet of no or too many bytes.
bool Broadcast(std::span<const uint8_t> packet, uint32_t timeout_ms);

}  // namespace platform::ipc

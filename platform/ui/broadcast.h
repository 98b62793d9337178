// Window messages broadcast to every top-level window of the machine: of this
// process and of every other process of the machine root. Each window gets
// the message as it gets any other, in its thread's message loop, with the
// broadcast text as the message's text (lparam: const std::string*, valid
// while the window handles it).
//
// A process hears broadcasts while any of its threads has a top-level window:
// the message queue of a thread reports its first such window and its last
// (ListenForBroadcasts), and the process then keeps one receiver of the ipc
// facility (platform/ipc/broadcast.h). Only messages that carry nothing but a
// text cross between processes; today that is kDevModeChange.
//
// Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/message.h"

namespace platform::ui {

class MessageQueue;

// The longest text a broadcast carries.
inline constexpr size_t kMaxBroadcastText = 1024;

// Sends `code` with `text` to every top-level window of the machine and waits
// until all have handled it, at most `timeout_ms` (real milliseconds) in all:
// a thread or process that does not answer in time is left behind, and one
// that has gone costs nothing. The calling thread's own windows get the
// message at once. True when every thread and process answered in time;
// false when one did not, or with last error 87 for a message that cannot be
// broadcast or a text longer than kMaxBroadcastText.
bool BroadcastTextMessage(MessageCode code, std::string_view text, uint32_t timeout_ms);

// For the message queue: `queue`'s thread got its first top-level window
// (`has_top_levels` true) or lost its last one.
void ListenForBroadcasts(MessageQueue& queue, bool has_top_levels);

}  // namespace platform::ui

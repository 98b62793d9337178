// Internal to the spooler library: the printer data that lives in memory the
// machine's processes share instead of in the registry (PublishPrinterDataEx).
//
// The values are slots of one file of the machine root, `live-printer-data`,
// which every process maps: a writer changes a value in place, and a reader
// in any other process sees the change at its next look, without a database
// commit on the one side or a query on the other. A reader takes no lock: each
// slot carries a sequence number that is odd while the slot is being written,
// so a reader copies the slot and keeps the copy only when the number stood
// still and even. Writers of a slot (threads and processes) take turns under
// the slot's robust mutex, which passes to the next writer when its holder
// dies; a slot whose writer died half-way is seen as such and left out until
// the next writer mends it. Claiming and freeing slots goes under a lock on
// the file that the system drops with its holder.
//
// The file admits what the machine's registry admits (the owner and the
// configured pipe group). It outlives every process and is never synced: what
// it holds is state, which its writers publish anew, not data to keep.
//
// Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/registry/registry.h"

namespace platform::spooler::detail {

// The largest value a slot holds, and the longest printer, key and value
// names (bytes without the NUL); anything larger is stored in the registry.
inline constexpr size_t kMaxLiveValueSize = 1024;
inline constexpr size_t kMaxLiveNameLength = 255;
// How many values the file holds.
inline constexpr size_t kLiveValueSlots = 512;

// What a value is filed under; names compare without regard to case.
struct LiveValueName {
  std::string_view printer;
  std::string_view key;
  std::string_view value;
};

enum class LivePublish {
  kPublished,    // readers see the value now
  kNoPlace,      // it cannot live there (too large, a name too long, no free slot,
                 // the file cannot be had): the caller stores it instead
  kRefused,      // `may_place` said no; nothing was changed
};

// Replaces the value's bytes. A value that has no slot yet gets one, after
// `may_place` has agreed (it checks that the printer exists and sets the
// last error when it does not).
LivePublish PublishLiveValue(const LiveValueName& name, uint32_t type, std::span<const uint8_t> data,
                             const std::function<bool()>& may_place);

// The value, when one is published under the name.
std::optional<registry::Value> ReadLiveValue(const LiveValueName& name);

// Removes the value; true when there was one.
bool ForgetLiveValue(const LiveValueName& name);

// Removes every value of the printer.
void ForgetLiveValuesOfPrinter(std::string_view printer);

namespace testing {
// Takes the published value's writer lock and begins a change that never
// ends, as a writer that dies half-way leaves the slot; for a test's child
// process to die after. False when the value is not published.
bool BeginEndlessWrite(const LiveValueName& name);
}  // namespace testing

}  // namespace platform::spooler::detail

// Internal to the spooler library: lays out an information block, the
// level's structures at the start of the caller's buffer and the texts and
// bytes they point to behind them, in the system's two steps (measure, then
// fill). Not thread-safe; one builder per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "platform/core/last_error.h"

namespace platform::spooler::detail {

class InfoBlock {
 public:
  // `base` null measures only: every pointer handed out is null.
  InfoBlock(uint8_t* base, size_t fixed_size) : base_(base), offset_(fixed_size) {}

  bool filling() const { return base_ != nullptr; }
  size_t size() const { return offset_; }

  // Stores the index-th structure of the array at the start.
  template <typename T>
  void Put(size_t index, const T& value) {
    if (base_) std::memcpy(base_ + index * sizeof(T), &value, sizeof(T));
  }

  // The text and its NUL behind the structures.
  const char* String(std::string_view text) {
    uint8_t* place = Reserve(text.size() + 1, 1);
    if (!place) return nullptr;
    std::memcpy(place, text.data(), text.size());
    place[text.size()] = 0;
    return reinterpret_cast<const char*>(place);
  }

  // Raw bytes (a device mode, a list of texts with its NULs).
  const uint8_t* Bytes(std::span<const uint8_t> bytes, size_t alignment = 8) {
    uint8_t* place = Reserve(bytes.size(), alignment);
    if (place && !bytes.empty()) std::memcpy(place, bytes.data(), bytes.size());
    return place;
  }

 private:
  uint8_t* Reserve(size_t count, size_t alignment) {
    offset_ = (offset_ + alignment - 1) / alignment * alignment;
    uint8_t* place = base_ ? base_ + offset_ : nullptr;
    offset_ += count;
    return place;
  }

  uint8_t* base_;
  size_t offset_;
};

// Runs `fill(InfoBlock&)` once to measure and, when the buffer holds the
// result, once more to write it. False with kErrorInsufficientBuffer (and
// the size in `needed`) when it does not.
template <typename Fill>
bool BuildInfoBlock(uint8_t* buffer, uint32_t size, uint32_t* needed, size_t fixed_size, Fill&& fill) {
  InfoBlock measure(nullptr, fixed_size);
  fill(measure);
  if (measure.size() > std::numeric_limits<uint32_t>::max()) {
    SetLastError(kErrorNotEnoughMemory);
    return false;
  }
  const auto total = static_cast<uint32_t>(measure.size());
  if (needed) *needed = total;
  if (total > 0 && (!buffer || size < total)) {
    SetLastError(kErrorInsufficientBuffer);
    return false;
  }
  if (total > 0) {
    InfoBlock block(buffer, fixed_size);
    fill(block);
  }
  return true;
}

}  // namespace platform::spooler::detail

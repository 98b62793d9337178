// A byte channel for the exchange's own tests: it keeps every operation in
// order (writes with their bytes and time-outs, reads, input clears and the
// exchange's pauses), hands out scripted answer bytes, and can cut one write
// short. Nothing waits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/data_exchange/byte_channel.h"

namespace twl::dx::testing {

using Bytes = std::vector<uint8_t>;

struct Operation {
  enum Kind { kWrite, kRead, kClear, kPause } kind;
  Bytes bytes;                // written, or read
  size_t requested = 0;       // bytes asked to be written or read
  uint32_t milliseconds = 0;  // time-out, or pause

  bool complete() const { return bytes.size() == requested; }

  bool operator==(const Operation&) const = default;
};

class ScriptedChannel final : public ByteChannel {
 public:
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    const size_t index = writes_;
    ++writes_;
    size_t count = bytes.size();
    if (short_write_ && short_write_->index == index) count = std::min(count, short_write_->taken);
    log.push_back({Operation::kWrite, Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count)),
                   bytes.size(), timeout_ms});
    return count;
  }

  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    const size_t count = std::min(bytes.size(), answers.size() - read_at_);
    std::copy_n(answers.begin() + static_cast<ptrdiff_t>(read_at_), count, bytes.begin());
    log.push_back({Operation::kRead, Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(count)),
                   bytes.size(), timeout_ms});
    read_at_ += count;
    return count;
  }

  bool ClearInput() override {
    log.push_back({Operation::kClear, {}, 0, 0});
    read_at_ = answers.size();
    return true;
  }

  // The pause hook of the exchange, so pauses land in the log in order.
  void Pause(uint32_t milliseconds) { log.push_back({Operation::kPause, {}, 0, milliseconds}); }

  // Back to a fresh channel: no answers, no log, no short write.
  void Reset() {
    answers.clear();
    log.clear();
    read_at_ = 0;
    writes_ = 0;
    short_write_.reset();
  }

  // Write number `index` (from 0) takes only `taken` bytes.
  void ShortenWrite(size_t index, size_t taken) { short_write_ = ShortWrite{index, taken}; }

  // Every byte written, in order.
  Bytes Written() const {
    Bytes all;
    for (const Operation& op : log) {
      if (op.kind == Operation::kWrite) all.insert(all.end(), op.bytes.begin(), op.bytes.end());
    }
    return all;
  }

  // The sizes of the writes, in order.
  std::vector<size_t> WriteSizes() const {
    std::vector<size_t> sizes;
    for (const Operation& op : log) {
      if (op.kind == Operation::kWrite) sizes.push_back(op.bytes.size());
    }
    return sizes;
  }

  Bytes answers;  // what the reads hand out, in order
  std::vector<Operation> log;

 private:
  struct ShortWrite {
    size_t index;
    size_t taken;
  };
  size_t read_at_ = 0;
  size_t writes_ = 0;
  std::optional<ShortWrite> short_write_;
};

}  // namespace twl::dx::testing

/*
 * Write passes bytes to the printer, which leaves its answers in input_; Read takes them from
 * read_at_ on.
 */
#include "sim/in_process_channel.h"

#include <algorithm>
#include <cstring>

namespace twl::sim {

size_t InProcessChannel::Write(std::span<const uint8_t> bytes, uint32_t) {
  size_t count = std::min(bytes.size(), printer_.ReceiveRoom());
  if (write_budget_) {
    // The remaining budget is the last of three limits, so a budget of 0 stops every write.
    count = static_cast<size_t>(std::min<uint64_t>(count, *write_budget_));
    *write_budget_ -= count;
  }
  if (count == 0) return 0;
  printer_.Receive(bytes.first(count), input_);
  bytes_written_ += count;
  return count;
}

size_t InProcessChannel::Read(std::span<uint8_t> bytes, uint32_t) {
  const size_t count = std::min(bytes.size(), input_.size() - read_at_);
  if (count > 0) std::memcpy(bytes.data(), input_.data() + read_at_, count);
  read_at_ += count;
  // The buffer is emptied only once read to its end; until then just the index moves.
  if (read_at_ == input_.size()) {
    input_.clear();
    read_at_ = 0;
  }
  return count;
}

bool InProcessChannel::ClearInput() {
  input_.clear();
  read_at_ = 0;
  return true;
}

}  // namespace twl::sim

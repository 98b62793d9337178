// A byte channel straight into a simulated printer of the same process, for
// the tests and benchmarks of the data exchange: what is written is fed to
// the printer at once, and its answers wait in the channel until they are
// read. Nothing ever waits: the printer answers while it is fed, so a read
// takes what is there and comes back short at once when that is not enough
// (a silenced printer, a wrong answer length), whatever its time-out.
// A write can be cut short on purpose to stand for a port that stops taking
// bytes. Not thread-safe; one thread uses the channel and the printer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/data_exchange/byte_channel.h"
#include "sim/printer.h"

namespace twl::sim {

class InProcessChannel final : public dx::ByteChannel {
 public:
  explicit InProcessChannel(Printer& printer) : printer_(printer) {}

  // Feeds the bytes (or as many as the printer and a write limit allow) to
  // the printer; returns how many it took.
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override;
  // Takes up to `bytes.size()` answer bytes that are waiting; never waits.
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override;
  // Drops the answers not read.
  bool ClearInput() override;

  // From now on the printer is given `bytes` more bytes in all and then no
  // more (a port that stops taking data); nullopt lifts the limit.
  void LimitWrites(std::optional<uint64_t> bytes) { write_budget_ = bytes; }
  uint64_t bytes_written() const { return bytes_written_; }
  size_t answers_waiting() const { return input_.size() - read_at_; }

 private:
  Printer& printer_;
  std::vector<uint8_t> input_;  // answers, read from read_at_ on
  size_t read_at_ = 0;
  std::optional<uint64_t> write_budget_;
  uint64_t bytes_written_ = 0;
};

}  // namespace twl::sim

// Copies the data of one answer into its byte-exact record, only when the
// data is exactly the record's length. Internal to the decoders; pure.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace twl::answers {

template <typename Record>
std::optional<Record> RecordFromBytes(std::span<const uint8_t> data) {
  static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1);
  if (data.size() != sizeof(Record)) return std::nullopt;
  Record record;
  std::memcpy(&record, data.data(), sizeof record);
  return record;
}

}  // namespace twl::answers

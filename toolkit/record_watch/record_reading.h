// How the two watching tools (the print-monitor information tool and the
// plug-in test tool) read a record that a module of the print monitor keeps
// as printer data: the printer is opened for use, the value under the key
// "TREVALO-DRIVER" is read, the printer closed. No lock: the writer replaces
// the whole value at once, so every read sees one whole record.
//
// Safe from any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace twl::watch {

// The record's bytes when the printer can be opened, the value is of binary
// type, exactly `size` bytes long and carries `version` in its version byte
// (offset 4; the size field is not looked at); nothing otherwise.
std::optional<std::vector<uint8_t>> ReadDriverRecord(const std::string& printer_name, std::string_view value_name,
                                                     uint32_t size, uint8_t version);

// The same, as the record's packed struct.
template <typename Record>
std::optional<Record> ReadDriverRecordAs(const std::string& printer_name, std::string_view value_name,
                                         uint8_t version) {
  const std::optional<std::vector<uint8_t>> bytes = ReadDriverRecord(printer_name, value_name, sizeof(Record), version);
  if (!bytes) return std::nullopt;
  Record record;
  static_assert(std::is_trivially_copyable_v<Record>);
  std::memcpy(&record, bytes->data(), sizeof(Record));
  return record;
}

// The text the tools show for where a record lives: "...\TREVALO-DRIVER\" and
// the value name.
std::string RegistryEntryText(std::string_view value_name);

}  // namespace twl::watch

// Fakes for the plug-in's tests: printer data in memory, and a printer behind
// the monitor's port functions that answers the record inquiry.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Twl-PrintMonPlugin/plugin_core.h"
#include "common/printer_command_language.h"

namespace twl::pmp::testing {

using Bytes = std::vector<uint8_t>;

class MemoryStore final : public PrinterDataStore {
 public:
  std::optional<size_t> Read(std::string_view printer, std::string_view value, std::span<uint8_t> buffer) override {
    std::lock_guard lock(mutex);
    const auto it = values.find({std::string(printer), std::string(value)});
    if (it == values.end() || it->second.size() > buffer.size()) return std::nullopt;
    std::memcpy(buffer.data(), it->second.data(), it->second.size());
    return it->second.size();
  }
  bool Write(std::string_view printer, std::string_view value, std::span<const uint8_t> data) override {
    std::lock_guard lock(mutex);
    values[{std::string(printer), std::string(value)}] = Bytes(data.begin(), data.end());
    order.push_back(std::string(value) + "@" + std::string(printer));
    return true;
  }

  template <typename Record>
  std::optional<Record> Get(const std::string& printer, std::string_view value) {
    std::lock_guard lock(mutex);
    const auto it = values.find({printer, std::string(value)});
    if (it == values.end() || it->second.size() != sizeof(Record)) return std::nullopt;
    Record record;
    std::memcpy(&record, it->second.data(), sizeof(Record));
    return record;
  }
  template <typename Record>
  void Put(const std::string& printer, std::string_view value, const Record& record) {
    std::lock_guard lock(mutex);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    values[{printer, std::string(value)}] = Bytes(bytes, bytes + sizeof(Record));
  }

  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Bytes> values;
  std::vector<std::string> order;
};

// The printer as the plug-in reaches it through the monitor: the port works
// only while `held`; a record inquiry is answered with one answer per bit.
class FakePrinter {
 public:
  static int Write(void* context, const uint8_t* bytes, uint32_t count, uint32_t* done, uint32_t) {
    auto* printer = static_cast<FakePrinter*>(context);
    *done = 0;
    if (!printer->held) return 0;
    printer->received.insert(printer->received.end(), bytes, bytes + count);
    *done = count;
    if (count == 3 && bytes[0] == pcl::kGs && bytes[1] == pcl::kRecordInquiry) printer->Answer(bytes[2]);
    return 1;
  }
  static int Read(void* context, uint8_t* buffer, uint32_t count, uint32_t* done, uint32_t timeout_ms) {
    auto* printer = static_cast<FakePrinter*>(context);
    *done = 0;
    if (!printer->held) return 0;
    printer->read_timeouts.push_back(timeout_ms);
    if (printer->endless_talk) {
      std::memset(buffer, 0x20, count);
      *done = count;
      ++printer->talked;
      return 1;
    }
    uint32_t n = 0;
    while (n < count && !printer->outgoing.empty()) {
      buffer[n++] = printer->outgoing.front();
      printer->outgoing.pop_front();
    }
    *done = n;
    return n > 0 ? 1 : 0;
  }

  // The data bytes of an answer: the answer id repeated, so each kind is told apart.
  static Bytes DataOf(uint8_t id, uint8_t length) { return Bytes(length, id); }

  void Answer(uint8_t bit) {
    if (silent) return;
    const std::optional<pcl::RecordAnswer> answer = pcl::RecordAnswerOfBit(bit);
    if (!answer) return;
    uint8_t length = answer->length;
    if (bit == short_bit) --length;
    outgoing.insert(outgoing.end(), {pcl::kEsc, pcl::kFamilyExchange, answer->id, length});
    const Bytes data = DataOf(answer->id, length);
    outgoing.insert(outgoing.end(), data.begin(), data.end());
  }

  // The record inquiry bits the printer was asked, in order.
  std::vector<uint8_t> Inquiries() const {
    std::vector<uint8_t> bits;
    for (size_t i = 0; i + 2 < received.size(); ++i) {
      if (received[i] == pcl::kGs && received[i + 1] == pcl::kRecordInquiry) bits.push_back(received[i + 2]);
    }
    return bits;
  }

  bool held = true;
  bool silent = false;
  bool endless_talk = false;
  uint8_t short_bit = 0;  // the answer of this bit comes one byte short
  int talked = 0;
  Bytes received;
  std::deque<uint8_t> outgoing;
  std::vector<uint32_t> read_timeouts;
};

}  // namespace twl::pmp::testing

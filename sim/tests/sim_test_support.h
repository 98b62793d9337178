// Helpers shared by the simulator's tests: a ticket output that keeps tickets
// in memory, builders of the host's commands, and a reader of answer streams.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/printer_command_language.h"
#include "common/testing/dot_line_packing_reference.h"
#include "sim/ticket.h"

namespace twl::sim::test_support {

struct KeptTicket {
  TicketImage image;
  TicketDetails details;
  std::string printer;
  std::string origin;
};

// Keeps every ticket; can be told to fail.
class MemoryTicketOutput final : public TicketOutput {
 public:
  std::optional<uint32_t> Keep(const TicketImage& image, const TicketDetails& details, std::string& error) override {
    if (fail) {
      error = "refused by the test";
      return std::nullopt;
    }
    tickets.push_back({image, details, std::string(details.printer), std::string(details.origin)});
    return details.number;
  }
  std::vector<KeptTicket> tickets;
  bool fail = false;
};

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Grows a stream in place: `a = a + b` in a loop copies the whole stream at
// every step.
inline Bytes& operator+=(Bytes& a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes PrintControl(uint8_t code, const Bytes& parameters) {
  Bytes b = {pcl::kEsc, pcl::kFamilyPrintControl, code, static_cast<uint8_t>(parameters.size())};
  return b + parameters;
}
inline Bytes DotLine(const Bytes& row) { return PrintControl(pcl::kPcDotLine, row); }
inline Bytes PackedDotLine(const Bytes& packed) { return PrintControl(pcl::kPcPackedDotLine, packed); }
inline Bytes Repeat(uint8_t count) { return PrintControl(pcl::kPcRepeatDotLine, {count}); }
inline Bytes Density(int8_t percent) { return PrintControl(pcl::kPcDensity, {static_cast<uint8_t>(percent)}); }
inline Bytes SpeedOneByte(uint8_t speed) { return PrintControl(pcl::kPcSpeed, {speed}) + Bytes{0x00}; }
inline Bytes SpeedTwoBytes(uint16_t speed) {
  return PrintControl(pcl::kPcSpeed, {static_cast<uint8_t>(speed >> 8), static_cast<uint8_t>(speed)});
}
inline Bytes EndOfPrint(uint8_t cut) { return PrintControl(pcl::kPcEndOfPrint, {cut}); }
inline Bytes Presenter(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return PrintControl(pcl::kPcPresenter, {a, b, c, d}); }
inline Bytes RecordInquiry(uint8_t mask) { return {pcl::kGs, pcl::kRecordInquiry, mask}; }
inline Bytes InformationPrintout() { return {pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlInformationPrintout, 0}; }
inline Bytes ResetCommand() { return {pcl::kEsc, pcl::kFamilyPrinterControl, pcl::kCtlReset, 0}; }
inline Bytes Nuls(size_t count) { return Bytes(count, 0); }

// Run-length packing of a row as the package's command builder does it; the
// printer must take whatever a host packs this way.
inline Bytes PackRow(std::span<const uint8_t> r) { return pcl::testing::PackDotLineStepByStep(r); }

struct Answer {
  uint8_t id = 0;
  uint8_t length = 0;
  Bytes data;
};

// Splits an answer stream at its heads. Fails (nothing) when a head is not
// ESC 0xFF or the data is cut short.
inline std::optional<std::vector<Answer>> SplitAnswers(std::span<const uint8_t> stream) {
  std::vector<Answer> answers;
  size_t at = 0;
  while (at < stream.size()) {
    if (stream.size() - at < 4 || stream[at] != pcl::kEsc || stream[at + 1] != pcl::kFamilyExchange) return std::nullopt;
    Answer answer{stream[at + 2], stream[at + 3], {}};
    at += 4;
    if (stream.size() - at < answer.length) return std::nullopt;
    answer.data.assign(stream.begin() + static_cast<std::ptrdiff_t>(at),
                       stream.begin() + static_cast<std::ptrdiff_t>(at + answer.length));
    at += answer.length;
    answers.push_back(std::move(answer));
  }
  return answers;
}

inline uint16_t U16(const Bytes& data, size_t offset) { return static_cast<uint16_t>(data[offset] | data[offset + 1] << 8); }
inline uint32_t U32(const Bytes& data, size_t offset) {
  return static_cast<uint32_t>(data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16) |
         static_cast<uint32_t>(data[offset + 3]) << 24;
}

}  // namespace twl::sim::test_support

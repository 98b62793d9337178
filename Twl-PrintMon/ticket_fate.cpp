#include "Twl-PrintMon/ticket_fate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "common/printer_command_language.h"
#include "platform/core/tick.h"

namespace twl::pm {
namespace {

// One read of the answer waits this long, as the status inquiry waits for an answer's head.
constexpr uint32_t kAnswerPieceTimeoutMs = 250;

// The kind of a printer error, by the range of the whole value.
std::string JamText(uint16_t printer_error) {
  switch (printer_error >> 8) {
    case 1: return "paper jam";
    case 2: return "cutter jam";
    case 3: return "presenter jam";
    default: return "printer error";
  }
}

}  // namespace

TicketStatus ReadTicketStatus(const PrinterStatusResponse& status) {
  const uint32_t bits = status.status_bits.value();
  TicketStatus ticket;
  ticket.lost = (bits & kStatusLastPrintoutLost) != 0;
  // The worst first: a jam keeps the printer stopped whatever else is wrong.
  if ((bits & kStatusPrinterError) != 0) {
    ticket.fault = JamText(status.printer_error.value());
  } else if ((bits & kStatusHeadUp) != 0) {
    ticket.fault = "cover open";
  } else if ((bits & kStatusPaperOut) != 0) {
    ticket.fault = "paper out";
  }
  return ticket;
}

std::optional<PrinterStatusResponse> FindStatusAnswer(std::span<const uint8_t> bytes) {
  const pcl::AnswerHeader head = pcl::MakeAnswerHeader(pcl::kAnswerStatus, pcl::kLengthStatus);
  const std::array<uint8_t, 4> pattern{head.esc, head.family, head.id, head.length};
  const auto found = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
  if (found == bytes.end()) return std::nullopt;
  const size_t at = static_cast<size_t>(found - bytes.begin()) + pattern.size();
  if (bytes.size() - at < sizeof(PrinterStatusResponse)) return std::nullopt;
  PrinterStatusResponse status;
  std::memcpy(&status, bytes.data() + at, sizeof status);
  return status;
}

std::optional<PrinterStatusResponse> AskPrinterStatus(IoManager& io, LockOwner owner, uint32_t budget_ms) {
  const std::array<uint8_t, 3> inquiry{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
  uint32_t written = 0;
  // The inquiry may wait behind the job's data as the data itself waits.
  io.Write(owner, inquiry, &written, std::max<uint32_t>(budget_ms, 1));
  if (written != inquiry.size()) return std::nullopt;
  const uint32_t start = platform::TickCount();
  const auto real_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  std::vector<uint8_t> seen;
  for (;;) {
    std::array<uint8_t, sizeof(pcl::AnswerHeader) + sizeof(PrinterStatusResponse)> piece{};
    uint32_t read = 0;
    io.Read(owner, piece, &read, std::min(kAnswerPieceTimeoutMs, std::max<uint32_t>(budget_ms, 1)));
    seen.insert(seen.end(), piece.begin(), piece.begin() + read);
    if (std::optional<PrinterStatusResponse> status = FindStatusAnswer(seen)) return status;
    if (io.Cut(owner) || platform::TickCount() - start >= budget_ms ||
        std::chrono::steady_clock::now() >= real_end) {
      return std::nullopt;
    }
  }
}

}  // namespace twl::pm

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

std::optional<PrinterStatusResponse> FindOwnStatusAnswer(std::span<const uint8_t> bytes) {
  const pcl::AnswerHeader mark = pcl::MakeAnswerHeader(pcl::kAnswerPresenter, pcl::kLengthPresenter);
  const pcl::AnswerHeader head = pcl::MakeAnswerHeader(pcl::kAnswerStatus, pcl::kLengthStatus);
  const std::array<uint8_t, 4> mark_pattern{mark.esc, mark.family, mark.id, mark.length};
  const std::array<uint8_t, 4> head_pattern{head.esc, head.family, head.id, head.length};
  constexpr size_t kStatusAt = sizeof(pcl::AnswerHeader) + pcl::kLengthPresenter + sizeof(pcl::AnswerHeader);
  constexpr size_t kPairSize = kStatusAt + sizeof(PrinterStatusResponse);
  for (auto from = bytes.begin();;) {
    const auto found = std::search(from, bytes.end(), mark_pattern.begin(), mark_pattern.end());
    if (static_cast<size_t>(bytes.end() - found) < kPairSize) return std::nullopt;
    const auto status_head = found + static_cast<std::ptrdiff_t>(kStatusAt - head_pattern.size());
    if (std::equal(head_pattern.begin(), head_pattern.end(), status_head)) {
      PrinterStatusResponse status;
      std::memcpy(&status, &*(found + static_cast<std::ptrdiff_t>(kStatusAt)), sizeof status);
      return status;
    }
    from = found + 1;
  }
}

std::optional<PrinterStatusResponse> AskPrinterStatus(IoManager& io, LockOwner owner, uint32_t budget_ms) {
  // Answers owed to earlier holders come before these two and are passed over.
  const std::array<uint8_t, 6> inquiry{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordPresenter,
                                       pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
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
    if (std::optional<PrinterStatusResponse> status = FindOwnStatusAnswer(seen)) return status;
    if (io.Cut(owner) || platform::TickCount() - start >= budget_ms ||
        std::chrono::steady_clock::now() >= real_end) {
      return std::nullopt;
    }
  }
}

}  // namespace twl::pm

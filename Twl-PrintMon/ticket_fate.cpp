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

constexpr std::array<uint8_t, 4> Pattern(const pcl::AnswerHeader& head) {
  return {head.esc, head.family, head.id, head.length};
}
constexpr std::array<uint8_t, 4> kPresenterHead =
    Pattern(pcl::MakeAnswerHeader(pcl::kAnswerPresenter, pcl::kLengthPresenter));
constexpr std::array<uint8_t, 4> kStatusHead = Pattern(pcl::MakeAnswerHeader(pcl::kAnswerStatus, pcl::kLengthStatus));
// Where the status answer's head and value stand behind the start of a pair.
constexpr size_t kStatusHeadAt = sizeof(pcl::AnswerHeader) + pcl::kLengthPresenter;
constexpr size_t kStatusAt = kStatusHeadAt + sizeof(pcl::AnswerHeader);
constexpr size_t kPairSize = kStatusAt + sizeof(PrinterStatusResponse);
static_assert(kPairSize == 48, "presenter answer (4 + 26 bytes), then status answer (4 + 14 bytes)");

// Whether the bytes from `at` on may still grow into a pair: what is there of
// the two heads matches them.
bool MayBeginPair(std::span<const uint8_t> bytes, size_t at) {
  const auto matches = [&](size_t from, const std::array<uint8_t, 4>& head) {
    for (size_t i = 0; i < head.size() && from + i < bytes.size(); ++i) {
      if (bytes[from + i] != head[i]) return false;
    }
    return true;
  };
  return matches(at, kPresenterHead) && matches(at + kStatusHeadAt, kStatusHead);
}

// How many bytes must still come before `seen` can hold a whole pair: the
// next read asks for no more, so it ends the moment the pair is whole
// instead of waiting out its time-out for bytes that never come.
uint32_t BytesBeforeAPair(std::span<const uint8_t> seen) {
  for (size_t at = 0; at < seen.size(); ++at) {
    if (MayBeginPair(seen, at)) return static_cast<uint32_t>(std::max(at + kPairSize, seen.size()) - seen.size());
  }
  return kPairSize;
}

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
  for (auto from = bytes.begin();;) {
    const auto found = std::search(from, bytes.end(), kPresenterHead.begin(), kPresenterHead.end());
    if (static_cast<size_t>(bytes.end() - found) < kPairSize) return std::nullopt;
    const auto status_head = found + static_cast<std::ptrdiff_t>(kStatusHeadAt);
    if (std::equal(kStatusHead.begin(), kStatusHead.end(), status_head)) {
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
  std::array<uint8_t, kPairSize> piece{};
  for (;;) {
    const uint32_t wanted = std::max<uint32_t>(BytesBeforeAPair(seen), 1);
    uint32_t read = 0;
    io.Read(owner, std::span(piece).first(wanted), &read, std::min(kAnswerPieceTimeoutMs, std::max<uint32_t>(budget_ms, 1)));
    seen.insert(seen.end(), piece.begin(), piece.begin() + read);
    if (std::optional<PrinterStatusResponse> status = FindOwnStatusAnswer(seen)) return status;
    if (io.Cut(owner) || platform::TickCount() - start >= budget_ms ||
        std::chrono::steady_clock::now() >= real_end) {
      return std::nullopt;
    }
  }
}

}  // namespace twl::pm

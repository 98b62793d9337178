#include "Twl-PrintMon/ticket_fate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "platform/core/tick.h"

namespace twl::pm {
namespace {

// One read of the answer waits this long, as the status inquiry waits for an answer's head.
constexpr uint32_t kAnswerPieceTimeoutMs = 250;

}  // namespace

std::optional<PrinterStatusResponse> AskPrinterStatus(IoManager& io, LockOwner owner, uint32_t budget_ms) {
  // Answers owed to earlier holders come before these two and are passed over.
  uint32_t written = 0;
  // The inquiry may wait behind the job's data as the data itself waits.
  io.Write(owner, kFateInquiry, &written, std::max<uint32_t>(budget_ms, 1));
  if (written != kFateInquiry.size()) return std::nullopt;
  const uint32_t start = platform::TickCount();
  const auto real_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  std::vector<uint8_t> seen;
  std::array<uint8_t, kFateAnswersSize> piece{};
  for (;;) {
    const uint32_t wanted = std::max<uint32_t>(static_cast<uint32_t>(BytesBeforeOwnStatusAnswer(seen)), 1);
    uint32_t read = 0;
    io.Read(owner, std::span(piece).first(wanted), &read,
            std::min(kAnswerPieceTimeoutMs, std::max<uint32_t>(budget_ms, 1)));
    seen.insert(seen.end(), piece.begin(), piece.begin() + read);
    if (std::optional<PrinterStatusResponse> status = FindOwnStatusAnswer(seen)) return status;
    if (io.Cut(owner) || platform::TickCount() - start >= budget_ms ||
        std::chrono::steady_clock::now() >= real_end) {
      return std::nullopt;
    }
  }
}

}  // namespace twl::pm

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

bool TicketFateInquiry::Send(uint32_t budget_ms) {
  // Sent whole and still owed its answer: not sent again (see the class).
  if (sent_ == kFateInquiry.size()) return true;
  uint32_t written = 0;
  // The inquiry may wait behind the job's data as the data itself waits.
  io_.Write(owner_, std::span(kFateInquiry).subspan(sent_), &written, std::max<uint32_t>(budget_ms, 1));
  sent_ += std::min<size_t>(written, kFateInquiry.size() - sent_);
  if (sent_ != kFateInquiry.size()) return false;
  sent_tick_ = platform::TickCount();
  return true;
}

std::optional<PrinterStatusResponse> TicketFateInquiry::Await(uint32_t budget_ms) {
  if (!Owed()) return std::nullopt;
  const uint32_t start = platform::TickCount();
  const auto real_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  std::array<uint8_t, kFateAnswersSize> piece{};
  for (;;) {
    const uint32_t wanted = std::max<uint32_t>(static_cast<uint32_t>(BytesBeforeOwnStatusAnswer(seen_)), 1);
    uint32_t read = 0;
    io_.Read(owner_, std::span(piece).first(wanted), &read,
             std::min(kAnswerPieceTimeoutMs, std::max<uint32_t>(budget_ms, 1)));
    seen_.insert(seen_.end(), piece.begin(), piece.begin() + read);
    // Answers owed to earlier holders may come before the pair; the search
    // passes over them.
    if (std::optional<PrinterStatusResponse> status = FindOwnStatusAnswer(seen_)) {
      Forget();
      return status;
    }
    // A pair still to come begins among the last bytes; a printer that talks
    // on does not make the search longer and longer.
    if (seen_.size() > 4 * kFateAnswersSize) seen_.erase(seen_.begin(), seen_.end() - (kFateAnswersSize - 1));
    if (io_.Cut(owner_) || platform::TickCount() - start >= budget_ms ||
        std::chrono::steady_clock::now() >= real_end) {
      return std::nullopt;
    }
  }
}

void TicketFateInquiry::Forget() {
  sent_ = 0;
  seen_.clear();
}

}  // namespace twl::pm

#include "Twl-PrintMon/ticket_fate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "common/ticket_fate/marked_answers.h"
#include "platform/core/tick.h"

namespace twl::pm {
namespace {

// One read of the answer waits this long, as the status inquiry waits for an answer's head.
constexpr uint32_t kAnswerPieceTimeoutMs = 250;

constexpr pcl::AnswerHeader kStatusHead = pcl::MakeAnswerHeader(pcl::kAnswerStatus, pcl::kLengthStatus);
constexpr size_t kStatusAnswerSize = sizeof(pcl::AnswerHeader) + pcl::kLengthStatus;
// What is kept of the answers seen while none is whole: the longest marked
// pair (a marker answer of at most 255 bytes, then the status answer).
constexpr size_t kKeptBytes = sizeof(pcl::AnswerHeader) + 255 + kStatusAnswerSize;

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
  std::array<uint8_t, kKeptBytes> piece{};
  for (;;) {
    const size_t missing = owed_before_ ? BytesBeforeMarkedAnswer(seen_, *owed_before_, kStatusHead, pcl::kLengthStatus)
                                        : BytesBeforeOwnStatusAnswer(seen_);
    const auto wanted = static_cast<uint32_t>(std::clamp<size_t>(missing, 1, piece.size()));
    uint32_t read = 0;
    io_.Read(owner_, std::span(piece).first(wanted), &read,
             std::min(kAnswerPieceTimeoutMs, std::max<uint32_t>(budget_ms, 1)));
    seen_.insert(seen_.end(), piece.begin(), piece.begin() + read);
    if (owed_before_) {
      // The answers of the holder's own inquiry before its data: everything
      // up to their end was owed to others.
      const std::optional<size_t> at = FindAnswerBehindMarker(seen_, *owed_before_, kStatusHead);
      if (at && seen_.size() >= *at + kStatusAnswerSize) {
        seen_.erase(seen_.begin(), seen_.begin() + static_cast<std::ptrdiff_t>(*at + kStatusAnswerSize));
        owed_before_.reset();
      }
    }
    // Answers owed to earlier holders may come before the pair; the search
    // passes over them.
    if (std::optional<PrinterStatusResponse> status = owed_before_ ? std::nullopt : FindOwnStatusAnswer(seen_)) {
      Forget();
      return status;
    }
    // A pair still to come begins among the last bytes; a printer that talks
    // on does not make the search longer and longer.
    if (seen_.size() > 4 * kKeptBytes) seen_.erase(seen_.begin(), seen_.end() - (kKeptBytes - 1));
    if (io_.Cut(owner_) || platform::TickCount() - start >= budget_ms ||
        std::chrono::steady_clock::now() >= real_end) {
      return std::nullopt;
    }
  }
}

std::optional<PrinterStatusResponse> TicketFateInquiry::StopPassingOver() {
  owed_before_.reset();
  std::optional<PrinterStatusResponse> last;
  size_t from = 0;
  while (from < seen_.size()) {
    const std::span<const uint8_t> rest = std::span(seen_).subspan(from);
    const std::optional<size_t> at = FindAnswerBehindMarker(rest, kFateMarker, kStatusHead);
    if (!at || rest.size() < *at + kStatusAnswerSize) break;
    last = FindOwnStatusAnswer(rest.subspan(*at - sizeof(pcl::AnswerHeader) - pcl::kLengthPresenter));
    from += *at + kStatusAnswerSize;
  }
  if (last) Forget();
  return last;
}

void TicketFateInquiry::Forget() {
  sent_ = 0;
  seen_.clear();
  owed_before_.reset();
}

}  // namespace twl::pm

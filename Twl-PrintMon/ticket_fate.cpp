#include "Twl-PrintMon/ticket_fate.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "Twl-PrintMon/marked_answers.h"
#include "common/printer_command_language.h"
#include "platform/core/tick.h"

namespace twl::pm {
namespace {

// One read of the answer waits this long, as the status inquiry waits for an answer's head.
constexpr uint32_t kAnswerPieceTimeoutMs = 250;

constexpr pcl::AnswerHeader kPresenterHead = pcl::MakeAnswerHeader(pcl::kAnswerPresenter, pcl::kLengthPresenter);
constexpr pcl::AnswerHeader kStatusHead = pcl::MakeAnswerHeader(pcl::kAnswerStatus, pcl::kLengthStatus);
constexpr size_t kPairSize = 2 * sizeof(pcl::AnswerHeader) + pcl::kLengthPresenter + sizeof(PrinterStatusResponse);
static_assert(kPairSize == 48, "presenter answer (4 + 26 bytes), then status answer (4 + 14 bytes)");

// How many bytes must still come before `seen` can hold a whole pair: the
// next read asks for no more, so it ends the moment the pair is whole
// instead of waiting out its time-out for bytes that never come.
uint32_t BytesBeforeAPair(std::span<const uint8_t> seen) {
  return static_cast<uint32_t>(
      BytesBeforeMarkedAnswer(seen, kPresenterHead, kStatusHead, sizeof(PrinterStatusResponse)));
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
  const std::optional<size_t> head = FindAnswerBehindMarker(bytes, kPresenterHead, kStatusHead);
  if (!head || bytes.size() - *head < sizeof(pcl::AnswerHeader) + sizeof(PrinterStatusResponse)) return std::nullopt;
  PrinterStatusResponse status;
  std::memcpy(&status, bytes.data() + *head + sizeof(pcl::AnswerHeader), sizeof status);
  return status;
}

bool TicketFateInquiry::Send(uint32_t budget_ms) {
  // Answers owed to earlier holders come before these two and are passed over.
  static constexpr std::array<uint8_t, kInquiryBytes> kInquiry{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordPresenter,
                                                               pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
  if (sent_ == kInquiryBytes) return true;
  uint32_t written = 0;
  // The inquiry may wait behind the job's data as the data itself waits.
  io_.Write(owner_, std::span(kInquiry).subspan(sent_), &written, std::max<uint32_t>(budget_ms, 1));
  sent_ += std::min<size_t>(written, kInquiryBytes - sent_);
  if (sent_ != kInquiryBytes) return false;
  sent_tick_ = platform::TickCount();
  return true;
}

std::optional<PrinterStatusResponse> TicketFateInquiry::Await(uint32_t budget_ms) {
  if (!Owed()) return std::nullopt;
  const uint32_t start = platform::TickCount();
  const auto real_end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  std::array<uint8_t, kPairSize> piece{};
  for (;;) {
    const uint32_t wanted = std::max<uint32_t>(BytesBeforeAPair(seen_), 1);
    uint32_t read = 0;
    io_.Read(owner_, std::span(piece).first(wanted), &read,
             std::min(kAnswerPieceTimeoutMs, std::max<uint32_t>(budget_ms, 1)));
    seen_.insert(seen_.end(), piece.begin(), piece.begin() + read);
    if (std::optional<PrinterStatusResponse> status = FindOwnStatusAnswer(seen_)) {
      Forget();
      return status;
    }
    // A pair still to come begins among the last bytes; a printer that talks
    // on does not make the search longer and longer.
    if (seen_.size() > 4 * kPairSize) seen_.erase(seen_.begin(), seen_.end() - (kPairSize - 1));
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

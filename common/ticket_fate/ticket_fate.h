// What became of a ticket, as the printer tells it: whoever sent the ticket
// (the print monitor at the end of a job, an application on its channel) asks
// the printer's status behind the ticket's data (the printer answers the
// record inquiry once it has taken everything before it) and reads the "last
// printout lost" bit and the faults that stop printing.
//
// The port may still owe answers to earlier holders (a status poller or a
// channel client whose inquiry waited behind a slow ticket and gave up): such
// an answer tells of the printer before the ticket and arrives before the
// asker's own. So the status inquiry goes out behind a presenter inquiry, and
// only a status answer that directly follows a presenter answer is the
// asker's. One inquiry is answered in ascending record order (status before
// presenter), so no single inquiry of another holder gives that pair.
//
// Constants and pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"

namespace twl {

// The printer's status is asked behind a ticket this often, until it
// answers, for at most as long as the print monitor lets one write of job
// data take: that is how long the printer may need for what is still on its
// way.
inline constexpr uint32_t kFateAskIntervalMs = 5000;
inline constexpr uint32_t kFateWaitMs = 30000;
// A printer that has not answered at all when the wait is over is reset
// in-band and asked again, for this long more. Until then it may only be
// slow (taking what the buffers on the way still hold), and its answer tells
// what became of the ticket; after the reset it can no longer tell a ticket
// printed whole from one that never reached it.
inline constexpr uint32_t kFateAfterResetMs = 2 * kFateAskIntervalMs;

// The presenter inquiry, then the status inquiry: sent behind the ticket.
// The head of the presenter answer marks the status answer behind it as the
// asker's own.
inline constexpr std::array<uint8_t, 6> kFateInquiry{pcl::kGs, pcl::kRecordInquiry, pcl::kRecordPresenter,
                                                     pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
inline constexpr pcl::AnswerHeader kFateMarker = pcl::MakeAnswerHeader(pcl::kAnswerPresenter, pcl::kLengthPresenter);

// The two answers to kFateInquiry: the presenter answer (4 + 26 bytes), then
// the status answer (4 + 14 bytes).
inline constexpr size_t kFateAnswersSize =
    2 * sizeof(pcl::AnswerHeader) + pcl::kLengthPresenter + sizeof(PrinterStatusResponse);
static_assert(kFateAnswersSize == 48);

// What one status answer says about the ticket under way.
struct TicketStatus {
  bool lost = false;    // "last printout lost"
  std::string fault;    // what stops the printer now ("paper out", ...), empty when it can print
};

TicketStatus ReadTicketStatus(const PrinterStatusResponse& status);

// The fault that stops the printer, as a person is told it so that they can
// mend it: "the printer is out of paper", "the printer's cover is open", "the
// printer has a paper jam", ...; empty when `fault` (TicketStatus::fault) is.
std::string StopText(const std::string& fault);

// The first whole status answer (head 1B FF 02 0E and its 14 bytes) in
// `bytes` that directly follows a whole presenter answer (head 1B FF 06 1A and
// its 26 bytes), wherever the pair begins; nullopt when there is none.
std::optional<PrinterStatusResponse> FindOwnStatusAnswer(std::span<const uint8_t> bytes);

// How many bytes must still come before `seen` can hold the pair that
// FindOwnStatusAnswer looks for (at most kFateAnswersSize; 0 once it does).
// A reader that asks for no more ends the moment the pair is whole instead
// of waiting out its time-out for bytes that never come.
size_t BytesBeforeOwnStatusAnswer(std::span<const uint8_t> seen);

// The same for a status answer behind another marker than the presenter
// answer: for a status asked apart from the end-of-job inquiry, whose answer
// must never pass for the one behind a ticket.
std::optional<PrinterStatusResponse> FindStatusAnswerBehind(std::span<const uint8_t> bytes, pcl::AnswerHeader marker);
size_t BytesBeforeStatusAnswerBehind(std::span<const uint8_t> seen, pcl::AnswerHeader marker);

}  // namespace twl

// What became of a print job's ticket, as the printer tells it: at the end of
// a job the monitor asks the printer's status behind the job's data, paired
// as common/ticket_fate/ticket_fate.h says, and reads it there.
//
// The inquiry of one holder of the port, made through the port's
// input/output manager on the holder's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Twl-PrintMon/io_manager.h"
#include "common/printer_answer_records.h"
#include "common/ticket_fate/ticket_fate.h"

namespace twl::pm {

// One inquiry of the printer's status behind a job: the presenter and status
// inquiries, sent once, and their answers, read over as many waits as they
// take. It is not sent again while it is owed an answer: a printer that holds
// a command cut in its middle takes an inquiry as that command's data, and
// the answer to a later one would come from a printer that still holds the
// cut ticket. Belongs to the holder's thread.
class TicketFateInquiry {
 public:
  TicketFateInquiry(IoManager& io, LockOwner owner) : io_(io), owner_(owner) {}

  // Writes what is still to go of the inquiry as `owner`, waiting up to
  // `budget_ms` for the port to take it. True once all of it has gone out
  // (the tick of that moment is SentTick).
  bool Send(uint32_t budget_ms);

  // Reads until the status answer behind the presenter answer has come or
  // `budget_ms` have passed (bounded in real time as well, should the tick
  // counter stand still); the bytes of an answer that is still coming are
  // kept for the next wait. Nullopt when no answer came, or nothing is owed.
  // Once answered, the next Send is a new inquiry.
  std::optional<PrinterStatusResponse> Await(uint32_t budget_ms);

  // Sent whole and not answered yet; since SentTick.
  bool Owed() const { return sent_ == kFateInquiry.size(); }
  uint32_t SentTick() const { return sent_tick_; }

  // Every answer up to a status answer directly behind an answer with head
  // `marker` (the holder's own inquiry made before its data, still owed) is
  // owed to earlier holders and passed over, whatever it says.
  void PassOverAnswersUntil(pcl::AnswerHeader marker) { owed_before_ = marker; }

  // Stops passing over: the answer to the holder's own inquiry before its
  // data is not coming (a printer that was silent then dropped it). Of the
  // pairs that came meanwhile the last is the holder's own, as the printer
  // answers in the order it was asked and the holder asked last; nullopt
  // when none came (and nothing is owed any more then either).
  std::optional<PrinterStatusResponse> StopPassingOver();
  bool PassingOver() const { return owed_before_.has_value(); }

  // The next Send goes out again, as a printer that holds a whole job
  // answers every inquiry behind it in turn; what came so far is kept.
  void AskAgain() { sent_ = 0; }

  // After a reset or a lost link nothing is owed any more (what arrives
  // later answers an inquiry the printer dropped): the next Send is a new
  // inquiry, and nothing is passed over.
  void Forget();

 private:
  IoManager& io_;
  LockOwner owner_;
  size_t sent_ = 0;  // bytes of the inquiry that went out
  uint32_t sent_tick_ = 0;
  std::vector<uint8_t> seen_;
  std::optional<pcl::AnswerHeader> owed_before_;
};

}  // namespace twl::pm

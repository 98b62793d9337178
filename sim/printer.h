// The simulated printer itself, without any transport: bytes from the host go
// in, answer bytes come out, finished tickets go to a TicketOutput and every
// change of the remembered state goes to a saver. Faults are switched on and
// off by the control interface. Time (silence, time powered) is read from the
// platform tick counter, so tests drive it with a fake counter.
// Not thread-safe: one thread feeds it and calls the fault switches.
//
// What the printer does with what it is sent:
//   density, speed          taken for the ticket under way and the next ones
//   dot lines, packed or not one row each; rows wider than the head are clipped
//   repeated dot lines      the last row received (white when none) again
//   end of print            ends the ticket: it is kept as a picture, the cut
//                           (1 partial, 2 full) counted; an empty ticket is
//                           not kept but its cut is counted
//   form feed               counted; the paper stays where it is
//   presenter control       a page end (4) or document end (1) hands the
//                           loaded printouts out, as if taken at once
//   information printout    prints a small ticket of the printer's data
//   reset                   restarts: a ticket under way is lost, density and
//                           speed go back to the configuration's defaults
//   record inquiry          one answer per set bit, in ascending bit order
//   block inquiry           one block answer for a mask of one known bit:
//                           mark test result, sensor current adjustment and
//                           sampling; the QZ edition also memory usage,
//                           recording areas and the last 25 tickets. The QZ
//                           edition reads a 32-bit mask (most significant
//                           byte first), the first edition a 16-bit block
//                           code (least significant first). Any other block
//                           is not answered and counts as unhandled
//   paper-mark test         feeds the forms asked for (when it can print)
//                           and keeps the result for the mark test block
//   data exchange           start, packets and end (data_exchange_receiver.h);
//                           the blocks of an accepted exchange are kept in the
//                           state, the latest of each type, one flash write each
//   firmware patch          the mask is kept and shows in the information answer
//   other framed commands   read whole and counted, not acted on (yet)
// A printer that cannot print (paper out, cover open, jam) stops taking data:
// commands that do not print are still carried out, the first one that would
// print waits, and the bytes behind it fill the receive buffer; once that is
// full the host's bytes stay with the host. When the fault clears, the printer
// goes on from where it stopped. A ticket under way when the fault arises is
// lost: it is not kept, the rest of it up to its end of print is dropped, and
// the status shows "last printout lost" until a ticket prints.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/block_answers.h"
#include "sim/command_stream.h"
#include "sim/data_exchange_receiver.h"
#include "sim/printer_model.h"
#include "sim/printer_state.h"
#include "sim/record_answers.h"
#include "sim/ticket.h"

namespace twl::sim {

// Longest ticket kept as one picture: 65535 rows (8 m). A longer stream without
// an end of print is kept in pieces of that length, none of it dropped.
inline constexpr uint32_t kMaxTicketRows = 65535;
// Bytes the printer holds while it cannot print, as a real one's receive buffer.
inline constexpr size_t kReceiveBufferBytes = 4096;

struct TrafficCounters {
  uint64_t bytes_received = 0;
  uint64_t ignored_bytes = 0;       // outside any command
  uint64_t commands = 0;            // every framed command, form feed and inquiry
  uint64_t unhandled_commands = 0;  // framed, but not acted on
  uint64_t malformed_commands = 0;  // known command with bad parameters
  uint64_t form_feeds = 0;
  uint64_t answers_sent = 0;
  uint64_t answers_silenced = 0;
  uint64_t ticket_output_failures = 0;
  uint64_t exchanges_accepted = 0;  // ended with status 0
  uint64_t exchanges_refused = 0;   // a start or end answered with another status
  uint8_t last_exchange_status = 0;
};

class Printer {
 public:
  // Called with the whole state after every change; returns false when the
  // state could not be kept (the printer carries on).
  using StateSaver = std::function<bool(const PrinterState&)>;
  // Called with a line of text for the operator (a ticket that could not be kept).
  using Reporter = std::function<void(const std::string&)>;

  // Powers the printer on: counts a system start and saves. `state` must be of
  // `kind` (see LoadStateFile).
  Printer(PrinterKind kind, PrinterState state, TicketOutput& output, StateSaver saver, Reporter reporter = {});
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Takes bytes from the host, in any pieces; appends the answers they ask for.
  // All of `bytes` is taken; a transport offers no more than ReceiveRoom().
  void Receive(std::span<const uint8_t> bytes, std::vector<uint8_t>& answers);
  // How many more bytes the printer takes now: no limit while it prints (it
  // keeps up with any host), the free part of its receive buffer while it
  // cannot print, 0 once that is full.
  size_t ReceiveRoom() const;
  // Carries on with the bytes held while the printer could not print, once it
  // can again; appends the answers they ask for. Cheap when nothing waits.
  void Resume(std::vector<uint8_t>& answers);
  // Bytes received and not yet carried out.
  size_t bytes_waiting() const { return received_.size(); }

  // Faults, switched by the control interface.
  void SetPaperOut(bool on);  // switching it off counts a paper load
  void SetPaperLow(bool on);
  void SetCoverOpen(bool open);
  void SetJam(Jam jam);  // a new jam is counted
  void SetBusy(bool on);
  void SetAmbientTemperature(int16_t celsius);
  void SetWrongAnswerId(bool on);
  void SetWrongAnswerLength(bool on);
  // No answer leaves the printer for `milliseconds` from now (0 ends a silence).
  void SilenceFor(uint32_t milliseconds);
  // Every data-exchange start (or end) is answered with `status` whatever it
  // carries, and the exchange is dropped; nullopt ends the refusing.
  void RefuseExchangeStart(std::optional<uint8_t> status) { refused_start_ = status; }
  void RefuseExchangeEnd(std::optional<uint8_t> status) { refused_end_ = status; }

  // The port's printer-class reset request: a command half received is
  // dropped and the printer restarts as after its reset command.
  void ResetRequest();

  // Folds the time powered into the state and saves it; for shutdown.
  void PowerOff();

  PrinterSnapshot Snapshot() const;
  const PrinterState& state() const { return state_; }
  const TrafficCounters& traffic() const { return traffic_; }
  int8_t density() const { return density_; }
  uint16_t speed() const { return speed_; }
  bool wrong_answer_id() const { return wrong_id_; }
  bool wrong_answer_length() const { return wrong_length_; }
  bool silenced() const;
  const MarkTestResult& mark_test() const { return mark_test_; }
  // What the printer recorded of its latest tickets, newest first (at most 25).
  const std::deque<TicketRecord>& ticket_records() const { return ticket_records_; }
  const DataExchangeReceiver& exchange() const { return exchange_; }
  std::optional<uint8_t> refused_exchange_start() const { return refused_start_; }
  std::optional<uint8_t> refused_exchange_end() const { return refused_end_; }

 private:
  struct HeldCommand {
    uint8_t lead = 0;
    uint8_t family = 0;
    uint8_t code = 0;
    std::vector<uint8_t> parameters;
  };

  bool CanPrintNow() const;
  void TakeReceived(std::vector<uint8_t>& answers);
  void FaultArose();
  void Execute(const Command& command, std::vector<uint8_t>& answers);
  void PrintControl(const Command& command);
  void PrinterControl(const Command& command, std::vector<uint8_t>& answers);
  void BlockInquiry(std::span<const uint8_t> parameters, std::vector<uint8_t>& answers);
  void PaperMarkTest(std::span<const uint8_t> parameters);
  void Exchange(const Command& command, std::vector<uint8_t>& answers);
  void ExchangeAnswer(uint8_t id, uint8_t status, std::vector<uint8_t>& answers);
  void ConfigurationUpload(std::span<const uint8_t> block, std::vector<uint8_t>& answers);
  void FirmwarePatch(const Command& command);
  void RecordTicket(uint32_t status);
  void AddRow(std::span<const uint8_t> row);
  void EndTicket(uint8_t cut, std::string_view origin);
  void LoseTicket();
  void InformationPrintout();
  void Reset();
  void PresenterControl(std::span<const uint8_t> parameters);
  void AnswerRecords(uint8_t mask, std::vector<uint8_t>& answers);
  // Appends one answer (head and data) unless the printer is silenced; the
  // wrong-id and wrong-length faults apply to every answer alike.
  void Answer(uint8_t id, const std::vector<uint8_t>& data, std::vector<uint8_t>& answers);
  void FoldTimePowered();
  void Save();

  PrinterKind kind_;
  PrinterState state_;
  TicketOutput& output_;
  StateSaver saver_;
  Reporter reporter_;
  CommandStream stream_;
  TrafficCounters traffic_;

  std::vector<uint8_t> received_;     // taken from the host, not carried out yet
  std::optional<HeldCommand> held_;  // the printing command a fault stopped
  TicketImage ticket_;
  bool ticket_spoiled_ = false;  // the rest of a lost ticket is dropped up to its end
  std::vector<uint8_t> last_row_;
  int8_t density_ = 0;
  uint16_t speed_ = 0;

  bool paper_out_ = false;
  bool paper_low_ = false;
  bool cover_open_ = false;
  bool busy_ = false;
  Jam jam_ = Jam::kNone;
  int16_t ambient_temperature_ = 24;
  bool wrong_id_ = false;
  bool wrong_length_ = false;
  bool silence_active_ = false;
  uint32_t silence_until_ = 0;
  bool last_printout_lost_ = false;
  uint8_t presenter_loaded_ = 0;
  bool presenter_taken_ = false;
  uint32_t powered_since_ = 0;  // tick of the last fold of time powered
  MarkTestResult mark_test_;
  std::deque<TicketRecord> ticket_records_;  // kept while powered, newest first
  DataExchangeReceiver exchange_;
  std::optional<uint8_t> refused_start_;
  std::optional<uint8_t> refused_end_;
};

}  // namespace twl::sim

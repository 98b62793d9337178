// twl-sample-client: how an application uses the printer access library.
//
//   twl-sample-client list
//   twl-sample-client print-image [--density N] [--speed MM/S] [--cut none|partial|full] PRINTER PICTURE
//   twl-sample-client status [--timeout MS] PRINTER
//   twl-sample-client variable-paper-size on|off PRINTER
//
// `list` names the printers of the Trevalo line. `print-image` prints a
// picture on a channel to the printer: the application frames the image with
// its own commands (density and speed before, page end and cut after), built
// by the tool box; then it asks the printer, on the same channel, what became
// of the ticket, and says printed, lost (and why) or unknown. A printer that
// a fault stops (paper out, an open cover, a jam) is told as such once, and
// waited for until the fault is mended and the printer answers, or until
// SIGINT or SIGTERM ends the wait (unknown, the fault named). `status` asks
// the print monitor for the printer's status and information answers, waits
// for fresh ones and shows them with the texts the diagnostic tools show. `variable-paper-size` turns the printer's
// setting "Remove trailing blanks from document (variable paper size)" on or
// off in its settings record, as its owner would on the property page: the
// driver's tickets then end where the picture ends.
//
// Every failure is told on stderr and ends with exit status 1 (a ticket that
// was lost, or whose fate is unknown, included); a bad command line gives 2.

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_cmd.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/data_response.h"
#include "common/driver_settings.h"
#include "common/print_mon_info.h"
#include "common/printer_command_language.h"
#include "common/ticket_fate/ticket_fate.h"
#include "platform/core/code_page_1252.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/service_control.h"
#include "samples/client_texts.h"
#include "toolkit/answers/record_decoders.h"

namespace {

using twl::sample::ApiErrorText;
using twl::sample::TicketFate;

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr uint32_t kOpenTimeoutMs = 5000;
// A picture goes out in one write; on a slow serial line that takes a while.
constexpr uint32_t kWriteTimeoutMs = 60000;
constexpr uint32_t kDefaultStatusTimeoutMs = 10000;
constexpr uint32_t kStatusPollMs = 50;

int Usage() {
  std::fputs(
      "usage: twl-sample-client list\n"
      "       twl-sample-client print-image [--density N] [--speed MM/S] [--cut none|partial|full] PRINTER PICTURE\n"
      "       twl-sample-client status [--timeout MS] PRINTER\n"
      "       twl-sample-client variable-paper-size on|off PRINTER\n",
      stderr);
  return kUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "twl-sample-client: %s\n", message.c_str());
  return kFailed;
}

int BadOption(const std::string& message) {
  std::fprintf(stderr, "twl-sample-client: %s\n", message.c_str());
  return kUsage;
}

std::optional<int32_t> ParseNumber(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A printer of the line, or a message saying why not. The access library
// would open the first printer of the line for an unknown name; a sample that
// prints where it was told to checks the name first.
std::optional<std::string> CheckPrinter(const char* printer) {
  if (Twl_Api_Pe_ValidatePrinterName(printer) != 0) return std::nullopt;
  if (platform::GetLastError() == platform::kErrorCantOpen) {
    // The library says only that the printer could not be read; the spooler
    // tells whether it is missing, its registry cannot be used, or it is
    // there after all.
    const platform::spooler::ScopedPrinter handle(printer, platform::spooler::PrinterAccess::kUse);
    const uint32_t error = handle ? 0 : platform::GetLastError();
    return std::string("cannot open the printer \"") + printer + "\": " + twl::sample::UnreadablePrinterText(error);
  }
  return std::string("\"") + printer + "\" is not a printer of the Trevalo line";
}

// What stood in the way, looked at once the library or the print monitor
// gave up: the spooler service, and the print monitor's state record, which
// names who holds the printer's port.
twl::sample::MonitorView LookAtMonitor(const char* printer) {
  twl::sample::MonitorView view;
  view.spooler_running = platform::spooler::QuerySpoolerService() != platform::spooler::ServiceState::kStopped;
  twl::PrintMonInfo record{};
  if (Twl_Tb_Reg_ReadPrinterDataFromRegistry(printer, std::string(twl::kPrintMonInfoValueName).c_str(), &record,
                                             sizeof record) &&
      record.Version == twl::kPrintMonInfoVersion) {
    view.monitor = record;
  }
  return view;
}

// ---- list ------------------------------------------------------------------------

int ListPrinters() {
  void* printers = Twl_Api_Pe_PrinterEnumStart();
  if (printers == nullptr) {
    const uint32_t error = platform::GetLastError();
    if (error == kApiErrorNoMorePrinters) {
      std::puts("no printer of the Trevalo line is installed");
      return 0;
    }
    return Fail("the printers cannot be listed: " + (platform::registry::IsFileError(error)
                                                         ? platform::registry::DescribeError(error)
                                                         : ApiErrorText(error)));
  }
  for (const char* name = Twl_Api_Pe_PrinterEnum(printers, 1); name != nullptr;
       name = Twl_Api_Pe_PrinterEnum(printers, 0)) {
    std::puts(name);
  }
  Twl_Api_Pe_PrinterEnumEnd(printers);
  return 0;
}

// ---- print-image -------------------------------------------------------------------

// How long the client waits for the printer's word. The defaults are the
// print monitor's; the environment variable TWL_SAMPLE_CLIENT_FATE_WAIT_MS
// shortens the whole wait, and the other two times in proportion, for tests
// that cannot spend half a minute on each wait.
struct FateTimes {
  uint32_t wait_ms = twl::kFateWaitMs;
  uint32_t ask_interval_ms = twl::kFateAskIntervalMs;
  uint32_t after_reset_ms = twl::kFateAfterResetMs;
};

constexpr const char* kFateWaitVariable = "TWL_SAMPLE_CLIENT_FATE_WAIT_MS";
constexpr int32_t kShortestFateWaitMs = 600;

// The times, or nothing when the variable holds no wait the client can use.
std::optional<FateTimes> FateTimesFromEnvironment() {
  const char* value = std::getenv(kFateWaitVariable);
  if (value == nullptr) return FateTimes{};
  const auto wait = ParseNumber(value);
  if (!wait || *wait < kShortestFateWaitMs || *wait > static_cast<int32_t>(twl::kFateWaitMs)) return std::nullopt;
  const auto scaled = [&](uint32_t ms) {
    return static_cast<uint32_t>(uint64_t{ms} * static_cast<uint32_t>(*wait) / twl::kFateWaitMs);
  };
  return FateTimes{scaled(twl::kFateWaitMs), scaled(twl::kFateAskIntervalMs), scaled(twl::kFateAfterResetMs)};
}

struct ImageJob {
  const char* printer = nullptr;
  const char* picture = nullptr;
  int32_t density = 0;    // percent, -100..100
  uint32_t speed = 130;   // mm/s
  uint32_t cut = twl::pcl::kCutFull;
  FateTimes times;
};

// A channel that is closed however the job ends.
class Channel {
 public:
  explicit Channel(void* handle) : handle_(handle) {}
  ~Channel() { Close(); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  void* get() const { return handle_; }

  // Closes this channel and opens a new one to `printer`; false (and no
  // channel) when none opened within `timeout_ms`.
  bool Reopen(const char* printer, uint32_t timeout_ms) {
    Close();
    handle_ = Twl_Api_Pio_PrinterOpen(printer, 0, timeout_ms);
    return handle_ != nullptr;
  }

  // Closes the channel, if one is open.
  void Close() {
    if (handle_ != nullptr) Twl_Api_Pio_PrinterClose(handle_);
    handle_ = nullptr;
  }

 private:
  void* handle_;
};

// Writes all of `bytes`; false when the monitor took fewer.
bool WriteAll(const Channel& channel, std::span<const uint8_t> bytes, uint32_t timeout_ms = kWriteTimeoutMs) {
  return Twl_Api_Pio_PrinterWrite(channel.get(), bytes.data(), static_cast<uint32_t>(bytes.size()), timeout_ms) ==
         static_cast<int>(bytes.size());
}

// Density and speed hold for the whole ticket, so they go first.
std::vector<uint8_t> TicketStart(const ImageJob& job) {
  std::vector<uint8_t> bytes(Twl_Tb_Cmd_SetEcPrintDensity(nullptr, 0, 0) + Twl_Tb_Cmd_SetEcPrintSpeed(nullptr, 0, 0));
  uint32_t length = Twl_Tb_Cmd_SetEcPrintDensity(bytes.data(), static_cast<uint32_t>(bytes.size()), job.density);
  length += Twl_Tb_Cmd_SetEcPrintSpeed(bytes.data() + length, static_cast<uint32_t>(bytes.size() - length), job.speed);
  bytes.resize(length);
  return bytes;
}

// The page ends with a form feed; the end of print then cuts the ticket off.
std::vector<uint8_t> TicketEnd(const ImageJob& job) {
  std::vector<uint8_t> bytes(Twl_Tb_Cmd_SetEcFormFeed(nullptr, 0) + Twl_Tb_Cmd_SetEcEndOfPrint(nullptr, 0, 0));
  uint32_t length = Twl_Tb_Cmd_SetEcFormFeed(bytes.data(), static_cast<uint32_t>(bytes.size()));
  length += Twl_Tb_Cmd_SetEcEndOfPrint(bytes.data() + length, static_cast<uint32_t>(bytes.size() - length), job.cut);
  bytes.resize(length);
  return bytes;
}

// ---- what became of the ticket --------------------------------------------------------

// Image printing returns once the print monitor took the ticket's bytes; the
// printer may still lose the ticket while it prints it (paper out, a jam, an
// open cover, a lost link). So the client asks the printer itself, on its own
// channel and behind its own ticket, as the print monitor does at the end of
// a job: a presenter inquiry, then a status inquiry (twl::kFateInquiry). The
// printer answers them once it has taken the whole ticket. Answers it still
// owed an earlier holder of the port may come first; only a status answer
// directly behind a presenter answer is the client's own
// (twl::FindOwnStatusAnswer). The client asks once and waits for that answer
// for twl::kFateWaitMs, the time the print monitor gives the end of a job,
// and looks every twl::kFateAskIntervalMs whether its channel still reaches
// the printer (LearnTicketFate).

// Set by SIGINT and SIGTERM once print-image has its channel: the wait for
// the printer ends, and the client says what it knows.
volatile std::sig_atomic_t interrupt_seen = 0;

void NoteInterrupt(int) { interrupt_seen = 1; }

// Library calls under way are finished (their own time-outs bound them) and
// the pipe's reads and writes are restarted, so an interrupt is noticed
// between calls and never mistaken for a lost channel.
void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = NoteInterrupt;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interrupt_seen != 0; }

// Waits are cut into pieces this long, so an interrupt is heard at once.
constexpr uint32_t kInterruptCheckMs = 100;

// Sleeps until `ms` have passed since the tick `since`, or an interrupt came.
void SleepUntil(uint32_t since, uint32_t ms) {
  for (uint32_t spent = platform::TickCount() - since; spent < ms && !Interrupted();
       spent = platform::TickCount() - since) {
    platform::Sleep(std::min(ms - spent, kInterruptCheckMs));
  }
}

// The printer's status answer directly behind the answer with head `marker`,
// when it came within `read_ms` (an interrupt ends the wait sooner). `seen`
// keeps what arrived across waits, as an answer may come in pieces.
// `channel_lost` tells that the channel no longer reaches the print monitor.
std::optional<twl::PrinterStatusResponse> AwaitStatus(const Channel& channel, twl::pcl::AnswerHeader marker,
                                                      std::vector<uint8_t>& seen, uint32_t read_ms,
                                                      bool& channel_lost) {
  const uint32_t start = platform::TickCount();
  // Room for the longest answer and a status answer behind it.
  std::array<uint8_t, 2 * sizeof(twl::pcl::AnswerHeader) + 255 + sizeof(twl::PrinterStatusResponse)> piece{};
  for (uint32_t spent = 0; spent < read_ms && !Interrupted(); spent = platform::TickCount() - start) {
    const uint32_t slice = std::min(read_ms - spent, kInterruptCheckMs);
    const uint32_t asked = platform::TickCount();
    // No more than the pair still needs: the read ends as soon as it is whole.
    const auto wanted =
        static_cast<uint32_t>(std::clamp<size_t>(twl::BytesBeforeStatusAnswerBehind(seen, marker), 1, piece.size()));
    const int read = Twl_Api_Pio_PrinterRead(channel.get(), piece.data(), wanted, slice);
    if (read < 0) {
      channel_lost = true;
      break;
    }
    seen.insert(seen.end(), piece.begin(), piece.begin() + read);
    if (const auto status = twl::FindStatusAnswerBehind(seen, marker)) return status;
    // A read that brought nothing is not asked again before its slice is over.
    if (read == 0) SleepUntil(asked, slice);
  }
  return std::nullopt;
}

// The status asked before the ticket goes out is marked by the flash answer,
// not by the presenter answer of the inquiry behind the ticket: a printer
// that answers it only after the ticket went out (busy with an earlier
// holder's data, or slow) must not have that answer taken for its word on
// the ticket. Nobody else marks a status answer with the flash answer (the
// print monitor's status inquiry marks with other records, its plug-in asks
// the information before the status).
constexpr std::array<uint8_t, 6> kStopInquiry{twl::pcl::kGs, twl::pcl::kRecordInquiry, twl::pcl::kRecordFlash,
                                              twl::pcl::kGs, twl::pcl::kRecordInquiry, twl::pcl::kRecordStatus};
constexpr twl::pcl::AnswerHeader kStopMarker =
    twl::pcl::MakeAnswerHeader(twl::pcl::kAnswerFlash, twl::pcl::kLengthFlash);

// The fault that stops the printer before the ticket's first byte ("paper
// out", ...); empty when nothing does, or when the printer did not answer
// within `ask_ms`. Asked on the client's own channel rather than read from
// the status answers the print monitor stored: those may be older than the
// moment the channel opened, and the monitor cannot ask again while the
// client holds the port. A stopped printer still answers inquiries; it is
// the first command that prints that waits.
std::string StopBeforeTicket(const Channel& channel, uint32_t ask_ms) {
  if (!WriteAll(channel, kStopInquiry, ask_ms)) return {};
  std::vector<uint8_t> seen;
  bool channel_lost = false;
  const auto status = AwaitStatus(channel, kStopMarker, seen, ask_ms, channel_lost);
  return status ? twl::ReadTicketStatus(*status).fault : std::string();
}

// `fate` (what the wait saw: a lost channel, a reset) settled by the
// printer's answer behind the ticket. Without an answer nobody knows. A
// channel that lost the printer after the ticket went out asks again on a
// new one, after the print monitor reset the printer; the client itself
// resets a printer that stays silent. Either way a printer that held part of
// the ticket then reports it lost, but one that does not may have printed it
// whole or never have had it, and knows nothing.
TicketFate Settled(TicketFate fate, const std::optional<twl::TicketStatus>& answer) {
  fate.answered = answer.has_value();
  if (!answer) {
    fate.kind = TicketFate::kUnknown;
  } else if (answer->lost) {
    fate.kind = TicketFate::kLost;
    fate.fault = !answer->fault.empty() ? answer->fault : fate.link_lost ? "link lost" : "";
  } else {
    fate.kind = fate.link_lost || fate.reset_after_ms != 0 ? TicketFate::kUnknown : TicketFate::kPrinted;
  }
  return fate;
}

// The inquiry goes out once and is not sent again while it is owed its
// answer: a printer that holds a command cut in its middle (bytes lost on a
// line whose writes still succeed) takes an inquiry as that command's data,
// and would answer a later one with the cut ticket still under way. While it
// is owed, a NUL byte, which the printer ignores between commands, tells every
// ask interval whether the channel still reaches the printer. A printer that
// has not answered at all when the wait is over is reset in its own language,
// behind the ticket (one that was only slow finishes the ticket first), and
// asked again for a while more; after that reset it can tell a lost ticket,
// but no longer a printed one from one that never came.
//
// A printer that a fault stops (`stop`, known before the ticket) takes no
// data until the fault is mended, the inquiry behind the ticket included, so
// its silence means nothing: it is neither probed (the NUL would wait behind
// the ticket, and its time-out is no lost link), nor reset, nor given up on.
// The client waits until it answers, or until an interrupt. A lost channel
// ends that: before the next channel's first byte the print monitor resets
// the printer, which drops what it held and answers again.
TicketFate LearnTicketFate(Channel& channel, const char* printer, const FateTimes& times, const std::string& stop) {
  const uint32_t start = platform::TickCount();
  uint32_t wait_ms = times.wait_ms;
  bool stopped = !stop.empty();
  bool owed = false;
  TicketFate fate;
  std::vector<uint8_t> seen;
  while (!Interrupted()) {
    const uint32_t spent = platform::TickCount() - start;
    if (!stopped && spent >= wait_ms) {
      if (fate.reset_after_ms != 0 || channel.get() == nullptr ||
          !WriteAll(channel, twl::pcl::kInBandReset, times.ask_interval_ms)) {
        break;
      }
      fate.reset_after_ms = spent;
      owed = false;
      wait_ms = spent + times.after_reset_ms;
      continue;
    }
    const uint32_t round = platform::TickCount();
    const uint32_t left = stopped ? times.ask_interval_ms : wait_ms - spent;
    const uint32_t ask_ms = std::min(times.ask_interval_ms, left);
    // A channel that lost the printer takes nothing more: the client asks on
    // a new one, before whose first byte the print monitor resets the printer.
    if (channel.get() != nullptr || channel.Reopen(printer, ask_ms)) {
      bool channel_lost = false;
      if (!owed) {
        // The inquiry may wait behind the ticket's data, as the data itself
        // waited; behind a stopped printer for as long as the data may.
        seen.clear();
        channel_lost = !WriteAll(channel, twl::kFateInquiry, stopped ? kWriteTimeoutMs : left);
        owed = !channel_lost;
      }
      if (owed) {
        if (const auto status = AwaitStatus(channel, twl::kFateMarker, seen, ask_ms, channel_lost)) {
          fate.waited_ms = platform::TickCount() - start;
          return Settled(fate, twl::ReadTicketStatus(*status));
        }
        static constexpr uint8_t kProbe[] = {twl::pcl::kNul};
        if (!channel_lost && !stopped && !Interrupted()) channel_lost = !WriteAll(channel, kProbe, ask_ms);
      }
      if (channel_lost) {
        fate.link_lost = true;
        owed = false;
        channel.Close();
        if (stopped) {
          stopped = false;
          wait_ms = platform::TickCount() - start + times.wait_ms;
        }
        continue;
      }
    }
    SleepUntil(round, ask_ms);
  }
  fate.waited_ms = platform::TickCount() - start;
  fate.interrupted = Interrupted();
  if (stopped) fate.stop = stop;
  return Settled(fate, std::nullopt);
}

int PrintImage(const ImageJob& job) {
  if (::access(job.picture, R_OK) != 0) return Fail(std::string("cannot read the picture ") + job.picture);
  if (const auto refused = CheckPrinter(job.printer)) return Fail(*refused);

  Channel channel(Twl_Api_Pio_PrinterOpen(job.printer, 0, kOpenTimeoutMs));
  if (channel.get() == nullptr) {
    const uint32_t error = platform::GetLastError();
    return Fail(std::string("cannot open a channel to \"") + job.printer + "\": " +
                twl::sample::ChannelFailureText(error, LookAtMonitor(job.printer), kOpenTimeoutMs));
  }
  CatchInterrupts();
  const std::string stop = StopBeforeTicket(channel, job.times.ask_interval_ms);
  if (Interrupted()) return Fail("interrupted before the ticket went out; nothing was printed");
  if (!stop.empty()) {
    // Said once: the ticket goes out all the same and prints once the fault is mended.
    std::printf("%s; waiting for it\n", twl::StopText(stop).c_str());
    std::fflush(stdout);
  }
  if (!WriteAll(channel, TicketStart(job))) {
    return Fail("the ticket's start was not taken: " + ApiErrorText(platform::GetLastError()));
  }
  if (Twl_Api_Pio_PrinterPrintImage(channel.get(), job.picture, kWriteTimeoutMs) == 0) {
    const uint32_t error = platform::GetLastError();
    // The channel and the path are good, so a refusal is about the picture.
    return Fail(std::string("the picture ") + job.picture + " was not printed: " +
                (error == kApiErrorInvalidArgument ? "image printing takes pictures of 24 or 32 bits a pixel only"
                                                   : ApiErrorText(error)));
  }
  if (!WriteAll(channel, TicketEnd(job))) {
    return Fail("the ticket's end was not taken: " + ApiErrorText(platform::GetLastError()));
  }
  const TicketFate fate = LearnTicketFate(channel, job.printer, job.times, stop);
  const std::string said = twl::sample::TicketFateText(job.picture, job.printer, fate);
  if (fate.kind != TicketFate::kPrinted) return Fail(said);
  std::printf("%s\n", said.c_str());
  return 0;
}

// ---- status ------------------------------------------------------------------------

// One kind of stored answer, as the tool box reads it.
struct StoredAnswer {
  uint32_t (*read)(const char* printer, void* buffer, uint32_t length);
  std::vector<uint8_t> data;
  uint32_t stamp = twl::kNoDataResponse;
};

// Each read asks the monitor for a fresh copy, so the first round starts the
// inquiry and later rounds wait for a stamp other than the one seen first. An
// answer from before this call is not the printer's state now.
bool WaitForFreshAnswers(const char* printer, std::span<StoredAnswer> answers, uint32_t timeout_ms) {
  std::vector<uint32_t> first;
  for (StoredAnswer& answer : answers) {
    first.push_back(answer.read(printer, answer.data.data(), static_cast<uint32_t>(answer.data.size())));
  }
  const uint32_t start = platform::TickCount();
  for (;;) {
    bool all_fresh = true;
    for (size_t i = 0; i < answers.size(); ++i) {
      StoredAnswer& answer = answers[i];
      if (answer.stamp != twl::kNoDataResponse && answer.stamp != first[i]) continue;
      answer.stamp = answer.read(printer, answer.data.data(), static_cast<uint32_t>(answer.data.size()));
      if (answer.stamp == first[i]) answer.stamp = twl::kNoDataResponse;
      all_fresh = all_fresh && answer.stamp != twl::kNoDataResponse;
    }
    if (all_fresh) return true;
    if (platform::TickCount() - start >= timeout_ms) return false;
    platform::Sleep(kStatusPollMs);
  }
}

void ShowLine(const char* label, std::string_view cp1252_text) {
  std::printf("  %-20s %s\n", label, platform::Cp1252ToUtf8(cp1252_text).c_str());
}

void ShowStatus(const twl::answers::DecodedStatus& status) {
  std::puts("status");
  ShowLine("state", status.state_number + " " + status.state);
  ShowLine("status bits", status.status_bits);
  std::string lit;
  for (const twl::answers::LitLabel& label : status.status_labels) {
    if (!label.lit) continue;
    if (!lit.empty()) lit += ", ";
    lit += label.text;
  }
  ShowLine("", lit);
  std::string error = status.error;
  for (const auto& labels : {std::span<const twl::answers::LitLabel>(status.error_kinds),
                             std::span<const twl::answers::LitLabel>(status.error_phases)}) {
    for (const twl::answers::LitLabel& label : labels) {
      if (label.lit) error += std::string(" ") + std::string(label.text);
    }
  }
  ShowLine("error", error);
  ShowLine("job id", status.job_id);
  ShowLine("head temperature", status.head_temperature);
  ShowLine("board voltage", status.board_voltage);
}

void ShowInformation(const twl::answers::DecodedInformation& info) {
  std::puts("information");
  ShowLine("part number", info.part_number);
  ShowLine("serial number", info.serial_number);
  ShowLine("manufactured", info.manufacturing_date);
  ShowLine("firmware", info.firmware_part_number + " " + info.firmware_version + " of " + info.firmware_build_date);
  ShowLine("configuration code", info.configuration_code);
  ShowLine("feature code", info.feature_code);
}

int ShowPrinterStatus(const char* printer, uint32_t timeout_ms) {
  if (const auto refused = CheckPrinter(printer)) return Fail(*refused);

  std::array<StoredAnswer, 2> answers{{
      {Twl_Tb_Dat_GetPrinterStatus, std::vector<uint8_t>(twl::pcl::kLengthStatus)},
      {Twl_Tb_Dat_GetPrinterInfo, std::vector<uint8_t>(twl::pcl::kLengthInformation)},
  }};
  if (!WaitForFreshAnswers(printer, answers, timeout_ms)) {
    return Fail(std::string("no status of \"") + printer +
                "\": " + twl::sample::StatusFailureText(LookAtMonitor(printer), timeout_ms));
  }
  const twl::answers::DecodedStatus status = twl::answers::DecodeStatus(answers[0].data);
  const twl::answers::DecodedInformation info = twl::answers::DecodeInformation(answers[1].data);
  if (!status.valid() || !info.valid()) return Fail("the stored answers of \"" + std::string(printer) + "\" are damaged");

  std::printf("printer \"%s\"\n", printer);
  ShowStatus(status);
  ShowInformation(info);
  return 0;
}

// ---- variable-paper-size ---------------------------------------------------------

// The setting is one field of the printer's settings record, which the tool
// box reads and writes whole. The first read stores what it read, so a
// record taken from the driver's defaults (none stored yet, or the driver's
// INI file asking for them) is settled before the field changes. The record
// is read back, since the tool box does not report whether a store succeeded.
int SetVariablePaperSize(const char* printer, bool on) {
  if (const auto why = CheckPrinter(printer)) return Fail(*why);
  const platform::spooler::ScopedPrinter handle(printer, platform::spooler::PrinterAccess::kFull);
  if (!handle) {
    return Fail(std::string("cannot open the printer \"") + printer + "\" to change its settings (" +
                ApiErrorText(platform::GetLastError()) + ")");
  }
  twl::DriverSettings settings{};
  Twl_Tb_Reg_RwSettings(handle.get(), &settings, twl::kDriverSettingsSize, 1, 1);
  settings.RemoveTrailingBlanks = on ? 1 : 0;
  Twl_Tb_Reg_RwSettings(handle.get(), &settings, twl::kDriverSettingsSize, 0, 1);
  twl::DriverSettings stored{};
  Twl_Tb_Reg_RwSettings(handle.get(), &stored, twl::kDriverSettingsSize, 1, 0);
  if (stored.RemoveTrailingBlanks != settings.RemoveTrailingBlanks) {
    return Fail(std::string("the settings of \"") + printer + "\" could not be stored");
  }
  std::printf("\"%s\": Remove trailing blanks from document (variable paper size): %s\n", printer, on ? "on" : "off");
  return 0;
}

// ---- command line --------------------------------------------------------------------

int PrintImageCommand(std::span<char*> args) {
  ImageJob job;
  size_t i = 0;
  for (; i < args.size() && std::strncmp(args[i], "--", 2) == 0; i += 2) {
    if (i + 1 >= args.size()) return Usage();
    const std::string_view option = args[i], value = args[i + 1];
    if (option == "--density") {
      const auto density = ParseNumber(value);
      if (!density || *density < -100 || *density > 100) return BadOption("--density takes -100..100");
      job.density = *density;
    } else if (option == "--speed") {
      const auto speed = ParseNumber(value);
      if (!speed || *speed < 1 || *speed > 0xFFFF) return BadOption("--speed takes 1..65535 (mm/s)");
      job.speed = static_cast<uint32_t>(*speed);
    } else if (option == "--cut") {
      if (value == "none") job.cut = twl::pcl::kCutNone;
      else if (value == "partial") job.cut = twl::pcl::kCutPartial;
      else if (value == "full") job.cut = twl::pcl::kCutFull;
      else return BadOption("--cut takes none, partial or full");
    } else {
      return Usage();
    }
  }
  if (args.size() - i != 2) return Usage();
  job.printer = args[i];
  job.picture = args[i + 1];
  const auto times = FateTimesFromEnvironment();
  if (!times) {
    return BadOption(std::string(kFateWaitVariable) + " takes " + std::to_string(kShortestFateWaitMs) + ".." +
                     std::to_string(twl::kFateWaitMs) + " (ms)");
  }
  job.times = *times;
  return PrintImage(job);
}

int StatusCommand(std::span<char*> args) {
  uint32_t timeout_ms = kDefaultStatusTimeoutMs;
  size_t i = 0;
  if (args.size() >= 2 && std::string_view(args[0]) == "--timeout") {
    const auto timeout = ParseNumber(args[1]);
    if (!timeout || *timeout < 0) return BadOption("--timeout takes milliseconds");
    timeout_ms = static_cast<uint32_t>(*timeout);
    i = 2;
  }
  if (args.size() - i != 1) return Usage();
  return ShowPrinterStatus(args[i], timeout_ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  const std::span<char*> args(argv + 2, static_cast<size_t>(argc - 2));
  if (command == "list" && args.empty()) return ListPrinters();
  if (command == "print-image") return PrintImageCommand(args);
  if (command == "status") return StatusCommand(args);
  if (command == "variable-paper-size" && args.size() == 2) {
    const std::string_view value = args[0];
    if (value != "on" && value != "off") return BadOption("variable-paper-size takes on or off");
    return SetVariablePaperSize(args[1], value == "on");
  }
  return Usage();
}

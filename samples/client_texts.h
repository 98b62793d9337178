// What twl-sample-client tells the person at the terminal when the access
// library or the spooler says no, and what became of a ticket it printed.
// The library's error numbers are few and broad (one number for "the channel
// did not open", one for "the printer could not be read"); these texts add
// what the client saw of the machine afterwards, so a message names what
// really stood in the way.
//
// Plain functions of their arguments (a registry error's text also names the
// registry file that failed last); safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/print_mon_info.h"

namespace twl::sample {

// An error number of the access library or of the platform.
std::string ApiErrorText(uint32_t error);

// Why a printer that the access library could not read cannot be used:
// `spooler_error` is what the spooler's own open of the printer set, 0 when
// that open succeeded (the printer is there; reading it failed for a moment).
std::string UnreadablePrinterText(uint32_t spooler_error);

// What the client found when the print monitor did not serve it in time (a
// channel that did not open, a status that did not come).
struct MonitorView {
  bool spooler_running = false;
  // The print monitor's state record of the printer, when it keeps one.
  std::optional<PrintMonInfo> monitor;
};

// Why `Twl_Api_Pio_PrinterOpen` gave up after `waited_ms` with `api_error`:
// the spooler service not running, the printer busy (and who holds its
// port), or no answer from the print monitor in that time.
std::string ChannelFailureText(uint32_t api_error, const MonitorView& view, uint32_t waited_ms);

// Why no fresh status and information answers came within `waited_ms`: the
// spooler service not running, the printer busy with another holder of its
// port (and which), or no answer from the printer in that time.
std::string StatusFailureText(const MonitorView& view, uint32_t waited_ms);

// What became of a ticket, as the printer told it behind the ticket.
struct TicketFate {
  enum Kind { kPrinted, kLost, kUnknown };
  Kind kind = kUnknown;
  // Lost: the fault the printer reported ("paper out", "paper jam", ...) or
  // "link lost"; empty when neither is known.
  std::string fault;
  // The printer answered behind the ticket.
  bool answered = false;
  // The client's channel lost the printer after the ticket went out.
  bool link_lost = false;
  // How long the printer stayed silent behind the ticket before the client
  // reset it in-band; 0 when the client did not reset it.
  uint32_t reset_after_ms = 0;
  // How long the client waited for the printer's answer, in all.
  uint32_t waited_ms = 0;
  // The fault that stopped the printer when the wait ended without an answer
  // ("paper out", ...; twl::ReadTicketStatus); empty when none was known.
  std::string stop;
  // The wait was interrupted (SIGINT, SIGTERM) before the printer answered.
  bool interrupted = false;
};

// The line that tells what became of the ticket of `picture` on `printer`.
std::string TicketFateText(std::string_view picture, std::string_view printer, const TicketFate& fate);

}  // namespace twl::sample

/*
 * Turns error numbers and what the client observed into the clauses and sentences it prints. A
 * failure to open a channel or to get a status is explained in steps: first the spooler service,
 * then a holder of the port taken from the monitor's record, and only then plain silence within
 * the wait. Error numbers without such a view go through one shared table, which the more specific
 * functions fall back on. A ticket's fate becomes one full line, its reason chosen from the fate's
 * fields in a fixed order. Nothing here keeps state or asks the printer; the caller gathers the
 * facts first.
 */
#include "samples/client_texts.h"

#include "Twl-Api/twl_api.h"
#include "common/ticket_fate/ticket_fate.h"
#include "platform/core/last_error.h"
#include "platform/registry/registry.h"

namespace twl::sample {
namespace {

// Who the print monitor lent the printer's port to; nothing when nobody.
std::optional<LockOwner> PortHolder(const PrintMonInfo& monitor) {
  // Only these four stored values count as a holder. Any other value falls through to the flag
  // test, so a record with no known owner but kApiFlagPrinterOpen set still gives
  // kLockOwnerPipeClient.
  switch (monitor.LockOwner) {
    case kLockOwnerPrintJob:
    case kLockOwnerPipeClient:
    case kLockOwnerPlugin:
    case kLockOwnerStatusInquiry: return static_cast<LockOwner>(monitor.LockOwner);
    default: break;
  }
  // A channel is connected but the owner was not stored yet.
  if (monitor.ApiFlags & kApiFlagPrinterOpen) return kLockOwnerPipeClient;
  return std::nullopt;
}

std::string HolderText(LockOwner holder) {
  switch (holder) {
    case kLockOwnerPrintJob: return "a print job";
    case kLockOwnerPipeClient: return "another program's channel";
    case kLockOwnerPlugin: return "the print monitor's plug-in";
    case kLockOwnerStatusInquiry: return "the print monitor's status inquiry";
    default: return "somebody";
  }
}

// What kept the print monitor from serving the client: the spooler service
// not running (the state record then tells of an earlier moment), or the
// port held by another than `waiting_for` (who works for the client when it
// holds the port). Nothing when neither.
std::optional<std::string> NotServedText(const MonitorView& view, uint32_t waited_ms, LockOwner waiting_for) {
  // Tested before the record, because a stopped service leaves a record that may still name a
  // holder from earlier.
  if (!view.spooler_running) return "the spooler service is not running, so no print monitor serves the printer";
  if (!view.monitor) return std::nullopt;
  const std::optional<LockOwner> holder = PortHolder(*view.monitor);
  // A port held by `waiting_for` is no obstacle: that holder is doing the client's own work, so
  // the caller goes on to its text about a missing answer.
  if (!holder || *holder == waiting_for) return std::nullopt;
  return "the printer is busy: " + HolderText(*holder) + " holds its port (waited " + std::to_string(waited_ms) +
         " ms; try again when it is done)";
}

}  // namespace

// Library and platform numbers share this one switch, so their values must stay distinct or it
// will not compile. The results are clauses without a capital or full stop, as callers put them
// behind a colon or inside brackets.
std::string ApiErrorText(uint32_t error) {
  switch (error) {
    case kApiErrorNoMemory: return "out of memory, or the printer's information could not be read";
    case kApiErrorInvalidArgument: return "refused as a bad argument";
    case kApiErrorNoMorePrinters: return "no printer of the Trevalo line";
    case kApiErrorOpenFailed: return "the print monitor did not open a channel";
    case kApiErrorReadFailed: return "reading from the printer failed";
    case kApiErrorWriteFailed: return "the printer did not take the data in time (is it on and connected?)";
    case platform::kErrorFileNotFound: return "the file does not exist";
    case platform::kErrorAccessDenied: return "access denied";
    case platform::kErrorNotEnoughMemory: return "out of memory";
    case platform::kErrorFileTooLarge: return "the picture is too large to print";
    case platform::kErrorBadDb:
    case platform::kErrorCantOpen: return platform::registry::DescribeError(error);
    case platform::kErrorInvalidData: return "the file is not a picture that can be decoded, or is damaged";
    case platform::kErrorNotSupported: return "the picture's format is not supported";
    default: return "error " + std::to_string(error);
  }
}

std::string UnreadablePrinterText(uint32_t spooler_error) {
  // Registry file errors are taken out first; otherwise they would reach the default below and be
  // put down to the spooler.
  if (platform::registry::IsFileError(spooler_error)) return platform::registry::DescribeError(spooler_error);
  switch (spooler_error) {
    case 0: return "the printer is installed, but its information could not be read just then; try again";
    case platform::kErrorInvalidPrinterName: return "no printer of that name is installed (see: twl-sample-client list)";
    case platform::kErrorBusy: return "the registry stayed busy with another program; try again";
    default: return "the spooler cannot read it: " + ApiErrorText(spooler_error);
  }
}

std::string ChannelFailureText(uint32_t api_error, const MonitorView& view, uint32_t waited_ms) {
  switch (api_error) {
    // Only this number leaves the switch, since it alone says nothing of the cause and needs the
    // view to explain it.
    case kApiErrorOpenFailed: break;
    case kApiErrorNoMemory:
      return "the printer is no longer installed, or its information cannot be read (see: twl-sample-client list)";
    default: return ApiErrorText(api_error);
  }
  // PortHolder does not return kLockOwnerNone, so no holder is excused here: whoever has the port
  // is reported as the reason.
  if (const auto why = NotServedText(view, waited_ms, kLockOwnerNone)) return *why;
  return "the print monitor gave no answer within " + std::to_string(waited_ms) + " ms";
}

std::string StatusFailureText(const MonitorView& view, uint32_t waited_ms) {
  // The status inquiry holding the port is the one asking for the client.
  if (const auto why = NotServedText(view, waited_ms, kLockOwnerStatusInquiry)) return *why;
  return "the printer did not answer the status inquiry within " + std::to_string(waited_ms) +
         " ms (is it on and connected?)";
}

std::string TicketFateText(std::string_view picture, std::string_view printer, const TicketFate& fate) {
  const std::string on = std::string(picture) + " on \"" + std::string(printer) + "\"";
  switch (fate.kind) {
    case TicketFate::kPrinted: return "printed " + on;
    // The printer's own fault wins over the client's reset. With fault "paper out" the line ends
    // in "(paper out)"; with no fault and reset_after_ms 20000 it ends in "(reset after 20000 ms
    // without an answer)"; with neither, the brackets are left out.
    case TicketFate::kLost: {
      // A printer reset for its silence that then reports the ticket lost held
      // part of it: the reset lost it.
      const std::string why = !fate.fault.empty()        ? fate.fault
                              : fate.reset_after_ms != 0 ? "reset after " + std::to_string(fate.reset_after_ms) +
                                                               " ms without an answer"
                                                         : "";
      return "the picture " + on + " was not printed: the printer lost its ticket" + (why.empty() ? "" : " (" + why + ")");
    }
    case TicketFate::kUnknown: break;
  }
  std::string why;
  // The order of these tests matters. An interrupt comes first, since it explains the missing
  // answer whatever else happened; a lost link comes before a reset, so a fate with both is told
  // as a lost link.
  if (fate.interrupted) {
    why = fate.stop.empty() ? "the wait for the printer's answer was interrupted after " +
                                  std::to_string(fate.waited_ms) + " ms"
                            : StopText(fate.stop) + ", and the wait for it was interrupted after " +
                                  std::to_string(fate.waited_ms) + " ms (the ticket may still print once that is "
                                  "mended)";
  } else if (fate.answered && fate.link_lost) {
    why = "the link to the printer was lost after the ticket went out, and the printer does not report the ticket "
          "lost";
  } else if (fate.answered) {
    // Reached with an answer and no lost link, so the doubt comes from the client's reset; the
    // time given is the silence before that reset, not the whole wait.
    why = "the printer did not answer within " + std::to_string(fate.reset_after_ms) +
          " ms of the ticket's end, and once reset it does not report the ticket lost";
  } else {
    // No answer came at all, so this gives the whole wait, including any time spent after a reset.
    why = "the printer did not answer within " + std::to_string(fate.waited_ms) + " ms of the ticket's end";
  }
  return "what became of the ticket of " + on + " is unknown: " + why + "; look at the printer before printing it again";
}

}  // namespace twl::sample

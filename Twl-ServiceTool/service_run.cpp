/*
 * Carries out one command line from parsing to exit code. RunServiceTool reports argument faults,
 * prints banner and usage, lists the printers and hands the chosen ones in turn to a single Run
 * object. For one printer, the actions over the channel come first in a fixed order, then the
 * driver configuration is restored and saved. Run keeps state from printer to printer: the upload
 * file with its check result, and whether a channel stayed closed or a restore took place. A
 * failed action ends the whole run, while a printer that cannot be opened only turns the exit code
 * to -1.
 */
#include "Twl-ServiceTool/service_run.h"

#include <memory>
#include <optional>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "Twl-ServiceTool/driver_configuration_file.h"
#include "Twl-ServiceTool/service_arguments.h"
#include "Twl-ToolBox/twl_tb_cmd.h"
#include "toolkit/data_exchange/api_byte_channel.h"
#include "common/data_exchange/data_exchange.h"
#include "common/printer_command_language.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_records.h"
#include "platform/core/last_error.h"
#include "platform/core/regular_file.h"
#include "platform/core/tick.h"
#include "platform/registry/registry.h"

namespace twl::svc {
namespace {

constexpr uint32_t kOpenTimeoutMs = 1000;
// Shared by LoadUploadFile, which prints the steps on failure, and UploadFile, which prints them
// for each printer it sends to.
constexpr const char* kLoadingStep = "# Loading upload data from file ... ";
constexpr const char* kValidatingStep = "# Validating upload data ... ";
// Bits of the content mask that the header listing names.
constexpr uint32_t kListedContentBits[] = {0, 1, 2, 3, 5, 6};

// Nothing, with the last error, when the printers cannot be listed (none of
// the product line is an empty list).
std::optional<std::vector<std::string>> ProductLinePrinters() {
  std::vector<std::string> names;
  void* enumeration = Twl_Api_Pe_PrinterEnumStart();
  if (enumeration == nullptr) {
    // A start that fails because there are no printers is a valid, empty result; any other error
    // is told apart by returning nothing, and the caller then reads the last error.
    if (platform::GetLastError() == kApiErrorNoMorePrinters) return names;
    return std::nullopt;
  }
  // The second argument is 1 on the first call and 0 on the following ones. Names are copied into
  // strings before the enumeration is ended.
  for (const char* name = Twl_Api_Pe_PrinterEnum(enumeration, 1); name != nullptr;
       name = Twl_Api_Pe_PrinterEnum(enumeration, 0))
    names.emplace_back(name);
  Twl_Api_Pe_PrinterEnumEnd(enumeration);
  return names;
}

const char* ExchangeFailureText(dx::DataExchangeFailure failure) {
  switch (failure) {
    case dx::DataExchangeFailure::kNoStartAnswer:
      return "Did not receive data exchange upload start response from printer";
    case dx::DataExchangeFailure::kStartRefused:
    case dx::DataExchangeFailure::kEndRefused:
    case dx::DataExchangeFailure::kCancelled:
      return "Data exchange cancelled by printer";
    case dx::DataExchangeFailure::kPacketsNotSent:
      return "Could not send data upload request to printer";
    case dx::DataExchangeFailure::kEndNotSent:
      return "Could not send data exchange upload end request to printer";
    case dx::DataExchangeFailure::kNoEndAnswer:
      return "Did not receive data exchange upload end response from printer";
    // Failures not named above share the text for a start request that could not be sent, so a new
    // enumerator needs its own case to get a text that fits.
    default:
      return "Could not send data exchange upload start request to printer";
  }
}

// The bytes 0x54 and 0x0A give "[54 0A]"; no bytes give "[]".
std::string HexBytes(std::span<const uint8_t> bytes) {
  std::string text = "[";
  for (size_t i = 0; i < bytes.size(); ++i) text += Format(i == 0 ? "%2.2X" : " %2.2X", bytes[i]);
  return text + "]";
}

// The listing of an upload file's header that -v asks for.
std::string HeaderListing(std::span<const uint8_t> file, const upload::UploadFileInfo& info) {
  // The label is padded and also cut to 50 characters, which keeps the equals signs in one column.
  auto line = [](const char* label, const std::string& value) {
    return Format("> %-50.50s = %s\n", label, value.c_str());
  };
  std::string names;
  for (uint32_t bit : kListedContentBits) {
    // A mask of 0x05 lists the names of bits 0 and 2, joined by a comma. A set bit outside the
    // list, such as bit 4, is left out.
    if ((info.content_mask & (1u << bit)) == 0) continue;
    if (!names.empty()) names += ",";
    names += upload::ContentTypeName(bit);
  }
  const long date = info.build_date;
  const long time = info.build_time;
  std::string text = line("<header>", HexBytes(info.header));
  text += line("<header>", Format("%d", upload::kUploadHeaderSize));
  text += line("<revision>", Format("%d", upload::kUploadRevision));
  text += line("<type>", HexBytes(info.header.subspan(4, 2)) + " (" + names + ")");
  text += line("<size>", Format("%ld", static_cast<long>(info.size)));
  // The date is a decimal number in year, month, day order: 20240315 is printed as "20240315
  // (2024-03-15 UTC)".
  text += line("<date>", Format("%8.8ld (%4.4ld-%2.2ld-%2.2ld UTC)", date, date / 10000, date / 100 % 100, date % 100));
  // Split like the date, with leading zeros restored: 93005 is printed as "00093005 (09:30:05
  // UTC)".
  text += line("<time>", Format("%8.8ld (%2.2ld:%2.2ld:%2.2ld UTC)", time, time / 10000, time / 100 % 100, time % 100));
  std::vector<std::string> info_lines = SplitLines(info.information_text);
  // A file without information text still gets its "<info>" line, with nothing behind the equals
  // sign. Further lines are indented under the first.
  if (info_lines.empty()) info_lines.emplace_back();
  for (size_t i = 0; i < info_lines.size(); ++i)
    text += Format("> %-50.50s %s %s\n", i == 0 ? "<info>" : "", i == 0 ? "=" : " ", info_lines[i].c_str());
  // Nothing follows the trailer: the footer tells where it begins.
  text += line("<footer>", Format("%ld", static_cast<long>(file.size() - upload::kTrailerSize)));
  // The subtraction is unsigned, so the file must be at least as long as its trailer. UploadFile
  // keeps to this by listing only a file that passed the check.
  text += line("<checksum>", HexBytes(file.subspan(file.size() - upload::kTrailerSize)));
  return text;
}

// kNotOpened lets the run go on with the next printer; kFailed ends it at once.
enum class PrinterOutcome { kDone, kNotOpened, kFailed };

class Run {
 public:
  Run(const ServiceToolOptions& options, const ServiceConsole& console, const ServiceRunHooks& hooks)
      : o_(options), console_(console), hooks_(hooks) {}

  // A channel that could not be opened does not keep the driver configuration from being restored
  // or saved for the same printer. When both are asked for, the restore comes first and the save
  // follows it.
  PrinterOutcome ActOn(const std::string& printer) {
    if (o_.HasChannelAction()) {
      const PrinterOutcome outcome = ChannelActions(printer);
      if (outcome == PrinterOutcome::kFailed) return outcome;
      if (outcome == PrinterOutcome::kNotOpened) not_opened_ = true;
    }
    if (!o_.setdrvcfg.empty() && RestoresInto(printer)) {
      if (!RestoreDriverConfiguration(printer, o_.setdrvcfg, console_)) return PrinterOutcome::kFailed;
      restored_ = true;
    }
    if (!o_.getdrvcfg.empty() && !SaveDriverConfiguration(printer, o_.getdrvcfg, console_))
      return PrinterOutcome::kFailed;
    return not_opened_ ? PrinterOutcome::kNotOpened : PrinterOutcome::kDone;
  }

  void Pause(uint32_t ms) const {
    if (hooks_.pause)
      hooks_.pause(ms);
    else
      platform::Sleep(ms);
  }

  // Whether any printer's driver configuration was restored.
  bool restored() const { return restored_; }

 private:
  // A run over every printer restores the file into the printers it holds
  // entries of and passes the others by; a named printer always gets it
  // (and its own error lines when the file is not its).
  bool RestoresInto(const std::string& printer) const {
    if (!o_.printer.empty()) return true;
    // The file is read again for each printer here. One that cannot be read counts as a match, so
    // that RestoreDriverConfiguration is still called and its result decides the outcome.
    const std::optional<std::vector<std::string>> lines = ReadDriverConfigurationLines(o_.setdrvcfg);
    if (!lines || HoldsEntryOf(*lines, printer)) return true;
    console_.Progress(Format("# Driver configuration file holds no entry of printer \"%s\" ... skipped\n",
                             printer.c_str()));
    return false;
  }

  PrinterOutcome ChannelActions(const std::string& printer) {
    // The file is read and checked before any channel opens: a file that
    // cannot be sent must not hold a printer, nor be read once per printer.
    if (!o_.upload.empty() && !upload_ && !LoadUploadFile()) return PrinterOutcome::kFailed;
    console_.Progress(Format("# Opening connection to printer \"%s\" ... ", printer.c_str()));
    // The handle is closed on the early returns below as well, since it owns the connection and
    // the function only lends it out.
    std::unique_ptr<void, int (*)(void*)> handle(Twl_Api_Pio_PrinterOpen(printer.c_str(), 0, kOpenTimeoutMs),
                                                 Twl_Api_Pio_PrinterClose);
    if (!handle) {
      console_.Progress("failed\n");
      console_.Error(Format("Could not open connection to printer \"%s\"", printer.c_str()));
      return PrinterOutcome::kNotOpened;
    }
    console_.Progress("done\n");
    console_.Progress("# Sending synchronization characters ... ");
    const uint8_t synchronization[10] = {};
    // Sends ten zero bytes. The result is not looked at, so a failed write here does not end the
    // run by itself.
    Twl_Api_Pio_PrinterWrite(handle.get(), synchronization, sizeof synchronization, 500);
    Pause(100);
    console_.Progress("done\n");

    // Works on the raw handle owned above, so it must not be used once handle.reset() has closed
    // the connection.
    dx::ApiByteChannel channel(handle.get());
    if (!o_.cmd.empty() && !SendCommand(handle.get())) return PrinterOutcome::kFailed;
    if (!o_.setprtcfg.empty() && !TransferConfiguration(channel, true)) return PrinterOutcome::kFailed;
    if (!o_.getprtcfg.empty() && !TransferConfiguration(channel, false)) return PrinterOutcome::kFailed;
    if (!o_.upload.empty() && !UploadFile(channel)) return PrinterOutcome::kFailed;
    if (!o_.image.empty()) {
      console_.Progress("# Sending image ... ");
      if (!Twl_Api_Pio_PrinterPrintImage(handle.get(), o_.image.c_str(), 1000)) {
        console_.Progress("failed\n");
        return PrinterOutcome::kFailed;
      }
      console_.Progress("done\n");
    }
    // The reset comes last because uploaded data and configuration take effect only after one;
    // placed earlier, it would leave them waiting for another reset.
    if (o_.reset && !Reset(handle.get())) return PrinterOutcome::kFailed;
    console_.Progress(Format("# Closing connection to printer \"%s\" ... ", printer.c_str()));
    // Closed here rather than at the end of the scope, so that "done" is printed after the close.
    handle.reset();
    console_.Progress("done\n");
    return PrinterOutcome::kDone;
  }

  bool SendCommand(void* handle) {
    Pause(100);
    Twl_Api_Pio_PrinterReadClear(handle);
    Pause(100);
    console_.Progress("# Sending command ... ");
    // Two step texts are now open, so both ways out print two closing pieces: "failed" twice or
    // "done" twice.
    console_.Progress(Format("# Sending command \"%s\" to printer ...", o_.cmd.c_str()));
    // Takes the text of the first step that fails; still null after the chain means the whole
    // command was written.
    const char* reason = nullptr;
    // Translates the coded text of -cmd into raw bytes. The session lives until the function
    // returns, so it is still there while the bytes obtained from it are written.
    std::unique_ptr<CommandSession, void (*)(CommandSession*)> session(
        Twl_Tb_Cmd_InitCoded(o_.cmd.data(), static_cast<uint32_t>(o_.cmd.size())), Twl_Tb_Cmd_Exit);
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    if (o_.cmd.empty()) {
      reason = "Command data missing";
    } else if (!session) {
      reason = "Command initialization failed";
    } else if (!Twl_Tb_Cmd_GetRaw(session.get(), &bytes, &count) || bytes == nullptr) {
      reason = "Raw command data failure";
    } else if (Twl_Api_Pio_PrinterWrite(handle, bytes, count, 5000) != static_cast<int>(count)) {
      // A partial write counts as a failure: of a 10-byte command, a result of 6 ends up here just
      // as an error result does.
      reason = "Could not send command to printer";
    }
    if (reason != nullptr) {
      console_.Progress("failed\n");
      console_.Error(Format("Sending command to printer failed - %s", reason));
      console_.Progress("failed\n");
      return false;
    }
    // With the pauses before and after, a successful command waits 3800 ms in all: 200 before
    // sending and 3600 behind it.
    Pause(2500);
    console_.Progress("done\n");
    Pause(100);
    Pause(1000);
    console_.Progress("done\n");
    return true;
  }

  bool Reset(void* handle) {
    console_.Progress("# Resetting printer ... ");
    Pause(100);
    Twl_Api_Pio_PrinterReadClear(handle);
    Pause(100);
    const auto& reset = pcl::kResetCommand;
    // As with a command, anything but the full length written is a failure. A successful reset
    // waits 200 ms before sending and 1000 ms after, before the caller closes the connection.
    if (Twl_Api_Pio_PrinterWrite(handle, reset.data(), static_cast<uint32_t>(reset.size()), 500) !=
        static_cast<int>(reset.size())) {
      console_.Progress("failed\n");
      console_.Error("Reset printer failed - Could not send hard reset command to printer");
      return false;
    }
    Pause(1000);
    console_.Progress("done\n");
    return true;
  }

  bool TransferConfiguration(dx::ByteChannel& channel, bool upload) {
    // Checked when the action is reached, so a command sent earlier in the same pass has already
    // gone to the printer.
    if (hooks_.configuration == nullptr) {
      console_.Error(upload ? "Uploading configuration failed - Configuration exchange not built in"
                            : "Downloading configuration failed - Configuration exchange not built in");
      return false;
    }
    return upload ? hooks_.configuration->Upload(channel, o_.setprtcfg, !o_.printer.empty(), console_)
                  : hooks_.configuration->Download(channel, o_.getprtcfg, console_);
  }

  // Reads and checks the upload file once for the run; prints the loading
  // and validating lines only when they fail (they belong behind the
  // connection lines of each printer otherwise).
  bool LoadUploadFile() {
    // Prints the step, its "failed" and the error line, and returns false so that callers can
    // return its result directly.
    auto fail = [&](const char* step, const std::string& reason) {
      console_.Progress(step);
      console_.Progress("failed\n");
      console_.Error("Upload data file failed - " + reason);
      return false;
    };
    platform::FileReadFailure failure;
    std::optional<std::vector<uint8_t>> file =
        platform::ReadRegularFile(o_.upload, upload::kMaximumFileSize, &failure);
    if (!file)
      return fail(kLoadingStep, Format("Failed loading upload data from file (%s: %s)", o_.upload.c_str(),
                                       failure.reason.c_str()));
    // The file must sit in its final place before it is checked, because the result holds spans
    // into it. Replacing upload_ later without checking again would leave those spans dangling.
    upload_.emplace(std::move(*file));
    upload_check_ = upload::CheckUploadFile(*upload_);
    // upload_ stays filled when the check fails. That does no harm because the failure ends the
    // run, so UploadFile is not reached with an invalid file.
    if (!upload_check_.valid()) {
      console_.Progress(kLoadingStep);
      console_.Progress("done\n");
      return fail(kValidatingStep, "Failed validating upload data from file");
    }
    return true;
  }

  // Needs a successful LoadUploadFile before it. The loading and validating lines report that
  // earlier work, repeated here so that each printer's output shows the full sequence.
  bool UploadFile(dx::ByteChannel& channel) {
    console_.Progress(kLoadingStep);
    console_.Progress("done\n");
    console_.Progress(kValidatingStep);
    console_.Progress("done\n");
    const std::span<const uint8_t> file = *upload_;
    const upload::UploadFileCheckResult& check = upload_check_;
    // Goes out through Always, so the listing appears even when silent mode is on too.
    if (o_.verbose) console_.Always(HeaderListing(file, *check.info));

    console_.Progress("# Uploading data ");
    // Only the block area is sent as data; of the rest, the content mask is handed over
    // separately.
    const std::span<const uint8_t> data = check.info->block_area;
    uint64_t at_last_dot = 0;
    dx::DataExchangeHooks exchange_hooks;
    exchange_hooks.progress = [&](uint64_t sent, uint64_t total) {
      // A dot needs more than a sixteenth of the total since the last one. With a total of 1600
      // and steps of 64, dots come at 128, 256 and so on, 12 in all.
      if (sent - at_last_dot > total / 16) {
        console_.Progress(".");
        at_last_dot = sent;
      }
    };
    // Set only when the caller gave a pause, so that an empty function does not replace what the
    // exchange does by default.
    if (hooks_.pause) exchange_hooks.pause = hooks_.pause;
    const dx::DataExchangeResult result = dx::UploadDataExchange(
        channel, check.info->content_mask, data, dx::ServiceToolExchangeSettings(o_.secure), exchange_hooks);
    if (!result.ok()) {
      console_.Error(Format("Upload data failed - %s", ExchangeFailureText(result.failure)));
      console_.Progress(" failed\n");
      console_.Error("Upload data file failed - Upload data failed");
      return false;
    }
    console_.Progress(" done\n");
    return true;
  }

  // Run only refers to the options, console and hooks; all three must outlive it.
  const ServiceToolOptions& o_;
  const ServiceConsole& console_;
  const ServiceRunHooks& hooks_;
  // Not cleared between printers: after one closed channel, ActOn reports kNotOpened for later
  // printers too, even where their own actions succeed. The exit code is -1 by then anyway.
  bool not_opened_ = false;
  bool restored_ = false;
  std::optional<std::vector<uint8_t>> upload_;  // the upload file, read before the first channel opened
  upload::UploadFileCheckResult upload_check_;   // spans into upload_
};

}  // namespace

int RunServiceTool(std::span<const std::string> arguments, const ProgramIdentity& identity,
                   const ServiceConsole::Sink& sink, const ServiceRunHooks& hooks) {
  const ParsedArguments parsed = ParseServiceArguments(arguments);
  const ServiceToolOptions& o = parsed.options;
  // Silent mode comes from the parsed options, so the console can be made only after parsing; the
  // fault lines below appear in either mode.
  const ServiceConsole console(sink, identity, o.silent);
  if (parsed.fault == ArgumentFault::kInvalidOption)
    console.Error(Format("Invalid argument (argument #%d, \"%s\")", parsed.fault_position,
                         parsed.fault_argument.c_str()));
  if (parsed.fault == ArgumentFault::kValueTooLong)
    console.Error(Format("Argument value longer than %zu characters (argument #%d)", kMaxOptionValue,
                         parsed.fault_position));
  if (!o.silent || parsed.ShowsUsage()) console.Always(BannerText(identity));
  if (parsed.ShowsUsage()) console.Always(UsageText(identity));
  // The command is asked for separately because HasAction leaves it out. Without this test, a run
  // with only -cmd would end here.
  if (parsed.fault != ArgumentFault::kNone || (!o.HasAction() && o.cmd.empty())) return -1;

  const std::optional<std::vector<std::string>> listed = ProductLinePrinters();
  if (!listed) {
    // A damaged registry lists no printer, but is not a machine without any.
    const uint32_t error = platform::GetLastError();
    console.Error(platform::registry::IsFileError(error) ? "Cannot list the printers: " + platform::registry::DescribeError(error)
                                                 : Format("Cannot list the printers (error %u)", error));
    return -1;
  }
  const std::vector<std::string>& printers = *listed;
  // One file would hold only the last printer's entries or block.
  if (!o.getdrvcfg.empty() && o.printer.empty() && printers.size() > 1) {
    console.Error("Saving the driver configuration of several printers needs -printer");
    return -1;
  }
  // Refused before any printer is touched. With just one printer listed, the file has a single
  // source and -printer may be left out.
  if (!o.getprtcfg.empty() && o.printer.empty() && printers.size() > 1) {
    console.Error("Saving the printer configuration of several printers needs -printer");
    return -1;
  }
  // One object serves all printers, so the upload file is read once and a restore into any of them
  // is remembered.
  Run run(o, console, hooks);
  bool not_opened = false;
  for (const std::string& printer : printers) {
    // The name must match exactly, including upper and lower case.
    if (!o.printer.empty() && printer != o.printer) continue;
    const PrinterOutcome outcome = run.ActOn(printer);
    if (outcome == PrinterOutcome::kFailed) return -1;
    not_opened = not_opened || outcome == PrinterOutcome::kNotOpened;
    if (!o.printer.empty()) return not_opened ? -1 : 0;
  }
  // A named printer that was found has already returned from inside the loop, so getting here with
  // a name means none matched.
  if (!o.printer.empty()) {
    console.Error(Format("Did not find printer \"%s\"", o.printer.c_str()));
    return -1;
  }
  // Each printer was passed by as having no entry in the file, so the restore that was asked for
  // did not happen. With no printers listed this is not an error, and the run returns 0.
  if (!o.setdrvcfg.empty() && !printers.empty() && !run.restored()) {
    console.Error("Restoring driver config file failed - Driver configuration file holds no registry entry of any "
                  "printer");
    return -1;
  }
  return not_opened ? -1 : 0;
}

}  // namespace twl::svc

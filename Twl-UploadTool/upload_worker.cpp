/*
 * Runs one upload as a sequence of phases on the worker thread: open the printer, validate the
 * file, exchange the data, optionally reset, close. UploadFileThread checks its parameters and
 * then hands over to Upload, whose Run stops at the first step that fails or is cancelled. Fail
 * and Cancel are the two early ways out, and both release the channel. Whichever way a job with a
 * context ends, Finished is the last call made on the dialog.
 */
#include "Twl-UploadTool/upload_worker.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "Twl-UploadTool/upload_file_view.h"
#include "Twl-UploadTool/upload_tool_state.h"
#include "common/data_exchange/data_exchange_status.h"
#include "common/printer_command_language.h"
#include "common/upload_file/upload_file_reader.h"

namespace twl::upload_tool {
namespace {

constexpr uint32_t kOpenTimeoutMs = 5000;
constexpr uint32_t kResetWriteTimeoutMs = 5000;
constexpr uint32_t kAroundResetMs = 1000;
constexpr uint32_t kAfterCloseMs = 1000;
constexpr uint32_t kCompletedWaitMs = 1000;
constexpr uint32_t kCancelledWaitMs = 1000;

constexpr const char* kCancelledStatus = "\nUPLOAD OF FILE TO PRINTER CANCELLED";

// These numbers are the dialog's phase positions. The reset and close phases are not listed
// because the position of the close depends on whether a reset is requested.
enum Phase { kOpen = 0, kValidate = 1, kStart = 2, kUpload = 3, kTerminate = 4 };

// The phase of an exchange step.
int PhaseOf(dx::DataExchangeStep step) {
  // A value outside the three steps falls through to kStart, which keeps the index into kStepTexts
  // within the table.
  switch (step) {
    case dx::DataExchangeStep::kStart: return kStart;
    case dx::DataExchangeStep::kPackets: return kUpload;
    case dx::DataExchangeStep::kEnd: return kTerminate;
  }
  return kStart;
}

struct StepTexts {
  const char* running;
  const char* status;
  const char* done;
};
// Indexed by phase minus kStart, so the order must follow the Phase values: kUpload is 3 and takes
// entry 1.
const StepTexts kStepTexts[] = {
    {"Starting data exchange with printer ....", "\nSTARTING DATA EXCHANGE WITH PRINTER\n",
     "Data exchange with printer started"},
    {"Uploading data to printer ....", "\nUPLOADING DATA TO PRINTER\n", "Data uploaded to printer"},
    {"Ending data exchange with printer ....", "\nENDING DATA EXCHANGE WITH PRINTER\n",
     "Data exchange with printer ended"},
};

class Upload {
 public:
  Upload(DioContext* context, const UploadRequest& request, const char* printer)
      : dialog_(context, request.pause), request_(request), printer_(printer) {}

  void Run() {
    // Phase 5 is the reset when one is requested, which moves the close to 6; without it the close
    // takes 5 and the phases have no gap.
    const int close_phase = request_.reset_after_upload ? 6 : 5;
    dialog_.Title("TREVALO UPLOAD TOOL - UPLOADING FILE TO PRINTER ...");
    dialog_.PhaseText(kOpen, kOpenPhase);
    dialog_.PhaseText(kValidate, "Validate upload data");
    dialog_.PhaseText(kStart, "Start data exchange with printer");
    dialog_.PhaseText(kUpload, "Upload of data to printer");
    dialog_.PhaseText(kTerminate, "Terminate data exchange with printer");
    if (request_.reset_after_upload) dialog_.PhaseText(5, "Reset printer");
    dialog_.PhaseText(close_phase, kClosePhase);
    // Set before any work starts, so a failure or cancel leaves 2 as the result; only a job that
    // reaches the end replaces it with 1.
    dialog_.ReturnValue(2);

    dialog_.PhaseActive(kOpen);
    dialog_.PhaseText(kOpen, kOpening);
    dialog_.Status(kOpeningStatus);
    channel_ = request_.opener->Open(printer_, kOpenTimeoutMs);
    if (!channel_) return Fail(kOpenError);
    dialog_.PhaseText(kOpen, kOpened);
    dialog_.PhaseDone(kOpen);
    // Stop requests are looked at between phases, so opening the printer is not interrupted and
    // its channel is there for Cancel to close.
    if (dialog_.StopRequested()) return Cancel();

    dialog_.PhaseActive(kValidate);
    dialog_.PhaseText(kValidate, "Validating upload data ....");
    dialog_.Status("\nVALIDATING UPLOAD DATA\n");
    const std::optional<std::string> invalid = Validate();
    if (invalid) return Fail(*invalid);
    dialog_.PhaseText(kValidate, "Upload data validated");
    dialog_.PhaseDone(kValidate);

    // Exchange has already reported its failure or cancel and released the channel, so nothing may
    // follow here.
    if (!Exchange()) return;

    if (request_.reset_after_upload) {
      dialog_.PhaseActive(5);
      dialog_.PhaseText(5, "Resetting printer ....");
      dialog_.Status("\nRESETTING PRINTER\n");
      dialog_.Pause(kAroundResetMs);
      // A partly written command counts as a failure, just as one not written at all.
      if (channel_->Write(pcl::kResetCommand, kResetWriteTimeoutMs) != pcl::kResetCommand.size()) {
        return Fail("ERROR\nCOULD NOT RESET PRINTER");
      }
      dialog_.Pause(kAroundResetMs);
      dialog_.PhaseText(5, "Printer resetted");
      dialog_.PhaseDone(5);
      if (dialog_.StopRequested()) return Cancel();
    }

    dialog_.PhaseActive(close_phase);
    dialog_.PhaseText(close_phase, kClosing);
    dialog_.Status(kClosingStatus);
    const bool closed = channel_->Close();
    // The channel is dropped before the result is looked at, so that Fail does not close it a
    // second time.
    channel_.reset();
    if (!closed) return Fail(kCloseError);
    dialog_.Pause(kAfterCloseMs);
    dialog_.PhaseText(close_phase, kClosed);
    dialog_.PhaseDone(close_phase);
    dialog_.Status("\nUPLOAD OF FILE TO PRINTER COMPLETED");
    // The result is not needed: a stop only shortens this wait, and the job still counts as
    // completed because the channel is already closed.
    dialog_.WaitOrStop(kCompletedWaitMs);
    dialog_.Completed();
    dialog_.ReturnValue(1);
    dialog_.WaitForStop();
  }

  WorkerDialog& dialog() { return dialog_; }

 private:
  std::optional<std::string> Validate() {
    // The file is read again here although UploadFileThread has checked it, so the bytes sent are
    // the very ones this check passed, even if the file changed in between.
    file_ = LoadUploadFile(request_.path);
    if (!file_) return "ERROR\nNO UPLOAD DATA AVAILABLE";
    if (file_->empty()) return "ERROR\nCOULD NOT ACCESS UPLOAD DATA";
    const upload::UploadFileCheckResult check = upload::CheckUploadFile(*file_);
    if (check.check == upload::UploadFileCheck::kWrongChecksum) return "ERROR\nUPLOAD FILE CHECKSUM ERROR";
    if (!check.valid()) return "ERROR\nINVALID EXCHANGE FILE HEADER";
    // A span owns no bytes, so file_ must stay loaded and unchanged until the exchange is over.
    block_area_ = check.info->block_area;
    // The mask sent is that of the blocks the walk visits, as the printer
    // sees them; the header's field is not trusted for it.
    content_mask_ = static_cast<uint16_t>(upload::WalkUploadBlocks(block_area_).content_mask);
    return std::nullopt;
  }

  // Runs the data exchange; false when it ended the job (failure or cancel).
  bool Exchange() {
    // The hooks capture active and shown by reference, so they must not be called after this
    // method returns.
    dx::DataExchangeHooks hooks;
    int active = -1;
    hooks.step_begins = [&](dx::DataExchangeStep step) {
      // The exchange announces only beginnings, so each new step marks the one before it as done;
      // -1 means no step has begun yet.
      if (active >= 0) {
        dialog_.PhaseText(active, kStepTexts[active - kStart].done);
        dialog_.PhaseDone(active);
      }
      active = PhaseOf(step);
      dialog_.PhaseActive(active);
      dialog_.PhaseText(active, kStepTexts[active - kStart].running);
      dialog_.Status(kStepTexts[active - kStart].status);
    };
    int shown = -1;
    hooks.progress = [&](uint64_t sent, uint64_t total) {
      // Sending 512 of 4096 bytes gives 125. A total of 0 shows as full instead of dividing by
      // zero, and the 64-bit product leaves room for large files.
      const int per_mille = total ? static_cast<int>(sent * 1000 / total) : 1000;
      // Repeated values are dropped, so many small packets cause at most one dialog update per
      // changed value; starting at -1 lets a first 0 through.
      if (per_mille != shown) dialog_.PhaseProgress(kUpload, per_mille);
      shown = per_mille;
    };
    hooks.stop_requested = [&] { return dialog_.StopRequested(); };
    hooks.pause = [&](uint32_t ms) { dialog_.Pause(ms); };
    const dx::DataExchangeResult result = dx::UploadDataExchange(
        *channel_, content_mask_, block_area_, dx::UploadToolExchangeSettings(request_.handshake_free), hooks);
    // A cancel is handled apart from the failures because ExchangeFailureText has no text for it.
    if (result.failure == dx::DataExchangeFailure::kCancelled) {
      Cancel();
      return false;
    }
    if (!result.ok()) {
      Fail(ExchangeFailureText(result));
      return false;
    }
    // No further step begins after the last one, so it is marked as done here and not in the hook.
    dialog_.PhaseText(kTerminate, kStepTexts[kTerminate - kStart].done);
    dialog_.PhaseDone(kTerminate);
    if (dialog_.StopRequested()) {
      Cancel();
      return false;
    }
    return true;
  }

  // Shows the error first, then frees the printer before waiting, so the channel is not held while
  // the message stays open. The channel may be null, as after a failed open.
  void Fail(const std::string& text) {
    dialog_.Error(text);
    if (channel_) channel_->Close();
    channel_.reset();
    dialog_.WaitForStop();
  }

  // Unlike Fail this does not wait for the user, since a stop request is what leads here; the
  // pause keeps the status readable for a moment.
  void Cancel() {
    dialog_.Status(kCancelledStatus);
    dialog_.Pause(kCancelledWaitMs);
    if (channel_) channel_->Close();
    channel_.reset();
  }

  WorkerDialog dialog_;
  // The request and the printer name are borrowed from the context's values and must stay alive
  // until Run returns.
  const UploadRequest& request_;
  const char* printer_;
  std::unique_ptr<link::PrinterChannel> channel_;
  std::optional<std::vector<uint8_t>> file_;
  std::span<const uint8_t> block_area_;
  uint16_t content_mask_ = 0;
};

}  // namespace

std::string ExchangeFailureText(const dx::DataExchangeResult& result) {
  switch (result.failure) {
    case dx::DataExchangeFailure::kStartNotSent:
      return "ERROR\nCOULD NOT SEND START DATA EXCHANGE REQUEST TO PRINTER";
    case dx::DataExchangeFailure::kNoStartAnswer:
      return "ERROR\nPRINTER DID NOT RESPOND TO START DATA EXCHANGE REQUEST";
    case dx::DataExchangeFailure::kPacketsNotSent:
      return "ERROR\nCOULD NOT SEND DATA UPLOAD REQUEST TO PRINTER";
    case dx::DataExchangeFailure::kEndNotSent:
      return "ERROR\nCOULD NOT SEND END DATA EXCHANGE REQUEST TO PRINTER";
    case dx::DataExchangeFailure::kNoEndAnswer:
      return "ERROR\nPRINTER DID NOT RESPOND TO END DATA EXCHANGE REQUEST";
    case dx::DataExchangeFailure::kStartRefused:
    case dx::DataExchangeFailure::kEndRefused: {
      char text[128];
      // A status of 5 prints as 0x05. The temporary string lives until the call ends, and a text
      // too long for the buffer is cut, still terminated.
      std::snprintf(text, sizeof text, "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x%2.2X / %s)",
                    unsigned{result.status}, std::string(dx::DataExchangeStatusText(result.status)).c_str());
      return text;
    }
    case dx::DataExchangeFailure::kDataTooLarge:
      return "ERROR\nINVALID EXCHANGE FILE HEADER";
    case dx::DataExchangeFailure::kNone:
    case dx::DataExchangeFailure::kCancelled:
      break;
  }
  return {};
}

uint32_t UploadFileThread(DioContext* context) {
  if (!context) return 0;
  const auto* request = static_cast<const UploadRequest*>(context->value2);
  const char* printer = static_cast<const char*>(context->value1);
  // The order matters: the request is tested before its opener and path are read. The file is
  // checked here before the printer is opened at all.
  if (!request || !request->opener || !printer ||
      !FileFields(LoadUploadFile(request->path)).valid) {
    // A missing request has no pause function to offer, so an empty one is passed and real time
    // applies.
    WorkerDialog dialog(context, request ? request->pause : PauseFunction());
    dialog.Error("ERROR\nINVALID PARAMETERS IN THREAD");
    dialog.WaitForStop();
    dialog.Finished();
    return 0;
  }
  Upload upload(context, *request, printer);
  upload.Run();
  upload.dialog().Finished();
  return 0;
}

}  // namespace twl::upload_tool

/*
 * Carries out one upload file job on a progress dialog's worker thread. RunUploadWriterJob passes
 * the job and an outcome slot to the dialog as its two values; UploadWriterWorker reads them back,
 * checks them and hands over to RunJob. RunJob builds the block data, writes the file and moves
 * the dialog through its phases, leaving early through Fail or Cancelled. Each ending sets the
 * outcome first and then waits on the context's stop flag, and only after that does the worker
 * mark itself finished.
 */
#include "toolkit/upload_builder/upload_writer_job.h"

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/core/tick.h"

namespace twl::builder {
namespace {

// The stop flag is polled, so a stop is noticed up to about this much late, and a time limit can
// overrun by about as much.
constexpr uint32_t kPollMs = 50;
constexpr uint32_t kLingerMs = 1000;

// Waits until the dialog asks to stop or, with a limit, until that many
// milliseconds have passed.
void WaitForStop(DioContext* context, uint32_t limit_ms = 0) {
  const uint32_t start = platform::TickCount();
  while (!context->StopRequested()) {
    // A limit of 0 means no limit, not no wait. With a 32-bit tick count the unsigned difference
    // survives a wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms.
    if (limit_ms != 0 && platform::TickCount() - start >= limit_ms) return;
    platform::Sleep(kPollMs);
  }
}

// Waits without a limit, so the error stays on show until a stop is asked for. The text goes
// through "%s" because it can hold a file path, whose percent signs would otherwise be read as
// format codes.
void Fail(DioContext* context, UploadJobOutcome* outcome, const std::string& text) {
  Twl_Tb2_DioThreadHasError(context, "%s", text.c_str());
  if (outcome) *outcome = UploadJobOutcome::kFailed;
  WaitForStop(context);
}

void Cancelled(DioContext* context, UploadJobOutcome* outcome, const UploadJobTexts& texts) {
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", texts.cancelled_status.c_str());
  if (outcome) *outcome = UploadJobOutcome::kCancelled;
  // Returns at once when the stop flag is already set; the limit matters only if `build` reported
  // stopped without it.
  WaitForStop(context, kLingerMs);
  // The stop flag is set only once closing was asked for, so the dialog
  // ends as soon as the worker has finished.
}

// The job's steps; returns with the outcome set, the finish left to the caller.
void RunJob(DioContext* context, UploadWriterJob& job, UploadJobOutcome* outcome) {
  const UploadJobTexts& texts = job.texts;
  Twl_Tb2_DioSetDlgTitle(context, texts.title.c_str());
  for (size_t phase = 0; phase < texts.phase_texts.size(); ++phase) {
    Twl_Tb2_DioSetDlgPhaseTxt(context, static_cast<int>(phase), "%s", texts.phase_texts[phase].c_str());
  }
  // Set to 2 up front so that every early return below leaves it; only the completed path changes
  // it to 1.
  Twl_Tb2_DioSetDlgReturnVal(context, 2);

  const bool processing = !texts.processing_active.empty();
  BlockDataResult built;
  if (processing) {
    Twl_Tb2_DioSetDlgPhaseActive(context, 0);
    Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "%s", texts.processing_active.c_str());
    Twl_Tb2_DioSetDlgStatusTxt(context, "%s", texts.processing_status.c_str());
    built = job.build([context](int per_mille) {
      Twl_Tb2_DioSetDlgPhaseProgress(context, 0, per_mille);
      return context->StopRequested();
    });
    // Checked before the error text, so a result carrying both counts as cancelled.
    if (built.stopped) return Cancelled(context, outcome, texts);
    if (!built.error.empty()) return Fail(context, outcome, built.error);
    Twl_Tb2_DioSetDlgPhaseTxt(context, 0, "%s", texts.processing_done.c_str());
    Twl_Tb2_DioSetDlgPhaseDone(context, 0);
    // Catches a stop that came after the last progress call `build` made.
    if (context->StopRequested()) return Cancelled(context, outcome, texts);
  }

  // The file itself is made only when it is written whole, under a temporary
  // name beside the target; "opening" asks nothing of the disk yet.
  const int open_phase = processing ? 1 : 0;
  // The opening phase is number 1 after a processing step and number 0 without one.
  Twl_Tb2_DioSetDlgPhaseActive(context, open_phase);
  Twl_Tb2_DioSetDlgPhaseTxt(context, open_phase, "Opening binary upload file ....");
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nOPENING BINARY UPLOAD FILE");
  Twl_Tb2_DioSetDlgPhaseTxt(context, open_phase, "Binary upload file opened");
  Twl_Tb2_DioSetDlgPhaseDone(context, open_phase);
  if (context->StopRequested()) return Cancelled(context, outcome, texts);

  if (!processing) {
    // No phase shows progress here, so the per mille value is dropped and the callback only passes
    // on the stop request.
    built = job.build([context](int) { return context->StopRequested(); });
    if (built.stopped) return Cancelled(context, outcome, texts);
    if (!built.error.empty()) return Fail(context, outcome, built.error);
  }
  // The writer is not given the context, so a stop asked for during this call is noticed only
  // after it returns.
  const upload::UploadFileError written = upload::WriteUploadFile(
      job.upload_path, {job.block_type, job.contents_word, job.application, built.data});
  if (written != upload::UploadFileError::kNone) {
    return Fail(context, outcome, upload::UploadFileErrorText(written, job.upload_path.string()));
  }
  Twl_Tb2_DioSetDlgPhaseTxt(context, open_phase, "Binary upload file opened");
  Twl_Tb2_DioSetDlgPhaseDone(context, open_phase);
  if (context->StopRequested()) return Cancelled(context, outcome, texts);

  const int close_phase = open_phase + 1;
  Twl_Tb2_DioSetDlgPhaseActive(context, close_phase);
  Twl_Tb2_DioSetDlgPhaseTxt(context, close_phase, "Closing binary upload file ....");
  Twl_Tb2_DioSetDlgStatusTxt(context, "\nCLOSING BINARY UPLOAD FILE");
  Twl_Tb2_DioSetDlgPhaseTxt(context, close_phase, "Binary upload file closed");
  Twl_Tb2_DioSetDlgPhaseDone(context, close_phase);

  if (outcome) *outcome = UploadJobOutcome::kWritten;
  Twl_Tb2_DioSetDlgStatusTxt(context, "%s", texts.completed_status.c_str());
  WaitForStop(context, kLingerMs);
  Twl_Tb2_DioThreadIsCompleted(context);
  // Set before the last wait, since the dialog may end once the worker returns. A stop during the
  // linger above still gets here, and the wait below then returns at once.
  Twl_Tb2_DioSetDlgReturnVal(context, 1);
  WaitForStop(context);
}

}  // namespace

UploadJobTexts FontJobTexts() {
  UploadJobTexts texts;
  texts.title = "TREVALO FONT TOOL - CREATING FONT UPLOAD FILE ...";
  texts.phase_texts = {"Process selected fonts", "Open binary upload file", "Write font data to binary upload file",
                       "Close binary upload file"};
  // Being non-empty, this makes RunJob call `build` as phase 0, ahead of the opening phase.
  texts.processing_active = "Processing fonts ....";
  texts.processing_status = "\nPROCESSING FONTS";
  texts.processing_done = "Fonts processed";
  texts.completed_status = "\nCREATING FONT UPLOAD FILE COMPLETED";
  texts.cancelled_status = "\nWRITING CONFIGURATION DATA TO FILE CANCELLED";
  return texts;
}

uint32_t UploadWriterWorker(DioContext* context) {
  if (context == nullptr) return 0;
  auto* job = static_cast<UploadWriterJob*>(context->value1);
  auto* outcome = static_cast<UploadJobOutcome*>(context->value2);
  // An empty `build` is refused here because calling an empty std::function throws.
  if (job == nullptr || !job->build) {
    Fail(context, outcome, "ERROR\nINVALID PARAMETERS IN THREAD");
  } else {
    RunJob(context, *job, outcome);
  }
  // Reached after success, failure and cancellation alike, once their waits are over.
  context->SetFinished();
  return 0;
}

int RunUploadWriterJob(platform::ui::Window* parent, UploadWriterJob& job, UploadJobOutcome* outcome) {
  UploadJobOutcome local = UploadJobOutcome::kNotRun;
  UploadJobOutcome& result = outcome ? *outcome : local;
  // Reset before the dialog starts, so a value left from an earlier job can't pass for this one's
  // if the worker never runs.
  result = UploadJobOutcome::kNotRun;
  return Twl_Tb2_DioDoDialogIo(parent, nullptr, &UploadWriterWorker, &job, &result, nullptr);
}

}  // namespace twl::builder

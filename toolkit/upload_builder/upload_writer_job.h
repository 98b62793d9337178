// The job every upload-file builder runs in the second tool box's progress
// dialog: an optional step that turns the tool's pictures or records into the
// block data (with its own progress), opening the upload file, writing it
// through the shared upload file writer, closing it, and the completion,
// error and cancellation texts of the builders.
//
// The file is written under a temporary name and put in place only once it
// is whole (upload_file_writer.h), so a failure at any step leaves a file
// that was there before as it was.
//
// Threads: RunUploadWriterJob runs on the tool's user-interface thread and
// blocks in the modal progress dialog; the job's `build` runs on the dialog's
// worker thread, while the user-interface thread waits in that dialog and
// changes nothing the job reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/dio_context.h"

namespace platform::ui {
class Window;
}

namespace twl::builder {

// What one tool's job shows.
struct UploadJobTexts {
  std::string title;                     // "TREVALO IMAGE TOOL - CREATING IMAGE UPLOAD FILE ..."
  std::vector<std::string> phase_texts;  // set before the work begins; fixes the number of phases
  // The processing step (empty `processing_active`: the tool has none, its
  // block data are built right after the file is opened).
  std::string processing_active;         // "Processing images ...."
  std::string processing_status;         // "\nPROCESSING IMAGES"
  std::string processing_done;           // "Images processed"
  std::string completed_status;          // "\nCREATING IMAGE UPLOAD FILE COMPLETED"
  std::string cancelled_status;          // "\nWRITING CONFIGURATION DATA TO FILE CANCELLED"
};

// The texts of the font tool's job, which the wide font tool shows as well.
UploadJobTexts FontJobTexts();

// What `build` hands back: the block data, or the text of the failure
// ("ERROR\n..."), or neither when it stopped because a stop was asked for.
struct BlockDataResult {
  std::vector<uint8_t> data;
  std::string error;
  bool stopped = false;
};

// Reports progress (0 to 1000) of the processing step and tells whether a
// stop has been asked for (true: the builder should end early, stopped).
using ProcessingProgress = std::function<bool(int per_mille)>;

struct UploadWriterJob {
  UploadJobTexts texts;
  std::filesystem::path upload_path;
  uint16_t block_type = 0;
  std::string contents_word;  // "REGISTERED IMAGES", ...
  std::string application;    // "Twl-ImageTool", "Twl-FontTool-V1.00", ...
  std::function<BlockDataResult(const ProcessingProgress&)> build;
};

// How a job ended, for the tools' tests.
enum class UploadJobOutcome { kNotRun, kWritten, kFailed, kCancelled };

// Runs `job` in the progress dialog over `parent` (default title) and
// returns the dialog's result: 1 when the file was written and the dialog
// closed, 2 otherwise.
int RunUploadWriterJob(platform::ui::Window* parent, UploadWriterJob& job, UploadJobOutcome* outcome = nullptr);

// The worker procedure (value 1: the UploadWriterJob; value 2, when not null,
// an UploadJobOutcome to fill in). Without a job it reports
// "ERROR\nINVALID PARAMETERS IN THREAD".
uint32_t UploadWriterWorker(DioContext* context);

}  // namespace twl::builder

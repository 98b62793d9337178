// The builders' writer job in the progress dialog: the phases a job with a
// processing step goes through, a cancel while it processes, a failure to
// build that leaves an existing file alone, and a worker without its job.
#include "toolkit/upload_builder/upload_writer_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "toolkit/upload_builder/testing/tool_testing.h"
#include "common/upload_file/upload_file_reader.h"
#include "platform/testing/scoped_machine_root.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"

namespace twl::builder {
namespace {

namespace fs = std::filesystem;
using platform::ui::testing::UiThread;
using platform::ui::testing::User;

// Control ids in the progress dialog; the text of phase n is kPhase0 + n, so the third phase has
// 3002.
constexpr int kPhase0 = 3000;
constexpr int kCloseButton = 3010;
constexpr int kStatus = 3011;

// Fills in a job with four phases, the first of them the processing step. Each test passes its own
// `build`, which decides whether the job writes, stops or fails.
UploadWriterJob TestJob(const fs::path& path, std::function<BlockDataResult(const ProcessingProgress&)> build) {
  UploadWriterJob job;
  job.texts.title = "TEST TOOL - CREATING UPLOAD FILE ...";
  job.texts.phase_texts = {"Process", "Open", "Write", "Close"};
  job.texts.processing_active = "Processing ....";
  job.texts.processing_status = "\nPROCESSING";
  job.texts.processing_done = "Processed";
  job.texts.completed_status = "\nCOMPLETED";
  job.texts.cancelled_status = "\nCANCELLED";
  job.upload_path = path;
  job.block_type = 6;
  job.contents_word = "REGISTERED IMAGES";
  job.application = "Test-Tool";
  job.build = std::move(build);
  return job;
}

// Runs the dialog on the user-interface thread while the test thread acts as the user.
// RunUploadWriterJob fills outcome_ through a pointer, so the tests read it only after Result()
// has waited for the run to end.
class WriterJob : public ::testing::Test {
 protected:
  // thread_ is declared before user_, so it is already constructed when user_ receives it.
  WriterJob() : user_(thread_) {}
  // Starts the job on the user-interface thread; the dialog is open on return.
  void Start(UploadWriterJob& job) {
    // The lambda holds `job` by reference, so the caller's job must live until the run has ended.
    result_ = thread_.Start([&] { return RunUploadWriterJob(nullptr, job, &outcome_); });
    ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == 300; }));
  }
  int Result() {
    EXPECT_EQ(result_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // get() uses up the future, so Result() can be called once for each started run.
    return result_.get();
  }

  platform::testing::ScopedMachineRoot root_;
  UiThread thread_;
  User user_;
  std::future<int> result_;
  UploadJobOutcome outcome_ = UploadJobOutcome::kNotRun;
};

TEST_F(WriterJob, PhasesOfAJobThatWritesItsFile) {
  const fs::path path = root_.path() / "out.TwlBin";
  UploadWriterJob job = TestJob(path, [](const ProcessingProgress& progress) {
    progress(500);
    return BlockDataResult{{1, 2, 3}, {}, false};
  });
  Start(job);
  ASSERT_TRUE(testing::FinishProgressDialog(user_, "\nCOMPLETED"));
  EXPECT_EQ(Result(), 1);
  EXPECT_EQ(outcome_, UploadJobOutcome::kWritten);
  const std::vector<uint8_t> file = testing::ReadFileBytes(path);
  // The file is 345 bytes longer than its block data: 3 + 345 = 348.
  ASSERT_EQ(file.size(), 3u + 345);
  EXPECT_TRUE(upload::CheckUploadFile(file).valid());
}

TEST_F(WriterJob, TheTextsEachPhaseEndsWith) {
  const fs::path path = root_.path() / "out.TwlBin";
  UploadWriterJob job = TestJob(path, [&](const ProcessingProgress&) { return BlockDataResult{{7}, {}, false}; });
  Start(job);
  // Waits without pressing the button, so the dialog stays open and its phase texts can still be
  // read.
  ASSERT_TRUE(user_.WaitUntil([&] { return User::Find(kStatus) && User::Find(kStatus)->text() == "\nCOMPLETED"; }));
  EXPECT_EQ(user_.Caption(), "TEST TOOL - CREATING UPLOAD FILE ...");
  EXPECT_EQ(user_.Text(kPhase0), "Processed");
  EXPECT_EQ(user_.Text(kPhase0 + 1), "Binary upload file opened");
  // The third text reports the closing of the file, while the fourth still shows the wording given
  // in phase_texts.
  EXPECT_EQ(user_.Text(kPhase0 + 2), "Binary upload file closed");
  EXPECT_EQ(user_.Text(kPhase0 + 3), "Close");
  ASSERT_TRUE(user_.Click(kCloseButton));
  EXPECT_EQ(Result(), 1);
}

TEST_F(WriterJob, CancelWhileProcessingWritesNothing) {
  const fs::path path = root_.path() / "out.TwlBin";
  // Set inside the build and polled by the test thread, hence atomic. Waiting for it makes sure
  // the click arrives during processing and not before it.
  std::atomic<bool> processing{false};
  UploadWriterJob job = TestJob(path, [&](const ProcessingProgress& progress) {
    processing = true;
    BlockDataResult result;
    // Works until the stop comes (bounded, so a broken dialog cannot hang the test).
    for (int i = 0; i < 2000; ++i) {
      // A true return from progress asks the build to stop; the build answers with `stopped` set.
      // The modulo keeps the reported value between 0 and 999.
      if (progress(i % 1000)) {
        result.stopped = true;
        return result;
      }
      // 2000 rounds of 5 ms let the build run for at least 10 seconds before it gives up waiting
      // for the stop.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
  });
  Start(job);
  ASSERT_TRUE(user_.WaitUntil([&] { return processing.load(); }));
  EXPECT_EQ(user_.Text(kCloseButton), "&CANCEL");
  ASSERT_TRUE(user_.Click(kCloseButton));
  // The dialog returns 2 for a cancel and for a failure alike; outcome_ tells the two apart.
  EXPECT_EQ(Result(), 2);
  EXPECT_EQ(outcome_, UploadJobOutcome::kCancelled);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(WriterJob, AFailedBuildLeavesTheOldFileAndWaitsForTheUser) {
  const fs::path path = root_.path() / "out.TwlBin";
  // The stream is a temporary, so the old content is flushed and the file closed before the job
  // starts.
  std::ofstream(path) << "old";
  UploadWriterJob job = TestJob(path, [](const ProcessingProgress&) {
    BlockDataResult result;
    // An error text makes the job end as failed and becomes the dialog's final status, which the
    // wait below compares in full.
    result.error = "ERROR\nIMAGE STORAGE CAPACITY EXHAUSTED";
    return result;
  });
  Start(job);
  ASSERT_TRUE(testing::FinishProgressDialog(user_, "ERROR\nIMAGE STORAGE CAPACITY EXHAUSTED"));
  EXPECT_EQ(Result(), 2);
  EXPECT_EQ(outcome_, UploadJobOutcome::kFailed);
  // Three bytes is the length of "old"; an upload file would be longer than 345 bytes.
  EXPECT_EQ(testing::ReadFileBytes(path).size(), 3u);
}

TEST_F(WriterJob, AWorkerWithoutItsJobSaysSo) {
  // Starts the worker directly with null arguments instead of through RunUploadWriterJob. outcome_
  // is therefore not filled in, and only the status text and the return value are checked.
  result_ = thread_.Start([] { return Twl_Tb2_DioDoDialogIo(nullptr, nullptr, &UploadWriterWorker, nullptr, nullptr, nullptr); });
  ASSERT_TRUE(user_.WaitUntil([&] { return user_.ActiveTemplateId() == 300; }));
  ASSERT_TRUE(testing::FinishProgressDialog(user_, "ERROR\nINVALID PARAMETERS IN THREAD"));
  EXPECT_EQ(Result(), 2);
}

}  // namespace
}  // namespace twl::builder

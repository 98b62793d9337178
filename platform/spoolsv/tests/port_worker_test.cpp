// A port's job thread in this process, against printer roads of the test's
// own: which job it picks next (oldest first across the printers of its port,
// jobs not ready passed over, what changed meanwhile seen at the next pick),
// and how the jobs of a printer whose port cannot be opened show why they
// wait. Every wait is bounded; the thread is stopped when a test ends.
#include "platform/spoolsv/port_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::spoolsv {
namespace {

using spooler::PrinterAccess;
using spooler::ScopedPrinter;

constexpr const char* kPort = "SIM1";
constexpr const char* kLobby = "M37 Lobby";
constexpr const char* kKiosk = "Kiosk";
constexpr uint32_t kPatienceMs = 20000;
const std::string kHeldByLobby = std::string("port ") + kPort + " is held by the queue of printer \"" + kLobby +
                                 "\"; a port serves one printer's queue at a time";

template <typename Step>
bool Eventually(Step step) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!step()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// What the roads of a test saw, and the one gate a test may hold a document's
// start at. Shared by the test thread and the job thread.
class Printers {
 public:
  void Started(uint32_t job_id) {
    std::unique_lock lock(mutex_);
    started_.push_back(job_id);
    changed_.notify_all();
    // Bounded: a test that fails before it opens the gate still ends.
    changed_.wait_for(lock, std::chrono::milliseconds(kPatienceMs), [this] { return !held_; });
  }
  std::vector<uint32_t> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // The port has one opener at a time, as a line does: the printer whose
  // road has it open, until that road closes.
  bool Take(const std::string& printer) {
    std::lock_guard lock(mutex_);
    if (!opener_.empty() && opener_ != printer) return false;
    opener_ = printer;
    return true;
  }
  void Give(const std::string& printer) {
    std::lock_guard lock(mutex_);
    if (opener_ == printer) opener_.clear();
  }
  std::set<std::string> refusing;  // printers whose port cannot be opened; set before the thread starts
  bool one_opener = false;         // set before the thread starts
  // The roads' monitor reports a job's end and, at EndDoc, waits for a
  // stopped printer until the service stops (leaving the job undecided);
  // set before the thread starts.
  bool waits_for_a_stopped_printer = false;
  std::atomic<int> end_docs{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> started_;
  bool held_ = false;
  std::string opener_;
};

class TestRoad final : public PrintRoad {
 public:
  TestRoad(Printers& printers, std::string printer)
      : printers_(printers), printer_(std::move(printer)), refuses_(printers.refusing.count(printer_) > 0) {}
  bool IsOpen() const override { return open_; }
  bool Open() override {
    if (refuses_ || (printers_.one_opener && !printers_.Take(printer_))) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
    return open_ = true;
  }
  bool StartDoc(uint32_t job_id, const DocInfo1&) override {
    printers_.Started(job_id);
    return true;
  }
  bool Write(const uint8_t*, uint32_t count, uint32_t* written) override {
    *written = count;
    return true;
  }
  bool EndDoc() override {
    ++printers_.end_docs;
    if (printers_.waits_for_a_stopped_printer) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
      while (!spooler::ScopedStopCheck::StoppingOnThisThread() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return true;
  }
  bool ReportsJobEnd() const override { return printers_.waits_for_a_stopped_printer; }
  bool ResetPrinter() override { return true; }
  void Close() override {
    if (open_ && printers_.one_opener) printers_.Give(printer_);
    open_ = false;
  }

 private:
  Printers& printers_;
  const std::string printer_;
  const bool refuses_;
  bool open_ = false;
};

class TestHost final : public WorkerHost {
 public:
  explicit TestHost(Printers& printers) : printers_(printers) {}
  std::unique_ptr<PrintRoad> MakeRoad(const std::string& printer, const std::string&) override {
    return std::make_unique<TestRoad>(printers_, printer);
  }
  bool Claim(uint32_t job_id) override {
    std::lock_guard lock(mutex_);
    return claims_.insert(job_id).second;
  }
  void Release(uint32_t job_id) override {
    std::lock_guard lock(mutex_);
    claims_.erase(job_id);
  }
  std::vector<uint32_t> JobsToAskFirst() override { return {}; }
  void DocumentStarted(uint32_t) override {}

 private:
  Printers& printers_;
  std::mutex mutex_;
  std::set<uint32_t> claims_;
};

struct JobView {
  uint32_t status = 0;
  std::string status_text;
};

class PortWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A port the job thread never opens itself: the test's roads stand in for it.
    ASSERT_TRUE(portmon::SetPortTransport(kPort, "sim:" + (root_.path() / "nowhere.sock").string()));
    for (const char* file : {"Twl_M37_x64.dll", "Twl_M37_x64.gpd"}) {
      std::ofstream(MachineFolderPath(MachineFolder::kPrinterDrivers) / file) << "model-data 1\n";
    }
    spooler::DriverInfo3 driver{};
    driver.name = "Plain Ticket Driver";
    driver.driver_path = "Twl_M37_x64.dll";
    driver.data_file = "Twl_M37_x64.gpd";
    ASSERT_TRUE(spooler::AddPrinterDriver(nullptr, 3, &driver)) << GetLastError();
    for (const char* name : {kLobby, kKiosk}) {
      spooler::PrinterInfo2 info{};
      info.printer_name = name;
      info.port_name = kPort;
      info.driver_name = driver.name;
      ASSERT_TRUE(ScopedPrinter(spooler::AddPrinter(nullptr, 2, &info))) << GetLastError();
    }
  }

  void TearDown() override {
    printers_.Release();
    worker_.reset();
  }

  // The port's job thread, serving the printers named.
  void StartWorker(std::vector<std::string> bound) {
    worker_ = std::make_unique<PortWorker>(kPort, host_, WorkerTimings{10, 60000, 1, 4096});
    worker_->Bind(std::move(bound));
    ASSERT_TRUE(worker_->Start());
  }

  // Begins a document through the handle, which is still spooling it; its job id.
  static uint32_t BeginDocument(const ScopedPrinter& printer) {
    const spooler::DocInfo1 info{"ticket", nullptr, "RAW"};
    const uint32_t id = spooler::StartDocPrinter(printer.get(), 1, &info);
    EXPECT_NE(id, 0u) << GetLastError();
    return id;
  }
  static void EndDocument(const ScopedPrinter& printer) {
    EXPECT_TRUE(spooler::WritePrinter(printer.get(), "ticket", 6, nullptr));
    EXPECT_TRUE(spooler::EndDocPrinter(printer.get()));
  }
  // Spools a whole document; its job id.
  static uint32_t Submit(const char* printer_name) {
    ScopedPrinter printer(printer_name, PrinterAccess::kUse);
    const uint32_t id = BeginDocument(printer);
    EndDocument(printer);
    return id;
  }

  static std::map<uint32_t, JobView> Jobs(const char* printer_name) {
    ScopedPrinter printer(printer_name, PrinterAccess::kUse);
    std::vector<uint8_t> block(64 * 1024);
    uint32_t needed = 0;
    uint32_t returned = 0;
    std::map<uint32_t, JobView> jobs;
    if (!spooler::EnumJobs(printer.get(), 0, 100, 1, block.data(), static_cast<uint32_t>(block.size()), &needed,
                           &returned)) {
      ADD_FAILURE() << "EnumJobs failed with " << GetLastError();
      return jobs;
    }
    for (uint32_t i = 0; i < returned; ++i) {
      const auto& info = reinterpret_cast<const spooler::JobInfo1*>(block.data())[i];
      jobs[info.job_id] = {info.status, info.status_text ? info.status_text : ""};
    }
    return jobs;
  }

  // A job of `printer` that shows why it waits, with the text `why`.
  static bool ShowsWhy(const char* printer, uint32_t id, const std::string& why) {
    const std::map<uint32_t, JobView> jobs = Jobs(printer);
    const auto job = jobs.find(id);
    return job != jobs.end() && job->second.status_text == why && (job->second.status & spooler::kJobStatusError);
  }

  bool WaitForStarted(size_t count) {
    return Eventually([&] { return printers_.started().size() >= count; });
  }

  platform::testing::ScopedMachineRoot root_;
  Printers printers_;
  TestHost host_{printers_};
  std::unique_ptr<PortWorker> worker_;
};

// The queues of the two printers of a port are one queue to the port: the
// oldest ready job goes first, whichever printer's it is; a job still being
// spooled or printed through another port waits until it is ready, and then
// goes at the next pick.
TEST_F(PortWorkerTest, ThePortTakesTheOldestReadyJobOfItsPrintersFirst) {
  const uint32_t a = Submit(kLobby);
  const uint32_t printed_elsewhere = Submit(kKiosk);
  ASSERT_TRUE(spooler::MarkJobPrinting(printed_elsewhere, true));
  const uint32_t b = Submit(kKiosk);
  const ScopedPrinter writer(kLobby, PrinterAccess::kUse);
  const uint32_t spooling = BeginDocument(writer);
  const uint32_t c = Submit(kLobby);
  const uint32_t d = Submit(kKiosk);

  ASSERT_NO_FATAL_FAILURE(StartWorker({kLobby, kKiosk}));
  ASSERT_TRUE(WaitForStarted(4));
  EXPECT_EQ(printers_.started(), (std::vector<uint32_t>{a, b, c, d}));

  // The older first: the thread may look at the queues between the two.
  ASSERT_TRUE(spooler::MarkJobPrinting(printed_elsewhere, false));  // given back by the other port
  EndDocument(writer);
  worker_->Wake();
  ASSERT_TRUE(WaitForStarted(6));
  EXPECT_EQ(printers_.started(), (std::vector<uint32_t>{a, b, c, d, printed_elsewhere, spooling}));
  EXPECT_TRUE(Eventually([] { return Jobs(kLobby).empty() && Jobs(kKiosk).empty(); }));
}

// While the port writes a job, another is deleted, one is queued and the job
// being written is restarted: the next pick takes the restarted job again
// (the oldest), then the queued one, and never the deleted one.
TEST_F(PortWorkerTest, AJobQueuedDeletedOrRestartedMeanwhileIsSeenAtTheNextPick) {
  const uint32_t first = Submit(kLobby);
  const uint32_t deleted = Submit(kLobby);
  const uint32_t waiting = Submit(kKiosk);
  printers_.Hold();
  ASSERT_NO_FATAL_FAILURE(StartWorker({kLobby, kKiosk}));
  ASSERT_TRUE(WaitForStarted(1));

  ScopedPrinter lobby(kLobby, PrinterAccess::kUse);
  ASSERT_TRUE(spooler::SetJob(lobby.get(), deleted, 0, nullptr, spooler::kJobControlDelete));
  ASSERT_TRUE(spooler::SetJob(lobby.get(), first, 0, nullptr, spooler::kJobControlRestart));
  const uint32_t queued = Submit(kLobby);
  printers_.Release();
  ASSERT_TRUE(WaitForStarted(4));
  EXPECT_EQ(printers_.started(), (std::vector<uint32_t>{first, first, waiting, queued}));
  EXPECT_TRUE(Eventually([] { return Jobs(kLobby).empty() && Jobs(kKiosk).empty(); }));
}

// The port cannot be opened for one printer (the other printer's queue holds
// it): each of its jobs shows why as it is queued or becomes ready, once,
// while the other printer's jobs print.
TEST_F(PortWorkerTest, JobsOfAPrinterWhosePortCannotBeOpenedShowWhyEachOnce) {
  printers_.refusing.insert(kKiosk);
  const auto shows_why = [](uint32_t id) { return ShowsWhy(kKiosk, id, kHeldByLobby); };
  const uint32_t waiting = Submit(kKiosk);
  const ScopedPrinter writer(kKiosk, PrinterAccess::kUse);
  const uint32_t spooling = BeginDocument(writer);
  const uint32_t printed = Submit(kLobby);

  ASSERT_NO_FATAL_FAILURE(StartWorker({kLobby, kKiosk}));
  ASSERT_TRUE(WaitForStarted(1));
  EXPECT_EQ(printers_.started(), std::vector<uint32_t>{printed});
  ASSERT_TRUE(Eventually([&] { return shows_why(waiting); }));
  EXPECT_EQ(Jobs(kKiosk).at(spooling).status_text, "") << "a document still being spooled waits for nothing yet";

  // Its text taken away, a job that showed why does not show it again; a job
  // that became ready and one queued now do.
  spooler::JobInfo1 no_text{};
  ASSERT_TRUE(spooler::SetJob(ScopedPrinter(kKiosk, PrinterAccess::kUse).get(), waiting, 1, &no_text, 0));
  EndDocument(writer);
  const uint32_t queued = Submit(kKiosk);
  worker_->Wake();
  EXPECT_TRUE(Eventually([&] { return shows_why(spooling) && shows_why(queued); }));
  EXPECT_EQ(Jobs(kKiosk).at(waiting).status_text, "");
  EXPECT_EQ(printers_.started(), std::vector<uint32_t>{printed});
}

// The service stops while the printer's monitor waits for a stopped printer
// to tell what became of a job written whole: the job is neither removed nor
// written again; it stays queued, and the next start asks its printer.
TEST_F(PortWorkerTest, AJobWaitingForAStoppedPrinterWhenTheServiceStopsStaysQueuedToBeAskedAtTheNextStart) {
  printers_.waits_for_a_stopped_printer = true;
  const uint32_t id = Submit(kLobby);
  ASSERT_NO_FATAL_FAILURE(StartWorker({kLobby}));
  ASSERT_TRUE(Eventually([this] { return printers_.end_docs.load() == 1; }));
  worker_->RequestStop();
  ASSERT_TRUE(worker_->Join(kPatienceMs));
  EXPECT_EQ(Jobs(kLobby).count(id), 1u) << "still queued";
  EXPECT_EQ(spooler::ReadInterruption(id), spooler::Interruption::kAfterTheLastByte)
      << "its printer is asked at the next start, not written to again";
  EXPECT_TRUE(spooler::ReadyJob(id).has_value()) << "no longer marked printing";
}

// The printer that holds the port leaves it (deleted, or moved to another
// port): its road is closed, so the port is free, and the printer waiting for
// it opens it now, not a pause between tries later (a minute here). Its job
// stops showing why it waited as soon as the port is its own.
TEST_F(PortWorkerTest, APrinterThatLeavesThePortHandsItToTheQueueWaitingForIt) {
  printers_.one_opener = true;
  const uint32_t waiting = Submit(kKiosk);
  printers_.Hold();
  ASSERT_NO_FATAL_FAILURE(StartWorker({kLobby, kKiosk}));
  ASSERT_TRUE(Eventually([&] { return ShowsWhy(kKiosk, waiting, kHeldByLobby); }));

  worker_->Bind({kKiosk});
  worker_->Wake();
  ASSERT_TRUE(WaitForStarted(1));
  EXPECT_EQ(printers_.started(), std::vector<uint32_t>{waiting});
  // Its document has started and is held there: the port is its own.
  const JobView shown = Jobs(kKiosk).at(waiting);
  EXPECT_EQ(shown.status_text, "");
  EXPECT_EQ(shown.status & spooler::kJobStatusError, 0u);
  printers_.Release();
  EXPECT_TRUE(Eventually([] { return Jobs(kKiosk).empty(); }));
}

// The holder leaves, but the port stays shut (another program holds the
// line): the waiting job says so instead of naming a queue that is gone.
TEST_F(PortWorkerTest, AJobWaitingForThePortShowsTheNewReasonOnceTheHolderLeaves) {
  printers_.refusing.insert(kKiosk);
  const uint32_t waiting = Submit(kKiosk);
  ASSERT_NO_FATAL_FAILURE(StartWorker({kLobby, kKiosk}));
  ASSERT_TRUE(Eventually([&] { return ShowsWhy(kKiosk, waiting, kHeldByLobby); }));

  worker_->Bind({kKiosk});
  worker_->Wake();
  const std::string shut = std::string("port ") + kPort + " cannot be opened (error " +
                           std::to_string(kErrorAccessDenied) + ")";
  EXPECT_TRUE(Eventually([&] { return ShowsWhy(kKiosk, waiting, shut); })) << Jobs(kKiosk).at(waiting).status_text;
  EXPECT_TRUE(printers_.started().empty());
}

}  // namespace
}  // namespace platform::spoolsv

#include "platform/spooler/jobs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/registry/registry.h"
#include "platform/spooler/detail/job_rows.h"
#include "platform/spooler/detail/registry_layout.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::kPrinterName;
using testing::QueryBlock;

struct JobView {
  uint32_t id;
  std::string document;
  std::string printer;
  std::string user;
  uint32_t status;
  uint32_t position;
  uint64_t size;
  uint64_t submitted;
  std::string status_text;
};

std::vector<JobView> Jobs(PrinterHandle printer, uint32_t first = 0, uint32_t count = 100) {
  uint32_t returned = 0;
  const std::vector<uint8_t> block = QueryBlock([&](uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return EnumJobs(printer, first, count, 1, buffer, size, needed, &returned);
  });
  std::vector<JobView> jobs;
  for (uint32_t i = 0; i < returned; ++i) {
    const JobInfo1& info = reinterpret_cast<const JobInfo1*>(block.data())[i];
    jobs.push_back({info.job_id, info.document, info.printer_name, info.user_name, info.status, info.position,
                    info.size, info.submitted, info.status_text ? info.status_text : ""});
  }
  return jobs;
}

std::string FileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class JobsTest : public testing::SpoolerTest {
 protected:
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
    AddTestPrinter("Other", "COM2:");
    printer_ = ScopedPrinter(kPrinterName, PrinterAccess::kUse);
    ASSERT_TRUE(printer_);
  }

  // Spools a whole document; its job id.
  uint32_t Spool(PrinterHandle printer, const std::string& document, const std::string& data) {
    const DocInfo1 info{document.c_str(), nullptr, "RAW"};
    const uint32_t id = StartDocPrinter(printer, 1, &info);
    EXPECT_NE(id, 0u) << GetLastError();
    uint32_t written = 0;
    EXPECT_TRUE(WritePrinter(printer, data.data(), static_cast<uint32_t>(data.size()), &written));
    EXPECT_EQ(written, data.size());
    EXPECT_TRUE(EndDocPrinter(printer)) << GetLastError();
    return id;
  }

  ScopedPrinter printer_;
};

TEST_F(JobsTest, ASpooledDocumentWaitsInTheQueueWithItsBytes) {
  const DocInfo1 info{"ticket 1", nullptr, nullptr};
  const uint32_t id = StartDocPrinter(printer_.get(), 1, &info);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WritePrinter(printer_.get(), "\x1b\xf0\x05\x01", 4, nullptr));

  std::vector<JobView> jobs = Jobs(printer_.get());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, kJobStatusSpooling);
  EXPECT_EQ(jobs[0].size, 4u);
  EXPECT_TRUE(ReadyJobs({kPrinterName}).empty()) << "an unfinished document is not printed";

  ASSERT_TRUE(WritePrinter(printer_.get(), "\0\0\x0c", 3, nullptr));
  ASSERT_TRUE(EndDocPrinter(printer_.get()));
  jobs = Jobs(printer_.get());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, id);
  EXPECT_EQ(jobs[0].document, "ticket 1");
  EXPECT_EQ(jobs[0].printer, kPrinterName);
  EXPECT_FALSE(jobs[0].user.empty());
  EXPECT_EQ(jobs[0].status, 0u);
  EXPECT_EQ(jobs[0].position, 1u);
  EXPECT_EQ(jobs[0].size, 7u);
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_LE(jobs[0].submitted, static_cast<uint64_t>(now));
  EXPECT_GT(jobs[0].submitted, static_cast<uint64_t>(now) - 60000);

  EXPECT_EQ(FileContent(SpoolFilePath(id)), std::string("\x1b\xf0\x05\x01\0\0\x0c", 7));
  const std::vector<QueuedJob> ready = ReadyJobs({"m37 lobby"});
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].id, id);
  EXPECT_EQ(ready[0].size, 7u);
  EXPECT_EQ(ready[0].datatype, "RAW");
  EXPECT_TRUE(ReadyJobs({"Other"}).empty());
}

TEST_F(JobsTest, EnumerationTakesARangeOfTheQueueInOrder) {
  const uint32_t a = Spool(printer_.get(), "a", "1");
  const uint32_t b = Spool(printer_.get(), "b", "22");
  const uint32_t c = Spool(printer_.get(), "c", "333");
  {
    ScopedPrinter other("Other", PrinterAccess::kUse);
    Spool(other.get(), "elsewhere", "x");
  }
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  const std::vector<JobView> tail = Jobs(printer_.get(), 1, 5);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].id, b);
  EXPECT_EQ(tail[0].position, 2u);
  EXPECT_EQ(tail[1].id, c);
  EXPECT_EQ(tail[1].size, 3u);
  EXPECT_EQ(Jobs(printer_.get(), 0, 1).size(), 1u);

  uint32_t needed = 9;
  uint32_t returned = 9;
  EXPECT_TRUE(EnumJobs(printer_.get(), 3, 100, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(needed, 0u);
  EXPECT_EQ(returned, 0u);
  EXPECT_FALSE(EnumJobs(printer_.get(), 0, 100, 2, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
}

TEST_F(JobsTest, DeletingAQueuedJobTakesItsRowAndFile) {
  for (const uint32_t command : {kJobControlDelete, kJobControlCancel}) {
    const uint32_t id = Spool(printer_.get(), "doomed", "data");
    ASSERT_TRUE(std::filesystem::exists(SpoolFilePath(id)));
    ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, command));
    EXPECT_TRUE(Jobs(printer_.get()).empty());
    EXPECT_FALSE(std::filesystem::exists(SpoolFilePath(id)));
    EXPECT_TRUE(JobIsDeleted(id));
  }
}

TEST_F(JobsTest, JobControlRefusesWhatItCannotApply) {
  const uint32_t id = Spool(printer_.get(), "kept", "data");
  ScopedPrinter other("Other", PrinterAccess::kUse);
  struct Case {
    PrinterHandle printer;
    uint32_t job;
    uint32_t level;
    uint32_t command;
    uint32_t error;
  } const cases[] = {
      {printer_.get(), id + 1000, 0, kJobControlDelete, kErrorInvalidParameter},
      {other.get(), id, 0, kJobControlDelete, kErrorInvalidParameter},  // not that printer's job
      {printer_.get(), id, 2, kJobControlDelete, kErrorInvalidLevel},
      {printer_.get(), id, 1, kJobControlDelete, kErrorInvalidParameter},  // level 1 without its information
      {printer_.get(), id, 0, 0, kErrorInvalidParameter},                  // no control at level 0
      {printer_.get(), id, 0, 42, kErrorInvalidParameter},
      {nullptr, id, 0, kJobControlDelete, kErrorInvalidHandle},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(SetJob(c.printer, c.job, c.level, nullptr, c.command));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(Jobs(printer_.get()).size(), 1u);
}

TEST_F(JobsTest, AJobBeingPrintedIsOnlyMarkedAndTheMonitorsReportsShowInItsStatus) {
  const uint32_t id = Spool(printer_.get(), "printing", "data");
  ASSERT_TRUE(MarkJobPrinting(id, true));
  EXPECT_TRUE(ReadyJobs({kPrinterName}).empty());
  ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlLastPageEjected));
  ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlSentToPrinter));
  std::vector<JobView> jobs = Jobs(printer_.get());
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].status, kJobStatusPrinting | kJobStatusPrinted | kJobStatusComplete);

  ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlDelete));
  jobs = Jobs(printer_.get());
  ASSERT_EQ(jobs.size(), 1u) << "the service removes a job it is writing once it notices";
  EXPECT_NE(jobs[0].status & kJobStatusDeleting, 0u);
  EXPECT_TRUE(JobIsDeleted(id));
  RemoveJob(id);
  EXPECT_TRUE(Jobs(printer_.get()).empty());
  EXPECT_FALSE(MarkJobPrinting(id, false)) << "a removed job is never brought back by a mark";
}

// The printer's monitor tells why a job did not print through its status
// text, and has a job whose ticket the printer lost written again: the
// service stops writing it and takes the restart back, and the job is ready
// again, still showing the text until the monitor clears it.
TEST_F(JobsTest, AJobBeingPrintedCanShowAStatusTextAndBeRestarted) {
  const uint32_t id = Spool(printer_.get(), "ticket", "data");
  JobInfo1 text{};
  text.status_text = "ticket lost (paper out)";
  ASSERT_TRUE(SetJob(printer_.get(), id, 1, &text, kJobControlRestart));
  EXPECT_EQ(Jobs(printer_.get())[0].status, 0u) << "a queued job has nothing to restart";
  EXPECT_EQ(Jobs(printer_.get())[0].status_text, "ticket lost (paper out)");

  ASSERT_TRUE(MarkJobPrinting(id, true));
  ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlRestart));
  EXPECT_EQ(Jobs(printer_.get())[0].status, kJobStatusPrinting | kJobStatusRestart);
  JobControlState state = ReadJobControl(id);
  EXPECT_TRUE(state.restart);
  EXPECT_FALSE(state.deleted);
  EXPECT_EQ(state.status_text, "ticket lost (paper out)");
  EXPECT_TRUE(ReadyJobs({kPrinterName}).empty()) << "not ready while its writing has not stopped";

  ASSERT_TRUE(RequeueRestartedJob(id));
  ASSERT_EQ(ReadyJobs({kPrinterName}).size(), 1u);
  EXPECT_EQ(Jobs(printer_.get())[0].status, 0u);
  text.status_text = nullptr;
  ASSERT_TRUE(SetJob(printer_.get(), id, 1, &text, 0));
  EXPECT_EQ(Jobs(printer_.get())[0].status_text, "");

  RemoveJob(id);
  state = ReadJobControl(id);
  EXPECT_TRUE(state.deleted) << "a job gone from the queue counts as deleted";
  EXPECT_FALSE(RequeueRestartedJob(id));
  EXPECT_TRUE(Jobs(printer_.get()).empty());
}

// However the job goes, by this process or another, the writer stops at its
// next write and the document is never queued.
TEST_F(JobsTest, ADocumentDeletedWhileSpoolingFailsAtTheNextWriteInsteadOfQueueing) {
  const struct {
    const char* label;
    bool by_another_process;
    std::function<bool(uint32_t)> remove;
  } cases[] = {
      {"deleted", false,
       [](uint32_t id) {
         return SetJob(ScopedPrinter(kPrinterName, PrinterAccess::kUse).get(), id, 0, nullptr, kJobControlDelete);
       }},
      {"cancelled by another process", true,
       [](uint32_t id) {
         return SetJob(ScopedPrinter(kPrinterName, PrinterAccess::kUse).get(), id, 0, nullptr, kJobControlCancel);
       }},
      {"purged by another process", true,
       [](uint32_t) {
         return SetPrinter(ScopedPrinter(kPrinterName, PrinterAccess::kFull).get(), 0, nullptr,
                           kPrinterControlPurge);
       }},
  };
  for (const auto& c : cases) {
    const DocInfo1 info{"cut short", nullptr, nullptr};
    const uint32_t id = StartDocPrinter(printer_.get(), 1, &info);
    ASSERT_NE(id, 0u) << c.label;
    ASSERT_TRUE(WritePrinter(printer_.get(), "first", 5, nullptr)) << c.label;
    if (c.by_another_process) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) ::_exit(c.remove(id) ? 0 : 1);
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.label;
    } else {
      ASSERT_TRUE(c.remove(id)) << c.label;
    }
    uint32_t written = 7;
    EXPECT_FALSE(WritePrinter(printer_.get(), "x", 1, &written)) << c.label;
    EXPECT_EQ(GetLastError(), kErrorPrintCancelled) << c.label;
    EXPECT_EQ(written, 0u) << c.label;
    EXPECT_FALSE(EndDocPrinter(printer_.get())) << c.label;
    EXPECT_EQ(GetLastError(), kErrorPrintCancelled) << c.label;
    EXPECT_TRUE(Jobs(printer_.get()).empty()) << c.label;
    EXPECT_FALSE(std::filesystem::exists(SpoolFilePath(id))) << c.label;
  }
  // The handle can start again.
  EXPECT_NE(Spool(printer_.get(), "again", "x"), 0u);
}

// A row as a release without the index by printer left it: its values and
// its spool file, listed nowhere.
void WriteUnlistedRow(uint32_t id, const std::string& printer, std::string_view state) {
  const registry::Key key =
      registry::Key::Create(registry::Hive::kLocalMachine, detail::JoinKey(detail::kJobsPath, detail::JobKeyName(id)));
  ASSERT_TRUE(key);
  ASSERT_TRUE(key.SetString(detail::kJobDocument, "old " + std::to_string(id)));
  ASSERT_TRUE(key.SetString(detail::kJobDatatype, "RAW"));
  ASSERT_TRUE(key.SetDword(detail::kJobOwner, static_cast<uint32_t>(::geteuid())));
  ASSERT_TRUE(key.SetDword(detail::kJobWriter, static_cast<uint32_t>(::getpid())));
  ASSERT_TRUE(detail::WriteQword(key, detail::kJobSize, 3));
  ASSERT_TRUE(key.SetDword(detail::kJobSpooling, state == detail::kJobSpooling ? 1 : 0));
  if (!state.empty() && state != detail::kJobSpooling) {
    ASSERT_TRUE(key.SetDword(state, 1));
  }
  ASSERT_TRUE(key.SetString(detail::kJobPrinter, printer));
  std::ofstream(SpoolFilePath(id)) << "old";
}

std::vector<uint32_t> ReadyIds(const std::vector<std::string>& printers) {
  std::vector<uint32_t> ids;
  for (const QueuedJob& job : ReadyJobs(printers)) ids.push_back(job.id);
  return ids;
}

// What the ready jobs were when every row of the machine was read.
std::vector<uint32_t> ReadyIdsByScan(const std::vector<std::string>& printers) {
  std::vector<uint32_t> ids;
  for (const detail::JobRow& row : detail::LoadJobRows()) {
    const bool wanted = std::any_of(printers.begin(), printers.end(),
                                    [&](const std::string& printer) { return EqualsIgnoreCase(printer, row.printer); });
    if (wanted && !row.spooling && !row.deleting && !row.printing) ids.push_back(row.id);
  }
  return ids;
}

bool HasQueueIndex(const std::string& printer) {
  return static_cast<bool>(
      registry::Key::Open(registry::Hive::kLocalMachine, detail::JoinKey(detail::kQueuesPath, printer)));
}

// A printer's ready jobs come from the index of its own jobs; jobs queued by
// a release before the index (a machine root made then) are found too, and
// the answer is always the one reading every job gave, in queue order.
TEST_F(JobsTest, APrintersQueueIsReadThroughItsIndexWithJobsFromBeforeTheIndex) {
  std::filesystem::create_directories(SpoolFilePath(1).parent_path());
  WriteUnlistedRow(5, kPrinterName, "");
  WriteUnlistedRow(7, kPrinterName, detail::kJobPrinting);
  WriteUnlistedRow(9, kPrinterName, "");
  WriteUnlistedRow(12, "Other", "");
  WriteUnlistedRow(13, kPrinterName, detail::kJobSpooling);
  WriteUnlistedRow(14, "m37 LOBBY", detail::kJobDeleting);
  ASSERT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine, detail::kJobsPath, registry::Access::kAll)
                  .SetDword("NextJobId", 6));

  EXPECT_EQ(ReadyIds({kPrinterName}), (std::vector<uint32_t>{5, 9}));
  EXPECT_FALSE(HasQueueIndex("Other")) << "a look at one printer's queue reads no other printer's";
  // Jobs spooled now take the free numbers between the old ones.
  EXPECT_EQ(Spool(printer_.get(), "new", "abc"), 6u);
  EXPECT_EQ(Spool(printer_.get(), "new", "abc"), 8u);
  {
    ScopedPrinter other("Other", PrinterAccess::kUse);
    EXPECT_EQ(Spool(other.get(), "new", "abc"), 10u);
  }

  const struct {
    std::vector<std::string> printers;
    std::vector<uint32_t> ready;
  } cases[] = {
      {{kPrinterName}, {5, 6, 8, 9}},
      {{"Other"}, {10, 12}},
      {{"Other", "m37 lobby"}, {5, 6, 8, 9, 10, 12}},
      {{"Other", "OTHER"}, {10, 12}},
      {{"Nobody"}, {}},
      {{"No\\such"}, {}},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(c.printers);
    EXPECT_EQ(ReadyIds(c.printers), c.ready) << label;
    EXPECT_EQ(ReadyIds(c.printers), ReadyIdsByScan(c.printers)) << label;
  }
  std::vector<uint32_t> listed;
  for (const JobView& job : Jobs(printer_.get())) listed.push_back(job.id);
  EXPECT_EQ(listed, (std::vector<uint32_t>{5, 6, 7, 8, 9, 13, 14})) << "every job of the printer, in order";
  EXPECT_TRUE(HasQueuedJobs(kPrinterName));
  EXPECT_FALSE(HasQueuedJobs("Nobody"));

  // A job leaves the index with its row; a listed job whose row went without
  // it (a removal cut short) is passed over.
  RemoveJob(9);
  ASSERT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine, detail::kJobsPath, registry::Access::kAll)
                  .DeleteTree(detail::JobKeyName(5)));
  EXPECT_EQ(ReadyIds({kPrinterName}), (std::vector<uint32_t>{6, 8}));
  EXPECT_EQ(ReadyIds({kPrinterName}), ReadyIdsByScan({kPrinterName}));
  for (const uint32_t id : {6u, 7u, 8u, 13u, 14u}) RemoveJob(id);
  EXPECT_FALSE(HasQueuedJobs(kPrinterName)) << "nothing left listed";
}

// The service's pick reads the queues of a port's printers from their heads,
// merged in queue order: the jobs not ready are passed over (and named), and
// a reader sees what changed behind its place.
TEST_F(JobsTest, AReaderTakesTheReadyJobsOfItsPrintersOldestFirstFromTheirHeads) {
  ScopedPrinter other("Other", PrinterAccess::kUse);
  const uint32_t printing = Spool(printer_.get(), "printing", "1");
  const uint32_t first = Spool(other.get(), "first", "2");
  const uint32_t deleting = Spool(printer_.get(), "deleting", "3");
  const uint32_t second = Spool(printer_.get(), "second", "4");
  ScopedPrinter writer("Other", PrinterAccess::kUse);
  const DocInfo1 info{"spooling", nullptr, nullptr};
  const uint32_t spooling = StartDocPrinter(writer.get(), 1, &info);
  ASSERT_NE(spooling, 0u);
  const uint32_t third = Spool(other.get(), "third", "5");
  ASSERT_TRUE(MarkJobPrinting(printing, true));
  // Marked deleted, its removal not made yet.
  ASSERT_TRUE(detail::SetJobState(deleting, detail::kJobDeleting, true));

  ReadyJobReader reader({"OTHER", kPrinterName, "Nobody"});
  EXPECT_EQ(reader.last_met(), 0u);
  std::optional<QueuedJob> job = reader.Next();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->id, first);
  EXPECT_EQ(job->printer, "Other");
  EXPECT_EQ(job->document, "first");
  EXPECT_EQ(job->size, 1u);
  // Spooled meanwhile: the newest job, seen where it belongs in the queue.
  const uint32_t later = Spool(printer_.get(), "later", "6");
  // Deleted meanwhile: a job the reader has not reached yet is never given.
  ASSERT_TRUE(SetJob(other.get(), third, 0, nullptr, kJobControlDelete));
  std::vector<uint32_t> rest;
  while ((job = reader.Next())) rest.push_back(job->id);
  EXPECT_EQ(rest, (std::vector<uint32_t>{second, later}));
  EXPECT_EQ(reader.passed_over(), (std::vector<uint32_t>{printing, deleting, spooling}));
  EXPECT_EQ(reader.last_met(), later);

  // Reading on from a job on: what came after it, ready or not.
  ReadyJobReader after({kPrinterName, "Other"}, second);
  ASSERT_TRUE((job = after.Next()));
  EXPECT_EQ(job->id, later);
  EXPECT_FALSE(after.Next());
  EXPECT_EQ(after.passed_over(), std::vector<uint32_t>{spooling});
  EXPECT_EQ(ReadyJobReader({"Nobody"}, 42).last_met(), 42u) << "nothing met";

  // The next pick meets the jobs that became ready: the document ended, the
  // printed job taken back.
  ASSERT_TRUE(EndDocPrinter(writer.get()));
  ASSERT_TRUE(MarkJobPrinting(printing, false));
  EXPECT_EQ(ReadyIds({kPrinterName, "Other"}), (std::vector<uint32_t>{printing, first, second, spooling, later}));
}

// A count comes from the printer's index, not from its rows: a job whose
// removal was cut short after its row went counts until a read of the queue
// meets it, and an index whose making was cut short is made again. The pick
// reads the head of the queue only, so it leaves a cut-short removal further
// back alone.
TEST_F(JobsTest, AQueueIsCountedFromItsIndexWhichReadsOfTheQueueRepair) {
  const auto level2_jobs = [this] {
    const std::vector<uint8_t> block = QueryBlock([this](uint8_t* buffer, uint32_t size, uint32_t* needed) {
      return GetPrinter(printer_.get(), 2, buffer, size, needed);
    });
    return block.empty() ? 0xFFFFFFFFu : reinterpret_cast<const PrinterInfo2*>(block.data())->job_count;
  };
  const auto listed = [](uint32_t id) {
    return registry::Key::Open(registry::Hive::kLocalMachine,
                               detail::JoinKey(detail::kQueuesPath, kPrinterName))
        .GetDword(detail::JobKeyName(id))
        .has_value();
  };
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(Spool(printer_.get(), "ticket", "x"));
  {
    ScopedPrinter other("Other", PrinterAccess::kUse);
    Spool(other.get(), "theirs", "y");
  }
  EXPECT_EQ(level2_jobs(), 4u);

  // The removal of the third job was cut short between its two writes: the
  // row is gone, the index still lists it.
  ASSERT_TRUE(registry::Key::Open(registry::Hive::kLocalMachine, detail::kJobsPath, registry::Access::kAll)
                  .DeleteTree(detail::JobKeyName(ids[2])));
  EXPECT_EQ(detail::CountJobsOfPrinter(kPrinterName), 4u);
  ASSERT_EQ(ReadyJobReader({kPrinterName}).Next()->id, ids[0]);
  EXPECT_TRUE(listed(ids[2])) << "the pick read no further than the head";
  EXPECT_EQ(Jobs(printer_.get()).size(), 3u);
  EXPECT_FALSE(listed(ids[2])) << "a read of the whole queue drops it";
  EXPECT_EQ(level2_jobs(), 3u);

  // The making of the index was cut short before its last job and its mark.
  const registry::Key index = registry::Key::Open(
      registry::Hive::kLocalMachine, detail::JoinKey(detail::kQueuesPath, kPrinterName), registry::Access::kAll);
  ASSERT_TRUE(index.DeleteValue("Complete"));
  ASSERT_TRUE(index.DeleteValue(detail::JobKeyName(ids[3])));
  EXPECT_EQ(level2_jobs(), 3u);
  EXPECT_TRUE(listed(ids[3]));
  EXPECT_EQ(ReadyIds({kPrinterName}), (std::vector<uint32_t>{ids[0], ids[1], ids[3]}));
  EXPECT_EQ(detail::CountJobsOfPrinter("Other"), 1u);
  EXPECT_EQ(detail::CountJobsOfPrinter("Nobody"), 0u);
  EXPECT_EQ(detail::CountJobsOfPrinter("No\\such"), 0u);
}

TEST_F(JobsTest, DocumentCallsOutOfOrderOrOfAnotherKindFail) {
  EXPECT_FALSE(WritePrinter(printer_.get(), "x", 1, nullptr));
  EXPECT_EQ(GetLastError(), kErrorNoStartDoc);
  EXPECT_FALSE(EndDocPrinter(printer_.get()));
  EXPECT_EQ(GetLastError(), kErrorNoStartDoc);

  const DocInfo1 to_file{"file", "C:\\out.prn", nullptr};
  EXPECT_EQ(StartDocPrinter(printer_.get(), 1, &to_file), 0u);
  EXPECT_EQ(GetLastError(), kErrorNotSupported);
  const DocInfo1 emf{"picture", nullptr, "NT EMF 1.008"};
  EXPECT_EQ(StartDocPrinter(printer_.get(), 1, &emf), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidDatatype);
  const DocInfo1 raw{"raw", nullptr, "raw"};
  EXPECT_EQ(StartDocPrinter(printer_.get(), 2, &raw), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidLevel);
  EXPECT_EQ(StartDocPrinter(printer_.get(), 1, nullptr), 0u);
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);

  ASSERT_NE(StartDocPrinter(printer_.get(), 1, &raw), 0u);
  EXPECT_EQ(StartDocPrinter(printer_.get(), 1, &raw), 0u);
  EXPECT_EQ(GetLastError(), kErrorBusy);
  EXPECT_EQ(Jobs(printer_.get()).size(), 1u);
}

TEST_F(JobsTest, ClosingAHandleAbandonsItsUnfinishedDocument) {
  const DocInfo1 info{"abandoned", nullptr, nullptr};
  const uint32_t id = StartDocPrinter(printer_.get(), 1, &info);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WritePrinter(printer_.get(), "half", 4, nullptr));
  printer_.reset();
  ScopedPrinter again(kPrinterName, PrinterAccess::kUse);
  EXPECT_TRUE(Jobs(again.get()).empty());
  EXPECT_FALSE(std::filesystem::exists(SpoolFilePath(id)));
}

TEST_F(JobsTest, PurgeDeletesEveryJobOfThePrinterAndNeedsFullAccess) {
  Spool(printer_.get(), "one", "1");
  const uint32_t printing = Spool(printer_.get(), "two", "2");
  ASSERT_TRUE(MarkJobPrinting(printing, true));
  ScopedPrinter other("Other", PrinterAccess::kUse);
  Spool(other.get(), "theirs", "3");

  EXPECT_FALSE(SetPrinter(printer_.get(), 0, nullptr, kPrinterControlPurge));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(Jobs(printer_.get()).size(), 2u);

  ScopedPrinter full(kPrinterName, PrinterAccess::kFull);
  ASSERT_TRUE(SetPrinter(full.get(), 0, nullptr, kPrinterControlPurge));
  const std::vector<JobView> left = Jobs(printer_.get());
  ASSERT_EQ(left.size(), 1u);  // the one being written waits for the service to notice
  EXPECT_EQ(left[0].id, printing);
  EXPECT_TRUE(JobIsDeleted(printing));
  EXPECT_EQ(Jobs(other.get()).size(), 1u);
}

TEST_F(JobsTest, AQueueKeeperKeepsItsPrintersJobsFromPurgesOfItsOwnThreadOnly) {
  Spool(printer_.get(), "one", "1");
  Spool(printer_.get(), "two", "2");
  ScopedPrinter other("Other", PrinterAccess::kUse);
  Spool(other.get(), "theirs", "3");
  ScopedPrinter full(kPrinterName, PrinterAccess::kFull);
  ScopedPrinter other_full("Other", PrinterAccess::kFull);
  {
    ScopedQueueKeeper keeper("m37 LOBBY");  // names compare without regard to case
    {
      ScopedQueueKeeper inner("Nobody");
      ASSERT_TRUE(SetPrinter(full.get(), 0, nullptr, kPrinterControlPurge));
      EXPECT_EQ(inner.kept_jobs(), 0u);
    }
    EXPECT_EQ(Jobs(printer_.get()).size(), 2u);
    EXPECT_EQ(keeper.kept_jobs(), 2u);
    // Another printer's purge, and a purge by another thread, delete as always.
    ASSERT_TRUE(SetPrinter(other_full.get(), 0, nullptr, kPrinterControlPurge));
    EXPECT_TRUE(Jobs(other.get()).empty());
    Spool(printer_.get(), "three", "3");
    std::thread([&full] { EXPECT_TRUE(SetPrinter(full.get(), 0, nullptr, kPrinterControlPurge)); }).join();
    EXPECT_TRUE(Jobs(printer_.get()).empty());
    EXPECT_EQ(keeper.kept_jobs(), 2u);
  }
  // Without a keeper the thread's purge deletes again.
  Spool(printer_.get(), "four", "4");
  ASSERT_TRUE(SetPrinter(full.get(), 0, nullptr, kPrinterControlPurge));
  EXPECT_TRUE(Jobs(printer_.get()).empty());
}

TEST_F(JobsTest, ProcessesSpoolingAtOnceNeverShareAJobId) {
  constexpr int kChildren = 3;
  constexpr int kJobsEach = 15;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
      for (int i = 0; i < kJobsEach; ++i) {
        const DocInfo1 info{"child", nullptr, nullptr};
        if (StartDocPrinter(printer.get(), 1, &info) == 0 || !WritePrinter(printer.get(), "x", 1, nullptr) ||
            !EndDocPrinter(printer.get())) {
          ++failures;
        }
      }
      ::_exit(failures);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!WIFEXITED(status)) ::kill(pid, SIGKILL), ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<uint32_t> ids;
  for (const JobView& job : Jobs(printer_.get(), 0, 1000)) ids.insert(job.id);
  EXPECT_EQ(ids.size(), static_cast<size_t>(kChildren * kJobsEach));
}

TEST_F(JobsTest, ARestartedServiceTakesUpInterruptedJobsAndDropsDeadOnes) {
  const uint32_t interrupted = Spool(printer_.get(), "interrupted", "abc");
  ASSERT_TRUE(MarkJobPrinting(interrupted, true));
  ASSERT_TRUE(MarkJobError(interrupted, true));

  // A document whose spooling process died before ending it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
    const DocInfo1 info{"orphan", nullptr, nullptr};
    ::_exit(StartDocPrinter(printer.get(), 1, &info) != 0 && WritePrinter(printer.get(), "x", 1, nullptr) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // One still being spooled by a live process stays.
  const DocInfo1 info{"live", nullptr, nullptr};
  const uint32_t live = StartDocPrinter(printer_.get(), 1, &info);
  ASSERT_NE(live, 0u);
  // A spool file whose row is gone.
  std::ofstream(SpoolFilePath(99999)) << "stray";
  ASSERT_EQ(Jobs(printer_.get()).size(), 3u);

  RecoverJobsAfterRestart();
  const std::vector<JobView> jobs = Jobs(printer_.get());
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].id, interrupted);
  EXPECT_EQ(jobs[0].status, 0u);
  EXPECT_EQ(jobs[1].id, live);
  EXPECT_EQ(jobs[1].status, kJobStatusSpooling);
  EXPECT_FALSE(std::filesystem::exists(SpoolFilePath(99999)));
  EXPECT_TRUE(std::filesystem::exists(SpoolFilePath(interrupted)));
  ASSERT_EQ(ReadyJobs({kPrinterName}).size(), 1u);
  EXPECT_TRUE(EndDocPrinter(printer_.get()));
}

// How far the service that died had come with each job it was printing
// decides what the next one does with it: written again after a reset, only
// asked of the printer, or done. The job's row keeps it until its document
// starts again, across further starts that never got to it.
TEST_F(JobsTest, ARestartedServiceKnowsHowFarEachInterruptedJobHadCome) {
  struct Case {
    const char* name;
    bool all_written;
    bool restarted;           // its monitor found the ticket lost and restarted it
    bool found_printed;       // its monitor reported it (last page ejected, sent to printer)
    std::optional<Interruption> when;  // nullopt: not interrupted at all
    bool stays;
  };
  const Case cases[] = {
      {"cut in its middle", false, false, false, Interruption::kInTheMiddle, true},
      {"every byte out", true, false, false, Interruption::kAfterTheLastByte, true},
      {"every byte out, then restarted", true, true, false, Interruption::kInTheMiddle, true},
      {"every byte out, found printed", true, false, true, Interruption::kPrinted, false},
      {"every byte out, reported, then restarted", true, true, true, Interruption::kInTheMiddle, true},
  };
  std::vector<uint32_t> ids;
  for (const Case& c : cases) {
    const uint32_t id = Spool(printer_.get(), c.name, "abc");
    ids.push_back(id);
    ASSERT_TRUE(MarkJobPrinting(id, true));
    if (c.all_written) {
      ASSERT_TRUE(MarkJobAllWritten(id));
    }
    if (c.found_printed) {
      ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlLastPageEjected));
      ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlSentToPrinter));
    }
    if (c.restarted) {
      ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlRestart));
    }
  }
  const uint32_t waiting = Spool(printer_.get(), "never started", "abc");

  const std::vector<InterruptedJob> interrupted = RecoverJobsAfterRestart();
  std::vector<uint32_t> ready;
  for (const QueuedJob& job : ReadyJobs({kPrinterName})) ready.push_back(job.id);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto found = std::find_if(interrupted.begin(), interrupted.end(),
                                    [&](const InterruptedJob& job) { return job.id == ids[i]; });
    ASSERT_NE(found, interrupted.end());
    EXPECT_EQ(found->when, cases[i].when);
    EXPECT_EQ(found->error, 0u);
    EXPECT_EQ(std::count(ready.begin(), ready.end(), ids[i]), cases[i].stays ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(SpoolFilePath(ids[i])), cases[i].stays);
    // What the next try to print it reads; the queue shows nothing of it.
    EXPECT_EQ(ReadInterruption(ids[i]), cases[i].stays ? cases[i].when : std::nullopt);
  }
  EXPECT_EQ(std::count_if(interrupted.begin(), interrupted.end(),
                          [&](const InterruptedJob& job) { return job.id == waiting; }),
            0);
  EXPECT_EQ(ReadInterruption(waiting), std::nullopt);
  for (const JobView& job : Jobs(printer_.get())) EXPECT_EQ(job.status, 0u) << job.document;

  // A second start before any of them was printed again: the job whose every
  // byte went out is still to be asked first; the others still say so in their rows.
  EXPECT_EQ(RecoverJobsAfterRestart(), (std::vector<InterruptedJob>{{ids[1], Interruption::kAfterTheLastByte}}));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(ReadInterruption(ids[i]), cases[i].stays ? cases[i].when : std::nullopt) << cases[i].name;
  }
  // The restarted job that its monitor had reported is written again and
  // cut once more: the old reports are forgotten, it is not taken as printed.
  ASSERT_TRUE(MarkJobCutShort(ids[4], false));
  ASSERT_TRUE(MarkJobPrinting(ids[4], true));
  EXPECT_EQ(RecoverJobsAfterRestart(), (std::vector<InterruptedJob>{{ids[1], Interruption::kAfterTheLastByte},
                                                                     {ids[4], Interruption::kInTheMiddle}}));
  EXPECT_TRUE(std::filesystem::exists(SpoolFilePath(ids[4])));

  // Asked, its ticket lost: the monitor reports on it and restarts it, and
  // the service takes the restart back. Written again from its start, a job
  // forgets that it had been written whole and what the monitor reported, so
  // a kill in that writing leaves it cut in its middle, not printed.
  const uint32_t asked = ids[1];
  ASSERT_TRUE(MarkJobPrinting(asked, true));
  ASSERT_TRUE(SetJob(printer_.get(), asked, 0, nullptr, kJobControlLastPageEjected));
  ASSERT_TRUE(SetJob(printer_.get(), asked, 0, nullptr, kJobControlSentToPrinter));
  ASSERT_TRUE(SetJob(printer_.get(), asked, 0, nullptr, kJobControlRestart));
  ASSERT_TRUE(RequeueRestartedJob(asked));
  const auto asked_view = [&] {
    for (const JobView& job : Jobs(printer_.get())) {
      if (job.id == asked) return job;
    }
    return JobView{};
  };
  EXPECT_EQ(asked_view().status, 0u);
  EXPECT_EQ(ReadInterruption(asked), std::nullopt);
  ASSERT_TRUE(MarkJobPrinting(asked, true));
  const std::vector<InterruptedJob> again = RecoverJobsAfterRestart();
  EXPECT_EQ(again, (std::vector<InterruptedJob>{{asked, Interruption::kInTheMiddle}}));
  EXPECT_TRUE(std::filesystem::exists(SpoolFilePath(asked)));
}

// A kill of a process of the spooler after each of the registry commits of
// one step, in turn. The registry is an SQLite database in write-ahead-log
// mode: with the log emptied first, a child whose file size limit is the
// log's header and k frames is killed by the system (SIGXFSZ) at the write
// that would pass them, so only the commits whose frames all fit reach the
// registry, as when the process died right after them. Stepping k by one
// frame kills the step after every one of its commits.
class CommitCutter {
 public:
  CommitCutter() {
    const std::string database = (MachineRoot() / "registry.db").string();
    if (sqlite3_open_v2(database.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
    sqlite3_busy_timeout(database_, 5000);
    // Its checkpoints need not reach the disk: nothing here survives a power loss anyway.
    sqlite3_exec(database_, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database_, "PRAGMA page_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      frame_size_ = kFrameHeader + sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
  }
  ~CommitCutter() { sqlite3_close(database_); }
  CommitCutter(const CommitCutter&) = delete;
  CommitCutter& operator=(const CommitCutter&) = delete;

  // For k = 0, 1, ...: `prepare` here, `step` in a child killed after the
  // commits that fit in k frames, then `check(whole)` here (`whole`: the
  // step ran to its end), until the step runs whole. The number of cuts.
  int EveryCommit(const std::function<void()>& prepare, const std::function<bool()>& step,
                  const std::function<void(bool whole)>& check) {
    EXPECT_GT(frame_size_, 0) << "the registry's page size";
    for (int frames = 0; frames < 1000 && frame_size_ > 0; ++frames) {
      SCOPED_TRACE("killed after the commits of " + std::to_string(frames) + " log frame(s)");
      prepare();
      if (::testing::Test::HasFatalFailure() || !EmptyLog()) return frames;
      const std::optional<bool> whole = RunCut(kLogHeader + frames * frame_size_, step);
      if (!whole) return frames;
      check(*whole);
      if (*whole || ::testing::Test::HasFatalFailure()) return frames;
    }
    ADD_FAILURE() << "the step never ran whole";
    return 0;
  }

 private:
  static constexpr int64_t kLogHeader = 32;
  static constexpr int64_t kFrameHeader = 24;

  // Everything the log holds goes into the database, and the log is emptied,
  // so the next commit is written from the log's start.
  bool EmptyLog() {
    const int result = sqlite3_wal_checkpoint_v2(database_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    EXPECT_EQ(result, SQLITE_OK) << sqlite3_errmsg(database_);
    return result == SQLITE_OK;
  }

  // Runs `step` in a child that may write files up to `limit` bytes. True
  // when the step ran whole, false when the limit killed it; nothing (with
  // a failure) when it failed otherwise or did not end in time.
  static std::optional<bool> RunCut(int64_t limit, const std::function<bool()>& step) {
    const pid_t child = ::fork();
    if (child < 0) {
      ADD_FAILURE() << "fork";
      return std::nullopt;
    }
    if (child == 0) {
      const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
      const rlimit no_core{0, 0};
      ::signal(SIGXFSZ, SIG_DFL);
      if (::setrlimit(RLIMIT_CORE, &no_core) != 0 || ::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(100);
      ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(child, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= end) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        ADD_FAILURE() << "the step did not end";
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    ADD_FAILURE() << "the step failed: status " << status;
    return std::nullopt;
  }

  sqlite3* database_ = nullptr;
  int64_t frame_size_ = 0;
};

// The jobs of the printer's queue as a job listing, its index and a scan of
// every row see them: one answer.
std::vector<uint32_t> QueuedIds(PrinterHandle printer) {
  std::vector<uint32_t> ids;
  for (const JobView& job : Jobs(printer)) ids.push_back(job.id);
  std::vector<uint32_t> scanned;
  for (const detail::JobRow& row : detail::LoadJobRows()) {
    if (EqualsIgnoreCase(row.printer, kPrinterName)) scanned.push_back(row.id);
  }
  EXPECT_EQ(ids, scanned) << "the listing and the rows";
  EXPECT_EQ(HasQueuedJobs(kPrinterName), !ids.empty()) << "the index and the listing";
  return ids;
}

// A process spooling a job is killed after any commit: at the next start of
// the service the printer's queue holds the whole job or nothing of it, and
// its listing, its index and the rows agree; the next job spools as always.
TEST_F(JobsTest, ASpoolingProcessKilledAfterAnyCommitLeavesAWholeJobOrNone) {
  CommitCutter cutter;
  const int cuts = cutter.EveryCommit(
      [] {},
      [] {
        ScopedPrinter printer(kPrinterName, PrinterAccess::kUse);
        const DocInfo1 info{"cut", nullptr, "RAW"};
        return StartDocPrinter(printer.get(), 1, &info) != 0 && WritePrinter(printer.get(), "abc", 3, nullptr) &&
               EndDocPrinter(printer.get());
      },
      [this](bool whole) {
        RecoverJobsAfterRestart();
        const std::vector<uint32_t> queued = QueuedIds(printer_.get());
        ASSERT_EQ(queued.size(), whole ? 1u : 0u);
        if (whole) {
          EXPECT_EQ(FileContent(SpoolFilePath(queued[0])), "abc");
          EXPECT_EQ(ReadyIds({kPrinterName}), queued);
          RemoveJob(queued[0]);
        }
        const uint32_t next = Spool(printer_.get(), "next", "xyz");
        EXPECT_EQ(QueuedIds(printer_.get()), std::vector<uint32_t>{next});
        RemoveJob(next);
      });
  EXPECT_GT(cuts, 5) << "a job is spooled in several commits";
}

// The service is killed while it takes a restarted job back (its ticket was
// lost after every byte went out and the monitor had reported on it), after
// any commit: the next start writes the job again whole, after a reset; it
// never takes it as written whole (only to be asked) or as printed.
TEST_F(JobsTest, AServiceKilledWhileTakingARestartBackLeavesAJobToWriteWhole) {
  CommitCutter cutter;
  uint32_t id = 0;
  const int cuts = cutter.EveryCommit(
      [&] {
        id = Spool(printer_.get(), "lost", "abc");
        ASSERT_TRUE(MarkJobPrinting(id, true));
        ASSERT_TRUE(MarkJobAllWritten(id));
        ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlLastPageEjected));
        ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlSentToPrinter));
        ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlRestart));
      },
      [&] { return RequeueRestartedJob(id); },
      [&](bool whole) {
        const std::vector<InterruptedJob> interrupted = RecoverJobsAfterRestart();
        const std::vector<InterruptedJob> expected =
            whole ? std::vector<InterruptedJob>() : std::vector<InterruptedJob>{{id, Interruption::kInTheMiddle}};
        EXPECT_EQ(interrupted, expected);
        EXPECT_EQ(ReadyIds({kPrinterName}), std::vector<uint32_t>{id});
        EXPECT_EQ(ReadInterruption(id), whole ? std::nullopt : std::optional(Interruption::kInTheMiddle));
        // Its writing again is cut by a kill: it is still a job to write whole.
        ASSERT_TRUE(MarkJobPrinting(id, true));
        EXPECT_EQ(RecoverJobsAfterRestart(), (std::vector<InterruptedJob>{{id, Interruption::kInTheMiddle}}));
        EXPECT_TRUE(std::filesystem::exists(SpoolFilePath(id)));
        RemoveJob(id);
      });
  EXPECT_GT(cuts, 3) << "the marks are taken back in several commits";
}

// The next start is itself killed after any commit of taking up what the
// killed one left: the start after it takes every job up the same way.
TEST_F(JobsTest, AStartKilledWhileTakingUpInterruptedJobsLosesNothingOfThem) {
  CommitCutter cutter;
  uint32_t middle = 0, after = 0, restarted = 0, printed = 0;
  const int cuts = cutter.EveryCommit(
      [&] {
        middle = Spool(printer_.get(), "cut in its middle", "abc");
        after = Spool(printer_.get(), "every byte out", "abc");
        restarted = Spool(printer_.get(), "reported, then restarted", "abc");
        printed = Spool(printer_.get(), "found printed", "abc");
        for (const uint32_t id : {middle, after, restarted, printed}) ASSERT_TRUE(MarkJobPrinting(id, true));
        for (const uint32_t id : {after, restarted, printed}) {
          ASSERT_TRUE(MarkJobAllWritten(id));
          ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlLastPageEjected));
          ASSERT_TRUE(SetJob(printer_.get(), id, 0, nullptr, kJobControlSentToPrinter));
        }
        ASSERT_TRUE(SetJob(printer_.get(), restarted, 0, nullptr, kJobControlRestart));
        // The last-byte job's monitor had not reported yet.
        ASSERT_TRUE(detail::SetJobState(after, detail::kJobSentToPrinter, false));
      },
      [] { return !RecoverJobsAfterRestart().empty(); },
      [&](bool) {
        const std::vector<InterruptedJob> interrupted = RecoverJobsAfterRestart();
        EXPECT_NE(std::find(interrupted.begin(), interrupted.end(),
                            InterruptedJob{after, Interruption::kAfterTheLastByte}),
                  interrupted.end());
        EXPECT_EQ(ReadInterruption(middle), Interruption::kInTheMiddle);
        EXPECT_EQ(ReadInterruption(after), Interruption::kAfterTheLastByte);
        EXPECT_EQ(ReadInterruption(restarted), Interruption::kInTheMiddle);
        EXPECT_EQ(ReadyIds({kPrinterName}), (std::vector<uint32_t>{middle, after, restarted}));
        EXPECT_FALSE(std::filesystem::exists(SpoolFilePath(printed)));
        // The restarted job's old reports went with the restart.
        ASSERT_TRUE(MarkJobPrinting(restarted, true));
        EXPECT_EQ(RecoverJobsAfterRestart(),
                  (std::vector<InterruptedJob>{{after, Interruption::kAfterTheLastByte},
                                               {restarted, Interruption::kInTheMiddle}}));
        for (const uint32_t id : {middle, after, restarted}) RemoveJob(id);
      });
  EXPECT_GT(cuts, 3);
}

// What sits where a spool file belongs is opened only when it is a regular
// file: a FIFO would block the port's job thread, a link could lead anywhere.
TEST(OpenSpoolFile, OpensOnlyARegularFileAndNeverWaits) {
  platform::testing::ScopedMachineRoot root;
  std::filesystem::create_directories(SpoolFilePath(1).parent_path());
  std::ofstream(SpoolFilePath(1)) << "data";
  ASSERT_EQ(::mkfifo(SpoolFilePath(2).c_str(), 0600), 0);
  std::filesystem::create_symlink(SpoolFilePath(1), SpoolFilePath(3));
  std::filesystem::create_directory(SpoolFilePath(4));
  const struct {
    uint32_t job;
    const char* error;  // nullptr: opened
  } cases[] = {
      {1, nullptr},
      {2, "the spool file is not a regular file"},
      {3, "the spool file is a symbolic link"},
      {4, "the spool file is not a regular file"},
      {5, "no spool file"},
  };
  for (const auto& c : cases) {
    std::string error;
    const int fd = OpenSpoolFile(c.job, error);
    if (c.error == nullptr) {
      ASSERT_GE(fd, 0) << c.job << ": " << error;
      char buffer[8];
      EXPECT_EQ(::read(fd, buffer, sizeof buffer), 4);
      ::close(fd);
    } else {
      EXPECT_EQ(fd, -1) << c.job;
      EXPECT_EQ(error, c.error) << c.job;
    }
  }
}

}  // namespace
}  // namespace platform::spooler

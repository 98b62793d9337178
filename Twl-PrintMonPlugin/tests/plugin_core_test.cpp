// The plug-in's logic: its settings, the job record through a job's life,
// the cancel decision, and the queries of its service call.
#include <gtest/gtest.h>

#include "Twl-PrintMonPlugin/plugin_core.h"
#include "Twl-PrintMonPlugin/tests/plugin_fakes.h"

namespace twl::pmp {
namespace {

using testing::Bytes;
using testing::FakePrinter;
using testing::MemoryStore;

// Wires the plug-in to a store in memory, a fake printer and a clock that moves only when a test
// sets it. The lambdas hold the fixture's address, so a test may change the tick between calls.
// The destructor ends a handle that is still set, so a test that ends its own must null the
// pointer.
class PluginCoreTest : public ::testing::Test {
 protected:
  PluginCoreTest() {
    env.store = &store;
    env.sleep = [this](uint32_t ms) { slept += ms; };
    env.tick = [this] { return tick; };
  }
  ~PluginCoreTest() override {
    if (handle != nullptr) EndMonitor(handle);
  }

  // The fake printer is the monitor context that its port functions cast back. A failed ASSERT
  // here leaves only this helper, and the calling test goes on with a null handle.
  void Start(uint32_t* interval = nullptr) {
    uint32_t seconds = 0;
    handle = StartMonitor(env, "COM1:", "Printer", &printer, interval != nullptr ? interval : &seconds,
                          &FakePrinter::Write, &FakePrinter::Read);
    ASSERT_NE(handle, nullptr);
  }

  // EXPECT is used because an ASSERT cannot leave a function that returns a value; after a failure
  // the caller gets an empty record.
  PmpJobInfo Job(const std::string& printer_name = "Printer") {
    const std::optional<PmpJobInfo> job = store.Get<PmpJobInfo>(printer_name, kPmpJobInfoValueName);
    EXPECT_TRUE(job.has_value());
    return job.value_or(PmpJobInfo{});
  }

  MemoryStore store;
  FakePrinter printer;
  Environment env;
  // Sum of all requested pauses in milliseconds; no test really waits.
  uint32_t slept = 0;
  uint32_t tick = 1000;
  PluginHandle* handle = nullptr;
};

// The size is always right, so the version alone decides whether the plug-in takes the record as
// usable.
PmpSettings StoredSettings(uint8_t version, uint16_t interval, uint16_t cancel, uint16_t d1, uint16_t d2, uint16_t d3,
                           uint8_t skip) {
  PmpSettings s{};
  s.Size = kPmpSettingsSize;
  s.Version = version;
  s.ServiceInterval = interval;
  s.CancelTimeout = cancel;
  s.DelayBeforeInquiry = d1;
  s.DelayBeforeRead = d2;
  s.DelayAfterAnswer = d3;
  s.SkipFlags = skip;
  return s;
}

// Separates what is written back from what the handle uses: a cancel time-out of 5000 stays 5000
// in the store but is 1800 in the handle, and 29 stays 29 but works as 30. The interval has a
// floor of 5 for values other than 0 and no ceiling up to the 3600 tried here. A delay of 0 takes
// its default, and 1001 becomes 1000.
TEST_F(PluginCoreTest, SettingsAreRepairedWrittenBackAndTheCancelTimeOutClampedInUse) {
  const struct {
    const char* name;
    std::optional<PmpSettings> stored;
    uint16_t interval, cancel_stored, cancel_used, d1, d2, d3;
    uint8_t skip;
  } cases[] = {
      {"missing", std::nullopt, 30, 0, 30, 50, 150, 50, 0},
      {"version 0", StoredSettings(0, 7, 100, 10, 10, 10, 8), 30, 0, 30, 50, 150, 50, 0},
      {"interval 2 becomes 5", StoredSettings(1, 2, 60, 1, 1000, 999, 0), 5, 60, 60, 1, 1000, 999, 0},
      {"interval 0 stays", StoredSettings(1, 0, 29, 0, 0, 0, 0x21), 0, 29, 30, 50, 150, 50, 0x21},
      {"long delays and time-out", StoredSettings(1, 3600, 5000, 2000, 1001, 65535, 0), 3600, 5000, 1800, 1000, 1000,
       1000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Start writes the settings back, so a row without a stored record must not find those of an
    // earlier row.
    store.values.clear();
    if (c.stored) store.Put("Printer", kPmpSettingsValueName, *c.stored);
    // No row expects 99, so an interval that was not set shows up.
    uint32_t interval = 99;
    Start(&interval);
    EXPECT_EQ(interval, c.interval);
    const std::optional<PmpSettings> written = store.Get<PmpSettings>("Printer", kPmpSettingsValueName);
    ASSERT_TRUE(written.has_value());
    const PmpSettings s = *written;
    // The plus passes a copy of the value, since EXPECT_EQ takes its arguments by reference and
    // would otherwise bind to the record's field.
    EXPECT_EQ(+s.Size, kPmpSettingsSize);
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(+s.ServiceInterval, c.interval);
    EXPECT_EQ(+s.CancelTimeout, c.cancel_stored);
    EXPECT_EQ(+s.DelayBeforeInquiry, c.d1);
    EXPECT_EQ(+s.DelayBeforeRead, c.d2);
    EXPECT_EQ(+s.DelayAfterAnswer, c.d3);
    EXPECT_EQ(s.SkipFlags, c.skip);
    const uint16_t used = handle->settings.CancelTimeout;
    EXPECT_EQ(used, c.cancel_used);
    EndMonitor(handle);
    // Keeps the fixture's destructor from ending the same handle twice after the last row.
    handle = nullptr;
  }
}

TEST_F(PluginCoreTest, StartWritesEmptyRecordsInItsOrder) {
  // Must come before Start, which stamps the empty records with this tick.
  tick = 0xABCD;
  Start();
  EXPECT_EQ(store.order, (std::vector<std::string>{
                             "TREVALO-PMP-SETTINGS@Printer", "TREVALO-PMP-PRINTER-INFO@Printer",
                             "TREVALO-PMP-JOB-INFO@Printer", "TREVALO-PMP-PRINTER-STATUS@Printer",
                             "TREVALO-PMP-PRINTER-SENSOR@Printer"}));
  const Bytes status = store.values[{"Printer", "TREVALO-PMP-PRINTER-STATUS"}];
  Bytes expected(59, 0);
  expected[0] = 59;
  // The stamp begins at byte 5, low byte first: 0xABCD is stored as CD, AB. Byte 4, the version,
  // stays 0 in the status record, unlike in the information record below.
  expected[5] = 0xCD;
  expected[6] = 0xAB;
  EXPECT_EQ(status, expected);
  const Bytes info = store.values[{"Printer", "TREVALO-PMP-PRINTER-INFO"}];
  ASSERT_EQ(info.size(), 154u);
  EXPECT_EQ(info[4], 1) << "the information record is of version 1";
  const PmpJobInfo job = Job();
  EXPECT_EQ(+job.JobId, -1);
  EXPECT_EQ(+job.Status, kPmpJobNone);
  EXPECT_EQ(+job.Stamp, 0xABCDu);
}

// The names are tested before anything is stored, so a refused start leaves no records behind.
TEST_F(PluginCoreTest, StartNeedsBothNames) {
  uint32_t interval = 0;
  EXPECT_EQ(StartMonitor(env, nullptr, "P", nullptr, &interval, nullptr, nullptr), nullptr);
  EXPECT_EQ(StartMonitor(env, "COM1:", nullptr, nullptr, &interval, nullptr, nullptr), nullptr);
  EXPECT_TRUE(store.order.empty());
}

// The array is far smaller than a handle, so an entry point may look at nothing beyond the first
// word before it refuses.
TEST_F(PluginCoreTest, EveryEntryRefusesAForeignHandle) {
  uint32_t not_a_handle[8] = {0x12345678};
  auto* foreign = reinterpret_cast<PluginHandle*>(not_a_handle);
  EXPECT_EQ(EndMonitor(nullptr), 0);
  EXPECT_EQ(EndMonitor(foreign), 0);
  EXPECT_EQ(StartDocument(env, foreign, "P", 1), 0);
  EXPECT_EQ(StartPage(foreign), 0);
  EXPECT_EQ(EndPage(env, foreign), 0);
  // 3600 seconds is above the largest cancel time-out, so the answer 0 can only come from the
  // handle test.
  EXPECT_EQ(CancelDocument(env, foreign, 3600), 0);
  EXPECT_EQ(EndDocument(env, foreign), 0);
  EXPECT_EQ(ServiceRoutine(env, foreign), 0);
  EXPECT_TRUE(store.order.empty());
}

// Follows one record through the job: the count goes 0, 1, 2 and each page end renews the stamp,
// while the job's end changes the status and keeps the id and the count. Start needs no port, so
// the port is taken away only after it.
TEST_F(PluginCoreTest, JobRecordOfATwoPageJob) {
  Start();
  printer.held = false;  // the job holds the port: the plug-in's port functions fail
  tick = 2000;
  ASSERT_EQ(StartDocument(env, handle, "Printer", 7), 1);
  PmpJobInfo job = Job();
  EXPECT_EQ(+job.JobId, 7);
  EXPECT_EQ(+job.Status, kPmpJobPrinting);
  EXPECT_EQ(+job.Pages, 0u);
  EXPECT_EQ(+job.Stamp, 2000u);

  ASSERT_EQ(StartPage(handle), 1);
  ASSERT_EQ(EndPage(env, handle), 1);
  EXPECT_EQ(+Job().Pages, 1u);
  tick = 3000;
  ASSERT_EQ(EndPage(env, handle), 1);
  job = Job();
  EXPECT_EQ(+job.Pages, 2u);
  EXPECT_EQ(+job.Stamp, 3000u);
  EXPECT_EQ(+job.Status, kPmpJobPrinting);

  ASSERT_EQ(EndDocument(env, handle), 1);
  job = Job();
  EXPECT_EQ(+job.JobId, 7);
  EXPECT_EQ(+job.Status, kPmpJobEnded);
  EXPECT_EQ(+job.Pages, 2u);
  EXPECT_TRUE(printer.received.empty()) << "no query while the job holds the port";
  EXPECT_EQ(handle->job_id, -1);
  EXPECT_FALSE(handle->job_printer_name.has_value());
}

// EndDocument is given no printer name; the one from StartDocument has to last in the handle until
// the job ends.
TEST_F(PluginCoreTest, RecordsOfAJobGoToThePrinterTheJobNames) {
  Start();
  printer.held = false;
  ASSERT_EQ(StartDocument(env, handle, "Job printer", 8), 1);
  EXPECT_EQ(+Job("Job printer").JobId, 8);
  EXPECT_EQ(+Job().JobId, -1) << "the monitor's printer keeps its record";
  ASSERT_EQ(EndDocument(env, handle), 1);
  EXPECT_EQ(+Job("Job printer").Status, kPmpJobEnded);
}

// The page count continues from the stored record only if that record belongs to the running job.
// With 9 pages of job 3 in the store, the page end of job 4 writes 0, neither 10 nor 1, and puts
// its own id back.
TEST_F(PluginCoreTest, FirstPageEndAfterAForeignJobRecordCountsFromZero) {
  Start();
  PmpJobInfo foreign{};
  foreign.Size = kPmpJobInfoSize;
  foreign.Version = kPmpJobInfoVersion;
  foreign.JobId = 3;
  foreign.Pages = 9;
  ASSERT_EQ(StartDocument(env, handle, "Printer", 4), 1);
  // Must follow StartDocument, which writes the job's own record over whatever is there.
  store.Put("Printer", kPmpJobInfoValueName, foreign);
  ASSERT_EQ(EndPage(env, handle), 1);
  EXPECT_EQ(+Job().Pages, 0u);
  EXPECT_EQ(+Job().JobId, 4);

  // A record of another version counts as missing.
  foreign.Version = 1;
  // The id now matches the running job, so only the version can make the record count as missing.
  foreign.JobId = 4;
  store.Put("Printer", kPmpJobInfoValueName, foreign);
  ASSERT_EQ(EndPage(env, handle), 1);
  EXPECT_EQ(+Job().Pages, 0u);
}

// No settings are stored, so the time-out in use is the minimum of 30 seconds: 29 answers 0 and
// leaves the record alone, 30 already answers 1.
TEST_F(PluginCoreTest, CancelQuestionAnswersYesFromTheCancelTimeOnAndMarksTheJob) {
  Start();
  printer.held = false;
  ASSERT_EQ(StartDocument(env, handle, "Printer", 12), 1);
  EXPECT_EQ(CancelDocument(env, handle, 29), 0);
  EXPECT_EQ(+Job().Status, kPmpJobPrinting);
  EXPECT_EQ(CancelDocument(env, handle, 30), 1);
  EXPECT_EQ(+Job().Status, kPmpJobCancelled);
  EXPECT_EQ(+Job().JobId, 12);

  // The monitor ends the cancelled job afterwards.
  ASSERT_EQ(EndDocument(env, handle), 1);
  // A job that ends without being cancelled keeps its id in the record; after a cancel the end
  // writes -1.
  EXPECT_EQ(+Job().JobId, -1);
  EXPECT_EQ(+Job().Status, kPmpJobEnded);
}

// The order is five zero bytes to wake the printer, then information (0x02), status (0x01) and
// sensors (0x04), each answer going into its own record. The pauses add up to 250 + 3 * 250 = 1000
// ms.
TEST_F(PluginCoreTest, ServiceCallWakesThePrinterAndStoresThreeAnswers) {
  Start();
  tick = 5000;
  ASSERT_EQ(ServiceRoutine(env, handle), 1);
  EXPECT_EQ(Bytes(printer.received.begin(), printer.received.begin() + 5), Bytes(5, 0));
  EXPECT_EQ(printer.Inquiries(), (std::vector<uint8_t>{0x02, 0x01, 0x04}));
  const auto info = store.Get<PmpPrinterInfo>("Printer", kPmpPrinterInfoValueName);
  const auto status = store.Get<PmpPrinterStatus>("Printer", kPmpPrinterStatusValueName);
  const auto sensors = store.Get<PmpPrinterSensor>("Printer", kPmpPrinterSensorValueName);
  ASSERT_TRUE(info && status && sensors);
  EXPECT_EQ(info->Head.Flags, kPmpAnswerValid);
  EXPECT_EQ(+info->Head.Stamp, 5000u);
  EXPECT_EQ(Bytes(info->Data, info->Data + 109), FakePrinter::DataOf(pcl::kAnswerInformation, 109));
  EXPECT_EQ(Bytes(status->Data, status->Data + 14), FakePrinter::DataOf(pcl::kAnswerStatus, 14));
  EXPECT_EQ(Bytes(sensors->Data, sensors->Data + 35), FakePrinter::DataOf(pcl::kAnswerSensors, 35));
  EXPECT_EQ(sensors->Zero[31], 0);
  EXPECT_EQ(printer.read_timeouts.back(), kQueryTimeoutMs);
  // The wake-up pause and three times the three delays.
  EXPECT_EQ(slept, 250u + 3 * (50 + 150 + 50));
}

// The status answer comes with 13 data bytes instead of 14. The information stored before it stays
// valid, the sensors are not asked for, and the call still returns 1 because the printer was
// woken.
TEST_F(PluginCoreTest, AFailedQueryLeavesTheLaterOnesUnmadeAndNotValid) {
  Start();
  printer.short_bit = pcl::kRecordStatus;
  ASSERT_EQ(ServiceRoutine(env, handle), 1);
  EXPECT_EQ(printer.Inquiries(), (std::vector<uint8_t>{0x02, 0x01}));
  EXPECT_EQ(store.Get<PmpPrinterInfo>("Printer", kPmpPrinterInfoValueName)->Head.Flags, kPmpAnswerValid);
  const auto status = store.Get<PmpPrinterStatus>("Printer", kPmpPrinterStatusValueName);
  EXPECT_EQ(status->Head.Flags, 0);
  EXPECT_EQ(status->Data[0], 0) << "no data in a record that is not valid";
  EXPECT_EQ(store.Get<PmpPrinterSensor>("Printer", kPmpPrinterSensorValueName)->Head.Flags, 0);
}

TEST_F(PluginCoreTest, SkipFlagLeavesARecordWithItsLastContent) {
  // Must be stored before Start, which is where the handle gets its settings.
  store.Put("Printer", kPmpSettingsValueName, StoredSettings(1, 30, 0, 0, 0, 0, kPmpSkipInfoAtService));
  Start();
  PmpPrinterInfo earlier{};
  earlier.Head.Size = kPmpPrinterInfoSize;
  earlier.Head.Version = 1;
  earlier.Head.Flags = kPmpAnswerValid;
  earlier.Data[0] = 0x77;
  // Stored after Start, whose empty information record would overwrite it.
  store.Put("Printer", kPmpPrinterInfoValueName, earlier);
  ASSERT_EQ(ServiceRoutine(env, handle), 1);
  EXPECT_EQ(printer.Inquiries(), (std::vector<uint8_t>{0x01, 0x04}));
  EXPECT_EQ(store.Get<PmpPrinterInfo>("Printer", kPmpPrinterInfoValueName)->Data[0], 0x77);
  EXPECT_EQ(store.Get<PmpPrinterStatus>("Printer", kPmpPrinterStatusValueName)->Head.Flags, kPmpAnswerValid);
}

// The first unanswered inquiry ends the asking, yet all three records are written again: their
// stamps show 9000, not the 1000 of Start.
TEST_F(PluginCoreTest, SilentPrinterGivesRecordsNotValidWithFreshStamps) {
  Start();
  printer.silent = true;
  tick = 9000;
  EXPECT_EQ(ServiceRoutine(env, handle), 1);
  EXPECT_EQ(printer.Inquiries(), std::vector<uint8_t>{0x02});
  for (std::string_view value : {kPmpPrinterInfoValueName, kPmpPrinterStatusValueName, kPmpPrinterSensorValueName}) {
    const Bytes record = store.values[{"Printer", std::string(value)}];
    ASSERT_GE(record.size(), 13u);
    EXPECT_EQ(record[9], 0) << value;
    // Low two bytes of the stamp; the shift binds tighter than the or, so 0x28 and 0x23 give
    // 0x2328, which is 9000.
    EXPECT_EQ(record[5] | record[6] << 8, 9000) << value;
  }
}

// The wake-up write fails, the one case here in which a valid handle gets 0.
TEST_F(PluginCoreTest, PrinterThatCannotBeWokenFailsTheServiceCall) {
  Start();
  printer.held = false;
  EXPECT_EQ(ServiceRoutine(env, handle), 0);
}

TEST_F(PluginCoreTest, PrinterThatNeverStopsTalkingDoesNotHoldTheCall) {
  Start();
  printer.endless_talk = true;
  EXPECT_EQ(ServiceRoutine(env, handle), 1);
  // Counts read calls, not bytes. Each call delivers at least one byte, so limits in bytes also
  // bound the calls; the sum is 15 * 4096 = 61440.
  EXPECT_LE(printer.talked, static_cast<int>(3 * kMaxDiscardBytes + 3 * 4 * kMaxDiscardBytes));
}

// The port stays held here, unlike in the other tests that end a job, so the end queries really
// run.
TEST_F(PluginCoreTest, EndQueriesWaitLongerForTheFirstAnswer) {
  Start();
  ASSERT_EQ(StartDocument(env, handle, "Printer", 1), 1);
  ASSERT_EQ(EndDocument(env, handle), 1);
  std::vector<uint32_t> answer_waits;
  for (uint32_t t : printer.read_timeouts) {
    // Reads with time-out 0 do not wait for an answer and are left out.
    if (t != 0) answer_waits.push_back(t);
  }
  EXPECT_EQ(answer_waits, (std::vector<uint32_t>{15000, 300, 300}));
}

}  // namespace
}  // namespace twl::pmp

// What the spooler service's pick of a printer's next job and a count of its
// jobs (the level-2 printer information, which every channel open reads) cost
// with 10, 1000 and 10000 jobs queued: both should cost the same whatever
// the length of the queue.
//
// One machine root for the whole run, with one printer per queue length (the
// jobs of the others are in the registry too, as on a busy machine). The
// jobs are rows of the queue without spool files: neither the pick nor the
// count opens one. Making the 10000 rows takes a while before the first
// measurement.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/detail/job_rows.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/job_queue.h"
#include "platform/spooler/printer_handle.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"

namespace {

namespace spooler = platform::spooler;

constexpr const char* kDriver = "Bench Ticket Driver";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "job_queue_bench: %s failed (error %u)\n", what, platform::GetLastError());
  std::exit(1);
}

std::string PrinterOf(int64_t jobs) { return "Queue of " + std::to_string(jobs); }

// The machine, made at the first measurement and removed at the end of the run.
class Machine {
 public:
  Machine() {
    const auto drivers = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
    std::ofstream(drivers / "Bench.dll") << "driver";
    std::ofstream(drivers / "Bench.gpd") << "model-data 1\n";
    spooler::DriverInfo3 driver{};
    driver.version = spooler::kDriverVersion3;
    driver.name = kDriver;
    driver.environment = spooler::kEnvironmentX64;
    driver.driver_path = "Bench.dll";
    driver.data_file = "Bench.gpd";
    if (!spooler::AddPrinterDriver(nullptr, 3, &driver)) Fail("adding the driver");
    if (!platform::portmon::SetPortTransport("COM1:", "serial:/dev/twl-no-such-line")) Fail("setting the port");
    for (const int64_t jobs : {10, 1000, 10000}) AddQueue(jobs);
  }

 private:
  static void AddQueue(int64_t jobs) {
    const std::string name = PrinterOf(jobs);
    spooler::PrinterInfo2 info{};
    info.printer_name = name.c_str();
    info.port_name = "COM1:";
    info.driver_name = kDriver;
    if (!spooler::ScopedPrinter(spooler::AddPrinter(nullptr, 2, &info))) Fail("adding a printer");
    spooler::detail::JobRow row;
    row.printer = name;
    row.document = "ticket";
    row.datatype = "RAW";
    row.owner = static_cast<uint32_t>(::geteuid());
    row.writer = static_cast<uint32_t>(::getpid());
    row.size = 30000;
    for (int64_t i = 0; i < jobs; ++i) {
      if (spooler::detail::CreateJobRow(row) == 0) Fail("queueing a job");
    }
  }

  platform::testing::ScopedMachineRoot root_;
};

void UseMachine() {
  static const std::unique_ptr<Machine> machine = std::make_unique<Machine>();
}

// The service's pick: the oldest ready job of the printer.
void BM_PickNextJob(benchmark::State& state) {
  UseMachine();
  const std::string printer = PrinterOf(state.range(0));
  for (auto _ : state) {
    spooler::ReadyJobReader ready({printer});
    const std::optional<spooler::QueuedJob> job = ready.Next();
    if (!job) state.SkipWithError("no job was ready");
    benchmark::DoNotOptimize(job);
  }
}

// The same while the oldest job is being printed (by another port of a pool,
// say): the pick passes over it.
void BM_PickPastAJobBeingPrinted(benchmark::State& state) {
  UseMachine();
  const std::string printer = PrinterOf(state.range(0));
  const std::optional<spooler::QueuedJob> head = spooler::ReadyJobReader({printer}).Next();
  if (!head || !spooler::MarkJobPrinting(head->id, true)) Fail("marking the oldest job printing");
  for (auto _ : state) {
    spooler::ReadyJobReader ready({printer});
    const std::optional<spooler::QueuedJob> job = ready.Next();
    if (!job || job->id == head->id) state.SkipWithError("the pick did not pass over the job being printed");
    benchmark::DoNotOptimize(job);
  }
  spooler::MarkJobPrinting(head->id, false);
}

// The count of the printer's jobs in its level-2 information.
void BM_CountJobs(benchmark::State& state) {
  UseMachine();
  const std::string printer = PrinterOf(state.range(0));
  for (auto _ : state) {
    const uint32_t count = spooler::detail::CountJobsOfPrinter(printer);
    if (count != state.range(0)) state.SkipWithError("the count is wrong");
    benchmark::DoNotOptimize(count);
  }
}

BENCHMARK(BM_PickNextJob)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickPastAJobBeingPrinted)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountJobs)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

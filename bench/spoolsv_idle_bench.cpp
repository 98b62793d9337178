// What the spooler service costs while nobody prints: its wake-ups per second
// (context switches of all its threads, from /proc), its share of a core and
// its threads, with N printers on N simulated printers, first idle, then
// while two tools poll the first printer's status every 250 ms the way the
// diagnostic tools do (request event, stored answer).
//
//   spoolsv_idle_bench [--printers=N] [--seconds=S]
//
// The program makes its own machine root, printers and service, and tears
// them down at the end. Its numbers are of one machine at one time: run it
// side by side with what it is compared to.
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-ToolBox/twl_tb_dat.h"
#include "platform/spooler/service_control.h"

namespace {

using namespace twl;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// One look at a process: the context switches of all its threads (each is a
// wake-up of a thread that slept, or a preemption), its CPU time, its threads.
struct ProcessSample {
  uint64_t switches = 0;
  uint64_t cpu_ticks = 0;
  size_t threads = 0;
  Clock::time_point at;
};

uint64_t FieldOf(const std::string& status, std::string_view name) {
  const size_t at = status.find(name);
  if (at == std::string::npos) return 0;
  size_t begin = status.find_first_of("0123456789", at + name.size());
  uint64_t value = 0;
  if (begin != std::string::npos) std::from_chars(status.data() + begin, status.data() + status.size(), value);
  return value;
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

ProcessSample Sample(pid_t pid) {
  ProcessSample sample;
  sample.at = Clock::now();
  const fs::path process = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& task : fs::directory_iterator(process / "task", error)) {
    const std::string status = ReadWhole(task.path() / "status");
    sample.switches += FieldOf(status, "voluntary_ctxt_switches:") + FieldOf(status, "nonvoluntary_ctxt_switches:");
    ++sample.threads;
  }
  // utime and stime are fields 14 and 15, counted after the command's ')'.
  const std::string stat = ReadWhole(process / "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) sample.cpu_ticks += std::stoull(field);
  }
  return sample;
}

void Report(const char* what, const ProcessSample& before, const ProcessSample& after) {
  const double seconds = std::chrono::duration<double>(after.at - before.at).count();
  const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  const double wakeups = static_cast<double>(after.switches - before.switches) / seconds;
  const double core = 100.0 * static_cast<double>(after.cpu_ticks - before.cpu_ticks) / ticks_per_second / seconds;
  std::printf("%-34s %9.1f wake-ups/s %7.2f %% of a core %4zu threads\n", what, wakeups, core, after.threads);
}

// A diagnostic tool's polling: asks for the status and reads what is stored.
class StatusPoller {
 public:
  explicit StatusPoller(std::string printer) : thread_([this, printer] { Run(printer); }) {}
  ~StatusPoller() {
    stop_ = true;
    thread_.join();
  }
  StatusPoller(const StatusPoller&) = delete;
  StatusPoller& operator=(const StatusPoller&) = delete;

 private:
  void Run(const std::string& printer) {
    uint8_t status[64];
    while (!stop_) {
      Twl_Tb_Dat_GetPrinterStatus(printer.c_str(), status, sizeof status);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool ParseNumber(std::string_view text, int& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size() && out > 0;
}

}  // namespace

int main(int argc, char** argv) {
  int printers = 1;
  int seconds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const bool ok = (argument.starts_with("--printers=") && ParseNumber(argument.substr(11), printers)) ||
                    (argument.starts_with("--seconds=") && ParseNumber(argument.substr(10), seconds));
    if (!ok) {
      std::fprintf(stderr, "usage: spoolsv_idle_bench [--printers=N] [--seconds=S]\n");
      return 2;
    }
  }

  api::testing::MonitoredPrinter machine(
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE});
  std::string failed = machine.Install();
  // The other printers, each on a simulated printer of its own.
  std::vector<std::unique_ptr<pm::testing::SimPrinter>> sims;
  for (int i = 1; i < printers && failed.empty(); ++i) {
    auto& sim = sims.emplace_back(std::make_unique<pm::testing::SimPrinter>());
    if (!sim->Start(PRINTER_SIM_PATH, machine.root() / ("sim" + std::to_string(i)))) {
      failed = "printer-sim " + std::to_string(i) + " did not start";
    } else {
      failed = machine.AddPrinter("Trevalo M37 Idle " + std::to_string(i), "COM" + std::to_string(10 + i) + ":",
                                  sim->socket_path());
    }
  }
  if (failed.empty()) failed = machine.StartService();
  const std::optional<pid_t> pid = platform::spooler::SpoolerServiceProcessId();
  if (failed.empty() && !pid) failed = "no spooler service process";
  if (!failed.empty()) {
    std::fprintf(stderr, "spoolsv_idle_bench: %s\n", failed.c_str());
    return 1;
  }
  // The other printers' records come up after the first one's.
  std::this_thread::sleep_for(std::chrono::seconds(2));

  std::printf("spoolsv (process %d) with %d printer(s), %d s each:\n", static_cast<int>(*pid), printers, seconds);
  std::fflush(stdout);
  ProcessSample before = Sample(*pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  Report("idle", before, Sample(*pid));
  {
    StatusPoller first(api::testing::kMonitoredPrinter);
    StatusPoller second(api::testing::kMonitoredPrinter);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    before = Sample(*pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    Report("two tools polling status (250 ms)", before, Sample(*pid));
  }
  return machine.StopService() ? 0 : 1;
}

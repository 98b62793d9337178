// The channel of the access library on the real road, against the printer's
// socket alone: spoolsv runs the print monitor, whose pipe server lends the
// port (a printer-sim process behind a Unix socket) to this process's
// channel. Measured:
//   - ChannelRoundTrip: a status inquiry, the 3-byte record inquiry written
//     and the 18-byte answer read (median per exchange in `median_us`);
//   - ChannelWrite: write throughput for 64 KB .. 1 MB writes;
//   - ChannelOpenClose: opening and closing a channel on a free pipe, back to
//     back, with the wake-up bytes and input clearing (0) and without (1);
//   - DirectRoundTrip, DirectWrite: the same straight on the socket of a
//     second printer-sim process, which is what the printer itself costs;
//   - PipeRequest, PipeWrite: requests the server answers without touching
//     the port, which is what the pipe and its server cost.
// Whatever the channel costs beyond the pipe and the printer is the
// monitor's port side (its port input/output and its state record).
//
// The program makes its own machine root, printers and service, and tears
// them down at the end.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Twl-Api/tests/monitored_printer.h"
#include "Twl-Api/twl_api.h"
#include "Twl-PrintMon/tests/pipe_test_client.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "common/printer_command_language.h"

namespace {

using namespace twl;
using Clock = std::chrono::steady_clock;

constexpr uint8_t kStatusInquiry[3] = {pcl::kGs, pcl::kRecordInquiry, pcl::kRecordStatus};
constexpr size_t kStatusAnswerLength = 4 + pcl::kLengthStatus;
constexpr uint32_t kTimeoutMs = 10000;

// Median of the per-exchange times, in microseconds.
double MedianMicroseconds(std::vector<Clock::duration>& times) {
  if (times.empty()) return 0;
  const auto middle = times.begin() + static_cast<long>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  return std::chrono::duration<double, std::micro>(*middle).count();
}

// The simulated printer's socket, written and read straight.
class DirectSocket {
 public:
  explicit DirectSocket(const std::filesystem::path& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~DirectSocket() {
    if (fd_ >= 0) close(fd_);
  }
  DirectSocket(const DirectSocket&) = delete;
  DirectSocket& operator=(const DirectSocket&) = delete;

  bool ok() const { return fd_ >= 0; }

  bool Write(const uint8_t* bytes, size_t count) {
    while (count > 0) {
      const ssize_t n = send(fd_, bytes, count, MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

  // Reads exactly `count` bytes, waiting at most the time-out for each piece.
  bool Read(uint8_t* bytes, size_t count) {
    while (count > 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(kTimeoutMs)) <= 0) return false;
      const ssize_t n = read(fd_, bytes, count);
      if (n <= 0) return false;
      bytes += n;
      count -= static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// A channel opened for one run of a benchmark and closed after it, so that
// each benchmark has the port to itself.
class Channel {
 public:
  Channel() : handle_(Twl_Api_Pio_PrinterOpen(api::testing::kMonitoredPrinter, 0, kTimeoutMs)) {}
  ~Channel() {
    if (handle_ != nullptr) Twl_Api_Pio_PrinterClose(handle_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  void* get() const { return handle_; }

 private:
  void* handle_;
};

// The pipe alone: a connect request repeated on a session that is already
// connected touches neither the port nor the state record, so its round
// trip is the pipe's and the server's polling. The request is written and
// its answer read with blocking waits, so the client adds no polling of
// its own.
void PipeRequest(benchmark::State& state, std::string pipe_name) {
  auto client = pm::testing::OpenClient(pipe_name);
  uint32_t sequence = 0;
  if (!client || pm::testing::StatusOf(pm::testing::Ask(*client, pm::testing::Request(pipe::PipeCommand::kConnect,
                                                                                        ++sequence))) !=
                     pipe::kStatusDone) {
    state.SkipWithError("the monitor did not take the pipe client");
    return;
  }
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    const auto answer = pm::testing::Ask(*client, pm::testing::Request(pipe::PipeCommand::kConnect, ++sequence));
    if (pm::testing::StatusOf(answer) != pipe::kStatusDone) {
      state.SkipWithError("the request was not answered");
      break;
    }
    times.push_back(Clock::now() - start);
  }
  pm::testing::Ask(*client, pm::testing::Request(pipe::PipeCommand::kDisconnect, ++sequence));
  state.counters["median_us"] = MedianMicroseconds(times);
}

// The pipe alone for bulk data: a write request whose count differs from its
// payload is read whole by the server and refused without touching the
// port, so its time is the transfer through the pipe and the server's
// handling of the frame.
void PipeWrite(benchmark::State& state, std::string pipe_name) {
  auto client = pm::testing::OpenClient(pipe_name);
  uint32_t sequence = 0;
  if (!client || pm::testing::StatusOf(pm::testing::Ask(*client, pm::testing::Request(pipe::PipeCommand::kConnect,
                                                                                        ++sequence))) !=
                     pipe::kStatusDone) {
    state.SkipWithError("the monitor did not take the pipe client");
    return;
  }
  const auto size = static_cast<uint32_t>(state.range(0));
  const pm::testing::Bytes payload(size, 0x00);
  for (auto _ : state) {
    const auto request = pm::testing::RawRequest(pipe::kFrameMagic, pipe::kLongRequestLength, pipe::kClientCallerId,
                                                 static_cast<uint32_t>(pipe::PipeCommand::kWrite), size, ++sequence,
                                                 size + 1, kTimeoutMs, payload);
    const auto answer = pm::testing::Ask(*client, request);
    if (!answer || answer->sequence != sequence) {
      state.SkipWithError("the request was not answered");
      break;
    }
  }
  pm::testing::Ask(*client, pm::testing::Request(pipe::PipeCommand::kDisconnect, ++sequence));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void ChannelRoundTrip(benchmark::State& state) {
  Channel channel;
  if (channel.get() == nullptr) {
    state.SkipWithError("no channel");
    return;
  }
  std::array<uint8_t, kStatusAnswerLength> answer{};
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (Twl_Api_Pio_PrinterWrite(channel.get(), kStatusInquiry, sizeof kStatusInquiry, kTimeoutMs) != 3 ||
        Twl_Api_Pio_PrinterRead(channel.get(), answer.data(), answer.size(), kTimeoutMs) !=
            static_cast<int>(answer.size())) {
      state.SkipWithError("the exchange through the monitor failed");
      break;
    }
    times.push_back(Clock::now() - start);
  }
  state.counters["median_us"] = MedianMicroseconds(times);
}

void ChannelOpenClose(benchmark::State& state) {
  const auto flags = static_cast<uint32_t>(state.range(0));
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    void* handle = Twl_Api_Pio_PrinterOpen(api::testing::kMonitoredPrinter, flags, kTimeoutMs);
    if (handle == nullptr) {
      state.SkipWithError("the channel did not open");
      break;
    }
    Twl_Api_Pio_PrinterClose(handle);
    times.push_back(Clock::now() - start);
  }
  state.counters["median_us"] = MedianMicroseconds(times);
}

void DirectRoundTrip(benchmark::State& state, DirectSocket* socket) {
  std::array<uint8_t, kStatusAnswerLength> answer{};
  std::vector<Clock::duration> times;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!socket->Write(kStatusInquiry, sizeof kStatusInquiry) || !socket->Read(answer.data(), answer.size())) {
      state.SkipWithError("the exchange on the socket failed");
      break;
    }
    times.push_back(Clock::now() - start);
  }
  state.counters["median_us"] = MedianMicroseconds(times);
}

// NUL bytes: the printer reads and ignores them, so the printer's own work
// is the same small cost on both roads.
void ChannelWrite(benchmark::State& state) {
  Channel channel;
  if (channel.get() == nullptr) {
    state.SkipWithError("no channel");
    return;
  }
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x00);
  for (auto _ : state) {
    if (Twl_Api_Pio_PrinterWrite(channel.get(), data.data(), static_cast<uint32_t>(data.size()), kTimeoutMs) !=
        static_cast<int>(data.size())) {
      state.SkipWithError("the write through the monitor failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void DirectWrite(benchmark::State& state, DirectSocket* socket) {
  const std::vector<uint8_t> data(static_cast<size_t>(state.range(0)), 0x00);
  for (auto _ : state) {
    if (!socket->Write(data.data(), data.size())) {
      state.SkipWithError("the write on the socket failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// Besides Google Benchmark's flags: --port=NAME, the monitored printer's
// port ("COM5:" by default; a name not starting with "COM" is opened at each
// lock, as a USB port is).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string port = api::testing::kComPort;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with("--port=")) {
      std::fprintf(stderr, "channel_bench: unknown argument %s\n", argv[i]);
      return 1;
    }
    port = argument.substr(7);
  }

  api::testing::MonitoredPrinter machine(
      {TWL_SPOOLSV_PROGRAM, PRINTER_SIM_PATH, TWL_PRINT_MON_MODULE, TWL_PRINT_MON_PLUGIN_MODULE}, port);
  for (const std::string& failed : {machine.Install(), machine.StartService()}) {
    if (!failed.empty()) {
      std::fprintf(stderr, "channel_bench: %s\n", failed.c_str());
      return 1;
    }
  }
  pm::testing::SimPrinter direct_printer;
  if (!direct_printer.Start(PRINTER_SIM_PATH, machine.root() / "direct-sim")) {
    std::fprintf(stderr, "channel_bench: the second printer-sim did not start\n");
    return 1;
  }
  DirectSocket direct(direct_printer.socket_path());
  if (!direct.ok()) {
    std::fprintf(stderr, "channel_bench: the second printer's socket did not open\n");
    return 1;
  }
  benchmark::AddCustomContext("port", port);

  benchmark::RegisterBenchmark("PipeRequest", PipeRequest, pipe::PipeNameForPort(port))
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("PipeWrite", PipeWrite, pipe::PipeNameForPort(port))
      ->Arg(64 << 10)
      ->Arg(pipe::kMaxRequestPayload)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ChannelRoundTrip", ChannelRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ChannelOpenClose", ChannelOpenClose)
      ->Arg(0)
      ->Arg(static_cast<int>(kApiOpenNoWakeUp))
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DirectRoundTrip", DirectRoundTrip, &direct)
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ChannelWrite", ChannelWrite)
      ->RangeMultiplier(2)
      ->Range(64 << 10, 1 << 20)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DirectWrite", DirectWrite, &direct)
      ->RangeMultiplier(2)
      ->Range(64 << 10, 1 << 20)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return machine.StopService() ? 0 : 1;
}

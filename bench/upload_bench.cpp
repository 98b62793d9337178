// The upload of a 512 KB binary upload file at unlimited port speed: what the
// package's own side costs (the file check, the block walk, the packets and
// batches, the CRC-16 of the end request), alone on a channel that takes
// every byte at once; together with a simulated printer in the same process
// that receives, checks and keeps the data; and the whole road a tool takes,
// through the access library's channel, the monitor's pipe in the spooler
// service and the port to a printer-sim process (opened once: the upload
// alone is measured). Bytes per second are of the upload file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "toolkit/data_exchange/api_byte_channel.h"
#include "common/data_exchange/data_exchange.h"
#include "toolkit/data_exchange/tests/access_road.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_writer.h"
#include "sim/in_process_channel.h"
#include "sim/printer.h"

namespace {

using namespace twl;
using Bytes = std::vector<uint8_t>;

constexpr size_t kFileSize = 512 * 1024;

Bytes UploadFile() {
  Bytes data(kFileSize - 345);
  uint32_t seed = 1;
  for (uint8_t& byte : data) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  Bytes file;
  upload::BuildUploadFile({upload::kContentFirmware, "FIRMWARE", "bench", data}, "Firmware", {2024, 1, 1, 0, 0, 0},
                          file);
  return file;
}

// Takes every byte at once and answers each start and end with "accepted".
class AcceptingChannel final : public dx::ByteChannel {
 public:
  size_t Write(std::span<const uint8_t> bytes, uint32_t) override {
    if (bytes.size() == 2 && pending_.empty()) pending_ = {0x1B, 0xFF, 0x25, 0x01, 0x00};  // the end's checksum
    if (bytes.size() == 8 && pending_.empty()) pending_ = {0x1B, 0xFF, 0x21, 0x01, 0x00};  // the start's payload
    return bytes.size();
  }
  size_t Read(std::span<uint8_t> bytes, uint32_t) override {
    const size_t count = std::min(bytes.size(), pending_.size());
    std::copy_n(pending_.begin(), count, bytes.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(count));
    return count;
  }
  bool ClearInput() override {
    pending_.clear();
    return true;
  }

 private:
  Bytes pending_;
};

class DiscardTickets final : public sim::TicketOutput {
 public:
  std::optional<uint32_t> Keep(const sim::TicketImage&, const sim::TicketDetails& details, std::string&) override {
    return details.number;
  }
};

// What the upload tool does with a file it has loaded.
bool Upload(dx::ByteChannel& channel, const Bytes& file, dx::PacketMode mode) {
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  if (!check.valid()) return false;
  const std::optional<uint32_t> mask = upload::BlockChainContentMask(check.info->block_area);
  if (!mask) return false;
  dx::DataExchangeHooks hooks;
  hooks.pause = [](uint32_t) {};  // unlimited speed: no pause between packets
  return dx::UploadDataExchange(channel, static_cast<uint16_t>(*mask), check.info->block_area,
                                dx::UploadToolExchangeSettings(mode == dx::PacketMode::kOnePacketPerWrite), hooks)
      .ok();
}

void BM_UploadProtocolOnly(benchmark::State& state) {
  const Bytes file = UploadFile();
  const auto mode = static_cast<dx::PacketMode>(state.range(0));
  AcceptingChannel channel;
  for (auto _ : state) {
    if (!Upload(channel, file, mode)) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_UploadProtocolOnly)->Arg(static_cast<int>(dx::PacketMode::kBatched))
    ->Arg(static_cast<int>(dx::PacketMode::kOnePacketPerWrite))->Unit(benchmark::kMillisecond);

void BM_UploadToSimulatedPrinter(benchmark::State& state) {
  const Bytes file = UploadFile();
  const auto mode = static_cast<dx::PacketMode>(state.range(0));
  DiscardTickets tickets;
  const sim::PrinterKind kind;
  sim::Printer printer(kind, sim::FactoryState(kind), tickets, [](const sim::PrinterState&) { return true; });
  sim::InProcessChannel channel(printer);
  for (auto _ : state) {
    if (!Upload(channel, file, mode)) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_UploadToSimulatedPrinter)->Arg(static_cast<int>(dx::PacketMode::kBatched))
    ->Arg(static_cast<int>(dx::PacketMode::kOnePacketPerWrite))->Unit(benchmark::kMillisecond);

// The road is built once, on the first use, and taken down at exit.
struct Road {
  struct Closer {
    void operator()(void* handle) const { Twl_Api_Pio_PrinterClose(handle); }
  };
  dx::testing::AccessRoad road;
  std::unique_ptr<void, Closer> channel;  // closed before the road goes
  std::string error;
};

Road& TheRoad() {
  static const std::unique_ptr<Road> road = [] {
    auto built = std::make_unique<Road>();
    if (built->road.Start(built->error)) {
      built->channel.reset(built->road.OpenChannel(30000));
      if (!built->channel) built->error = "no channel to the printer";
    }
    return built;
  }();
  return *road;
}

void BM_UploadThroughAccessLibrary(benchmark::State& state) {
  const Bytes file = UploadFile();
  const auto mode = static_cast<dx::PacketMode>(state.range(0));
  Road& road = TheRoad();
  if (!road.channel) {
    state.SkipWithError(road.error.c_str());
    return;
  }
  dx::ApiByteChannel channel(road.channel.get());
  for (auto _ : state) {
    if (!Upload(channel, file, mode)) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_UploadThroughAccessLibrary)->Arg(static_cast<int>(dx::PacketMode::kBatched))
    ->Arg(static_cast<int>(dx::PacketMode::kOnePacketPerWrite))->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Writes the seeds of the fuzz targets that read what a printer answers or a
// client asks of the print monitor: real answers of the simulated printer in
// the input forms of those targets, so their runs start from what a printer
// sends rather than from nothing.
//
//   write_answer_seeds FOLDER    makes FOLDER/{records,blocks,data_exchange,monitor_pipe}
//
// records, blocks: a selector byte (the decoder, by its place in the target's
// table; 0x80 not set: the data is taken as it is), then the answer's data.
// data_exchange: a control byte (packet mode), a length byte, then every byte
// the printer answered to that exchange. monitor_pipe: request heads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/data_exchange/data_exchange.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_writer.h"
#include "sim/block_answers.h"
#include "sim/control.h"
#include "sim/in_process_channel.h"
#include "sim/printer.h"
#include "sim/record_answers.h"
#include "sim/testing/quiet_printer.h"

namespace {

namespace fs = std::filesystem;
using namespace twl;
using Bytes = std::vector<uint8_t>;

int g_failures = 0;

void Write(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "write_answer_seeds: cannot write %s\n", file.c_str());
    ++g_failures;
  }
}

Bytes Seed(uint8_t head, const Bytes& data) {
  Bytes seed{head};
  seed.insert(seed.end(), data.begin(), data.end());
  return seed;
}

// Printers in the states whose answers differ most.
std::vector<sim::PrinterSnapshot> Snapshots() {
  std::vector<sim::PrinterSnapshot> snapshots;
  for (const sim::Edition edition : {sim::Edition::kQz, sim::Edition::kFirst}) {
    sim::PrinterSnapshot idle;
    idle.kind = {.model = sim::Model::kM37, .edition = edition};
    snapshots.push_back(idle);
    sim::PrinterSnapshot troubled = idle;
    troubled.kind.model = sim::Model::kM24;
    troubled.kind.presenter_fitted = false;
    troubled.paper_out = true;
    troubled.cover_open = true;
    troubled.jam = sim::Jam::kCutter;
    troubled.head_temperature = 71;
    troubled.presenter_pages_loaded = 2;
    troubled.last_printout_lost = true;
    troubled.powered_ms = 3'600'000;
    snapshots.push_back(troubled);
  }
  return snapshots;
}

// The record decoders' table, by data length: status, information, sensors,
// flash, presenter, life cycle, recorded data.
constexpr size_t kRecordLengths[] = {14, 109, 35, 163, 26, 39, 63};

void RecordSeeds(const fs::path& folder) {
  int n = 0;
  for (const sim::PrinterSnapshot& snapshot : Snapshots()) {
    for (int bit = 0; bit < 32; ++bit) {
      const std::optional<Bytes> record = sim::BuildRecord(static_cast<uint8_t>(bit), snapshot);
      if (!record) continue;
      for (uint8_t selector = 0; selector < std::size(kRecordLengths); ++selector) {
        if (kRecordLengths[selector] != record->size()) continue;
        Write(folder / ("record-" + std::to_string(n++)), Seed(selector, *record));
      }
    }
  }
}

void BlockSeeds(const fs::path& folder) {
  int n = 0;
  const auto write = [&](uint8_t selector, const Bytes& data) {
    Write(folder / ("block-" + std::to_string(n++)), Seed(selector, data));
  };
  sim::MarkTestResult marks;
  write(0, sim::MarkTestBlock(marks));
  marks = {.print_counter = 3, .print_status = 1, .print_length = 1520, .page_counter = 2, .page_length = 1500,
           .mark_detected = true, .mark_offset = 35, .mark_length = 40, .threshold = 128, .lowest_reading = 12,
           .highest_reading = 240};
  write(0, sim::MarkTestBlock(marks));
  for (const sim::PrinterSnapshot& snapshot : Snapshots()) {
    write(1, sim::SensorInfoBlock(snapshot));
    write(2, sim::SensorAdjustmentBlock(snapshot));
    write(3, sim::MemoryInfoBlock(snapshot));
    write(4, sim::RecordingInfoBlock(snapshot));
  }
  write(5, sim::TicketRecordBlock(std::nullopt));
  sim::TicketRecord ticket{.number = 4711, .speed = 1500, .burn_time_minimum = 210, .burn_time_maximum = 380,
                           .density = -10, .temperature_minimum = 22, .temperature_maximum = 41};
  ticket.dot_lines = 1200;
  ticket.black_dots = 98765;
  write(5, sim::TicketRecordBlock(ticket));
  // Answers back to back, as a several-record inquiry reads them.
  Bytes stream;
  for (const sim::PrinterSnapshot& snapshot : Snapshots()) {
    for (const uint8_t bit : {0, 1, 2}) {
      const std::optional<Bytes> record = sim::BuildRecord(bit, snapshot);
      if (!record) continue;
      stream.insert(stream.end(), {0x1B, 0xFF, bit, static_cast<uint8_t>(record->size())});
      stream.insert(stream.end(), record->begin(), record->end());
    }
  }
  write(6, stream);
}

// A channel into the printer that keeps every byte the host read.
class RecordingChannel final : public dx::ByteChannel {
 public:
  explicit RecordingChannel(dx::ByteChannel& inner) : inner_(inner) {}
  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override { return inner_.Write(bytes, timeout_ms); }
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    const size_t got = inner_.Read(bytes, timeout_ms);
    read.insert(read.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(got));
    return got;
  }
  bool ClearInput() override { return inner_.ClearInput(); }
  Bytes read;

 private:
  dx::ByteChannel& inner_;
};

// What the printer answers to the exchange of a real upload file, after the
// control line `fault` (none when empty).
Bytes ExchangeAnswers(const std::string& fault, bool one_packet_per_write) {
  sim::testing::DiscardTickets tickets;
  sim::testing::NoTransport transport;
  const sim::PrinterKind kind;
  sim::Printer printer{kind, sim::FactoryState(kind), tickets, [](const sim::PrinterState&) { return true; }};
  sim::InProcessChannel channel{printer};
  if (!fault.empty() && sim::ExecuteControlLine(fault, printer, transport) != "OK") {
    std::fprintf(stderr, "write_answer_seeds: the printer refused \"%s\"\n", fault.c_str());
    ++g_failures;
  }
  Bytes data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
  Bytes file;
  upload::BuildUploadFile({upload::kContentImages, upload::kContentsRegisteredImages, "Twl-ImageTool", data}, "Logos",
                          {2024, 5, 6, 7, 8, 9}, file);
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
  if (!check.valid()) {
    std::fprintf(stderr, "write_answer_seeds: the upload file does not check\n");
    ++g_failures;
    return {};
  }
  RecordingChannel recording(channel);
  dx::DataExchangeHooks hooks;
  hooks.pause = [](uint32_t) {};
  const auto mask = static_cast<uint16_t>(upload::BlockChainContentMask(check.info->block_area).value_or(0));
  dx::UploadDataExchange(recording, mask, check.info->block_area,
                         dx::UploadToolExchangeSettings(one_packet_per_write), hooks);
  return recording.read;
}

void DataExchangeSeeds(const fs::path& folder) {
  int n = 0;
  for (const char* fault : {"", "exchange-refuse start 0x02", "exchange-refuse end 0x06", "exchange-refuse end 0x0A"}) {
    for (const bool one_packet_per_write : {false, true}) {
      const Bytes answers = ExchangeAnswers(fault, one_packet_per_write);
      for (const uint8_t length : {0, 5, 60}) {
        Bytes seed = {static_cast<uint8_t>(one_packet_per_write ? 0x40 : 0x00), length};
        seed.insert(seed.end(), answers.begin(), answers.end());
        Write(folder / ("exchange-" + std::to_string(n++)), seed);
      }
    }
  }
}

void MonitorPipeSeeds(const fs::path& folder) {
  using pipe::PipeCommand;
  int n = 0;
  const struct {
    PipeCommand command;
    uint32_t payload;
    uint32_t count;
    uint32_t timeout_ms;
  } requests[] = {
      {PipeCommand::kConnect, 0, 0, 0},        {PipeCommand::kDisconnect, 0, 0, 0},
      {PipeCommand::kWrite, 4, 0, 1000},       {PipeCommand::kWrite, 2048, 0, 20000},
      {PipeCommand::kRead, 0, 109, 5000},      {PipeCommand::kReset, 0, 0, 0},
      {PipeCommand::kClearInput, 0, 0, 0},
  };
  for (const auto& r : requests) {
    pipe::PipeRequestFrame frame{};
    const std::span<const uint8_t> head =
        pipe::BuildRequest(frame, r.command, 0x1234'5678'9ABC'DEF0u, 7, r.payload, r.count, r.timeout_ms);
    Write(folder / ("request-" + std::to_string(n++)), Bytes(head.begin(), head.end()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_answer_seeds FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  const struct {
    const char* name;
    void (*write)(const fs::path&);
  } kinds[] = {{"records", RecordSeeds},
               {"blocks", BlockSeeds},
               {"data_exchange", DataExchangeSeeds},
               {"monitor_pipe", MonitorPipeSeeds}};
  for (const auto& kind : kinds) {
    const fs::path folder = root / kind.name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    kind.write(folder);
  }
  return g_failures == 0 ? 0 : 1;
}

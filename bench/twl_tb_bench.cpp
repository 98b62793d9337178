// Throughput of the tool-box paths that run per print job, per typed command
// or per upload: reading coded command texts, building packed dot lines, and
// the checksums over an upload file.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "Twl-ToolBox/twl_tb_csm.h"

namespace {

// A pre-print command text of the kind users keep in the settings record.
std::string TypicalCodedText() {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "ESC [F0 05 01 0A] #2:300 #L4:123456 \"TICKET No. 42\" // density and heading\n\\x1B\\x40 LF CR\n";
  }
  return text;
}

// The print monitor's port log: hex dump lines of a job.
std::string DumpText() {
  std::string text;
  char line[160];
  for (int row = 0; row < 200; ++row) {
    int n = std::snprintf(line, sizeof line, "> 0x%8.8x [", row * 32);
    for (int i = 0; i < 32; ++i) n += std::snprintf(line + n, sizeof line - n, i ? " %2.2X" : "%2.2X", (row * 7 + i) & 0xFF);
    n += std::snprintf(line + n, sizeof line - n, "] \"%s\"\r\n", "................................");
    text.append(line, static_cast<size_t>(n));
  }
  return text;
}

void ReadCoded(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text.data(), static_cast<uint32_t>(text.size()));
    benchmark::DoNotOptimize(session);
    Twl_Tb_Cmd_Exit(session);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ReadCodedText(benchmark::State& state) { ReadCoded(state, TypicalCodedText()); }
void BM_ReadHexDumpText(benchmark::State& state) { ReadCoded(state, DumpText()); }

// Rows of a rendered 80 mm ticket (72 bytes): white margins, dithered grey and text.
std::vector<std::vector<uint8_t>> TicketRows() {
  std::mt19937 random(42);
  std::vector<std::vector<uint8_t>> rows;
  for (int r = 0; r < 512; ++r) {
    std::vector<uint8_t> row(72, 0);
    const int kind = r % 4;
    for (size_t i = 8; i < 64; ++i) {
      if (kind == 1) row[i] = static_cast<uint8_t>(random());          // dither
      if (kind == 2) row[i] = (i / 6) % 2 ? 0xFF : 0x00;               // bars
      if (kind == 3 && i % 5 == 0) row[i] = static_cast<uint8_t>(random());  // sparse text
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_PackDotLines(benchmark::State& state) {
  const auto rows = TicketRows();
  std::vector<uint8_t> buffer(2 * 72 + 4);
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const auto& row : rows) {
      benchmark::DoNotOptimize(Twl_Tb_Cmd_SetEcGraphicDotLine(buffer.data(), static_cast<uint32_t>(buffer.size()),
                                                              row.data(), static_cast<uint32_t>(row.size())));
      bytes += static_cast<int64_t>(row.size());
    }
  }
  state.SetBytesProcessed(bytes);
}

// A 512 KB upload file: its blocks' CRC-16 (bitwise) and its CRC-32 (table).
std::vector<uint8_t> UploadFileBytes() {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(512 * 1024);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

void BM_Crc16(benchmark::State& state) {
  const auto bytes = UploadFileBytes();
  for (auto _ : state) benchmark::DoNotOptimize(Twl_Tb_Csm_CalcCrc16(bytes.data(), static_cast<int32_t>(bytes.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_Crc32(benchmark::State& state) {
  const auto bytes = UploadFileBytes();
  for (auto _ : state) benchmark::DoNotOptimize(Twl_Tb_Csm_CalcCrc32(bytes.data(), static_cast<int32_t>(bytes.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

BENCHMARK(BM_ReadCodedText);
BENCHMARK(BM_ReadHexDumpText);
BENCHMARK(BM_PackDotLines);
BENCHMARK(BM_Crc16);
BENCHMARK(BM_Crc32);

}  // namespace

BENCHMARK_MAIN();

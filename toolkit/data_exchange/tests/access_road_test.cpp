// The data exchange the way the upload tool runs it: through the access
// library's channel, the print monitor's pipe inside the spooler service and
// the port to a printer-sim process. A 512 KB upload file arrives batched,
// and a smaller one a packet per write, checked by the printer's own CRC checks, its status line and
// the bytes it keeps; a refusal's status byte crosses the road back. Every
// wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "common/checksum.h"
#include "toolkit/data_exchange/api_byte_channel.h"
#include "common/data_exchange/data_exchange.h"
#include "common/data_exchange/data_exchange_status.h"
#include "toolkit/data_exchange/tests/access_road.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_writer.h"
#include "platform/core/last_error.h"
#include "sim/printer_state.h"

namespace twl::dx {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t k512K = 512 * 1024;
constexpr uint32_t kOpenPatienceMs = 30000;

struct ChannelCloser {
  void operator()(void* handle) const { Twl_Api_Pio_PrinterClose(handle); }
};
using ChannelHandle = std::unique_ptr<void, ChannelCloser>;

Bytes Pseudorandom(size_t n, uint32_t seed) {
  Bytes data(n);
  for (uint8_t& byte : data) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return data;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

class AccessRoadUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(road_.Start(error)) << error;
    handle_.reset(road_.OpenChannel(kOpenPatienceMs));
    ASSERT_TRUE(handle_) << "no channel: last error " << platform::GetLastError();
  }

  void TearDown() override {
    handle_.reset();
    EXPECT_TRUE(road_.Stop()) << "the service did not stop when asked";
    const std::string log = road_.ServiceLog();
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  }

  // An upload file of one block of `type` as a builder writes it, and that
  // block's data.
  static Bytes UploadFile(size_t file_size, uint16_t type, uint32_t seed, Bytes& data) {
    data = Pseudorandom(file_size - 345, seed);
    Bytes file;
    EXPECT_EQ(upload::BuildUploadFile({type, upload::kContentsRegisteredFonts, "Twl-FontTool-V1.00", data}, "Fonts",
                                      {2024, 5, 6, 7, 8, 9}, file),
              upload::UploadFileError::kNone);
    return file;
  }

  // What the upload tool does with a loaded file: the mask of its block
  // chain in the start request, its block area in the packets. Pauses are
  // skipped, so the one-packet-per-write mode costs only its traffic.
  DataExchangeResult Upload(const Bytes& file, const DataExchangeSettings& settings) {
    const upload::UploadFileCheckResult check = upload::CheckUploadFile(file);
    EXPECT_TRUE(check.valid());
    if (!check.valid()) return {DataExchangeFailure::kCancelled};
    const std::optional<uint32_t> mask = upload::BlockChainContentMask(check.info->block_area);
    EXPECT_TRUE(mask.has_value());
    DataExchangeHooks hooks;
    hooks.pause = [](uint32_t) {};
    ApiByteChannel channel(handle_.get());
    return UploadDataExchange(channel, static_cast<uint16_t>(mask.value_or(0)), check.info->block_area, settings,
                              hooks);
  }

  std::string PrinterStatus(const std::string& key) {
    const auto status = road_.printer().Status();
    const auto found = status.find(key);
    return found == status.end() ? std::string() : found->second;
  }

  testing::AccessRoad road_;
  ChannelHandle handle_;
};

// The one-packet-per-write mode sends two pipe requests a packet, each a
// round trip through the spooler; a smaller file shows it as well.
TEST_F(AccessRoadUpload, UploadFilesArriveWholeInBothPacketModes) {
  const struct {
    const char* mode;
    bool one_packet_per_write;
    size_t file_size;
    uint16_t type;
  } cases[] = {
      {"batched, 512 KB", false, k512K, upload::kContentFont1},
      {"one packet per write, 32 KB", true, 32 * 1024, upload::kContentWideFont},
  };
  uint32_t seed = 11;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Bytes data;
    const Bytes file = UploadFile(c.file_size, c.type, ++seed, data);
    ASSERT_EQ(file.size(), c.file_size);

    const DataExchangeResult result = Upload(file, UploadToolExchangeSettings(c.one_packet_per_write));
    ASSERT_TRUE(result.ok()) << "failure " << static_cast<int>(result.failure) << " status " << int{result.status}
                             << "; printer-sim: " << road_.PrinterLog() << "; spoolsv: " << road_.ServiceLog();
    EXPECT_EQ(result.data_bytes_sent, c.file_size - 311);

    // The printer answered the end with "accepted" only after its CRC-16
    // checks of all data and of the block; it reports the block it kept by
    // size and CRC-32, and keeps its bytes in its state file.
    EXPECT_EQ(PrinterStatus("last-exchange-status"), "0x00");
    EXPECT_EQ(PrinterStatus("exchange"), "idle");
    EXPECT_EQ(PrinterStatus("upload-" + std::to_string(c.type)), std::to_string(data.size()) + "/" + Hex32(Crc32(data)));
    std::string error;
    const std::optional<sim::PrinterState> state = sim::LoadStateFile(road_.printer_state_file(), {}, error);
    ASSERT_TRUE(state.has_value()) << error;
    ASSERT_TRUE(state->uploads.contains(c.type));
    EXPECT_EQ(state->uploads.at(c.type).name, "Fonts");
    EXPECT_TRUE(std::ranges::equal(state->uploads.at(c.type).data, data));
  }
  EXPECT_EQ(PrinterStatus("exchanges-accepted"), "2");
  EXPECT_EQ(PrinterStatus("stray-packets"), "0");
}

TEST_F(AccessRoadUpload, ARefusalsStatusComesBackAndTheChannelStaysUsable) {
  Bytes data;
  const Bytes file = UploadFile(3000, upload::kContentImages, 5, data);
  const struct {
    const char* control;
    DataExchangeFailure failure;
    uint8_t status;
    const char* text;
  } cases[] = {
      {"exchange-refuse start 0x0F", DataExchangeFailure::kStartRefused, 0x0F, "HARDWARE MISMATCH"},
      {"exchange-refuse end 0x42", DataExchangeFailure::kEndRefused, 0x42, "UNDEFINED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_EQ(road_.printer().Control(c.control), "OK");
    const DataExchangeResult result = Upload(file, UploadToolExchangeSettings(false));
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(DataExchangeStatusText(result.status), c.text);
    ASSERT_EQ(road_.printer().Control("exchange-refuse off"), "OK");
  }
  // No answer byte was left behind to spoil the next exchange.
  ASSERT_TRUE(Upload(file, UploadToolExchangeSettings(false)).ok());
  EXPECT_EQ(PrinterStatus("upload-" + std::to_string(upload::kContentImages)),
            std::to_string(data.size()) + "/" + Hex32(Crc32(data)));
  EXPECT_EQ(PrinterStatus("exchanges-refused"), "2");
}

// The printer goes away in the middle of the data: it drops the host, or is
// switched off. Either way the upload ends with an error well inside the
// exchange's own time-outs instead of waiting on.
TEST_F(AccessRoadUpload, APrinterLostMidUploadEndsItWithAnErrorInTime) {
  Bytes data;
  const Bytes file = UploadFile(k512K, upload::kContentFirmware, 7, data);
  const struct {
    const char* loss;
    DataExchangeSettings settings;
  } cases[] = {
      {"disconnect", UploadToolExchangeSettings(false)},
      {"switched off", ServiceToolExchangeSettings(false)},
  };
  for (const auto& c : cases) {
    const std::string loss = c.loss;
    SCOPED_TRACE(loss);
    ASSERT_EQ(road_.printer().Control("slow 4096 100"), "OK");
    const long received = road_.printer().Counter("received");
    std::atomic<bool> lost{false};
    std::thread printer([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (road_.printer().Counter("received") < received + 60000 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (loss == "disconnect") {
        road_.printer().Control("disconnect");
      } else {
        road_.printer().Kill();
      }
      lost = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const DataExchangeResult result = Upload(file, c.settings);
    const auto took = std::chrono::steady_clock::now() - start;
    printer.join();
    EXPECT_TRUE(lost);
    EXPECT_FALSE(result.ok());
    EXPECT_LT(took, std::chrono::seconds(60)) << "failure " << static_cast<int>(result.failure) << " after "
                                              << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
    std::printf("%s: failure %d after %lld ms\n", loss.c_str(), static_cast<int>(result.failure),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  }
}

}  // namespace
}  // namespace twl::dx

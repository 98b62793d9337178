// The upload tool's jobs the way a person runs them: the progress dialog's
// worker on the access library's channel, through the print monitor inside
// `spoolsv`, to a printer-sim process behind the port. Uploads accepted, a
// refusal's status shown with its text, and the next upload accepted again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "Twl-UploadTool/upload_worker.h"
#include "common/checksum.h"
#include "toolkit/data_exchange/tests/access_road.h"
#include "toolkit/testing/progress_dialog_run.h"
#include "toolkit/printer_link/printer_link.h"
#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_writer.h"

namespace twl::upload_tool {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr const char* kCompleted = "\nUPLOAD OF FILE TO PRINTER COMPLETED";

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

class UploadToolRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(road_.Start(error)) << error;
    // The monitor takes a moment to lend its port the first time.
    void* handle = road_.OpenChannel(30000);
    ASSERT_NE(handle, nullptr);
    Twl_Api_Pio_PrinterClose(handle);
  }
  void TearDown() override { EXPECT_TRUE(road_.Stop()); }

  // Writes an upload file of one block; returns the block's data.
  Bytes WriteUploadFile(const fs::path& path, uint16_t type, size_t file_size, uint32_t seed) {
    Bytes data(file_size - 345);
    for (uint8_t& byte : data) {
      seed = seed * 1664525u + 1013904223u;
      byte = static_cast<uint8_t>(seed >> 24);
    }
    const bool image = type == upload::kContentImages;
    EXPECT_EQ(upload::WriteUploadFile(path, {type, image ? upload::kContentsRegisteredImages : "FIRMWARE",
                                             image ? "Twl-ImageTool" : "Twl-Firmware", data}),
              upload::UploadFileError::kNone);
    return data;
  }

  tools::testing::JobSeen Upload(const fs::path& file, const std::string& final_status, int wait_seconds = 120) {
    UploadRequest request;
    request.path = file.string();
    request.reset_after_upload = false;
    request.opener = &opener_;
    return tools::testing::RunJob(&UploadFileThread, &request, final_status, dx::testing::kRoadPrinter,
                                  wait_seconds);
  }

  std::string Status(const std::string& key) {
    const auto status = road_.printer().Status();
    const auto found = status.find(key);
    return found == status.end() ? std::string() : found->second;
  }

  dx::testing::AccessRoad road_;
  link::ApiPrinterLink opener_;
};

TEST_F(UploadToolRoad, UploadsAcceptedAndRefusalsShownWithTheirStatus) {
  const fs::path folder = road_.printer_state_file().parent_path();
  // A 512 KB firmware file and an image tool's file, accepted.
  const struct {
    const char* name;
    uint16_t type;
    size_t size;
  } accepted[] = {{"firmware.TwlBin", upload::kContentFirmware, 512 * 1024},
                  {"images.TwlBin", upload::kContentImages, 6000}};
  uint32_t seed = 3;
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.name);
    const Bytes data = WriteUploadFile(folder / c.name, c.type, c.size, ++seed);
    const tools::testing::JobSeen seen = Upload(folder / c.name, kCompleted);
    ASSERT_EQ(seen.status, kCompleted) << road_.PrinterLog();
    EXPECT_EQ(seen.result, 1);
    EXPECT_EQ(Status("upload-" + std::to_string(c.type)), std::to_string(data.size()) + "/" + Hex32(Crc32(data)));
  }

  // Refusals switched on through the printer's control socket.
  const fs::path images = folder / "images.TwlBin";
  const struct {
    const char* control;
    const char* shown;
  } refusals[] = {
      {"exchange-refuse start 0x0F", "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x0F / HARDWARE MISMATCH)"},
      {"exchange-refuse end 0x0E", "ERROR\nDATA EXCHANGE CANCELLED BY PRINTER\n(0x0E / OUT OF MEMORY)"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.control);
    ASSERT_EQ(road_.printer().Control(c.control), "OK");
    const tools::testing::JobSeen seen = Upload(images, "");
    EXPECT_EQ(seen.status, c.shown);
    EXPECT_EQ(seen.result, 2);
    ASSERT_EQ(road_.printer().Control("exchange-refuse off"), "OK");
  }

  // After the refusals the printer takes the next upload as before.
  const Bytes again = WriteUploadFile(folder / "again.TwlBin", upload::kContentFont1, 4000, 99);
  const tools::testing::JobSeen next = Upload(folder / "again.TwlBin", kCompleted);
  EXPECT_EQ(next.status, kCompleted) << road_.PrinterLog();
  EXPECT_EQ(Status("upload-1"), std::to_string(again.size()) + "/" + Hex32(Crc32(again)));
}

}  // namespace
}  // namespace twl::upload_tool

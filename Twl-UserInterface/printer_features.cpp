/*
 * Carries out the actions of the printer and spooler feature page. Printer actions open a Channel,
 * send their bytes and let its destructor close the handle on every return path. The test page is
 * first located from the driver data file, read whole and patched in memory, so the channel opens
 * only once there is something to send. Spooler actions check the administrator flag before
 * touching the queue or the service.
 */
#include "Twl-UserInterface/printer_features.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_drv.h"
#include "Twl-ToolBox/twl_tb_spl.h"
#include "common/printer_command_language.h"
#include "platform/access/access.h"
#include "platform/core/windows_path.h"
#include "platform/install/service_manager.h"

namespace twl::ui_plugin {
namespace {

constexpr uint32_t kOpenTimeoutMs = 2500;
constexpr uint32_t kCommandTimeoutMs = 5000;
// Longer than for commands, because the whole test page goes out in one write.
constexpr uint32_t kTestPageTimeoutMs = 10000;

// One channel for the length of an action.
class Channel {
 public:
  // A null name leaves the handle null, just like a failed open, so callers need a single test.
  explicit Channel(const char* printer_name)
      : handle_(printer_name ? Twl_Api_Pio_PrinterOpen(printer_name, 0, kOpenTimeoutMs) : nullptr) {}
  ~Channel() {
    if (handle_) Twl_Api_Pio_PrinterClose(handle_);
  }
  // A copy would close the same handle a second time.
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  explicit operator bool() const { return handle_ != nullptr; }
  // A short write counts as failure, since the returned count must equal the size. Call it only
  // after testing the channel.
  bool Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) {
    return Twl_Api_Pio_PrinterWrite(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), timeout_ms) ==
           static_cast<int>(bytes.size());
  }

 private:
  void* handle_;
};

}  // namespace

bool PrintInformation(const char* printer_name, const twl::DriverSettings& settings) {
  Channel channel(printer_name);
  if (!channel) return false;
  const uint8_t information[] = {0x1B, 0xF2, 0x01, 0x00};
  const uint8_t end_of_print[] = {0x1B, 0xF0, 0x06, 0x01, 0x02};
  const uint8_t presenter[] = {0x1B, 0xF0, 0x10, 0x04, 0x01, settings.PresentationTimeout, 0x00, 0x00};
  // The first failed write ends the chain, so later commands are not sent.
  return channel.Write(information, kCommandTimeoutMs) && channel.Write(end_of_print, kCommandTimeoutMs) &&
         channel.Write(presenter, kCommandTimeoutMs);
}

bool ResetPrinter(const char* printer_name) {
  Channel channel(printer_name);
  return channel && channel.Write(pcl::kResetCommand, kCommandTimeoutMs);
}

std::string TestPagePath(const char* printer_name) {
  char data_file[260] = {};
  if (!printer_name || !Twl_Tb_Drv_GetDriverDataFile(printer_name, data_file, sizeof data_file)) return {};
  platform::WindowsPathParts parts = platform::SplitWindowsPath(data_file);
  // Model_x64 becomes Model, while a name of just _x64 is kept, as cutting it would leave nothing.
  if (parts.name.size() > 4 && parts.name.ends_with("_x64")) parts.name.resize(parts.name.size() - 4);
  parts.extension = "prn";
  return platform::JoinWindowsPath(parts);
}

std::vector<uint8_t> PatchTestPage(std::vector<uint8_t> page, const twl::DriverSettings& settings) {
  const size_t n = page.size();
  // With the minimum of 32 bytes the tail marks start at n - 21 = 11, right after the last head
  // byte patched, 10. Shorter pages would make the two overlap or the offsets wrap below zero.
  if (n <= 31) return page;
  auto at = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    return std::equal(bytes.begin(), bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(offset));
  };
  // All five marks must match before a byte is changed, because the patches below go to fixed
  // offsets from either end.
  const bool framed = at(0, {0x1B, 0xF0, 0x05, 0x01}) && at(5, {0x1B, 0xF0, 0x01}) &&
                      at(n - 21, {0x1B, 0xF0, 0x06, 0x01}) && at(n - 16, {0x1B, 0xF0, 0x10, 0x04}) &&
                      at(n - 8, {0x1B, 0xF0, 0x10, 0x04});
  if (!framed) return page;
  page[4] = static_cast<uint8_t>(settings.PrintDensity & 0xFF);
  // Byte 8 tells how many bytes hold the speed. One byte is capped, so 300 becomes 250; two bytes
  // go high byte first, so 300 becomes 0x01 0x2C. Other values leave the speed as it is.
  if (page[8] == 1) {
    page[9] = static_cast<uint8_t>(std::min<uint16_t>(uint16_t{settings.PrintSpeed}, 250));
  } else if (page[8] == 2) {
    page[9] = static_cast<uint8_t>(settings.PrintSpeed >> 8);
    page[10] = static_cast<uint8_t>(settings.PrintSpeed & 0xFF);
  }
  // A document cut setting of zero falls back to the cut for the end of a page.
  page[n - 17] = settings.CutterControlEndOfDocument ? settings.CutterControlEndOfDocument
                                                     : settings.CutterControlEndOfPage;
  // Blanks the first of the two closing 1B F0 10 04 commands in place, so the length and the
  // offsets of the last one stay valid.
  std::fill(page.begin() + static_cast<std::ptrdiff_t>(n - 16), page.begin() + static_cast<std::ptrdiff_t>(n - 8),
            uint8_t{0});
  page[n - 4] = 0x01;
  page[n - 3] = settings.PresentationTimeout;
  page[n - 2] = 0x00;
  page[n - 1] = 0x00;
  return page;
}

bool PrintTestPage(const char* printer_name, const twl::DriverSettings& settings) {
  const std::string path = TestPagePath(printer_name);
  if (path.empty()) return false;
  const auto file = platform::WindowsPathToMachinePath(path);
  if (!file) return false;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return false;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  page = PatchTestPage(std::move(page), settings);
  Channel channel(printer_name);
  return channel && channel.Write(page, kTestPageTimeoutMs);
}

SpoolerOutcome ClearSpooler(const char* printer_name, bool administrator) {
  if (!administrator) return SpoolerOutcome::kNotAdministrator;
  return Twl_Tb_Spl_ClearSpooler(printer_name) ? SpoolerOutcome::kDone : SpoolerOutcome::kFailed;
}

SpoolerOutcome ResetSpooler(const char* printer_name, bool administrator, const platform::install::ServiceWait& wait) {
  if (!administrator) return SpoolerOutcome::kNotAdministrator;
  // The restart goes ahead whatever this returns; the outcome below reflects the service alone.
  Twl_Tb_Spl_ClearSpooler(printer_name);
  // Through the service manager, never a command found by its name on the
  // search path.
  const std::string_view spooler = platform::install::kSpoolerServiceName;
  const bool stopped = platform::install::StopServiceAndWait(spooler, wait);
  // Tried even when the stop failed, so that the spooler is not left down; kDone still needs both
  // steps.
  const bool started = platform::install::StartServiceAndWait(spooler, wait);
  return stopped && started ? SpoolerOutcome::kDone : SpoolerOutcome::kFailed;
}

bool IsAdministrator() { return platform::access::CurrentProcessIsAdministrator(); }

}  // namespace twl::ui_plugin

/*
 * Adds a printer through the spooler and then runs the setup module its driver names inside this
 * process. InstallPrinter closes its own printer handle first, then RunVendorSetup starts from the
 * printer's name alone: it looks up the driver, splits the driver's setup text into module and
 * entry, loads the module and calls the entry. Problems are described in an optional message,
 * which stays untouched on success.
 */
#include "platform/install/printer_setup.h"

#include <dlfcn.h>

#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"
#include "platform/install/driver_package.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_handle.h"

namespace platform::install {
namespace {

namespace spl = platform::spooler;

using VendorSetupEntry = void (*)(void* window, void* instance, const char* command_line, int show);

bool Fail(std::string* message, std::string text) {
  if (message) *message = std::move(text);
  return false;
}

// Returns an empty text both when the printer cannot be opened or read and when it has no driver;
// RunVendorSetup treats these alike.
std::string DriverOf(const std::string& printer_name) {
  spl::ScopedPrinter printer(printer_name.c_str(), spl::PrinterAccess::kUse);
  if (!printer) return {};
  uint32_t needed = 0;
  // The first call passes no buffer and only learns the size; the second fills a block of that
  // size.
  spl::GetPrinter(printer.get(), 2, nullptr, 0, &needed);
  std::vector<uint8_t> block(needed ? needed : 1);
  if (!spl::GetPrinter(printer.get(), 2, block.data(), static_cast<uint32_t>(block.size()), &needed)) return {};
  const auto* info = reinterpret_cast<const spl::PrinterInfo2*>(block.data());
  return info->driver_name ? info->driver_name : "";
}

}  // namespace

std::string VendorSetupCommandLine(const std::string& printer_name) {
  const auto folder = MachinePathToWindowsPath(MachineFolderPath(MachineFolder::kPrinterDrivers));
  // For a printer named Office the result ends in x64\3\"Office" when the fallback folder is used.
  // The quotes keep a name with spaces together.
  return folder.value_or("C:\\Windows\\System32\\spool\\drivers\\x64\\3") + "\\\"" + printer_name + "\"";
}

bool RunVendorSetup(const std::string& printer_name, std::string* message) {
  const std::string driver = DriverOf(printer_name);
  if (driver.empty()) return Fail(message, "the printer \"" + printer_name + "\" has no driver");
  const std::string setup = spl::PrinterDriverVendorSetup(driver.c_str());
  // The text has the form "module,entry" and is split at the first comma: "setup.so,Run" gives
  // "setup.so" and "Run".
  const size_t comma = setup.find(',');
  if (setup.empty() || comma == std::string::npos) return Fail(message, "the driver names no vendor setup");
  const std::string module = setup.substr(0, comma);
  const std::string entry = setup.substr(comma + 1);
  // Only a plain file of the printer-driver directory is ever loaded.
  if (!IsPlainFileName(module)) return Fail(message, "the vendor setup module " + module + " is not a plain file name");
  const auto path = MachineFolderPath(MachineFolder::kPrinterDrivers) / module;
  // RTLD_NOW resolves the module's symbols while loading, so a missing function is reported here
  // instead of ending the process in the middle of the setup.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Fail(message, "the vendor setup module cannot be loaded: " + std::string(dlerror()));
  auto function = reinterpret_cast<VendorSetupEntry>(dlsym(handle, entry.c_str()));
  if (!function) {
    dlclose(handle);
    return Fail(message, "the vendor setup module has no entry " + entry);
  }
  const std::string command_line = VendorSetupCommandLine(printer_name);
  function(nullptr, nullptr, command_line.c_str(), 0);
  dlclose(handle);
  return true;
}

bool InstallPrinter(const spl::PrinterInfo2& info, std::string* message) {
  spl::ScopedPrinter printer(spl::AddPrinter(nullptr, 2, &info));
  if (!printer) {
    // Kept aside and set again below, so that building the message cannot disturb the error the
    // caller reads.
    const uint32_t error = GetLastError();
    Fail(message, "the printer cannot be added (error " + std::to_string(error) + ")");
    SetLastError(error);
    return false;
  }
  printer.reset();
  // A driver without a vendor setup is the common case, not a failure.
  if (!spl::PrinterDriverVendorSetup(info.driver_name).empty()) RunVendorSetup(info.printer_name, message);
  return true;
}

}  // namespace platform::install

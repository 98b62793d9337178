#include "Twl-ToolBox/twl_tb_reg.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "Twl-ToolBox/driver_ini_file.h"
#include "Twl-ToolBox/settings_normalization.h"
#include "platform/core/last_error.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_data.h"

namespace {

namespace spooler = platform::spooler;
using twl::DriverSettings;

// The names are literals, so their views end in a NUL.
const char* const kDataKey = twl::kDriverDataKey.data();
const char* const kSettingsName = twl::kSettingsValueName.data();
constexpr const char* kUseDefaultSettings = "UseDefaultSettings";

// Reads the stored record into `settings`; true when it is usable (binary,
// version 1; its size field is not looked at). A value shorter than the
// record leaves zeros, not the caller's bytes, behind its end, so the result
// never depends on what the caller's buffer held.
bool ReadStoredRecord(spooler::PrinterHandle printer, DriverSettings& settings) {
  uint8_t bytes[twl::kDriverSettingsSize] = {};
  uint32_t type = 0;
  uint32_t needed = 0;
  if (spooler::GetPrinterDataEx(printer, kDataKey, kSettingsName, &type, bytes, sizeof bytes, &needed) !=
      platform::kErrorSuccess) {
    return false;
  }
  std::memcpy(&settings, bytes, sizeof bytes);
  return type == platform::registry::kRegBinary && settings.Version == twl::kDriverSettingsVersion;
}

bool ValidName(const char* text) { return text != nullptr && *text != '\0'; }

}  // namespace

extern "C" {

int Twl_Tb_Reg_RwSettings(spooler::PrinterHandle printer, DriverSettings* settings, uint32_t size, int read,
                          int write) {
  if (printer == nullptr || settings == nullptr || size != twl::kDriverSettingsSize) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  std::optional<std::filesystem::path> ini;
  bool took_defaults = false;
  try {
    if (read) {
      bool need_defaults = !ReadStoredRecord(printer, *settings);
      ini = twl::tb::DriverIniFileOf(printer);
      if (ini) {
        const int32_t use_defaults = twl::tb::ReadActionValue(*ini, kUseDefaultSettings, 0);
        twl::tb::WriteActionValue(*ini, kUseDefaultSettings, use_defaults);
        if (use_defaults == 1) need_defaults = true;
        if (need_defaults) {
          twl::tb::ExchangeDefaultSettings(*ini, *settings, true, write != 0);
          took_defaults = true;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory on the way to the INI file: the record is what was read.
  }
  twl::tb::NormalizeStoredSettings(*settings);
  if (write) {
    const bool stored = spooler::SetPrinterDataEx(printer, kDataKey, kSettingsName, platform::registry::kRegBinary,
                                                  reinterpret_cast<const uint8_t*>(settings),
                                                  twl::kDriverSettingsSize) == platform::kErrorSuccess;
    if (stored && took_defaults) {
      try {
        twl::tb::WriteActionValue(*ini, kUseDefaultSettings, 0);
      } catch (const std::bad_alloc&) {
        // The flag stays set: the next read takes the defaults once more.
      }
    }
  }
  return 1;
}

bool Twl_Tb_Reg_ReadPrinterDataFromRegistry(const char* printer_name, const char* value_name, void* buffer,
                                            uint32_t size) {
  if (!ValidName(printer_name) || value_name == nullptr || buffer == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  try {
    const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kUse);
    if (!printer) return false;
    // Read aside, so that a failed or foreign read leaves the caller's buffer
    // alone, and a short value leaves zeros rather than stale bytes.
    uint32_t type = 0;
    uint32_t needed = 0;
    const uint32_t query = spooler::GetPrinterDataEx(printer.get(), kDataKey, value_name, &type, nullptr, 0, &needed);
    if (query != platform::kErrorSuccess && query != platform::kErrorMoreData) return false;
    if (needed > size) {
      platform::SetLastError(platform::kErrorMoreData);
      return false;
    }
    std::vector<uint8_t> bytes(needed);
    if (needed > 0 && spooler::GetPrinterDataEx(printer.get(), kDataKey, value_name, &type, bytes.data(), needed,
                                                &needed) != platform::kErrorSuccess) {
      return false;
    }
    if (type != platform::registry::kRegBinary) {
      platform::SetLastError(platform::kErrorInvalidData);
      return false;
    }
    if (needed > 0) std::memcpy(buffer, bytes.data(), needed);
    std::memset(static_cast<uint8_t*>(buffer) + needed, 0, size - needed);
    return true;
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return false;
  }
}

bool Twl_Tb_Reg_WritePrinterDataToRegistry(const char* printer_name, const char* value_name, const void* data,
                                           uint32_t size) {
  if (!ValidName(printer_name) || value_name == nullptr || data == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kFull);
  if (!printer) return false;
  return spooler::SetPrinterDataEx(printer.get(), kDataKey, value_name, platform::registry::kRegBinary,
                                   static_cast<const uint8_t*>(data), size) == platform::kErrorSuccess;
}

bool Twl_Tb_Reg_DeletePrinterDataInRegistry(const char* printer_name, const char* value_name) {
  if (!ValidName(printer_name) || value_name == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return false;
  }
  const spooler::ScopedPrinter printer(printer_name, spooler::PrinterAccess::kFull);
  if (!printer) return false;
  return spooler::DeletePrinterDataEx(printer.get(), kDataKey, value_name) == platform::kErrorSuccess;
}

}  // extern "C"

/*
 * Exchanges default settings, debug settings and single action values with the INI file found
 * through a printer handle. Each exported function checks its arguments, looks up the file and
 * then reads, writes or does both as its flags ask. The result is 1 after the exchange and 0 for a
 * refusal; no state is kept here between calls.
 */
#include "Twl-ToolBox/twl_tb_df.h"

#include <filesystem>
#include <new>
#include <optional>

#include "Twl-ToolBox/driver_ini_file.h"
#include "platform/core/last_error.h"

namespace {

namespace spooler = platform::spooler;

// Returns the 0 of a failed call, so that a check can set the error and leave in one statement.
int InvalidArgument() {
  platform::SetLastError(platform::kErrorInvalidParameter);
  return 0;
}

int OutOfMemory() {
  platform::SetLastError(platform::kErrorNotEnoughMemory);
  return 0;
}

}  // namespace

extern "C" {

int Twl_Tb_Df_RwDefaultSettings(spooler::PrinterHandle printer, twl::DriverSettings* settings, uint32_t size,
                                int read, int write) {
  // The size must match the structure exactly; a larger buffer is refused too.
  if (printer == nullptr || settings == nullptr || size != twl::kDriverSettingsSize) return InvalidArgument();
  try {
    const std::optional<std::filesystem::path> ini = twl::tb::DriverIniFileOf(printer);
    if (!ini) return 0;
    twl::tb::ExchangeDefaultSettings(*ini, *settings, read != 0, write != 0);
    return 1;
  } catch (const std::bad_alloc&) {
    // The exception is turned into an error code here, before it can leave a function with C
    // linkage.
    return OutOfMemory();
  }
}

int Twl_Tb_Df_RwDebugData(spooler::PrinterHandle printer, twl::DebugSettings* settings, uint32_t size, int read,
                          int write) {
  if (printer == nullptr || settings == nullptr || size != twl::kDebugSettingsSize) return InvalidArgument();
  try {
    const std::optional<std::filesystem::path> ini = twl::tb::DriverIniFileOf(printer);
    if (!ini) return 0;
    twl::tb::ExchangeDebugSettings(*ini, *settings, read != 0, write != 0);
    return 1;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

int Twl_Tb_Df_RwActionValue(spooler::PrinterHandle printer, const char* key, int* value, int default_value, int read,
                            int write) {
  if (printer == nullptr || key == nullptr || value == nullptr) return InvalidArgument();
  try {
    const std::optional<std::filesystem::path> ini = twl::tb::DriverIniFileOf(printer);
    if (!ini) return 0;
    // The read comes first, so with both flags set the value just read, not the caller's, is
    // written back.
    if (read) *value = twl::tb::ReadActionValue(*ini, key, default_value);
    if (write) twl::tb::WriteActionValue(*ini, key, *value);
    return 1;
  } catch (const std::bad_alloc&) {
    return OutOfMemory();
  }
}

}  // extern "C"

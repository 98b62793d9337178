// Any text as a driver package's INF file: parsed without a crash, and what
// is accepted keeps the promises the installer relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/install/driver_package.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace pi = platform::install;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto inf = pi::ParseDriverPackageInf(text, &error);
  if (!inf) {
    if (error.empty()) std::abort();
    return 0;
  }
  // Every file the installer copies is a plain name: none leads out of its folder.
  for (const auto* list : {&inf->driver_files, &inf->system_files}) {
    for (const auto& file : *list) {
      if (!pi::IsPlainFileName(file)) std::abort();
    }
  }
  if (inf->driver_name.empty() || inf->data_file.empty()) std::abort();
  if (!inf->monitor_name.empty() && !pi::IsPlainFileName(inf->monitor_file)) std::abort();
  // The vendor setup the printer installation loads is a file of the package.
  if (!inf->vendor_setup_file.empty() &&
      (!pi::IsPlainFileName(inf->vendor_setup_file) || inf->vendor_setup_entry.empty())) {
    std::abort();
  }
  for (const auto& form : inf->forms) {
    if (form.width <= 0 || form.height <= 0) std::abort();
  }
  inf->DependentFiles();
  inf->DriverDateSeconds();
  return 0;
}

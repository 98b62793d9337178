// Any text as the vendor setup's command line: the printer name taken from it
// is bounded, holds no double quote, and lies inside the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Twl-VendorSetup/vendor_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace vs = twl::vendor_setup;
  const std::string line(reinterpret_cast<const char*>(data), size);  // the caller's text ends at its first NUL
  const auto name = vs::PrinterNameOfCommandLine(line.c_str());
  if (!name) return 0;
  if (name->empty() || name->size() > vs::kMaxPrinterName) std::abort();
  if (name->find('"') != std::string::npos) std::abort();
  if (std::string(line.c_str()).find(*name) == std::string::npos) std::abort();
  return 0;
}

/*
 * Splits arbitrary bytes into lines and looks up each driver configuration entry of one fixed
 * printer in them at several byte counts, aborting when a result breaks the size or round-trip
 * rule.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Twl-ServiceTool/driver_configuration_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = twl::svc::SplitLines(text);
  (void)twl::svc::NamesOnlyOwnKeys(lines, "Trevalo M37");
  for (const auto& entry : twl::svc::DriverConfigurationEntries("Trevalo M37")) {
    // Zero is included: an entry found at count 0 must hold no bytes.
    for (size_t count : {0u, 1u, 15u, 30u, 200u}) {
      const twl::svc::EntryBytes found = twl::svc::FindEntryBytes(lines, entry, count);
      if (found.finding == twl::svc::EntryFinding::kFound && found.bytes.size() != count) std::abort();
      // Findings other than kFound may hold fewer bytes than count, but not more.
      if (found.bytes.size() > count) std::abort();
      // What is found formats back into text that reads the same bytes.
      if (found.finding == twl::svc::EntryFinding::kFound) {
        const std::vector<std::string> again = twl::svc::SplitLines(twl::svc::FormatEntry(entry, found.bytes));
        if (twl::svc::FindEntryBytes(again, entry, count).bytes != found.bytes) std::abort();
      }
    }
  }
  return 0;
}

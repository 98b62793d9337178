/*
 * Feeds arbitrary bytes to the port log reader and aborts when the sizes of its results contradict
 * each other.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/port_log/port_log_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twl::port_log;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)IsHexDumpStart(text);
  (void)IsPortLogStart(text);
  const std::vector<uint8_t> every = ReadDumpBytes(text, DumpLines::kEvery);
  const std::vector<uint8_t> writes = ReadDumpBytes(text, DumpLines::kWritesOnly);
  // Each byte takes two characters of a hex area.
  if (every.size() > size / 2 || writes.size() > every.size()) std::abort();
  // Seven is fewer than the 32 fields of one dump line, so a single line can already reach the
  // capacity stop.
  std::vector<uint8_t> small(7);
  const size_t n = ReadDumpBytes(text, DumpLines::kEvery, small);
  if (n > small.size() || n != std::min(every.size(), small.size())) std::abort();
  return 0;
}

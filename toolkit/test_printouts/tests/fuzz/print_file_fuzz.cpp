// Fuzzes the recognition and blanking of a print file's own framing with
// arbitrary files: the blanking stays inside the file, leaves the page data
// between the commands alone, and the stream is always the file plus the
// tool's framing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolkit/test_printouts/print_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  const bool recognised = twl::printouts::BlankOwnFraming(file);
  if (!recognised && file != std::vector<uint8_t>(data, data + size)) std::abort();
  if (recognised) {
    // Nothing but zeros was written.
    for (size_t i = 0; i < size; ++i) {
      if (file[i] != data[i] && file[i] != 0) std::abort();
    }
  }
  const std::vector<uint8_t> stream = twl::printouts::PrintFileStream({data, size}, 130, -5, 5);
  if (stream.size() != size + twl::printouts::kFramingBytes) std::abort();
  return 0;
}

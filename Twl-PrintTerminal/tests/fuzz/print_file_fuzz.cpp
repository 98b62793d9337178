#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Twl-PrintTerminal/print_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twl::pt;
  const std::span<const uint8_t> file(data, size);
  const PrintFileKind kind = RecognisePrintFile(file);
  const std::vector<uint8_t> bytes = PrintFileBytes(file);
  // A log gives at most one byte per two characters; a coded text at most
  // two bytes per character; a plain file itself.
  if (kind == PrintFileKind::kPlain && bytes.size() != size) std::abort();
  if ((kind == PrintFileKind::kPortLog || kind == PrintFileKind::kHexDump) && bytes.size() > size / 2) std::abort();
  if (kind == PrintFileKind::kCodedCommandFile && bytes.size() > 2 * size) std::abort();
  return 0;
}

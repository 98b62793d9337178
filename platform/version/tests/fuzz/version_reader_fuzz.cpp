// Fuzz target of the version reader: any bytes as a whole module file, and
// the same bytes as the content of a version section. Neither may crash,
// read out of bounds or allocate without limit; a block that is accepted must
// hold what its own layout says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/version/version_reader.h"

namespace {

void CheckAccepted(const platform::version::VersionBlock& block) {
  for (const platform::version::VersionString& text : block.strings) {
    if (text.key.empty() || text.key.find('\0') != std::string::npos || text.value.find('\0') != std::string::npos) {
      std::abort();
    }
    if (block.FindString(text.key) == std::nullopt) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  if (const auto block = platform::version::ReadVersionBlockFromImage(bytes)) CheckAccepted(*block);
  if (const auto block = platform::version::ParseVersionBlock(bytes)) CheckAccepted(*block);
  return 0;
}

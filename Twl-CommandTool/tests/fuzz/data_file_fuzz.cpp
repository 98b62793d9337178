/*
 * Feeds arbitrary bytes to the data file loader and aborts when a failed load changed the state or
 * a successful one left a slot unterminated.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "Twl-CommandTool/tool_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twl::cot;
  static auto state = std::make_unique<CommandToolState>();
  static auto before = std::make_unique<CommandToolState>();
  // No slot ends in NUL beforehand, so a terminator found afterwards must come from the load.
  std::memset(state.get(), 'z', sizeof *state);
  std::memcpy(before.get(), state.get(), sizeof *state);
  const bool loaded = LoadDataFileBytes(std::string_view(reinterpret_cast<const char*>(data), size), *state);
  if (!loaded && std::memcmp(state.get(), before.get(), sizeof *state) != 0) std::abort();
  for (const auto& slot : state->slots) {
    if (slot[kSlotBytes - 1] != '\0' && loaded) std::abort();
  }
  return 0;
}

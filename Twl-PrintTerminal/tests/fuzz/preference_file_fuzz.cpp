/*
 * Feeds arbitrary bytes to the preference file parser and aborts if the history exceeds its limit
 * or a command changes on being stored and split again.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Twl-PrintTerminal/terminal_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twl::pt;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TerminalFileContent content = ParseTerminalFile(bytes, false);
  if (content.history.size() > kHistoryLimit) std::abort();
  for (const PredefinedCommand& command : content.commands) {
    // What was read must store and read back the same.
    if (SplitStoredCommand(StoredCommand(command)) != command &&
        command.caption.find_first_of("\r\n") == std::string::npos &&
        command.escape.find_first_of("\r\n") == std::string::npos) {
      std::abort();
    }
  }
  return 0;
}

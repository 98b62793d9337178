// Fuzz target of the simulator's state file, fed as file text. A state that is
// taken must be of the printer's kind with a configuration block of the
// edition's length, and must survive being written and read again unchanged
// (the simulator rewrites its file on every change, so a state that does not
// read back is a printer that does not start next time). A refused text must
// name its line.
//
// Input: a printer byte (model, edition), then the file text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "sim/configuration_block.h"
#include "sim/printer_state.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const twl::sim::PrinterKind kind{(data[0] & 1) ? twl::sim::Model::kM24 : twl::sim::Model::kM37,
                                   (data[0] & 2) ? twl::sim::Edition::kFirst : twl::sim::Edition::kQz, true};
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string error;
  const std::optional<twl::sim::PrinterState> state = twl::sim::ParseState(text, kind, error);
  if (!state) {
    Check(error.starts_with("line ") && error.find(": ") != std::string::npos);
    return 0;
  }
  Check(state->model == kind.model && state->edition == kind.edition);
  Check(state->configuration.size() == twl::sim::ConfigurationBlockLength(kind.edition));

  const std::string written = twl::sim::FormatState(*state);
  std::string again_error;
  const std::optional<twl::sim::PrinterState> again = twl::sim::ParseState(written, kind, again_error);
  Check(again.has_value() && *again == *state);
  Check(twl::sim::FormatState(*again) == written);
  return 0;
}

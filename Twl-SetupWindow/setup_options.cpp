/*
 * Turns the command line into flags and the flags into one procedure. ParseCommandLine jumps from
 * dash to dash, cuts out an option, looks it up through SetFlag and drops the text up to the next
 * dash; SelectedProcedure then ranks the procedure flags, whatever their order on the line.
 * JoinArguments produces the kind of text the parser expects.
 */
#include "Twl-SetupWindow/setup_options.h"

namespace twl::setup {
namespace {

// Sets the flag of a known option; false for any other text.
bool SetFlag(std::string_view option, SetupOptions& options) {
  struct Known {
    std::string_view name;
    bool SetupOptions::*flag;
  };
  // Each name is tied to the member it sets, so a new option needs a row here and a flag in
  // SetupOptions.
  static constexpr Known kOptions[] = {
      {"-v", &SetupOptions::verbose},
      {"-s", &SetupOptions::silent},
      {"-h", &SetupOptions::help},
      {"-installM24", &SetupOptions::install_m24},
      {"-installM37", &SetupOptions::install_m37},
      {"-update", &SetupOptions::update},
      {"-uninstall", &SetupOptions::uninstall},
  };
  for (const Known& known : kOptions) {
    if (option == known.name) {
      options.*known.flag = true;
      return true;
    }
  }
  return false;
}

}  // namespace

SetupOptions ParseCommandLine(std::string_view text) {
  SetupOptions options;
  // Text without a dash, such as "abc", still sets this, though no flag follows.
  options.console = !text.empty();
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t dash = text.find('-', pos);
    if (dash == std::string_view::npos) break;
    // The scan begins on the dash itself, so an option has at least one character and the loop
    // always advances. Later dashes belong to the option: "-a-b" is one unknown option.
    size_t option_end = dash;
    while (option_end < text.size() && text[option_end] != ' ' && text[option_end] != '=' &&
           option_end - dash < kMaxOptionLength) {
      ++option_end;
    }
    const std::string_view option = text.substr(dash, option_end - dash);
    // In "-s=abc -v" the option is "-s", "abc " is dropped and the next round starts at "-v".
    size_t value_start = option_end;
    if (value_start < text.size() && text[value_start] == '=') ++value_start;
    size_t value_end = value_start;
    // No option takes a value: whatever stands before the next option is
    // read and dropped.
    while (value_end < text.size() && text[value_end] != '-' && value_end - value_start < kMaxValueLength) {
      ++value_end;
    }
    if (!SetFlag(option, options)) {
      // Flags set by earlier options stay set.
      options.invalid = true;
      options.invalid_option = std::string(option);
      break;
    }
    pos = value_end;
  }
  return options;
}

Procedure SelectedProcedure(const SetupOptions& options) {
  if (options.install_m24) return Procedure::kInstallM24;
  if (options.install_m37) return Procedure::kInstallM37;
  if (options.update) return Procedure::kUpdate;
  if (options.uninstall) return Procedure::kUninstall;
  return Procedure::kNone;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    // Arguments are not quoted, so blanks inside one look like separators afterwards.
    if (i > 0) line.push_back(' ');
    line += arguments[i];
  }
  return line;
}

}  // namespace twl::setup

/*
 * Moves the terminal's state between an INI document and the structures the window uses. Reading
 * takes the file's bytes, parses them once and picks the commands, the history and the selected
 * printer out of the result. Each writer hands UpdateProfileFile a function that changes just its
 * own sections of the document, so saving the commands sets nothing in the history or the printer
 * section.
 */
#include "Twl-PrintTerminal/terminal_files.h"

#include "platform/core/format.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/profile_file.h"

namespace twl::pt {
namespace {

using platform::profile::IniDocument;

// Both sections number their keys from zero, so the last of the 288 commands is "Command 287".
std::string Key(size_t index) { return platform::Format("Command %d", static_cast<int>(index)); }

void SetCommands(IniDocument& document, const CommandTable& commands) {
  for (size_t i = 0; i < commands.size(); ++i) document.Set(kCommandsSection, Key(i), StoredCommand(commands[i]));
}

void SetHistory(IniDocument& document, const CommandHistory& history) {
  // The old section goes first; otherwise a shorter history would leave stale keys, such as
  // "Command 3" when four entries shrink to three.
  document.DeleteSection(kHistorySection);
  size_t written = 0;
  for (const std::string& entry : history.entries()) {
    // A value must stand on one line of the file; the command line never
    // makes another, so anything else is not worth keeping.
    if (!platform::profile::ValidValue(entry)) continue;
    // The number advances only for entries that are kept, so a skipped one leaves no gap in the
    // keys.
    document.Set(kHistorySection, Key(written++), entry);
  }
}

}  // namespace

TerminalFileContent ReadTerminalFile(const std::filesystem::path& file, bool defaults) {
  const std::optional<std::string> bytes = platform::profile::ReadProfileFile(file);
  // An unreadable file is parsed as empty text, which with `defaults` still yields the built-in
  // commands.
  return ParseTerminalFile(bytes ? *bytes : std::string(), defaults);
}

TerminalFileContent ParseTerminalFile(std::string_view bytes, bool defaults) {
  TerminalFileContent content;
  const IniDocument document = IniDocument::Parse(bytes);
  for (size_t i = 0; i < content.commands.size(); ++i) {
    std::optional<std::string> value = document.Value(kCommandsSection, Key(i));
    // A command stored as empty counts as absent here, so blanking one in the profile brings its
    // default back at the next read.
    if (defaults && (!value || value->empty())) value = BuiltInDefault(static_cast<int>(i));
    if (value) content.commands[i] = SplitStoredCommand(*value);
  }
  for (size_t i = 0; i < kHistoryLimit; ++i) {
    std::optional<std::string> value = document.Value(kHistorySection, Key(i));
    if (value && !value->empty()) content.history.push_back(std::move(*value));
  }
  content.selected_printer = document.Value(kPrinterSection, kSelectedPrinterKey).value_or("");
  return content;
}

bool WriteCommandTable(const std::filesystem::path& file, const CommandTable& commands) {
  return platform::profile::UpdateProfileFile(file, [&](IniDocument& document) {
    SetCommands(document, commands);
    return true;
  });
}

bool WriteHistory(const std::filesystem::path& file, const CommandHistory& history) {
  return platform::profile::UpdateProfileFile(file, [&](IniDocument& document) {
    SetHistory(document, history);
    return true;
  });
}

bool WritePreferenceFile(const std::filesystem::path& file, const CommandTable& commands,
                         const CommandHistory& history) {
  return platform::profile::UpdateProfileFile(file, [&](IniDocument& document) {
    SetCommands(document, commands);
    SetHistory(document, history);
    return true;
  });
}

bool WriteSelectedPrinter(const std::filesystem::path& file, std::string_view printer) {
  return platform::profile::UpdateProfileFile(file, [&](IniDocument& document) {
    document.Set(kPrinterSection, kSelectedPrinterKey, printer);
    return true;
  });
}

}  // namespace twl::pt

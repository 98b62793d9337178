// Where the print terminal keeps its state: the program's profile (the
// predefined commands, the command history and the selected printer) and the
// preference files "*.TwlPrtd" (the commands and the history) share one INI
// form, read and written here.
//
// Each function reads or rewrites the file in one go (the profile functions'
// locked, atomic rewrite). Safe from any thread for different files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Twl-PrintTerminal/command_history.h"
#include "Twl-PrintTerminal/predefined_commands.h"

namespace twl::pt {

inline constexpr std::string_view kCommandsSection = "User Defined Commands";
inline constexpr std::string_view kHistorySection = "Command Lines";
inline constexpr std::string_view kPrinterSection = "Printer";
inline constexpr std::string_view kSelectedPrinterKey = "Selected";

// What a file holds; empty values for a file that cannot be read.
struct TerminalFileContent {
  CommandTable commands;
  // Non-empty "Command 0".."Command 49" of the history section, in order.
  std::vector<std::string> history;
  std::string selected_printer;
};

// Reads `file`. With `defaults`, an empty or absent command takes its
// built-in default (the profile); without, it stays empty (a preference file).
TerminalFileContent ReadTerminalFile(const std::filesystem::path& file, bool defaults);
// The same for the file's bytes.
TerminalFileContent ParseTerminalFile(std::string_view bytes, bool defaults);

// Writes the 288 commands in their stored form. False when the file could
// not be written.
bool WriteCommandTable(const std::filesystem::path& file, const CommandTable& commands);
// Replaces the history section with the entries, "Command 0" the newest.
bool WriteHistory(const std::filesystem::path& file, const CommandHistory& history);
// The commands and then the history, as a preference file holds them.
bool WritePreferenceFile(const std::filesystem::path& file, const CommandTable& commands,
                         const CommandHistory& history);
bool WriteSelectedPrinter(const std::filesystem::path& file, std::string_view printer);

}  // namespace twl::pt

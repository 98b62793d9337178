// The setup program's command line: the option flags it sets and which
// procedure it asks for. Options are case-sensitive and matched whole; text
// between options is read and ignored; the first option that is not one of
// the seven ends the parsing. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace twl::setup {

struct SetupOptions {
  bool console = false;  // a non-empty command line
  bool verbose = false;  // -v: the framework's own events are printed
  bool silent = false;   // -s: no banner, no log lines of the procedures
  bool help = false;     // -h: the usage lines after the banner
  bool invalid = false;  // an option that is not one of the seven
  bool install_m24 = false;
  bool install_m37 = false;
  bool update = false;
  bool uninstall = false;
  std::string invalid_option;  // the offending option as read, at most 99 characters
};

enum class Procedure { kNone, kInstallM24, kInstallM37, kUpdate, kUninstall };

// The longest option and value the parser reads.
inline constexpr size_t kMaxOptionLength = 99;
inline constexpr size_t kMaxValueLength = 259;

// The flags of a command line (the text after the program name).
SetupOptions ParseCommandLine(std::string_view command_line);

// The procedure that runs: the first of -installM24, -installM37, -update,
// -uninstall that is set, or none.
Procedure SelectedProcedure(const SetupOptions& options);

// The command line as the program received it: its arguments joined by
// single blanks.
std::string JoinArguments(const std::vector<std::string>& arguments);

}  // namespace twl::setup

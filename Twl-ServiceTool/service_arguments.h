// The service tool's command line: what one run is asked to do, read from the
// arguments the way scripts and production lines write them. Pure functions
// of the texts given; safe from any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace twl::svc {

// Longest option name and option value taken from one argument.
inline constexpr size_t kMaxOptionName = 99;
inline constexpr size_t kMaxOptionValue = 259;

struct ServiceToolOptions {
  bool silent = false;
  bool verbose = false;
  bool reset = false;
  bool secure = false;
  std::string printer;
  std::string upload;
  std::string image;
  std::string getdrvcfg;
  std::string setdrvcfg;
  std::string getprtcfg;
  std::string setprtcfg;
  std::string cmd;
  bool help = false;

  // Any action that works on a printer (cmd alone does not count).
  bool HasAction() const;
  // Any action that needs a channel to the printer.
  bool HasChannelAction() const;
};

enum class ArgumentFault {
  kNone,
  kInvalidOption,  // an option name the tool does not know
  kValueTooLong,   // a value longer than kMaxOptionValue: refused rather than cut
};

struct ParsedArguments {
  ServiceToolOptions options;
  ArgumentFault fault = ArgumentFault::kNone;
  int fault_position = 0;      // of the refused argument, counted from 1
  std::string fault_argument;  // the whole refused argument
  bool no_argument = false;    // the command line held nothing at all

  // Banner and usage are shown for help, a refused argument, an empty command
  // line, and a run without any action.
  bool ShowsUsage() const;
};

// Reads the arguments behind the program name. Parsing stops at the first
// refused argument.
ParsedArguments ParseServiceArguments(std::span<const std::string> arguments);

}  // namespace twl::svc

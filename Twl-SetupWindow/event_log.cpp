/*
 * Turns setup steps and framework events into fixed-width console lines. The two arrive by
 * different routes: procedure steps pass through Write, which silent mode mutes, while framework
 * events enter through the static callback and depend on verbose alone. Both end in WriteLine.
 */
#include "Twl-SetupWindow/event_log.h"

#include <algorithm>

namespace twl::setup {
namespace {

// The text cut to `width` characters and padded with blanks to it.
std::string Column(std::string_view text, size_t width) {
  // "INFO" at width 10 gets six blanks; a longer text loses its end.
  std::string column(text.substr(0, std::min(text.size(), width)));
  column.resize(width, ' ');
  return column;
}

}  // namespace

std::string ErrorText(uint32_t error) {
  // The longest result, "0xffffffff", needs 11 characters with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(error));
  return text;
}

std::string FormatConsoleLine(std::string_view event, std::string_view error, std::string_view description) {
  // The fixed part is always 76 characters wide, so error texts line up.
  std::string line = "# " + Column(event, 10) + " - " + Column(description, 60) + " ";
  if (!error.empty()) {
    line += "- ";
    line += error;
  }
  line += "\n";
  return line;
}

std::string_view FrameworkEventWord(uint32_t kind) {
  switch (kind) {
    case kDifxLogSuccess:
      return "SUCCESS";
    case kDifxLogInfo:
      return "INFO";
    case kDifxLogWarning:
      return "WARNING";
    case kDifxLogError:
      return "ERROR";
    default:
      return "";
  }
}

void ConsoleLog::WriteLine(std::string_view event, std::string_view error, std::string_view description) {
  // Written as it is: a percent sign of a path is no format.
  const std::string line = FormatConsoleLine(event, error, description);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

void ConsoleLog::Write(std::string_view event, std::string_view error, std::string_view description, RowColour) {
  // Event has already noted a red row as a failure, so silence does not change the outcome.
  if (!silent_) WriteLine(event, error, description);
}

void ConsoleLog::DifxConsoleLogCallback(DifxLogEvent kind, uint32_t error, const char* text, void* context) {
  auto* log = static_cast<ConsoleLog*>(context);
  if (!log) return;
  // Counted before the verbose check, so errors that are not shown still fail the run.
  if (kind == kDifxLogError) log->CountFrameworkError(text ? text : "");
  if (log->verbose_) {
    log->WriteLine(FrameworkEventWord(kind), error != 0 ? ErrorText(error) : std::string(), text ? text : "");
  }
}

}  // namespace twl::setup

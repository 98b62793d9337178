// The setup program's event log: every step of a procedure and every event of
// the driver-install framework becomes one event (an event word, an error
// text, a description). In console mode an event is one line on standard
// output; the dialogs show them as coloured rows of a list.
//
// The procedures write through SetupLog and register its framework callback;
// the framework calls it synchronously on the procedure's thread. One log
// serves one run of one procedure on one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/install/difx_api.h"

namespace twl::setup {

// Row colours of the dialogs' lists (red, green, blue).
enum class RowColour : uint32_t {
  kGreen = 0x80FF80,   // start and end lines, uninstalled packages, the framework's success events
  kBlue = 0xB4B4FF,    // the procedures' step lines
  kRed = 0xFF8080,     // FAILED and ERROR lines, the framework's error events
  kYellow = 0xFFFF80,  // the framework's warning events
  kGrey = 0xC8C8C8,    // the framework's information events and any other kind
};

// "0x" and the number in lower-case hex digits without leading zeros.
std::string ErrorText(uint32_t error);

// One console line: "# %-10.10s - %-60.60s %s%s\n" with the event word, the
// description, and "- " and the error text when there is one. Percent signs
// of the texts stand as they are.
std::string FormatConsoleLine(std::string_view event, std::string_view error, std::string_view description);

// The event word of a framework event kind: "SUCCESS", "INFO", "WARNING",
// "ERROR", or empty for any other kind.
std::string_view FrameworkEventWord(uint32_t kind);

class SetupLog {
 public:
  virtual ~SetupLog() = default;

  // One line of the procedure. A red row counts as a failure of the run.
  void Event(std::string_view event, std::string_view error, std::string_view description, RowColour colour) {
    if (colour == RowColour::kRed) failed_ = true;
    Write(event, error, description, colour);
  }

  // A red line of a step that a later step makes good (the driver of a
  // printer that another printer still uses, deleted after that one): shown
  // as any other, but no failure of the run.
  void EventMadeGoodLater(std::string_view event, std::string_view error, std::string_view description,
                          RowColour colour) {
    Write(event, error, description, colour);
  }

  // The callback and context the procedure registers with the framework.
  virtual DifxLogCallback FrameworkCallback() = 0;
  virtual void* FrameworkContext() = 0;

  // The framework's error events since the last reset.
  void ResetErrorCount() { error_count_ = 0; }
  uint16_t error_count() const { return error_count_; }

  // Whether a procedure step failed or the framework reported an error since
  // the log was made; the program's exit status tells it.
  bool failed() const { return failed_; }

  // True when the search line of the driver file table puts a backslash
  // between the directory keyword and the file name (the dialogs' form).
  virtual bool SearchLineWithBackslash() const = 0;

 protected:
  virtual void Write(std::string_view event, std::string_view error, std::string_view description,
                     RowColour colour) = 0;

  void CountFrameworkError(std::string_view text = {}) {
    ++error_count_;
    failed_ = true;
    if (first_framework_error_.empty()) first_framework_error_ = text;
  }

 public:
  // The text of the framework's first error event of the run, whole (a
  // console line cuts it), or empty: what a failed run tells as its reason.
  const std::string& first_framework_error() const { return first_framework_error_; }

 private:
  uint16_t error_count_ = 0;
  bool failed_ = false;
  std::string first_framework_error_;
};

// Console mode: lines on a stream. Silent drops the procedure's own lines;
// the framework's events are written when verbose is set, silent or not.
class ConsoleLog final : public SetupLog {
 public:
  ConsoleLog(std::FILE* out, bool verbose, bool silent) : out_(out), verbose_(verbose), silent_(silent) {}
  ConsoleLog(const ConsoleLog&) = delete;
  ConsoleLog& operator=(const ConsoleLog&) = delete;

  DifxLogCallback FrameworkCallback() override { return &DifxConsoleLogCallback; }
  void* FrameworkContext() override { return this; }
  bool SearchLineWithBackslash() const override { return false; }

  // The framework's callback; the context is the ConsoleLog.
  static void DifxConsoleLogCallback(DifxLogEvent kind, uint32_t error, const char* text, void* context);

 protected:
  void Write(std::string_view event, std::string_view error, std::string_view description, RowColour colour) override;

 private:
  void WriteLine(std::string_view event, std::string_view error, std::string_view description);

  std::FILE* out_;
  bool verbose_;
  bool silent_;
};

}  // namespace twl::setup

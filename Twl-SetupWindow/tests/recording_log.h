// A setup log that keeps every line, for tests that check what a procedure
// or step logged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Twl-SetupWindow/event_log.h"

namespace twl::setup::testing {

struct LoggedEvent {
  std::string event;
  std::string error;
  std::string description;
  RowColour colour;
};

class RecordingLog final : public SetupLog {
 public:
  std::vector<LoggedEvent> events;
  std::vector<LoggedEvent> framework_events;
  bool dialog_form = false;

  DifxLogCallback FrameworkCallback() override { return &Callback; }
  void* FrameworkContext() override { return this; }
  bool SearchLineWithBackslash() const override { return dialog_form; }

  // The descriptions of the lines with this event word, in order.
  std::vector<std::string> Descriptions(std::string_view event) const {
    std::vector<std::string> found;
    for (const LoggedEvent& e : events) {
      if (e.event == event) found.push_back(e.description);
    }
    return found;
  }
  bool Has(std::string_view event, std::string_view description) const {
    for (const LoggedEvent& e : events) {
      if (e.event == event && e.description == description) return true;
    }
    return false;
  }
  // Every line as the console would show it, without its padding.
  std::string Text() const {
    std::string text;
    for (const LoggedEvent& e : events) {
      text += e.event + " | " + e.error + " | " + e.description + "\n";
    }
    return text;
  }

 protected:
  void Write(std::string_view event, std::string_view error, std::string_view description, RowColour colour) override {
    events.push_back({std::string(event), std::string(error), std::string(description), colour});
  }

 private:
  static void Callback(DifxLogEvent kind, uint32_t error, const char* text, void* context) {
    auto* log = static_cast<RecordingLog*>(context);
    if (kind == kDifxLogError) log->CountFrameworkError(text ? text : "");
    log->framework_events.push_back(
        {std::string(FrameworkEventWord(kind)), error ? ErrorText(error) : "", text ? text : "", RowColour::kGrey});
  }
};

}  // namespace twl::setup::testing

// The texts and enabled states of the tool's settings controls and buttons,
// as plain functions of the settings and the tool's state, so the rules of
// bringing the controls up to date are tested without a dialog.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twl::dit {

std::string SpeedText(int speed);        // "%d MM/SEC"
std::string DensityText(int density);    // "%c%d%%": '-' below 0, else '+'
std::string SecondsText(int seconds);    // "%d SECONDS"
std::string FormCountText(int setting);  // "%d x" of setting + 1
std::string TicketText(int index);       // "Record #%d"

// Button 1040: "PRINT FILE => " and the file's name in double quotes while
// it exists, else "SELECT PRINT FILE".
std::string PrintFileButtonText(std::string_view path, bool exists);

struct ToolState {
  bool connected = false;
  bool periodic = false;
  bool single_pending = false;
  bool mark_test_pending = false;
  bool print_file_exists = false;
};

struct ControlEnables {
  bool select_file;   // 1040
  bool settings;      // the trackbars of Print Test and Mark Test
  bool periodic;      // 1191
  bool single;        // 1192
  bool mark_test;     // 1310
  bool main_buttons;  // 1038 and 1380
};
ControlEnables EnablesOf(const ToolState& state);

// The text of button 1191.
std::string_view PeriodicButtonText(bool periodic);

}  // namespace twl::dit

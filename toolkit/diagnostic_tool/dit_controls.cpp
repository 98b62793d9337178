/*
 * Turns settings and tool state into the texts and enabled flags that the main dialog puts on its
 * controls; nothing is kept between calls.
 */
#include "toolkit/diagnostic_tool/dit_controls.h"

#include <cstdlib>
#include <filesystem>

namespace twl::dit {

std::string SpeedText(int speed) { return std::to_string(speed) + " MM/SEC"; }

// The sign is written apart from the absolute value, so 0 reads as +0% and -15 as -15%.
std::string DensityText(int density) {
  return std::string(1, density < 0 ? '-' : '+') + std::to_string(std::abs(density)) + "%";
}

std::string SecondsText(int seconds) { return std::to_string(seconds) + " SECONDS"; }

std::string FormCountText(int setting) { return std::to_string(setting + 1) + " x"; }

std::string TicketText(int index) { return "Record #" + std::to_string(index); }

std::string PrintFileButtonText(std::string_view path, bool exists) {
  if (!exists || path.empty()) return "SELECT PRINT FILE";
  // The name and extension only; the folder may be a Windows one.
  const size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return "PRINT FILE => \"" + std::string(name) + "\"";
}

// The periodic button ignores s.periodic so that a running series can be stopped; a pending
// request disables it until that request has settled.
ControlEnables EnablesOf(const ToolState& s) {
  const bool pending = s.single_pending || s.mark_test_pending;
  return {
      .select_file = !s.periodic && !pending,
      .settings = s.connected && !s.periodic && !pending,
      .periodic = s.connected && s.print_file_exists && !pending,
      .single = s.connected && s.print_file_exists && !s.periodic && !pending,
      .mark_test = true,
      .main_buttons = s.connected,
  };
}

std::string_view PeriodicButtonText(bool periodic) {
  return periodic ? "STOP PERIODICAL PRINTING" : "START PERIODICAL PRINTING";
}

}  // namespace twl::dit

// When the diagnostic tools start a test printout or a paper-mark test: a
// pure decision, taken in each polling tick whose channel opens, from the
// pending requests, the printer state of the status record and the time.
// Only an idle or parked printer gets one; a request made while the printer
// is busy or its status stale is dropped, not deferred; periodic printing
// waits the delay after the last printout or after the printer last was busy.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>

namespace twl::printouts {

inline constexpr uint8_t kShortestPrintoutDelayS = 5;

struct PrintoutRequests {
  bool periodic = false;
  bool single = false;
  bool mark_test = false;
  uint32_t last_printout = 0;  // stamp; 0 while nothing is pending
  bool pending() const { return periodic || single || mark_test; }
};

struct PrintoutPlan {
  bool handled = false;  // a request was looked at: bring the controls up to date
  bool print = false;
  bool mark_test = false;
  PrintoutRequests after;  // the requests once the tick is over
};

PrintoutPlan PlanPrintouts(const PrintoutRequests& requests, uint8_t printer_state, bool status_valid,
                           uint8_t delay_s, uint32_t now);

}  // namespace twl::printouts

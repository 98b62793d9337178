/*
 * Returns what to start now together with the requests to carry forward; single and mark_test last
 * for one call, while periodic stays set.
 */
#include "toolkit/test_printouts/printout_schedule.h"

#include <algorithm>

#include "common/printer_answer_records.h"

namespace twl::printouts {

PrintoutPlan PlanPrintouts(const PrintoutRequests& requests, uint8_t printer_state, bool status_valid,
                           uint8_t delay_s, uint32_t now) {
  PrintoutPlan plan;
  plan.after = requests;
  if (!requests.pending()) {
    plan.after.last_printout = 0;
    return plan;
  }
  plan.handled = true;
  plan.after.single = false;
  plan.after.mark_test = false;
  if (printer_state != kPrinterStateIdle && printer_state != kPrinterStateParked) {
    plan.after.last_printout = now;
    return plan;
  }
  const uint32_t delay_ms = uint32_t{std::max(delay_s, kShortestPrintoutDelayS)} * 1000;
  // A delay_s of 3 is raised to 5, so a periodic printout is due from 5001 ms on. The unsigned
  // difference stays right when the tick counter wraps.
  const bool printout_due = requests.single || (requests.periodic && now - requests.last_printout > delay_ms);
  if (printout_due && status_valid) {
    plan.print = true;
    plan.after.last_printout = now;
  }
  plan.mark_test = requests.mark_test && status_valid;
  return plan;
}

}  // namespace twl::printouts

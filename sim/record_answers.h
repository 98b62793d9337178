// The data of the seven record-inquiry answers, built from one snapshot of the
// printer: every field is filled so that it agrees with the others (a paper out
// shows in the status bits, the printer state and the paper sensors alike).
// Plain functions of the snapshot; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/printer_command_language.h"
#include "sim/printer_model.h"
#include "sim/printer_state.h"

namespace twl::sim {

enum class Jam { kNone, kPaper, kCutter, kPresenter };

// Head temperature at which the printer raises its temperature alert.
inline constexpr int16_t kHeadTemperatureAlert = 65;

struct PrinterSnapshot {
  PrinterKind kind;
  bool paper_out = false;
  bool paper_low = false;
  bool cover_open = false;
  bool busy = false;
  bool printing = false;  // a ticket is under way
  bool last_printout_lost = false;
  Jam jam = Jam::kNone;
  int16_t head_temperature = 24;       // degrees Celsius
  uint16_t board_voltage = 240;        // 0.1 V
  uint8_t job_id = 0;
  uint8_t presenter_pages_loaded = 0;
  bool presenter_printouts_taken = false;
  uint32_t firmware_patch_mask = 0;
  PrinterCounters counters;
  uint32_t powered_ms = 0;  // since this power-on; what drifts with time follows it
};

// Status fields as the status answer carries them.
uint32_t StatusBitsOf(const PrinterSnapshot& snapshot);
uint8_t PrinterStateOf(const PrinterSnapshot& snapshot);
uint16_t PrinterErrorOf(const PrinterSnapshot& snapshot);
// Whether the printer can put ink on paper now (no paper out, open cover or jam).
bool CanPrint(const PrinterSnapshot& snapshot);

// The data bytes (without the answer head) of the record of one inquiry bit,
// exactly its table length; nothing for a bit no record has.
std::optional<std::vector<uint8_t>> BuildRecord(uint8_t bit, const PrinterSnapshot& snapshot);

}  // namespace twl::sim

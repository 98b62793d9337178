#include "sim/block_answers.h"

#include <algorithm>

#include "common/printer_command_language.h"
#include "sim/block_layouts.h"
#include "sim/byte_fields.h"
#include "sim/printer_model.h"

namespace twl::sim {
namespace {

uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }

void PutSensorCurrent(std::vector<uint8_t>& r, size_t sensor, uint8_t configuration, uint16_t current,
                      uint16_t voltage) {
  namespace si = layout::sensor_info;
  r[sensor + si::kConfiguration] = configuration;
  PutU16(r, sensor + si::kAppliedCurrent, current);
  PutU16(r, sensor + si::kMeasuredVoltage, voltage);
}

// A slow drift of a reading with the time since power-on: a triangle that
// rises from 0 to `amplitude` and back within `period_ms`, so a person
// watching the pages sees sensors and memory move as a real printer's do,
// while a printer just powered on answers its plain values.
int Drift(const PrinterSnapshot& s, uint32_t period_ms, int amplitude) {
  const uint32_t half = period_ms / 2;
  const uint32_t at = s.powered_ms % period_ms;
  const uint32_t rising = at < half ? at : period_ms - at;
  return static_cast<int>(static_cast<uint64_t>(rising) * static_cast<uint32_t>(amplitude) / half);
}

bool PaperAtExit(const PrinterSnapshot& s) { return s.presenter_pages_loaded > 0 || s.jam == Jam::kPaper; }

}  // namespace

std::vector<uint8_t> MarkTestBlock(const MarkTestResult& m) {
  namespace mt = layout::mark_test;
  std::vector<uint8_t> r(pcl::kLengthMarkTest, 0);
  PutU16(r, mt::kPrintCounter, m.print_counter);
  PutU16(r, mt::kPrintStatus, m.print_status);
  PutU32(r, mt::kPrintLength, m.print_length);
  PutU16(r, mt::kPageCounter, m.page_counter);
  PutU32(r, mt::kPageLength, m.page_length);
  r[mt::kMarkDetected] = m.mark_detected ? 1 : 0;
  PutU32(r, mt::kMarkOffset, m.mark_offset);
  PutU16(r, mt::kMarkLength, m.mark_length);
  r[mt::kThreshold] = m.threshold;
  r[mt::kLowestReading] = m.lowest_reading;
  r[mt::kHighestReading] = m.highest_reading;
  return r;
}

std::vector<uint8_t> SensorInfoBlock(const PrinterSnapshot& s) {
  namespace si = layout::sensor_info;
  std::vector<uint8_t> r(pcl::kLengthSensorInfo, 0);
  // The entry sensor finds its current anew at every paper load; the exit
  // sensor works at a fixed 15 mA; the presenter's is set once at start.
  // The dynamic current follows the paper's shade; the voltages drift.
  PutSensorCurrent(r, si::kPaperEntry, si::kDynamic, static_cast<uint16_t>(118 + Drift(s, 7000, 6)),
                   static_cast<uint16_t>((s.paper_out ? 4 : 38) + Drift(s, 5000, 3)));
  PutSensorCurrent(r, si::kPaperExit, 2, 150, static_cast<uint16_t>((PaperAtExit(s) ? 41 : 3) + Drift(s, 6000, 2)));
  if (s.kind.presenter_fitted) {
    PutSensorCurrent(r, si::kPresenterExit, si::kDynamicOnce, 200,
                     static_cast<uint16_t>((s.presenter_pages_loaded > 0 ? 44 : 5) + Drift(s, 9000, 2)));
  }
  return r;
}

std::vector<uint8_t> SensorAdjustmentBlock(const PrinterSnapshot& s) {
  namespace sa = layout::sensor_adjustment;
  std::vector<uint8_t> r(pcl::kLengthSensorAdjustment, 0);
  // More current, more light, a higher voltage; paper shades the sensor.
  const uint8_t entry_base = s.paper_out ? 2 : 8;
  for (size_t i = 0; i < 16; ++i) {
    r[sa::kPaperEntrySamples + i] = static_cast<uint8_t>(entry_base + 2 * i + Drift(s, 4000 + 250 * i, 2));
  }
  const uint8_t exit_base = PaperAtExit(s) ? 25 : 3;
  for (size_t i = 0; i < 4; ++i) r[sa::kPaperExitSamples + i] = static_cast<uint8_t>(exit_base + 5 * i);
  if (s.kind.presenter_fitted) {
    for (size_t i = 0; i < 4; ++i) r[sa::kPresenterExitSamples + i] = static_cast<uint8_t>(20 + 6 * i);
  }
  return r;
}

std::vector<uint8_t> MemoryInfoBlock(const PrinterSnapshot& s) {
  namespace mi = layout::memory_info;
  std::vector<uint8_t> r(pcl::kLengthMemoryInfo, 0);
  // Heap 1 holds the ticket under way, which grows with the head width.
  const uint32_t head_bytes = HeadBytes(s.kind.model);
  const uint32_t totals[mi::kHeapCount] = {131072, 65536, 32768, 16384};
  // The buffers of the host link and the sensors' sampling come and go.
  const uint32_t current[mi::kHeapCount] = {
      s.printing ? 40960 + 64 * head_bytes : 2048,
      12288 + 16 * static_cast<uint32_t>(s.job_id) + static_cast<uint32_t>(Drift(s, 3000, 2048)),
      4096 + static_cast<uint32_t>(Drift(s, 11000, 1024)), s.kind.presenter_fitted ? 3072u : 0u};
  uint32_t all_total = 0, all_current = 0, all_maximum = 0;
  for (size_t k = 0; k < mi::kHeapCount; ++k) {
    const uint32_t maximum = std::max(current[k], totals[k] / 2);
    PutU32(r, mi::HeapTotal(k), totals[k]);
    PutU32(r, mi::HeapCurrent(k), current[k]);
    PutU32(r, mi::HeapMaximum(k), maximum);
    all_total += totals[k];
    all_current += current[k];
    all_maximum += maximum;
  }
  PutU32(r, mi::kAllHeaps, all_total);
  PutU32(r, mi::kAllHeaps + 4, all_current);
  PutU32(r, mi::kAllHeaps + 8, all_maximum);
  PutU32(r, mi::kStack, 8192);
  PutU32(r, mi::kStack + 4, (s.printing ? 3100 : 1200) + static_cast<uint32_t>(Drift(s, 2000, 400)));
  PutU32(r, mi::kStack + 8, 5600);
  return r;
}

std::vector<uint8_t> RecordingInfoBlock(const PrinterSnapshot& s) {
  namespace ri = layout::recording_info;
  const PrinterCounters& c = s.counters;
  std::vector<uint8_t> r(pcl::kLengthRecordingInfo, 0);
  PutU16(r, ri::kCapacity, 8192);
  PutU32(r, ri::kWriteCycleLimit, 100000);
  // Tickets, the counters, and the events (loads, jams).
  const struct {
    uint16_t record_size;
    uint16_t occurrences;
    uint64_t writes;
  } areas[ri::kAreaCount] = {
      {80, static_cast<uint16_t>(layout::block_inquiry::kTicketSlots), c.tickets + c.lost_tickets},
      {64, 16, c.system_starts + c.cuts + c.tickets},
      {32, 128, c.paper_loads + c.paper_jams + c.cutter_jams + c.presenter_jams},
  };
  for (size_t k = 0; k < ri::kAreaCount; ++k) {
    PutU16(r, ri::AreaTotal(k), static_cast<uint16_t>(areas[k].record_size * areas[k].occurrences));
    PutU16(r, ri::AreaRecordSize(k), areas[k].record_size);
    PutU16(r, ri::AreaOccurrences(k), areas[k].occurrences);
    PutU32(r, ri::AreaWrites(k), Clamp32(areas[k].writes));
  }
  return r;
}

std::vector<uint8_t> TicketRecordBlock(const std::optional<TicketRecord>& record) {
  namespace tr = layout::ticket_record;
  std::vector<uint8_t> r(pcl::kLengthTicketRecord, 0);
  if (!record) return r;
  const TicketRecord& t = *record;
  PutU32(r, tr::kNumber, t.number);
  PutU16(r, tr::kSpeedMinimum, t.speed);
  PutU16(r, tr::kSpeedMaximum, t.speed);
  PutU16(r, tr::kBurnTimeMinimum, t.burn_time_minimum);
  PutU16(r, tr::kBurnTimeMaximum, t.burn_time_maximum);
  r[tr::kDensityMinimum] = static_cast<uint8_t>(t.density);
  r[tr::kDensityMaximum] = static_cast<uint8_t>(t.density);
  r[tr::kTemperatureMinimum] = static_cast<uint8_t>(t.temperature_minimum);
  r[tr::kTemperatureMaximum] = static_cast<uint8_t>(t.temperature_maximum);
  PutU16(r, tr::kVoltageMinimum, t.voltage_minimum);
  PutU16(r, tr::kVoltageMaximum, t.voltage_maximum);
  PutU16(r, tr::kDotLines, t.dot_lines);
  PutU16(r, tr::kEmptyDotLines, t.empty_dot_lines);
  PutU16(r, tr::kDotsPerLine, t.dots_per_line);
  PutU16(r, tr::kDotPitch, static_cast<uint16_t>(kDotPitchMicrometres));
  PutU32(r, tr::kBlackDots, t.black_dots);
  // Two strobes and a dot history of 20 % below zero, where the head needs
  // more care; neither when it is warm.
  PutU16(r, tr::kHeadSettings, t.temperature_minimum < 0 ? 0x0214 : 0x0000);
  PutU32(r, tr::kPoweringTime, t.powering_time);
  PutU16(r, tr::kLongestLinePowering, t.burn_time_maximum);
  PutU32(r, tr::kTicketDuration, t.ticket_duration);
  PutU32(r, tr::kPrintingDuration, t.printing_duration);
  PutU32(r, tr::kStatus, t.status);
  // Entry, mark and exit sensor ranges while the paper went by.
  const uint8_t sensors[6] = {static_cast<uint8_t>(t.paper_low ? 30 : 36), 41, 3, 45, 2, 40};
  for (size_t i = 0; i < 6; ++i) r[tr::kEntrySensorMinimum + i] = sensors[i];
  return r;
}

}  // namespace twl::sim

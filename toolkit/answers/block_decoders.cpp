/*
 * Decodes the data bytes of six kinds of block answer into a copy of the block plus ready-made
 * display texts. Each decoder first passes its span to RecordFromBytes and keeps the optional
 * result in the returned struct. Without a usable block it fills the texts with "N/A" and stops;
 * otherwise it scales the fields, mostly from tenths, and formats them. Bit fields and
 * configuration codes go through small helpers and label tables. Nothing is shared between calls
 * but constant tables, so decoders can run in any order.
 */
#include "toolkit/answers/block_decoders.h"

#include "toolkit/answers/answer_texts.h"
#include "toolkit/answers/record_bytes.h"
#include "platform/core/format.h"

namespace twl::answers {
namespace {

// Lengths in tenths of a millimetre.
std::string TenthsOfMillimetreText(uint32_t tenths) { return platform::Format("%0.1lf mm", tenths / 10.0); }

// The mark sensor's converter spans 5 V in 256 steps, unlike the record
// sensors' 255.
std::string MarkSensorText(uint8_t value) { return platform::Format("%0.1lf V", value * 5 / 256.0); }

std::string SampleText(uint8_t tenths) { return platform::Format("%3.1lf V", tenths / 10.0); }

// Writes through the pointers without checking them, so callers pass addresses of strings in the
// struct they are filling.
void SetAll(std::initializer_list<std::string*> texts, std::string_view value) {
  for (std::string* text : texts) *text = value;
}

}  // namespace

// ---- Mark test result --------------------------------------------------------

std::string_view MarkTestPrintStatusText(uint16_t print_status) {
  if (print_status & kMarkTestPrintBusy) return "PRINT BUSY";
  if (print_status & kMarkTestPrintCompleted) return "PRINT COMPLETED";
  return kUndefined;
}

DecodedMarkTest DecodeMarkTest(std::span<const uint8_t> data) {
  DecodedMarkTest d;
  d.block = RecordFromBytes<MarkTestBlock>(data);
  // Named once because two paths below need the same five fields: no block at all, and a block
  // without a mark. The pointers refer to strings inside d, so they hold only as long as d does.
  std::initializer_list<std::string*> mark_fields = {&d.paper_mark_offset, &d.paper_mark_length, &d.sensor_threshold,
                                                     &d.lowest_sensor_reading, &d.highest_sensor_reading};
  if (!d.block) {
    SetAll({&d.print_counter, &d.print_status, &d.print_length, &d.page_counter, &d.page_length,
            &d.paper_mark_detected},
           kNotAvailable);
    SetAll(mark_fields, kNotAvailable);
    return d;
  }
  const MarkTestBlock& b = *d.block;
  d.print_counter = CountText(b.print_counter.value());
  d.print_status = MarkTestPrintStatusText(b.print_status.value());
  d.print_length = TenthsOfMillimetreText(b.print_length.value());
  d.page_counter = CountText(b.page_counter.value());
  d.page_length = TenthsOfMillimetreText(b.page_length.value());
  // Any nonzero byte counts as detected, not just 1.
  const bool detected = b.paper_mark_detected != 0;
  d.paper_mark_detected = detected ? "DETECTED" : "NOT DETECTED";
  // The counters and lengths set above stay as decoded; only the mark's own fields become "N/A",
  // whatever numbers the block carries in them.
  if (!detected) {
    SetAll(mark_fields, kNotAvailable);
    return d;
  }
  d.paper_mark_offset = TenthsOfMillimetreText(b.paper_mark_offset.value());
  d.paper_mark_length = TenthsOfMillimetreText(b.paper_mark_length.value());
  d.sensor_threshold = MarkSensorText(b.sensor_threshold);
  d.lowest_sensor_reading = MarkSensorText(b.lowest_sensor_reading);
  d.highest_sensor_reading = MarkSensorText(b.highest_sensor_reading);
  return d;
}

// ---- Sensor current adjustment -----------------------------------------------

const std::array<std::string_view, kEntryCurrentCount> kEntryCurrentLabels = {
    "9.6 mA",  "10.8 mA", "11.8 mA", "13.1 mA", "14.3 mA", "15.6 mA", "16.6 mA", "17.8 mA",
    "18.0 mA", "19.3 mA", "20.2 mA", "21.5 mA", "22.7 mA", "23.9 mA", "24.9 mA", "26.1 mA"};
// As in the entry table, position i holds the text of configuration value i + 1, so the order must
// follow the values: 3 reads "20.0 mA" here.
const std::array<std::string_view, kExitCurrentCount> kExitCurrentLabels = {"10.0 mA", "15.0 mA", "20.0 mA",
                                                                            "24.0 mA"};

namespace {

// Shared by the entry and exit tables, with the table's size N as the upper limit. The code 0 must
// be caught before the lookup, because configuration - 1 would then index far outside the array.
// With the four exit currents, 4 reads table[3], "24.0 mA", and 5 gives "INVALID".
template <size_t N>
std::string_view CurrentText(uint8_t configuration, const std::array<std::string_view, N>& table) {
  if (configuration == kSensorCurrentDynamicOnce) return "DYNAMIC (ONCE)";
  if (configuration == kSensorCurrentDynamic) return "DYNAMIC";
  if (configuration <= N) return table[configuration - 1];
  return kInvalid;
}

// The configuration text is passed in because the caller knows which table applies to the sensor.
// Current and voltage are in tenths: 156 becomes "15.6 mA", and 96 becomes " 9.6 mA", padded to
// four characters.
SensorCurrentTexts CurrentTexts(const SensorCurrentAdjustment& sensor, std::string_view configuration) {
  return {std::string(configuration), platform::Format("%4.1lf mA", sensor.applied_current.value() / 10.0),
          platform::Format("%3.1lf V", sensor.measured_voltage.value() / 10.0)};
}

}  // namespace

std::string_view EntryCurrentText(uint8_t configuration) { return CurrentText(configuration, kEntryCurrentLabels); }
std::string_view ExitCurrentText(uint8_t configuration) { return CurrentText(configuration, kExitCurrentLabels); }

DecodedSensorInfo DecodeSensorInfo(std::span<const uint8_t> data) {
  DecodedSensorInfo d;
  d.block = RecordFromBytes<SensorInfoBlock>(data);
  if (!d.block) {
    // Labels are not needed here, but all nine strings are set so that a page can show them
    // without testing valid().
    for (SensorCurrentTexts* sensor : {&d.paper_entry, &d.paper_exit, &d.presenter_exit}) {
      SetAll({&sensor->configuration, &sensor->applied_current, &sensor->measured_voltage}, kNotAvailable);
    }
    return d;
  }
  const SensorInfoBlock& b = *d.block;
  // The same code means different currents by sensor: 2 is "10.8 mA" at the paper entry but "15.0
  // mA" at the two exits, which share one table.
  d.paper_entry = CurrentTexts(b.paper_entry, EntryCurrentText(b.paper_entry.configuration));
  d.paper_exit = CurrentTexts(b.paper_exit, ExitCurrentText(b.paper_exit.configuration));
  d.presenter_exit = CurrentTexts(b.presenter_exit, ExitCurrentText(b.presenter_exit.configuration));
  return d;
}

// ---- Sensor sampling ---------------------------------------------------------

DecodedSensorAdjustment DecodeSensorAdjustment(std::span<const uint8_t> data) {
  DecodedSensorAdjustment d;
  d.block = RecordFromBytes<SensorAdjustmentBlock>(data);
  // The loop runs to the size of the text array, and samples is a bare pointer, so the block's
  // array must hold at least as many samples as there are texts. Sample i belongs to the current
  // label at position i.
  auto fill = [&](auto& texts, const uint8_t* samples) {
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = d.block ? SampleText(samples[i]) : std::string(kNotAvailable);
  };
  // Stands in when there is no block, so that the three calls below have real arrays to point at.
  // Its zeros never show, because fill writes "N/A" whenever d.block is empty.
  const SensorAdjustmentBlock empty{};
  const SensorAdjustmentBlock& b = d.block ? *d.block : empty;
  fill(d.paper_entry_samples, b.paper_entry_samples);
  fill(d.paper_exit_samples, b.paper_exit_samples);
  fill(d.presenter_exit_samples, b.presenter_exit_samples);
  return d;
}

// ---- Memory usage ------------------------------------------------------------

DecodedMemoryInfo DecodeMemoryInfo(std::span<const uint8_t> data) {
  // The order is tied to the row numbers used below: 0 for all heaps together, 1 to 4 for the
  // single heaps, 5 for the stack. Changing it here alone would put figures under the wrong label.
  constexpr std::string_view kLabels[kMemoryUsageRowCount] = {"Heap #1-#4", "Heap #1", "Heap #2",
                                                              "Heap #3",    "Heap #4", "Stack"};
  DecodedMemoryInfo d;
  d.block = RecordFromBytes<MemoryInfoBlock>(data);
  // Labels are set before the block is tested, so a failed inquiry still yields six named rows,
  // each with "N/A".
  for (size_t i = 0; i < kMemoryUsageRowCount; ++i) {
    d.rows[i].label = kLabels[i];
    d.rows[i].text = kNotAvailable;
  }
  if (!d.block) return d;
  const MemoryInfoBlock& b = *d.block;
  auto usage = [](const LeU32& total, const LeU32& current, const LeU32& maximum) {
    // "%lu" takes a long here; the fields are 32 bits wide.
    return platform::Format("TOTAL %7lu | CURRENT %7lu | MAX %7lu (BYTES)", static_cast<unsigned long>(total.value()),
                            static_cast<unsigned long>(current.value()), static_cast<unsigned long>(maximum.value()));
  };
  d.rows[0].text = usage(b.all_heaps_total, b.all_heaps_current, b.all_heaps_maximum);
  for (size_t k = 0; k < kHeapCount; ++k) {
    // Row 0 is taken by the totals, so heap index 0 goes to row 1, "Heap #1". The stack's fixed
    // row 5 relies on there being four heaps.
    d.rows[1 + k].text = usage(b.heap_total[k], b.heap_current[k], b.heap_maximum[k]);
  }
  d.rows[5].text = usage(b.stack_total, b.stack_current, b.stack_maximum);
  return d;
}

// ---- Recording areas ---------------------------------------------------------

double WriteCyclesConsumed(uint32_t writes, uint32_t occurrences, uint32_t write_cycle_limit) {
  // The cast comes first so that the product is formed in double; two 32-bit factors could wrap.
  // With 10 occurrences and a limit of 100000, one percent is 10000 writes, so 250000 writes give
  // 25.0. The result is not capped at 100.
  const double cycles_per_percent = static_cast<double>(occurrences) * write_cycle_limit / 100.0;
  return cycles_per_percent == 0 ? 0.0 : writes / cycles_per_percent;
}

DecodedRecordingInfo DecodeRecordingInfo(std::span<const uint8_t> data) {
  DecodedRecordingInfo d;
  d.block = RecordFromBytes<RecordingInfoBlock>(data);
  if (!d.block) {
    // The areas are listed by hand, while the loop below runs to kRecordingAreaCount, so a new
    // area has to be added here as well.
    SetAll({&d.recording_capacity, &d.write_cycle_limit, &d.areas[0], &d.areas[1], &d.areas[2]}, kNotAvailable);
    return d;
  }
  const RecordingInfoBlock& b = *d.block;
  const uint32_t limit = b.write_cycle_limit.value();
  d.recording_capacity = platform::Format("%lu BYTES", static_cast<unsigned long>(b.recording_capacity.value()));
  d.write_cycle_limit = platform::Format("%lu TIMES", static_cast<unsigned long>(limit));
  // Index k picks the same area out of four parallel arrays. The write limit is common to them,
  // but occurrences differ, and so does the number of writes that makes one percent.
  for (size_t k = 0; k < kRecordingAreaCount; ++k) {
    const uint32_t occurrences = b.area_occurrences[k].value();
    const uint32_t writes = b.area_writes[k].value();
    d.areas[k] = platform::Format(
        "TOTAL %lu BYTES | RECORD %lu BYTES\n%lu OCCURENCES | %lu WRITES\n%0.2lf%% WRITE CYCLES CONSUMED",
        static_cast<unsigned long>(b.area_total[k].value()), static_cast<unsigned long>(b.area_record_size[k].value()),
        static_cast<unsigned long>(occurrences), static_cast<unsigned long>(writes),
        WriteCyclesConsumed(writes, occurrences, limit));
  }
  return d;
}

// ---- Recorded ticket ---------------------------------------------------------

const std::array<std::string_view, kTicketStatusBitCount> kTicketStatusTexts = {
    "PRINTER ERROR",       "PAPER JAMMED",       "CUTTER JAMMED",      "PRESENTER JAMMED",        "PAPER OUT DETECTED",
    "PAPER LOW DETECED",   "PAPER MARK DETECTED", "LAST PRINTOUT LOST", "AUXILIARY SENSOR ACTIVE", "VOLTAGE FAULT"};

namespace {

std::string SensorRangeText(uint8_t minimum, uint8_t maximum) {
  return platform::Format("MIN %.1lf V | MAX %.1lf V", minimum / 10.0, maximum / 10.0);
}

// Starts with the whole value in hexadecimal, so bits beyond the ten named ones still show there.
// The first name found goes on a new line and later ones follow after commas: 5 gives
// "[00000005]", then "PRINTER ERROR, CUTTER JAMMED". With no named bit set there is no second
// line.
std::string TicketStatusText(uint32_t status) {
  std::string text = platform::Format("[%8.8X]", status);
  std::string_view separator = "\n";
  for (size_t i = 0; i < kTicketStatusBitCount; ++i) {
    if (!((status >> i) & 1)) continue;
    text += separator;
    text += kTicketStatusTexts[i];
    separator = ", ";
  }
  return text;
}

// Two settings share the word: the high byte is the strobe factor, the low byte a percentage, and
// zero in either reads "OFF". For example, 0x0232 gives "MULTI STROBE 2X | DOT HISTORY 50%".
std::string HeadSettingsText(uint16_t settings) {
  const unsigned multi_strobe = settings >> 8;
  const unsigned dot_history = settings & 0xFF;
  const std::string strobe = multi_strobe ? platform::Format("%uX", multi_strobe) : "OFF";
  const std::string history = dot_history ? platform::Format("%u%%", dot_history) : "OFF";
  return "MULTI STROBE " + strobe + " | DOT HISTORY " + history;
}

}  // namespace

DecodedTicketRecord DecodeTicketRecord(std::span<const uint8_t> data) {
  DecodedTicketRecord d;
  d.block = RecordFromBytes<TicketRecordBlock>(data);
  // Tests valid() rather than d.block, so a block with ticket number 0 also ends here. That block
  // stays in d, which lets a caller tell an empty slot from a failed inquiry.
  if (!d.valid()) {
    SetAll({&d.ticket_number, &d.print_speed, &d.burn_time, &d.print_density, &d.head_temperature, &d.board_voltage,
            &d.dimension, &d.dot_lines, &d.black_dots, &d.head_settings, &d.head_powering_time, &d.duration,
            &d.paper_entry_sensor, &d.paper_mark_sensor, &d.paper_exit_sensor, &d.ticket_status},
           kNotAvailable);
    return d;
  }
  const TicketRecordBlock& b = *d.block;
  const uint32_t lines = b.dot_lines.value();
  const uint32_t empty_lines = b.empty_dot_lines.value();
  const uint32_t dots_per_line = b.dots_per_line.value();
  const uint32_t pitch = b.dot_pitch.value();
  const uint32_t printing_ms = b.printing_duration.value();
  const uint32_t powering_us = b.head_powering_time.value();

  d.ticket_number = platform::Format("%lu", static_cast<unsigned long>(b.ticket_number.value()));

  // Micrometres per millisecond are millimetres per second.
  const double average_speed = printing_ms == 0 ? 0.0 : static_cast<double>(pitch) * lines / printing_ms;
  // Minimum and maximum are recorded in tenths, while the average is worked out from the ticket: a
  // pitch of 125 over 800 lines in 1000 ms gives 100.0. A printing time of 0 gives an average of
  // 0.0.
  d.print_speed = platform::Format("MIN %.1lf MM/S | MAX %.1lf MM/S | AVG %.1lf MM/S",
                                   b.print_speed_minimum.value() / 10.0, b.print_speed_maximum.value() / 10.0,
                                   average_speed);
  d.burn_time = platform::Format("MIN %u %cs | MAX %u %cs", b.burn_time_minimum.value(), kMicroSign,
                                 b.burn_time_maximum.value(), kMicroSign);
  d.print_density = platform::Format("MIN %+d%% | MAX %+d%%", b.print_density_minimum, b.print_density_maximum);
  d.head_temperature = platform::Format("MIN %+d%cC | MAX %+d%cC", b.head_temperature_minimum, kDegreeSign,
                                        b.head_temperature_maximum, kDegreeSign);
  d.board_voltage = platform::Format("MIN %.1lfV | MAX %.1lfV", b.board_voltage_minimum.value() / 10.0,
                                     b.board_voltage_maximum.value() / 10.0);
  // The pitch serves both directions, in micrometres: 800 lines of 448 dots at a pitch of 125
  // measure 100.0 MM by 56.0 MM. The casts keep the products from wrapping in 32 bits.
  d.dimension = platform::Format("%u LINES x %u DOTS | %.1lf MM X %.1lf MM", lines, dots_per_line,
                                 static_cast<double>(lines) * pitch / 1000.0,
                                 static_cast<double>(dots_per_line) * pitch / 1000.0);
  d.dot_lines = platform::Format("TOTAL %u | EMPTY %u | INCOMPLETE %u", lines, empty_lines,
                                 static_cast<unsigned>(b.incomplete_dot_lines.value()));

  // Dividing by one percent of the area gives the share directly: 448 dots by 800 lines make 3584
  // dots per percent, so 35840 black dots read 10.0%. A ticket without lines or dots reads 0.0%.
  const double dots_per_percent = static_cast<double>(dots_per_line) * lines / 100.0;
  const uint32_t black_dots = b.black_dots.value();
  d.black_dots = platform::Format("TOTAL %lu | OCCUPATION %.1lf%%", static_cast<unsigned long>(black_dots),
                                  dots_per_percent == 0 ? 0.0 : black_dots / dots_per_percent);
  d.head_settings = HeadSettingsText(b.head_settings.value());

  // Only lines with dots to burn take power; a block claiming more empty lines
  // than lines has no average either.
  const uint32_t burned_lines = lines > empty_lines ? lines - empty_lines : 0;
  // The total is shown in seconds but the average stays in whole microseconds, its fraction
  // dropped: 1000000 us over 800 lines, 300 of them empty, gives 1.000 SEC and an average of 2000
  // US.
  d.head_powering_time = platform::Format(
      "TOTAL %.3lf SEC | MAX %u US | AVG %lu US", powering_us / 1000000.0,
      static_cast<unsigned>(b.longest_line_powering_time.value()),
      static_cast<unsigned long>(burned_lines == 0 ? 0 : powering_us / burned_lines));
  d.duration = platform::Format("COMPLETE %.3lf SEC | PRINTING %.3lf SEC", b.ticket_duration.value() / 1000.0,
                                printing_ms / 1000.0);
  d.paper_entry_sensor = SensorRangeText(b.paper_entry_sensor_minimum, b.paper_entry_sensor_maximum);
  d.paper_mark_sensor = SensorRangeText(b.paper_mark_sensor_minimum, b.paper_mark_sensor_maximum);
  d.paper_exit_sensor = SensorRangeText(b.paper_exit_sensor_minimum, b.paper_exit_sensor_maximum);
  d.ticket_status = TicketStatusText(b.ticket_status.value());
  return d;
}

}  // namespace twl::answers

/*
 * Turns the fetched answers into the rows of the workbook, section by section. WriteReportSections
 * fixes the order, and its section functions build a Section over the shared writer, which puts an
 * empty row first and then appends rows at once, so call order is sheet order. The helpers above
 * them turn raw readings, bit fields and status words into text. Cell text is handed over as XML
 * text: device strings go through XmlText, while fixed texts carry their character references
 * already. No state is kept between calls apart from the writer.
 */
#include "toolkit/diagnostic_report/report_sections.h"

#include <array>
#include <bit>
#include <utility>
#include <vector>

#include "toolkit/answers/answer_texts.h"
#include "toolkit/answers/block_decoders.h"
#include "toolkit/answers/record_decoders.h"
#include "Twl-ToolBox/twl_tb_lbm.h"
#include "platform/core/format.h"

namespace twl::dit {
namespace {

using answers::FieldText;
using answers::kNotAvailable;
using answers::kUndefined;
using platform::Format;

// A row is a flat list in which a style entry comes before the text of its cell. Leaving one out
// would shift the pairing for the rest of the row.
constexpr std::string_view kLabelStyle = "@STYLE-s61";
constexpr std::string_view kValueStyle = "@STYLE-s62";

// One section: its title, an empty row first, then label and value rows.
class Section {
 public:
  // The title is kept as a view and must outlive the Section; the callers here pass literals. The
  // empty row is written even if no other row follows.
  Section(CTzl_DitXmlReportWriter& writer, std::string_view title) : writer_(writer), title_(title) {
    writer_.WriteRow({});
  }
  // `value` is XML text.
  void Row(std::string_view label, std::string_view value) {
    // The title is repeated in the first cell of the row, so a row still tells its section when
    // read alone. The label is not escaped here either.
    writer_.WriteRow({kLabelStyle, title_, kLabelStyle, label, kValueStyle, value});
  }
  // A row of one value cell per entry of `values`.
  void Row(std::string_view label, const std::vector<std::string>& values) {
    // The list holds views into values, which stays alive until WriteRow returns. Two values make
    // 4 + 2 * 2 = 8 entries; with no values the row has the title and the label alone.
    std::vector<std::string_view> texts = {kLabelStyle, title_, kLabelStyle, label};
    for (const std::string& value : values) {
      texts.push_back(kValueStyle);
      texts.push_back(value);
    }
    writer_.WriteRow(texts);
  }

 private:
  CTzl_DitXmlReportWriter& writer_;
  std::string_view title_;
};

// N is taken from the array, so the field's width cannot be given wrongly. Emptiness is judged on
// what FieldText returns, before escaping.
template <size_t N>
std::string TextOrUndefined(const char (&field)[N]) {
  const std::string text = FieldText(field);
  return text.empty() ? std::string(kUndefined) : XmlText(text);
}

// Scales an 8-bit reading to a range of 0 to 5 V: 51 gives 1.0, 128 about 2.5 and 255 gives 5.0.
double Volts(uint8_t reading) { return reading * 5.0 / 255.0; }

// Gives a 32-bit value the type that %lu expects, whatever type uint32_t is on the platform.
unsigned long Ul(uint32_t value) { return value; }

// ---- Sensor info -------------------------------------------------------------

std::string AnalogSensorText(const answers::SensorSlot& slot, uint8_t descriptor, uint8_t reading) {
  // A string_view need not end in a NUL, so it is copied to a string for %s. The temporaries live
  // until the whole return expression is done, which keeps their c_str() valid during Format. A
  // reading of 0x80 ends the text in "[80] - 2.5 V".
  return Format("%s - %s - [%2.2x] - %2.1lf V", std::string(answers::SensorStateText(slot, descriptor)).c_str(),
                std::string(answers::SensorKindText(descriptor)).c_str(), reading, Volts(reading));
}

std::string SwitchSensorText(const answers::SensorSlot& slot, uint8_t descriptor, bool level_high) {
  // A descriptor whose upper four bits are zero has no level to show, so the switch bit is
  // ignored. For 0x12 the upper bits are 1 and the level is shown. The closing N/A stands where an
  // analog sensor has its voltage.
  const std::string_view level = (descriptor >> 4) == 0 ? kNotAvailable : (level_high ? "HIGH" : "LOW");
  return Format("%s - %s - %s - N/A", std::string(answers::SensorStateText(slot, descriptor)).c_str(),
                std::string(answers::SensorKindText(descriptor)).c_str(), std::string(level).c_str());
}

// ---- Manufacturing -----------------------------------------------------------

struct BitField {
  // Covers whole hex digits, as FieldPattern works digit by digit. It also identifies the field
  // within its table, so two fields of one word must not share a mask.
  uint32_t mask;
  std::string_view label;
  // Keyed by the field's value as a small number, not by its bits in place: under mask 0x0F000000
  // the word 0x03000000 is looked up as 3. A value that is not listed is reported as undefined.
  std::vector<std::pair<uint32_t, std::string_view>> names;  // XML text
};

// The six masks together cover all 32 bits of the word. The order of the entries is the order of
// the rows, and the texts go out unescaped, so an ampersand must be written as a reference here.
const std::array<BitField, 6> kHardwareFields = {{
    {0xF0000000,
     "Print Head Type",
     {{0, "UNDEFINED"},
      {1, "ROHM/KF2002-GF41C/T/24V/56MM/448D"},
      {2, "ROHM/KF2003-GF41A/T/24V/80MM/640D"},
      {3, "RHOM/KA2002-DG61B/T/12V/56MM/448D"},
      {4, "SHEC/K80-9791/T/12V/80MM/640D"}}},
    {0x0F000000, "Operating Voltage", {{0, "UNDEFINED"}, {1, "08 VDC"}, {2, "12 VDC"}, {3, "24 VDC"}}},
    {0x00F00000, "Communication Port", {{0, "UNDEFINED"}, {1, "RS232"}, {2, "USB 1.1"}}},
    {0x000F0000,
     "Cutter Type",
     {{0, "MANUAL"},
      {1, "SKEVLIN - FULL &amp; PARTIAL CUT"},
      {2, "SKEVLIN - FULL CUT ONLY"},
      {3, "ROTARY"},
      {4, "NONE"}}},
    {0x0000F000, "Presenter Type", {{0, "NONE"}, {1, "LOOP PRESENTER"}}},
    {0x00000FFF, "Printer Model", {{0x000, "TREVALO"}, {0x001, "TREVALO VORNESK"}, {0xFFF, "CUSTOMIZED"}}},
}};

// The lowest eight bits of the word belong to no field, so a value there does not show up in the
// report.
const std::array<BitField, 6> kSensorFields = {{
    {0xF0000000, "Paper Entry Sensor #1", {{0, "NONE"}, {1, "REFLEX"}, {2, "TLIGHT (UNSUPPORTED)"}}},
    {0x0F000000, "Paper Entry Sensor #2", {{0, "NONE"}, {1, "REFLEX (UNSUPPORTED)"}, {2, "TLIGHT"}}},
    {0x00F00000, "Head Up Sensor", {{0, "NONE"}, {1, "SWITCH"}}},
    {0x000F0000, "Paper Exit Sensor", {{0, "NONE"}, {1, "REFLEX (UNSUPPORTED)"}, {2, "TLIGHT"}}},
    {0x0000F000, "Paper Entry Sensor Mounting", {{0, "FLEX CABLE (DEFAULT)"}, {1, "STIFF BOARD"}}},
    {0x00000F00, "Sensor Current Adjustment", {{0, "AUTO DETECT (DEFAULT)"}, {1, "NOT AVAILABLE"}, {2, "AVAILABLE"}}},
}};

// BitFieldText recognises the warranty by this mask and computes its text, which is why its list
// of names is empty. Another field with the same mask, in whichever word, would be read as a
// warranty too.
constexpr uint32_t kWarrantyMask = 0xFF000000;
constexpr uint32_t kWarrantyLastStep = 0x14;  // ten years in half years

const std::array<BitField, 4> kServiceFields = {{
    {kWarrantyMask, "Warranty Period", {}},
    {0x00F00000, "Print Speed", {{0, "UNLIMITED (250 mm/s)"}, {1, "LIMITED (130 mm/s)"}}},
    {0x000F0000, "Environmental Use", {{0, "OUTDOOR"}, {1, "INDOOR"}}},
    {0x0000F000, "Software Configuration", {{0, "ADVANCED"}, {1, "BASIC"}}},
}};

// "[--1-----]": the word's eight digits, the field's shown, the others "-".
std::string FieldPattern(uint32_t word, uint32_t mask, bool known) {
  std::string pattern = "[";
  for (int nibble = 7; nibble >= 0; --nibble) {
    const uint32_t nibble_mask = 0xFu << (4 * nibble);
    if (!(mask & nibble_mask)) {
      pattern += '-';
    } else if (!known) {
      pattern += '?';
    } else {
      pattern += "0123456789ABCDEF"[(word >> (4 * nibble)) & 0xF];
    }
  }
  return pattern + "]";
}

// Leaves name empty for a value it cannot explain, and the ending then shows question marks in
// place of digits. A value that is listed as undefined is different: it keeps its digits.
std::string BitFieldText(const BitField& field, uint32_t word) {
  const uint32_t value = Twl_Tb_Lbm_GetValueFromBitArea(word, field.mask);
  std::string name;
  if (field.mask == kWarrantyMask) {
    // The value counts half years: 3 gives "1.5  YEARS" and 20 gives "10.0 YEARS", where the
    // single space keeps both texts equally long. From 21 on the name stays empty and the value
    // counts as unknown.
    if (value == 0) {
      name = kUndefined;
    } else if (value <= kWarrantyLastStep) {
      name = Format("%.1lf%sYEARS", value / 2.0, value < kWarrantyLastStep ? "  " : " ");
    }
  } else {
    for (const auto& [number, text] : field.names) {
      if (number == value) name = text;
    }
  }
  // An operating voltage value of 5, for example, is in no list and gives "[-?------] UNDEFINED".
  if (name.empty()) return FieldPattern(word, field.mask, false) + " UNDEFINED";
  return FieldPattern(word, field.mask, true) + " " + name;
}

// ---- Recorded tickets ---------------------------------------------------------

std::string TicketComments(uint32_t status) {
  // Texts are joined from the lowest bit up. Bits at or above kTicketStatusBitCount have no text
  // and are passed over, so a status that is not zero can still give "-".
  std::string text;
  for (size_t bit = 0; bit < answers::kTicketStatusBitCount; ++bit) {
    if (!(status & (1u << bit))) continue;
    if (!text.empty()) text += ", ";
    text += answers::kTicketStatusTexts[bit];
  }
  return text.empty() ? "-" : text;
}

// Both readings are tenths of a volt, so 33 gives 3.3 V. They are not on the 0 to 255 scale that
// Volts converts.
std::string SensorRange(uint8_t minimum, uint8_t maximum) {
  return Format("MIN %.1lf V, MAX %.1lf V", minimum / 10.0, maximum / 10.0);
}

// The format must take exactly one unsigned value. "%uX" with 2 gives "2X", and with 0 the format
// is not used at all.
std::string OffOr(const char* format, unsigned value) { return value == 0 ? "OFF" : Format(format, value); }

}  // namespace

void WriteReportHeader(CTzl_DitXmlReportWriter& writer, std::string_view author, std::string_view date,
                       std::string_view time) {
  // The author comes from the system and may hold characters that XML reserves; the date and time
  // are passed on as they come. The escaped string is a named variable because rows keeps a view
  // of it.
  const std::string author_text = XmlText(author);
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"Application", "TREVALO-QZ DIAGNOSTIC TOOL"}, {"Date", date}, {"Time", time}, {"Author", author_text}};
  for (const auto& [label, value] : rows) writer.WriteRow({kLabelStyle, label, kValueStyle, value});
}

void WriteInfoSection(CTzl_DitXmlReportWriter& writer, const PrinterInfoResponse& r) {
  Section s(writer, "Printer Info");
  s.Row("Part Number", TextOrUndefined(r.part_number));
  s.Row("Serial Number", TextOrUndefined(r.serial_number));
  s.Row("Date Of Manufacturing", TextOrUndefined(r.manufacturing_date));
  s.Row("Configuration Code", answers::Hex32Text(r.configuration_code.value()));
  s.Row("Sensor Code", answers::Hex32Text(r.sensor_code.value()));
  s.Row("Feature Code", answers::Hex32Text(r.feature_code.value()));
  // The firmware texts have no fallback, unlike the three identity texts above, so an empty field
  // gives an empty cell.
  s.Row("Firmware Part Number", XmlText(FieldText(r.firmware_part_number)));
  s.Row("Firmware Version", XmlText(FieldText(r.firmware_version)));
  s.Row("Firmware Build Date", XmlText(FieldText(r.firmware_build_date)));
  s.Row("Firmware Patch Code", answers::Hex32Text(r.firmware_patch_code.value()));
}

void WriteStatusSection(CTzl_DitXmlReportWriter& writer, const PrinterStatusResponse& r) {
  Section s(writer, "Printer Status");
  s.Row("Printer Status", Format("[%8.8x]", r.status_bits.value()));
  s.Row("Printer State", Format("#%2.2d", r.printer_state));
  s.Row("Printer Error", Format("[%4.4x]", r.printer_error.value()));
}

void WriteSensorsSection(CTzl_DitXmlReportWriter& writer, const PrinterSensorsResponse& r) {
  Section s(writer, "Sensor Info");
  std::string inputs = "[";
  // A middle dot splits the eight readings into two groups of four. It follows the space after
  // input 3, and no space follows the last reading.
  for (size_t i = 0; i < kAnalogInputCount; ++i) {
    inputs += Format("%2.2x", r.analog_inputs[i]);
    if (i + 1 < kAnalogInputCount) inputs += ' ';
    if (i == 3) inputs += "&#x00B7; ";
  }
  s.Row("ADC Sensors 00-07", inputs + "]");
  // Inputs 2 and 1 are the raw readings behind the temperature and the board voltage. The rows
  // below show the printer's converted value first, then the raw byte and its voltage on the 0 to
  // 5 V scale. A board voltage of 240 is 24.0 V, while the voltage at the end of that row cannot
  // pass 5.0.
  const uint8_t adc2 = r.analog_inputs[2];
  const uint8_t adc1 = r.analog_inputs[1];
  s.Row("Print Head Temperature", Format("%+2.2d &#x00B0;C - N/A - [%2.2x] - %2.1lf V",
                                         static_cast<int>(r.head_temperature.value()), adc2, Volts(adc2)));
  s.Row("Board Voltage",
        Format("%2.1lf V - N/A - [%2.2x] - %2.1lf V", r.board_voltage.value() / 10.0, adc1, Volts(adc1)));
  // The first eight descriptors, in record order; the presenter's two are not reported.
  constexpr std::string_view kLabels[] = {"Paper Pre End Sensor", "Paper Entry 1 Sensor", "Paper Entry 2 Sensor",
                                          "Head Up Sensor",       "Cutter-1 Sensor",      "Cutter-2 Sensor",
                                          "Paper Exit Sensor",    "Auxiliary Sensor"};
  // One index pairs label, slot and descriptor, so the labels must keep the record's order. The
  // slot says where the reading lies: as one bit of switch_inputs or as one of the analog inputs.
  for (size_t i = 0; i < std::size(kLabels); ++i) {
    const answers::SensorSlot& slot = answers::kSensorSlots[i];
    const uint8_t descriptor = r.sensor_descriptors[i];
    if (slot.source == answers::ReadingSource::kSwitchBit) {
      s.Row(kLabels[i], SwitchSensorText(slot, descriptor, (r.switch_inputs >> slot.index) & 1));
    } else {
      s.Row(kLabels[i], AnalogSensorText(slot, descriptor, r.analog_inputs[slot.index]));
    }
  }
}

void WriteFlashSection(CTzl_DitXmlReportWriter& writer, const PrinterFlashResponse& r) {
  Section s(writer, "Flash Memory");
  // The array size comes from the record, so a surplus label fails to compile, but a missing one
  // would silently become an empty label.
  constexpr std::string_view kLabels[kFlashAreaCount] = {"Firmware",     "Standard Font", "Logo",
                                                         "Factory Font", "Customer Font", "Customer Images"};
  for (size_t i = 0; i < kFlashAreaCount; ++i) {
    // The area's text is read only when its status is correct; otherwise the row says invalid
    // whatever the text field holds. The two checksums and the status text are shown in both
    // cases.
    std::string information = std::string(answers::kInvalid);
    if (r.area_status[i] == answers::kFlashAreaCorrect) {
      const std::string text = FieldText(r.area_information[i], kFlashAreaTextWidth);
      information = text.empty() ? std::string(kUndefined) : XmlText(text);
    }
    s.Row(kLabels[i], Format("%s - [%4.4X] - [%4.4X] - %s", information.c_str(), r.area_checksums[i].first.value(),
                             r.area_checksums[i].second.value(),
                             std::string(answers::FlashAreaStatusText(r.area_status[i])).c_str()));
  }
}

void WritePresenterSection(CTzl_DitXmlReportWriter& writer, const PrinterStatusResponse& status,
                           const PresenterStatusResponse& presenter) {
  Section s(writer, "Presenter Unit");
  // Whether a presenter is fitted is told by the printer status record, not by the presenter's own
  // answer, so the decoder needs both.
  const bool available = status.status_bits.value() & kStatusPresenterAvailable;
  const answers::DecodedPresenter d =
      answers::DecodePresenter(std::span(reinterpret_cast<const uint8_t*>(&presenter), sizeof presenter), available);
  s.Row("Presenter Type", d.type);
  s.Row("Presenter Status", d.status_bits);
  s.Row("Presenter State", d.state_number);
  s.Row("Number Of Loaded Pages", d.pages_loaded);
  s.Row("Number Of Processed Pages", d.pages_processed);
  s.Row("Number Of Ejected Pages", d.pages_ejected);
  s.Row("Number Of Rejected Pages", d.pages_rejected);
}

void WriteLifeCycleSection(CTzl_DitXmlReportWriter& writer, const PrinterLifeCycleResponse& r) {
  using answers::CountText;
  using answers::DistanceText;
  // The counters are little-endian fields, so value() is called before a figure is formatted.
  Section s(writer, "Life Cycle");
  s.Row("Time Powered", answers::TimePoweredText(r.time_powered.value()));
  s.Row("Distance Stepped", DistanceText(r.distance_stepped.value()));
  s.Row("Distance Burned", DistanceText(r.distance_burned.value()));
  s.Row("Paper Transported", DistanceText(r.paper_transported.value()));
  s.Row("Number Of System Starts", CountText(r.system_starts.value()));
  s.Row("Number Of Hard Resets", CountText(r.hard_resets.value()));
  s.Row("Number Of Paper Cuts", CountText(r.paper_cuts.value()));
  s.Row("Number Of Paper Loads", CountText(r.paper_loads.value()));
}

void WriteRecordedDataSection(CTzl_DitXmlReportWriter& writer, const PrinterRecordResponse& r) {
  using answers::CountText;
  using answers::DistanceText;
  // Uses the same formatters as the life cycle section, so figures under the same label can be
  // compared directly.
  Section s(writer, "Recorded Data");
  s.Row("Time Powered", answers::TimePoweredText(r.time_powered.value()));
  s.Row("Distance Stepped", DistanceText(r.distance_stepped.value()));
  s.Row("Distance Burned", DistanceText(r.distance_burned.value()));
  // Where the life-cycle section shows it, so the two sections read alike.
  s.Row("Paper Transported", DistanceText(r.paper_transported.value()));
  s.Row("Number Of System Starts", CountText(r.system_starts.value()));
  s.Row("Number Of Presenter Jams", CountText(r.presenter_jams.value()));
  s.Row("Number Of Hard Resets", CountText(r.hard_resets.value()));
  s.Row("Number Of Paper Cuts", CountText(r.paper_cuts.value()));
  s.Row("Number Of Paper Loads", CountText(r.paper_loads.value()));
  s.Row("Number Of Paper Jams", CountText(r.paper_jams.value()));
  s.Row("Number Of Cutter Jams", CountText(r.cutter_jams.value()));
  s.Row("Number Of Flash Writes", CountText(r.flash_writes.value()));
  s.Row("Number Of Eeprom Writes", CountText(r.eeprom_writes.value()));
}

void WriteMemoryInfoSection(CTzl_DitXmlReportWriter& writer, const MemoryInfoBlock& b) {
  Section s(writer, "Memory Info");
  // Captures the section and fixes one layout for the heaps and the stack. The width of 7 pads
  // small numbers so that the columns line up; a longer number is not cut.
  const auto row = [&](std::string_view label, const LeU32& total, const LeU32& current, const LeU32& maximum) {
    s.Row(label, Format("TOTAL %7lu / CURRENT %7lu / MAX %7lu (BYTES)", Ul(total.value()), Ul(current.value()),
                        Ul(maximum.value())));
  };
  row("Heap Total Memory Usage", b.all_heaps_total, b.all_heaps_current, b.all_heaps_maximum);
  constexpr std::string_view kHeaps[kHeapCount] = {"Heap #1 Memory Usage", "Heap #2 Memory Usage",
                                                   "Heap #3 Memory Usage", "Heap #4 Memory Usage"};
  // The label array is as long as the record's heap arrays, so one index serves all four.
  for (size_t i = 0; i < kHeapCount; ++i) row(kHeaps[i], b.heap_total[i], b.heap_current[i], b.heap_maximum[i]);
  row("Stack Memory Usage", b.stack_total, b.stack_current, b.stack_maximum);
}

void WriteRecordingInfoSection(CTzl_DitXmlReportWriter& writer, const RecordingInfoBlock& b) {
  Section s(writer, "Recording Info");
  // Read once because it applies to all areas: it has a row of its own and is also the base for
  // each area's share of consumed write cycles.
  const uint32_t limit = b.write_cycle_limit.value();
  s.Row("Recording Capacity", Format("%lu BYTES", Ul(b.recording_capacity.value())));
  s.Row("Write Cycle Limit", Format("%lu TIMES", Ul(limit)));
  constexpr std::string_view kAreas[kRecordingAreaCount] = {"Recording Area #1", "Recording Area #2",
                                                            "Recording Area #3"};
  // Occurrences and writes are each used twice, as printed figures and as input to
  // WriteCyclesConsumed. The doubled percent sign in the format prints as one.
  for (size_t k = 0; k < kRecordingAreaCount; ++k) {
    const uint32_t occurrences = b.area_occurrences[k].value();
    const uint32_t writes = b.area_writes[k].value();
    s.Row(kAreas[k],
          Format("TOTAL %7lu BYTES / RECORD %7lu BYTES / %7lu OCCURENCES / %7lu WRITES / %6.2lf%% WRITE CYCLES "
                 "CONSUMED",
                 Ul(b.area_total[k].value()), Ul(b.area_record_size[k].value()), Ul(occurrences), Ul(writes),
                 answers::WriteCyclesConsumed(writes, occurrences, limit)));
  }
}

// Stops at the shorter of the two lists, so a sample without a label, or a label without a sample,
// is left out. Samples are tenths of a volt: 12 and 34 give "A = 1.2 V / B = 3.4 V" for labels A
// and B. With no samples the text is empty.
std::string SensorSamplingText(std::span<const uint8_t> samples, std::span<const std::string_view> currents) {
  std::string text;
  for (size_t i = 0; i < samples.size() && i < currents.size(); ++i) {
    if (i) text += " / ";
    text += Format("%s = %3.1lf V", std::string(currents[i]).c_str(), samples[i] / 10.0);
  }
  return text;
}

// Draws on two answers: the configured and measured values come from the sensor info block, the
// sampling rows from the sensor adjustment block.
void WriteSensorAdjustmentSection(CTzl_DitXmlReportWriter& writer, const SensorInfoBlock& currents,
                                  const SensorAdjustmentBlock& sampling) {
  Section s(writer, "Sensor Adjustment Info");
  // The entry flag picks the table that explains the configuration, since entry and exit sensors
  // have separate texts. Currents and voltages are in tenths, so an applied current of 125 is 12.5
  // mA.
  const auto sensor = [&](std::string_view name, const SensorCurrentAdjustment& adjustment, bool entry) {
    const std::string_view configuration = entry ? answers::EntryCurrentText(adjustment.configuration)
                                                 : answers::ExitCurrentText(adjustment.configuration);
    s.Row(std::string(name) + " Configuration", configuration);
    s.Row(std::string(name) + " Applied Current", Format("%4.1lf mA", adjustment.applied_current.value() / 10.0));
    s.Row(std::string(name) + " Measured Voltage", Format("%3.1lf V", adjustment.measured_voltage.value() / 10.0));
  };
  sensor("Paper Entry Sensor", currents.paper_entry, true);
  sensor("Paper Exit Sensor", currents.paper_exit, false);
  sensor("Presenter Exit Sensor", currents.presenter_exit, false);
  s.Row("Presenter Entry Sensor Sampling",
        SensorSamplingText(sampling.paper_entry_samples, answers::kEntryCurrentLabels));
  s.Row("Printer Exit Sensor Sampling", SensorSamplingText(sampling.paper_exit_samples, answers::kExitCurrentLabels));
  s.Row("Presenter Exit Sensor Sampling",
        SensorSamplingText(sampling.presenter_exit_samples, answers::kExitCurrentLabels));
}

// Gives the same text for one field as the manufacturing section does. An index of 0 picks the
// hardware word, 1 the sensor word and anything else the service word.
std::string ManufacturingFieldText(uint32_t word, uint32_t mask, uint8_t word_index) {
  // The tables differ in length and therefore in type; spans bring them to one type without
  // copying them.
  const std::span<const BitField> fields = word_index == 0   ? std::span<const BitField>(kHardwareFields)
                                           : word_index == 1 ? std::span<const BitField>(kSensorFields)
                                                             : std::span<const BitField>(kServiceFields);
  for (const BitField& field : fields) {
    // The mask must match a table entry exactly. A part of a field, or a mask from another word's
    // table, finds nothing and gives an empty text.
    if (field.mask == mask) return BitFieldText(field, word);
  }
  return {};
}

void WriteManufacturingSection(CTzl_DitXmlReportWriter& writer, const ManufacturingBlock& b) {
  Section s(writer, "Manufacturing Settings");
  s.Row("Part Number", TextOrUndefined(b.part_number));
  s.Row("Serial Number", TextOrUndefined(b.serial_number));
  s.Row("Date Of Manufacturing", TextOrUndefined(b.manufacturing_date));
  // The three tables drive the rows, so a field added to one of them appears in the report without
  // a change here.
  for (const BitField& field : kHardwareFields) s.Row(field.label, BitFieldText(field, b.hardware_word.value()));
  for (const BitField& field : kSensorFields) s.Row(field.label, BitFieldText(field, b.sensor_word.value()));
  for (const BitField& field : kServiceFields) s.Row(field.label, BitFieldText(field, b.service_word.value()));
}

void WriteRecordedTicketsSection(CTzl_DitXmlReportWriter& writer,
                                 std::span<const TicketRecordBlock, kReportTicketCount> tickets) {
  // The first ticket number of zero ends the list, and later slots are not looked at: numbers 12,
  // 13, 0, 15 show two tickets. All rows below use this same count, which keeps a ticket in one
  // column from top to bottom. With none shown, the rows have labels but no values.
  size_t shown = 0;
  while (shown < tickets.size() && tickets[shown].ticket_number.value() != 0) ++shown;
  const std::span<const TicketRecordBlock> slots = tickets.first(shown);
  Section s(writer, "Recorded Tickets");
  // One cell per shown ticket, the text made by `text` from the slot and its index.
  const auto row = [&](std::string_view label, auto text) {
    std::vector<std::string> values;
    for (size_t i = 0; i < slots.size(); ++i) values.push_back(text(slots[i], i));
    s.Row(label, values);
  };
  // Counts from 0 and is the slot index used when the ticket was fetched, so Record #0 is item 14
  // of the job.
  row("Record Number", [](const TicketRecordBlock&, size_t i) { return Format("Record #%d", static_cast<int>(i)); });
  row("Ticket Number", [](const TicketRecordBlock& t, size_t) { return Format("%lu", Ul(t.ticket_number.value())); });
  row("Print Speed", [](const TicketRecordBlock& t, size_t) {
    // The pitch is in micrometres and the duration in milliseconds, so their quotient is already
    // in mm/s: 125 * 800 lines / 1000 ms gives 100.0. The cast comes first so that the product is
    // formed in floating point and cannot overflow. A duration of zero gives an average of 0.
    const uint32_t duration = t.printing_duration.value();
    const double average =
        duration == 0 ? 0.0 : static_cast<double>(t.dot_pitch.value()) * t.dot_lines.value() / duration;
    return Format("MIN %.1lf mm/s, MAX %.1lf mm/s, AVG %.1lf mm/s", t.print_speed_minimum.value() / 10.0,
                  t.print_speed_maximum.value() / 10.0, average);
  });
  row("Burn Time", [](const TicketRecordBlock& t, size_t) {
    // The braces widen the field to the type the format expects and would not compile if the
    // conversion could lose bits.
    return Format("MIN %u &#181;s, MAX %u &#181;s", unsigned{t.burn_time_minimum.value()},
                  unsigned{t.burn_time_maximum.value()});
  });
  row("Print Density", [](const TicketRecordBlock& t, size_t) {
    // The sign is printed for positive values too, which sets a raised density apart from a
    // lowered one.
    return Format("MIN %+d%%, MAX %+d%%", int{t.print_density_minimum}, int{t.print_density_maximum});
  });
  row("Print Head Temperature", [](const TicketRecordBlock& t, size_t) {
    return Format("MIN %+d&#x00B0;C, MAX %+d&#x00B0;C", int{t.head_temperature_minimum},
                  int{t.head_temperature_maximum});
  });
  row("Board Voltage", [](const TicketRecordBlock& t, size_t) {
    return Format("MIN %.1lfV, MAX %.1lfV", t.board_voltage_minimum.value() / 10.0,
                  t.board_voltage_maximum.value() / 10.0);
  });
  row("Dimension of Ticket", [](const TicketRecordBlock& t, size_t) {
    // One pitch serves both directions. At 125 micrometres, 800 lines of 448 dots measure 100.0 mm
    // by 56.0 mm.
    const double pitch = t.dot_pitch.value();
    return Format("%u lines x %u dots, %.1lf mm X %.1lf mm", unsigned{t.dot_lines.value()},
                  unsigned{t.dots_per_line.value()}, t.dot_lines.value() * pitch / 1000.0,
                  t.dots_per_line.value() * pitch / 1000.0);
  });
  row("Number of Dot Lines", [](const TicketRecordBlock& t, size_t) {
    return Format("TOTAL %u, EMPTY %u, INCOMPLETE %u", unsigned{t.dot_lines.value()},
                  unsigned{t.empty_dot_lines.value()}, unsigned{t.incomplete_dot_lines.value()});
  });
  row("Number of Black Dots", [](const TicketRecordBlock& t, size_t) {
    // The divisor is one hundredth of all dots on the ticket, so dividing by it gives a
    // percentage: 448 * 800 / 100 = 3584, and 7168 black dots are 2.0%. A ticket without lines or
    // dots would divide by zero and gets 0 instead.
    const double divisor = static_cast<double>(t.dots_per_line.value()) * t.dot_lines.value() / 100.0;
    const double occupation = divisor == 0 ? 0.0 : t.black_dots.value() / divisor;
    return Format("TOTAL %lu, OCCUPATION %.1lf%%", Ul(t.black_dots.value()), occupation);
  });
  row("Print Head Settings", [](const TicketRecordBlock& t, size_t) {
    // Two settings share the word, the strobes in the upper byte and the dot history percentage in
    // the lower. 0x0232 gives "MULTI STROBE 2X, DOT HISTORY 50%", and a zero byte gives OFF for
    // its part.
    const uint16_t settings = t.head_settings.value();
    return Format("MULTI STROBE %s, DOT HISTORY %s", OffOr("%uX", settings >> 8).c_str(),
                  OffOr("%u%%", settings & 0xFF).c_str());
  });
  row("Print Head Powering Time", [](const TicketRecordBlock& t, size_t) {
    const uint32_t powering = t.head_powering_time.value();
    // The average is taken over the lines that are not empty, as int so that the difference may go
    // below zero. With 800 lines, 300 of them empty, 400000 microseconds give 800 per line; a
    // fraction is cut off, not rounded.
    const int lines = int{t.dot_lines.value()} - int{t.empty_dot_lines.value()};
    // A record whose empty lines outnumber its lines has no average to give.
    const unsigned long average = lines <= 0 ? 0 : static_cast<unsigned long>(static_cast<double>(powering) / lines);
    return Format("TOTAL %.3lf sec, MAX %u &#181;s, AVG %lu &#181;s", powering / 1000000.0,
                  unsigned{t.longest_line_powering_time.value()}, average);
  });
  row("Duration of Print", [](const TicketRecordBlock& t, size_t) {
    // Both durations are in milliseconds, so 12345 is shown as 12.345 sec.
    return Format("COMPLETE %.3lf sec, PRINTING %.3lf sec", t.ticket_duration.value() / 1000.0,
                  t.printing_duration.value() / 1000.0);
  });
  row("Paper Entry Sensor", [](const TicketRecordBlock& t, size_t) {
    return SensorRange(t.paper_entry_sensor_minimum, t.paper_entry_sensor_maximum);
  });
  row("Paper Mark Sensor", [](const TicketRecordBlock& t, size_t) {
    return SensorRange(t.paper_mark_sensor_minimum, t.paper_mark_sensor_maximum);
  });
  row("Paper Exit Sensor", [](const TicketRecordBlock& t, size_t) {
    return SensorRange(t.paper_exit_sensor_minimum, t.paper_exit_sensor_maximum);
  });
  // The raw word stays visible here because the comments row spells out only the bits that have a
  // text.
  row("Ticket Status at End of Print",
      [](const TicketRecordBlock& t, size_t) { return Format("[%8.8X]", t.ticket_status.value()); });
  row("Comments", [](const TicketRecordBlock& t, size_t) { return TicketComments(t.ticket_status.value()); });
}

// The order of these calls is the order on the sheet. The presenter and sensor adjustment sections
// each combine two answers, so all answers must be in place before the first call.
void WriteReportSections(CTzl_DitXmlReportWriter& writer, const ReportAnswers& a, const ConfigurationListTexts* lists) {
  WriteInfoSection(writer, a.information);
  WriteStatusSection(writer, a.status);
  WriteSensorsSection(writer, a.sensors);
  WriteFlashSection(writer, a.flash);
  WritePresenterSection(writer, a.status, a.presenter);
  WriteLifeCycleSection(writer, a.life_cycle);
  WriteRecordedDataSection(writer, a.recorded_data);
  WriteMemoryInfoSection(writer, a.memory_info);
  WriteRecordingInfoSection(writer, a.recording_info);
  WriteSensorAdjustmentSection(writer, a.sensor_info, a.sensor_adjustment);
  WriteManufacturingSection(writer, a.manufacturing);
  // The list texts may be null and are handed on untested, so WriteConfigurationSection has to
  // cope with having none.
  WriteConfigurationSection(writer, a.configuration, lists);
  WriteRecordedTicketsSection(writer, a.tickets);
}

}  // namespace twl::dit

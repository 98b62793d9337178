/*
 * Turns the bytes of one printer answer into display texts, with one decoder for each kind of
 * record. A decoder copies its span through RecordFromBytes, which yields nothing on a wrong
 * length; it then either returns early with placeholder texts or formats the record field by
 * field. The constant tables tie raw codes to texts by position: the index of an entry is a state
 * code, a bit number, a descriptor number or a code less one, so reordering a table changes what
 * is shown. No decoder keeps state between calls; the one outside fact needed is the presenter
 * flag handed to DecodePresenter.
 */
#include "toolkit/answers/record_decoders.h"

#include "toolkit/answers/answer_texts.h"
#include "toolkit/answers/record_bytes.h"
#include "platform/core/format.h"

namespace twl::answers {

// ---- Status ------------------------------------------------------------------

const std::array<StatusLabel, kStatusLabelCount> kStatusLabels = {{
    {kStatusPrinterError, "PRINTER ERROR", LabelRule::kWhileSet},
    {kStatusHeadTemperatureAlert, "PRINT HEAD TEMP ALERT", LabelRule::kWhileSet},
    {kStatusFlashFailure, "FLASH FAILURE", LabelRule::kWhileSet},
    {kStatusPrinterStalled, "PRINTER STALLED", LabelRule::kWhileSet},
    {kStatusPaperOut, "PAPER OUT DETECTED", LabelRule::kWhileSet},
    {kStatusPaperLow, "PAPER LOW DETECTED", LabelRule::kWhileSet},
    {kStatusPaperMark, "PAPER MARK DETECTED", LabelRule::kWhileSet},
    {kStatusPaperInChute, "PAPER IN CHUTE DETECTED", LabelRule::kWhileSet},
    {kStatusHeadUp, "PRINT HEAD UP DETECTED", LabelRule::kWhileSet},
    {kStatusLastPrintoutLost, "LAST PRINTOUT LOST", LabelRule::kWhileSet},
    {kStatusAuxiliarySensor, "AUXILIARY SENSOR ACTIVE", LabelRule::kWhileSet},
    {kStatusSystemFailure, "SYSTEM FAILURE", LabelRule::kWhileSet},
    {kStatusPowerFailure, "POWER FAILURE", LabelRule::kWhileSet},
    {kStatusCustomerFlag1, "CUSTOMER FLAG #1", LabelRule::kWhileSet},
    {kStatusCustomerFlag2, "CUSTOMER FLAG #2", LabelRule::kWhileSet},
    {kStatusNotReady, "PRINTER READY", LabelRule::kWhileClear},
    {kStatusBusy, "PRINTER BUSY", LabelRule::kWhileSet},
    {kStatusEepromFailure, "EEPROM FAILURE", LabelRule::kWhileSet},
    {kStatusPresenterAvailable, "PRESENTER AVAILABLE", LabelRule::kWhileSet},
    {kStatusPresenterActive, "PRESENTER ACTIVE", LabelRule::kWhileSet},
    {kStatusPartialCutPrintTaken, "PAR CUT PRINT TAKEN", LabelRule::kWhileSet},
    {kStatusPartialCutPrintRemoved, "PAR CUT PRINT REMOVED", LabelRule::kWhileSet},
    {kStatusPartialCutPrintTaken | kStatusPartialCutPrintRemoved, "PAR CUT HOLDING PRINT", LabelRule::kWhileAnySet},
}};

// kWhileSet asks for the whole mask and kWhileAnySet for at least one bit of it, which differ only
// for masks of several bits. "PAR CUT HOLDING PRINT" covers two bits: with just one of them set it
// is lit, whereas under kWhileSet it would stay dark.
bool StatusLabelLit(const StatusLabel& label, uint32_t status_bits) {
  switch (label.rule) {
    case LabelRule::kWhileSet: return (status_bits & label.mask) == label.mask;
    case LabelRule::kWhileClear: return (status_bits & label.mask) == 0;
    case LabelRule::kWhileAnySet: return (status_bits & label.mask) != 0;
  }
  // Reached only when the rule holds a value outside the enumeration; such a label stays unlit.
  return false;
}

namespace {

// The state code is the index, 0 "START" to 27 "COUPLING PAPER", so a new state may only be added
// at the position of its code.
constexpr std::string_view kPrinterStates[] = {
    "START",         "STARTING",          "INITIALIZING",    "IDLE",
    "PRINTING",      "FEEDING",           "ENDING PAPER",    "OUT OF PAPER",
    "LOADING PAPER", "ENDING PRINT",      "ERROR",           "UNJAMMING",
    "EXCHANGING DATA", "PRINTER STALLED", "FEEDING FORM",    "PRINT HEAD UP",
    "PRESENTING",    "CHECKING CUTTER",   "EJECTING PAPER",  "PARKING",
    "PARKED",        "UNPARKING",         "PRE-PULLING PAPER", "STARTING PRINT",
    "POSITIONING PAPER", "DECOUPLING PAPER", "PAPER DECOUPLED", "COUPLING PAPER",
};

// Only the views are copied, and they point at string literals, so a decoded result stays usable
// for as long as the program runs.
template <size_t N>
std::array<LitLabel, N> UnlitLabels(const std::array<std::string_view, N>& texts) {
  // Entry i keeps the position of texts[i]; the decoders later light labels by that index alone.
  std::array<LitLabel, N> labels;
  for (size_t i = 0; i < N; ++i) labels[i] = {texts[i], false};
  return labels;
}

// The status table holds masks and rules beside its texts, so it cannot go through UnlitLabels;
// the positions are kept in the same way.
std::array<LitLabel, kStatusLabelCount> UnlitStatusLabels() {
  std::array<LitLabel, kStatusLabelCount> labels;
  for (size_t i = 0; i < kStatusLabelCount; ++i) labels[i] = {kStatusLabels[i].text, false};
  return labels;
}

}  // namespace

// The size check comes before the access, so any byte may be passed: 27 is the last code with a
// text, and 28 to 255 give the fallback.
std::string_view PrinterStateText(uint8_t state) {
  return state < std::size(kPrinterStates) ? kPrinterStates[state] : kUnknown;
}

// Entry k belongs to high byte k + 1 of the error value, because 0 there means no kind.
const std::array<std::string_view, kErrorKindCount> kErrorKindLabels = {"PAPER JAMMED", "CUTTER JAMMED",
                                                                        "PRESENTER JAMMED"};
const std::array<std::string_view, kErrorPhaseCount> kErrorPhaseLabels = {
    "DURING PRINT",       "DURING PAPER LOAD", "DURING PAPER END", "DURING INITIALIZATION", "DURING END OF PRINT",
    "WHILE IDLE",         "WHILE LOADING",     "WHILE PRESENTING", "WHILE REJECTING",       "WHILE CANCELING",
    "DURING EJECT",       "DURING TEST",       "WHILE COUPLING"};

// Looks at the high byte alone: 0x0203 gives kind 2 and so index 1, "CUTTER JAMMED". A high byte
// of 0 or above 3 lights no kind, which keeps the returned index within error_kinds.
std::optional<size_t> PrinterErrorKind(uint16_t error) {
  const size_t kind = error >> 8;  // 0x0100..0x01FF is kind 1, and so on
  if (kind >= 1 && kind <= kErrorKindCount) return kind - 1;
  return std::nullopt;
}

// Independent of the kind: 0x0203 gives phase 3 and so index 2, "DURING PAPER END", and 0x0003
// gives the same phase though it has no kind. Low bytes 0 and 14 to 255 light none.
std::optional<size_t> PrinterErrorPhase(uint16_t error) {
  const size_t phase = error & 0xFF;
  if (phase >= 1 && phase <= kErrorPhaseCount) return phase - 1;
  return std::nullopt;
}

DecodedStatus DecodeStatus(std::span<const uint8_t> data) {
  DecodedStatus d;
  d.record = RecordFromBytes<PrinterStatusResponse>(data);
  // The labels are filled before the record is checked, so a result that is not valid still
  // carries all label texts, unlit.
  d.status_labels = UnlitStatusLabels();
  d.error_kinds = UnlitLabels(kErrorKindLabels);
  d.error_phases = UnlitLabels(kErrorPhaseLabels);
  if (!d.record) {
    // A text field added to DecodedStatus must join this list as well, or it stays empty instead
    // of showing the placeholder.
    for (std::string* text : {&d.status_bits, &d.state_number, &d.state, &d.error, &d.job_id, &d.head_temperature,
                              &d.board_voltage}) {
      *text = kInvalid;
    }
    return d;
  }
  // The reference points into d itself, so it may be used only while d is alive in this function.
  const PrinterStatusResponse& r = *d.record;
  const uint32_t bits = r.status_bits.value();
  const uint16_t error = r.printer_error.value();
  d.status_bits = Hex32Text(bits);
  // At least two digits: state 3 reads "#03" and 120 reads "#120". The number is shown for codes
  // outside the table too, where the state text alone would not tell them apart.
  d.state_number = platform::Format("#%2.2d", r.printer_state);
  d.state = PrinterStateText(r.printer_state);
  d.error = platform::Format("[%4.4x]", error);
  d.job_id = CountText(r.job_id);
  d.head_temperature = HeadTemperatureText(r.head_temperature.value());
  d.board_voltage = TenthsOfVoltText(r.board_voltage.value());
  // One index serves both arrays because UnlitStatusLabels copied the texts from kStatusLabels in
  // order.
  for (size_t i = 0; i < kStatusLabelCount; ++i) d.status_labels[i].lit = StatusLabelLit(kStatusLabels[i], bits);
  // At most one kind and one phase light up, each on its own; an error value of 0 lights neither.
  if (const auto kind = PrinterErrorKind(error)) d.error_kinds[*kind].lit = true;
  if (const auto phase = PrinterErrorPhase(error)) d.error_phases[*phase].lit = true;
  return d;
}

// ---- Information -------------------------------------------------------------

namespace {

// The identity texts read "UNDEFINED" when the printer left them empty.
template <size_t N>
std::string IdentityText(const char (&field)[N]) {
  // Taking the field by array reference keeps its length N in the type handed on to FieldText; a
  // plain pointer would lose it.
  std::string text = FieldText(field);
  return text.empty() ? std::string(kUndefined) : text;
}

}  // namespace

DecodedInformation DecodeInformation(std::span<const uint8_t> data) {
  DecodedInformation d;
  d.record = RecordFromBytes<PrinterInfoResponse>(data);
  if (!d.record) {
    // These are all the text fields of the result; one left out here would come back empty for a
    // record that is not valid.
    for (std::string* text : {&d.protocol_revision, &d.part_number, &d.serial_number, &d.manufacturing_date,
                              &d.configuration_code, &d.sensor_code, &d.feature_code, &d.firmware_part_number,
                              &d.firmware_version, &d.firmware_build_date, &d.firmware_patch_code}) {
      *text = kInvalid;
    }
    return d;
  }
  const PrinterInfoResponse& r = *d.record;
  d.protocol_revision = CountText(r.protocol_revision);
  d.part_number = IdentityText(r.part_number);
  d.serial_number = IdentityText(r.serial_number);
  d.manufacturing_date = IdentityText(r.manufacturing_date);
  d.configuration_code = Hex32Text(r.configuration_code.value());
  d.sensor_code = Hex32Text(r.sensor_code.value());
  d.feature_code = Hex32Text(r.feature_code.value());
  // The firmware texts bypass IdentityText on purpose of the contract: an empty one stays empty
  // here, while an empty part number reads "UNDEFINED".
  d.firmware_part_number = FieldText(r.firmware_part_number);
  d.firmware_version = FieldText(r.firmware_version);
  d.firmware_build_date = FieldText(r.firmware_build_date);
  d.firmware_patch_code = Hex32Text(r.firmware_patch_code.value());
  return d;
}

// ---- Sensors -----------------------------------------------------------------

namespace {

// State codes of a descriptor's low nibble. They are one numbering shared by all sensors, of which
// each slot accepts just two.
constexpr uint8_t kNoPaper = 1;
constexpr uint8_t kPaperDetected = 2;
constexpr uint8_t kParked = 3;
constexpr uint8_t kCutting = 4;
constexpr uint8_t kHeadDown = 5;
constexpr uint8_t kHeadUp = 6;
constexpr uint8_t kActive = 7;
constexpr uint8_t kInactive = 8;

// Positions in the record's analog inputs. No entry of kSensorSlots uses inputs 1 and 2; they feed
// the two rows that have no descriptor.
constexpr size_t kAdcBoardVoltage = 1;
constexpr size_t kAdcHeadTemperature = 2;

// The presenter sensors, like the switches, have no reading to show while
// they are not fitted.
constexpr size_t kFirstPresenterSlot = 8;

constexpr std::string_view kHigh = "HIGH";
constexpr std::string_view kLow = "LOW";

// True for the switch slots 3 to 5 and the presenter slots 8 and 9. The remaining slots show their
// analog reading even while their descriptor says that nothing is fitted.
bool ReadingNeedsFittedSensor(size_t slot) {
  return kSensorSlots[slot].source == ReadingSource::kSwitchBit || slot >= kFirstPresenterSlot;
}

}  // namespace

// Entry i describes sensor_descriptors[i], so the order is that of the record. Moving an entry
// also upsets kFirstPresenterSlot, which counts on the presenter sensors standing last, from index
// 8 on.
const std::array<SensorSlot, kSensorDescriptorCount> kSensorSlots = {{
    {"Paper pre end sensor", kActive, "ACTIVE", kInactive, "INACTIVE", ReadingSource::kAnalogInput, 3},
    {"Paper entry sensor #1", kPaperDetected, "PAPER DETECTED", kNoPaper, "NO PAPER", ReadingSource::kAnalogInput, 4},
    {"Paper entry sensor #2", kPaperDetected, "PAPER DETECTED", kNoPaper, "NO PAPER", ReadingSource::kAnalogInput, 5},
    {"Head up sensor", kHeadUp, "HEAD UP", kHeadDown, "HEAD DOWN", ReadingSource::kSwitchBit, 0},
    {"Cutter sensor #1", kParked, "PARKED", kCutting, "CUTTING", ReadingSource::kSwitchBit, 1},
    {"Cutter sensor #2", kParked, "PARKED", kCutting, "CUTTING", ReadingSource::kSwitchBit, 2},
    {"Paper exit sensor", kPaperDetected, "PAPER DETECTED", kNoPaper, "NO PAPER", ReadingSource::kAnalogInput, 0},
    {"Auxiliary sensor", kActive, "ACTIVE", kInactive, "INACTIVE", ReadingSource::kAnalogInput, 6},
    {"Presenter Sensor #1", kActive, "ACTIVE", kInactive, "INACTIVE", ReadingSource::kAnalogInput, 0},
    {"Presenter Sensor #2", kActive, "ACTIVE", kInactive, "INACTIVE", ReadingSource::kAnalogInput, 7},
}};

// The high nibble is the kind and the low nibble is ignored here: 0x36 gives 3, "SWITCH".
std::string_view SensorKindText(uint8_t descriptor) {
  switch (descriptor >> 4) {
    case 0: return kNotAvailable;
    case 1: return "REFLEX";
    case 2: return "TLIGHT";
    case 3: return "SWITCH";
    default: return kInvalid;
  }
}

// For the head up sensor, 0x36 has state 6 and reads "HEAD UP", 0x35 reads "HEAD DOWN", and 0x31
// reads "INVALID" because state 1 is not one of that slot's two.
std::string_view SensorStateText(const SensorSlot& slot, uint8_t descriptor) {
  // The kind is tested first, so a state left in the low nibble of an unfitted sensor is not
  // shown: 0x06 reads "N/A", not "HEAD UP".
  if ((descriptor >> 4) == 0) return kNotAvailable;
  const uint8_t state = descriptor & 0x0F;
  if (state == slot.first_state) return slot.first_text;
  if (state == slot.second_state) return slot.second_text;
  return kInvalid;
}

DecodedSensors DecodeSensors(std::span<const uint8_t> data) {
  DecodedSensors d;
  d.record = RecordFromBytes<PrinterSensorsResponse>(data);
  // Row labels are set ahead of the validity check, so the page keeps its row names when there is
  // no record.
  d.head_temperature.label = "Print head temperature";
  d.board_voltage.label = "Board voltage";
  for (size_t i = 0; i < kSensorDescriptorCount; ++i) d.sensors[i].label = kSensorSlots[i].label;

  if (!d.record) {
    d.analog_inputs = kInvalid;
    d.head_temperature.value = kInvalid;
    d.board_voltage.value = kInvalid;
    for (SensorRow& row : d.sensors) row.value = kUndefined;
    // These two rows stand outside the sensors array and need their own pass. The fitted flag is
    // left false in all rows, which greys them.
    for (SensorRow* row : {&d.head_temperature, &d.board_voltage}) {
      row->kind = row->reading = row->voltage = kUnread;
    }
    for (SensorRow& row : d.sensors) row.kind = row.reading = row.voltage = kUnread;
    return d;
  }

  const PrinterSensorsResponse& r = *d.record;
  const uint8_t* adc = r.analog_inputs;
  // The dot goes through %c and must therefore be a single byte, which fits the code page 1252
  // texts; a multi-byte character would not pass.
  d.analog_inputs = platform::Format("[%2.2x %2.2x %2.2x %2.2x %c %2.2x %2.2x %2.2x %2.2x]", adc[0], adc[1], adc[2],
                                     adc[3], kMiddleDot, adc[4], adc[5], adc[6], adc[7]);

  // Fills a row that has no descriptor: its kind is "N/A" and it always counts as fitted. The
  // value text is taken by value so that it can be moved into the row.
  auto analog_row = [&](SensorRow& row, std::string value, size_t input) {
    row.value = std::move(value);
    row.kind = kNotAvailable;
    row.reading = AnalogReadingText(adc[input]);
    row.voltage = AnalogVoltageText(adc[input]);
    row.fitted = true;
  };
  // The value comes from the record's own temperature field, while reading and voltage come from
  // the raw analog input; neither is computed from the other here.
  analog_row(d.head_temperature, HeadTemperatureText(r.head_temperature.value()), kAdcHeadTemperature);
  analog_row(d.board_voltage, TenthsOfVoltText(r.board_voltage.value()), kAdcBoardVoltage);

  for (size_t i = 0; i < kSensorDescriptorCount; ++i) {
    const SensorSlot& slot = kSensorSlots[i];
    const uint8_t descriptor = r.sensor_descriptors[i];
    SensorRow& row = d.sensors[i];
    // Kind 0 means no sensor. This flag must be set before the test below, which reads it.
    row.fitted = (descriptor >> 4) != 0;
    row.value = SensorStateText(slot, descriptor);
    row.kind = SensorKindText(descriptor);
    // This test has to precede the source tests, or an unfitted switch would show the level of its
    // bit. An unfitted slot 0 passes it by: value and kind read "N/A", yet the reading of analog
    // input 3 is shown.
    if (!row.fitted && ReadingNeedsFittedSensor(i)) {
      row.reading = row.voltage = kNotAvailable;
    } else if (slot.source == ReadingSource::kSwitchBit) {
      // The shift and mask bind tighter than the conditional, so the chosen bit picks the text.
      // With switch_inputs 0x02, slot 4 (bit 1) reads "HIGH" and slots 3 and 5 read "LOW".
      row.reading = (r.switch_inputs >> slot.index) & 1 ? kHigh : kLow;
      row.voltage = kNotAvailable;
    } else {
      // The table's index is used unchecked, so an analog slot must name an input from 0 to 7.
      row.reading = AnalogReadingText(adc[slot.index]);
      row.voltage = AnalogVoltageText(adc[slot.index]);
    }
  }
  return d;
}

// ---- Flash memory ------------------------------------------------------------

const std::array<std::string_view, kFlashAreaCount> kFlashAreaNames = {
    "Firmware", "Standard Font", "Logos", "Factory Font", "Customer Font", "Customer Images"};

// Code 1 is the same value as kFlashAreaCorrect, by which DecodeFlash decides whether to show the
// area's information; the two must change together.
std::string_view FlashAreaStatusText(uint8_t status) {
  switch (status) {
    case 1: return "CORRECT";
    case 2: return "CRC-ERROR";
    case 3: return "TYPE-ERROR";
    case 4: return "SIZE-ERROR";
    default: return kUndefined;
  }
}

DecodedFlash DecodeFlash(std::span<const uint8_t> data) {
  constexpr uint8_t kNoValidArea = 0;
  DecodedFlash d;
  d.record = RecordFromBytes<PrinterFlashResponse>(data);
  for (size_t k = 0; k < kFlashAreaCount; ++k) {
    FlashAreaRow& row = d.areas[k];
    row.name = kFlashAreaNames[k];
    // Checked inside the loop rather than before it, so that every row gets its name even without
    // a record.
    if (!d.record) {
      row.information = kUndefined;
      row.checksum = row.status = kUnread;
      continue;
    }
    const uint8_t status = d.record->area_status[k];
    // Only a correct area shows its stored text. An area with status 2 reads "INVALID" here but
    // still shows its checksums below.
    if (status == kFlashAreaCorrect) {
      row.information = FieldText(d.record->area_information[k]);
      if (row.information.empty()) row.information = kUndefined;
    } else {
      row.information = kInvalid;
    }
    const uint16_t first = d.record->area_checksums[k].first.value();
    const uint16_t second = d.record->area_checksums[k].second.value();
    // Must come before the comparison: an area with status 0 and two equal checksums would
    // otherwise print them as if they meant something.
    if (status == kNoValidArea) {
      row.checksum = kInvalid;
    } else if (first == second) {
      // Equal checksums are shown once, so 0x1A2B twice gives "[1A2B]"; 0x1A2B and 0x0000 differ
      // and give "[1A2B/0000]".
      row.checksum = platform::Format("[%4.4X]", first);
    } else {
      row.checksum = platform::Format("[%4.4X/%4.4X]", first, second);
    }
    row.status = FlashAreaStatusText(status);
  }
  return d;
}

// ---- Presenter ---------------------------------------------------------------

const std::array<std::string_view, kPresenterLabelCount> kPresenterLabels = {
    "PRESENTER READY",      " PRESENTER BUSY",     "PRESENTER OCCUPIED", "PRINTOUTS LOADED",
    "PRESENTING PRINTOUTS", "REJECTING PRINTOUTS", "PRINTOUTS TAKEN",    "PRINTOUTS REJECTED",
    "PRESENTER JAMMED",     "PAPER IN CHUTE DETECTED"};

namespace {
// Indexed by the state code, 0 "START" to 15 "OFFLINE".
constexpr std::string_view kPresenterStates[] = {
    "START",      "STARTING", "INITIALIZING", "RESTART",  "IDLE",      "LOADING",  "LOADED",   "DELIVERING",
    "CANCELING",  "PRESENTING", "EJECTING",   "RECLAIMING", "REJECTING", "OCCUPIED", "STALLED", "OFFLINE"};
constexpr uint8_t kLoopPresenter = 1;
}  // namespace

// Codes from 16 on fall back to kUndefined, unlike the printer states, whose fallback is kUnknown.
std::string_view PresenterStateText(uint8_t state) {
  return state < std::size(kPresenterStates) ? kPresenterStates[state] : kUndefined;
}

std::string_view PresenterTypeText(uint8_t type) { return type == kLoopPresenter ? "LOOP PRESENTER" : kUnknown; }

// Has three outcomes, tested in this order: no record, a record without a presenter, and a full
// decode. A wrong length therefore shows "INVALID" even when presenter_available is false.
DecodedPresenter DecodePresenter(std::span<const uint8_t> data, bool presenter_available) {
  DecodedPresenter d;
  d.record = RecordFromBytes<PresenterStatusResponse>(data);
  d.available = presenter_available;
  d.status_labels = UnlitLabels(kPresenterLabels);
  // The texts are split into two groups because their placeholders differ when the record is not
  // valid. The pointers refer to members of d and must not outlive this call.
  std::string* const non_counts[] = {&d.type, &d.status_bits, &d.state_number, &d.state};
  std::string* const counts[] = {&d.pages_loaded, &d.pages_processed, &d.pages_ejected, &d.pages_rejected};
  if (!d.record) {
    for (std::string* text : non_counts) *text = kInvalid;
    for (std::string* text : counts) *text = kUndefined;
    return d;
  }
  if (!presenter_available) {
    for (std::string* text : non_counts) *text = kNotAvailable;
    for (std::string* text : counts) *text = kNotAvailable;
    // Has to follow the loops, since the first of them has just written "N/A" into the type as
    // well.
    d.type = kNoPresenterAvailable;
    return d;
  }
  const PresenterStatusResponse& r = *d.record;
  const uint16_t bits = r.presenter_status_bits.value();
  d.type = PresenterTypeText(r.presenter_type);
  // Decimal, not hexadecimal like the printer's status word: bits 0 and 2 set give "[0005]", and
  // bit 4 alone gives "[0016]".
  d.status_bits = platform::Format("[%4.4u]", bits);
  d.state_number = platform::Format("#%2.2d", r.presenter_state);
  d.state = PresenterStateText(r.presenter_state);
  d.pages_loaded = CountText(r.pages_loaded);
  d.pages_processed = CountText(r.pages_processed.value());
  d.pages_ejected = CountText(r.pages_ejected.value());
  d.pages_rejected = CountText(r.pages_rejected.value());
  // Bit i lights label i: a word of 5 lights "PRESENTER READY" and "PRESENTER OCCUPIED". Bits 10
  // and above have no label and show only in the number.
  for (size_t i = 0; i < kPresenterLabelCount; ++i) d.status_labels[i].lit = (bits >> i) & 1;
  return d;
}

// ---- Life cycle and recorded data --------------------------------------------

DecodedLifeCycle DecodeLifeCycle(std::span<const uint8_t> data) {
  // Follows the same pattern as the other decoders, but a record that is not valid shows
  // "UNDEFINED" where status and information show "INVALID".
  DecodedLifeCycle d;
  d.record = RecordFromBytes<PrinterLifeCycleResponse>(data);
  if (!d.record) {
    for (std::string* text : {&d.time_powered, &d.distance_stepped, &d.distance_burned, &d.paper_transported,
                              &d.system_starts, &d.hard_resets, &d.paper_cuts, &d.paper_loads}) {
      *text = kUndefined;
    }
    return d;
  }
  const PrinterLifeCycleResponse& r = *d.record;
  d.time_powered = TimePoweredText(r.time_powered.value());
  d.distance_stepped = DistanceText(r.distance_stepped.value());
  d.distance_burned = DistanceText(r.distance_burned.value());
  d.paper_transported = DistanceText(r.paper_transported.value());
  d.system_starts = CountText(r.system_starts.value());
  d.hard_resets = CountText(r.hard_resets.value());
  d.paper_cuts = CountText(r.paper_cuts.value());
  d.paper_loads = CountText(r.paper_loads.value());
  return d;
}

// Shares several field names with the life cycle record but reads a record type of its own; the
// common helpers keep the formats of both alike.
DecodedRecordedData DecodeRecordedData(std::span<const uint8_t> data) {
  DecodedRecordedData d;
  d.record = RecordFromBytes<PrinterRecordResponse>(data);
  if (!d.record) {
    // Every text field of the result is listed; a new counter needs an entry here as well as its
    // formatting line below.
    for (std::string* text :
         {&d.time_powered, &d.distance_stepped, &d.distance_burned, &d.distance_burned_below_0c,
          &d.distance_burned_above_50c, &d.distance_burned_above_70c, &d.system_starts, &d.presenter_jams,
          &d.hard_resets, &d.paper_cuts, &d.paper_loads, &d.paper_jams, &d.cutter_jams, &d.flash_writes,
          &d.eeprom_writes, &d.paper_transported}) {
      *text = kUndefined;
    }
    return d;
  }
  const PrinterRecordResponse& r = *d.record;
  d.time_powered = TimePoweredText(r.time_powered.value());
  d.distance_stepped = DistanceText(r.distance_stepped.value());
  d.distance_burned = DistanceText(r.distance_burned.value());
  // The temperature in these three names only says which distance is counted; the values are
  // distances and are formatted as such.
  d.distance_burned_below_0c = DistanceText(r.distance_burned_below_0c.value());
  d.distance_burned_above_50c = DistanceText(r.distance_burned_above_50c.value());
  d.distance_burned_above_70c = DistanceText(r.distance_burned_above_70c.value());
  d.system_starts = CountText(r.system_starts.value());
  d.presenter_jams = CountText(r.presenter_jams.value());
  d.hard_resets = CountText(r.hard_resets.value());
  d.paper_cuts = CountText(r.paper_cuts.value());
  d.paper_loads = CountText(r.paper_loads.value());
  d.paper_jams = CountText(r.paper_jams.value());
  d.cutter_jams = CountText(r.cutter_jams.value());
  d.flash_writes = CountText(r.flash_writes.value());
  d.eeprom_writes = CountText(r.eeprom_writes.value());
  d.paper_transported = DistanceText(r.paper_transported.value());
  return d;
}

}  // namespace twl::answers

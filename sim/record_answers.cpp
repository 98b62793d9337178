/*
 * Builds the data of the record answers from a snapshot of the printer. BuildRecord picks the
 * builder for the record asked for; the builder starts from a zeroed vector of the record's length
 * and fills fields at the offsets of its layout, so whatever it does not write reads 0. Nothing
 * here changes the printer. The status bits, state and error code are derived afresh from the
 * snapshot by functions other code can call too, so their answers agree with the status record.
 */
#include "sim/record_answers.h"

#include <algorithm>
#include <string>

#include "sim/byte_fields.h"
#include "sim/record_layouts.h"

namespace twl::sim {
namespace {
namespace st = layout::status;
namespace se = layout::sensors;

// The counters are 64 bits wide and the fields narrower. A counter beyond its field stays at the
// largest value instead of wrapping: 70000 paper loads go out as 65535, not as 4464.
uint32_t Clamp32(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX)); }
uint16_t Clamp16(uint64_t value) { return static_cast<uint16_t>(std::min<uint64_t>(value, UINT16_MAX)); }
// Rounds down to whole millimetres, so 15 rows give 1. Only the answer is rounded; the counters
// keep the rows.
uint32_t Millimetres(uint64_t dot_rows) { return Clamp32(dot_rows / kDotsPerMillimetre); }

// The kind takes the upper four bits and the state the lower four, so kind 2 with state 3 gives
// 0x23. Both must stay below 16, or the state would spill into the kind.
uint8_t Descriptor(uint8_t kind, uint8_t state) { return static_cast<uint8_t>(kind << 4 | state); }

std::vector<uint8_t> StatusRecord(const PrinterSnapshot& s) {
  std::vector<uint8_t> r(pcl::kLengthStatus, 0);
  PutU32(r, st::kStatusBits, StatusBitsOf(s));
  r[st::kJobId] = s.job_id;
  // The cast keeps the two's complement form of a temperature below zero: -5 goes out as 0xFFFB.
  PutU16(r, st::kHeadTemperature, static_cast<uint16_t>(s.head_temperature));
  PutU16(r, st::kBoardVoltage, s.board_voltage);
  r[st::kPrinterState] = PrinterStateOf(s);
  PutU16(r, st::kPrinterError, PrinterErrorOf(s));
  return r;
}

std::vector<uint8_t> InformationRecord(const PrinterSnapshot& s) {
  namespace in = layout::information;
  const IdentityTexts identity = IdentityOf(s.kind);
  const bool qz = s.kind.edition == Edition::kQz;
  std::vector<uint8_t> r(pcl::kLengthInformation, 0);
  r[in::kProtocolRevision] = qz ? 3 : 2;
  PutText(r, in::kPartNumber, in::kTextWidth, identity.part_number);
  PutText(r, in::kSerialNumber, in::kTextWidth, identity.serial_number);
  PutText(r, in::kManufacturingDate, in::kTextWidth, identity.manufacturing_date);
  // Codes: the model in the low byte, the edition and the fitted presenter above it.
  const uint32_t model_code = s.kind.model == Model::kM24 ? 0x24 : 0x37;
  // An M37 of the QZ edition with a presenter gives 0x37 | 0x0100 | 0x1000 = 0x1137, a first
  // edition M24 without one 0x0024.
  PutU32(r, in::kConfigurationCode, model_code | (qz ? 0x0100u : 0u) | (s.kind.presenter_fitted ? 0x1000u : 0u));
  PutU32(r, in::kSensorCode, s.kind.model == Model::kM37 ? 0x0000015Fu : 0x0000015Bu);
  PutU32(r, in::kFeatureCode, 0x1u | (s.kind.presenter_fitted ? 0x2u : 0u) | (qz ? 0x4u : 0u));
  PutText(r, in::kFirmwarePartNumber, in::kTextWidth, identity.firmware_part_number);
  PutText(r, in::kFirmwareVersion, in::kFirmwareVersionWidth, identity.firmware_version);
  PutText(r, in::kFirmwareBuildDate, in::kFirmwareBuildDateWidth, identity.firmware_build_date);
  PutU32(r, in::kFirmwarePatchCode, s.firmware_patch_mask);
  return r;
}

std::vector<uint8_t> SensorsRecord(const PrinterSnapshot& s) {
  std::vector<uint8_t> r(pcl::kLengthSensors, 0);
  const bool paper = !s.paper_out;
  // Paper that has run out has also passed the pre-end sensor, so paper out alone makes it active.
  const bool pre_end_active = s.paper_low || s.paper_out;
  const bool paper_at_exit = s.presenter_pages_loaded > 0 || s.jam == Jam::kPaper;
  const bool two_entry_sensors = s.kind.model == Model::kM37;
  // The analog values and the descriptors below are both drawn from these flags, so the two halves
  // of the record tell the same story. Inputs of a presenter that is not fitted read 0, unlike the
  // low but non-zero value of a fitted, inactive one.
  const bool presenter = s.kind.presenter_fitted;
  const bool presenter_1_active = presenter && s.presenter_pages_loaded > 0;
  const bool presenter_2_active = presenter && s.jam == Jam::kPresenter;

  uint8_t* adc = r.data() + se::kAnalogInputs;
  adc[se::kAdcPaperExit] = paper_at_exit || presenter_1_active ? 0xB8 : 0x1C;
  // Scales 0 to 300 onto 0 to 255, multiplying first so that the integer division loses little:
  // 240 gives 204. The clamp keeps larger voltages at 255, where the cast alone would wrap.
  adc[se::kAdcBoardVoltage] = static_cast<uint8_t>(std::clamp(s.board_voltage * 255 / 300, 0, 255));
  // The head's thermistor reads lower the hotter the head.
  adc[se::kAdcHeadTemperature] = static_cast<uint8_t>(std::clamp(170 - 2 * s.head_temperature, 0, 255));
  adc[se::kAdcPaperPreEnd] = pre_end_active ? 0xD2 : 0x2E;
  adc[se::kAdcPaperEntry1] = paper ? 0xA9 : 0x14;
  adc[se::kAdcPaperEntry2] = two_entry_sensors ? (paper ? 0xA4 : 0x16) : 0;
  adc[se::kAdcAuxiliary] = 0;
  adc[se::kAdcPresenter2] = presenter ? (presenter_2_active ? 0xB0 : 0x20) : 0;

  // The two bits are independent: an open cover together with a cutter jam gives 0x3.
  r[se::kSwitchInputs] = static_cast<uint8_t>((s.cover_open ? 0x1 : 0) | (s.jam == Jam::kCutter ? 0x2 : 0));
  PutU16(r, se::kHeadTemperature, static_cast<uint16_t>(s.head_temperature));
  PutU16(r, se::kBoardVoltage, s.board_voltage);

  uint8_t* d = r.data() + se::kDescriptors;
  d[se::kSlotPaperPreEnd] = Descriptor(se::kKindReflex, pre_end_active ? se::kStateActive : se::kStateInactive);
  const uint8_t entry = Descriptor(se::kKindTransmittedLight, paper ? se::kStatePaperDetected : se::kStateNoPaper);
  d[se::kSlotPaperEntry1] = entry;
  // The M24 has a single entry sensor, so its second slot stays 0, as does the analog value above.
  d[se::kSlotPaperEntry2] = two_entry_sensors ? entry : 0;
  d[se::kSlotHeadUp] = Descriptor(se::kKindSwitch, s.cover_open ? se::kStateHeadUp : se::kStateHeadDown);
  d[se::kSlotCutter1] = Descriptor(se::kKindSwitch, s.jam == Jam::kCutter ? se::kStateCutting : se::kStateParked);
  d[se::kSlotCutter2] = 0;
  d[se::kSlotPaperExit] = Descriptor(se::kKindReflex, paper_at_exit ? se::kStatePaperDetected : se::kStateNoPaper);
  d[se::kSlotAuxiliary] = 0;
  d[se::kSlotPresenter1] =
      presenter ? Descriptor(se::kKindReflex, presenter_1_active ? se::kStateActive : se::kStateInactive) : 0;
  d[se::kSlotPresenter2] =
      presenter ? Descriptor(se::kKindReflex, presenter_2_active ? se::kStateActive : se::kStateInactive) : 0;
  return r;
}

std::vector<uint8_t> FlashRecord(const PrinterSnapshot& s) {
  namespace fl = layout::flash;
  const IdentityTexts identity = IdentityOf(s.kind);
  // The texts stand in the order of the flash areas, so a text's position decides which area it
  // fills.
  const std::string firmware = std::string(identity.firmware_part_number) + " " + std::string(identity.firmware_version);
  // What the factory fills; logos, customer font and customer images come by upload.
  const std::string contents[fl::kAreaCount] = {firmware, "STANDARD FONT 12X24", "", "FACTORY FONT 08X16", "", ""};
  std::vector<uint8_t> r(pcl::kLengthFlash, 0);
  for (size_t area = 0; area < fl::kAreaCount; ++area) {
    // An empty area keeps zeros throughout, its checksums and status included.
    if (contents[area].empty()) continue;
    PutText(r, fl::AreaText(area), fl::kAreaTextWidth, contents[area]);
    // The checksum covers the full width of the text field, not just the characters, so it has to
    // come after PutText. Both checksum fields get the same value, matching the status set below.
    const uint16_t checksum = Crc16X25(std::span(r).subspan(fl::AreaText(area), fl::kAreaTextWidth));
    PutU16(r, fl::FirstChecksum(area), checksum);
    PutU16(r, fl::SecondChecksum(area), checksum);
    r[fl::AreaStatus(area)] = fl::kAreaCorrect;
  }
  return r;
}

std::vector<uint8_t> PresenterRecord(const PrinterSnapshot& s) {
  namespace pr = layout::presenter;
  std::vector<uint8_t> r(pcl::kLengthPresenter, 0);
  // A printer without a presenter still gives a record of the full length, all zeros.
  if (!s.kind.presenter_fitted) return r;
  const bool jammed = s.jam == Jam::kPresenter;
  const bool loaded = s.presenter_pages_loaded > 0;
  uint16_t bits = 0;
  // Ready excludes loaded and jammed, but those two can be set together. The state byte below has
  // room for one condition only, and there the jam wins.
  if (!jammed && !loaded) bits |= pr::kBitReady;
  if (loaded) bits |= pr::kBitPrintoutsLoaded;
  if (s.presenter_printouts_taken) bits |= pr::kBitPrintoutsTaken;
  if (jammed) bits |= pr::kBitJammed;
  r[pr::kType] = pr::kTypeLoop;
  PutU16(r, pr::kStatusBits, bits);
  r[pr::kState] = jammed ? pr::kStateStalled : loaded ? pr::kStateLoaded : pr::kStateIdle;
  r[pr::kPagesLoaded] = s.presenter_pages_loaded;
  PutU32(r, pr::kPagesProcessed, Clamp32(s.counters.presenter_processed));
  PutU32(r, pr::kPagesEjected, Clamp32(s.counters.presenter_ejected));
  PutU32(r, pr::kPagesRejected, Clamp32(s.counters.presenter_rejected));
  return r;
}

std::vector<uint8_t> LifeCycleRecord(const PrinterSnapshot& s) {
  namespace lc = layout::life_cycle;
  const PrinterCounters& c = s.counters;
  std::vector<uint8_t> r(pcl::kLengthLifeCycle, 0);
  PutU32(r, lc::kTimePowered, Clamp32(c.time_powered_seconds));
  PutU32(r, lc::kDistanceStepped, Millimetres(c.printed_dot_rows));
  PutU32(r, lc::kDistanceBurned, Millimetres(c.burned_dot_rows));
  // Stepped and transported distance come from the same counter, so they are equal in this record
  // and in the recorded data.
  PutU32(r, lc::kPaperTransported, Millimetres(c.printed_dot_rows));
  PutU32(r, lc::kSystemStarts, Clamp32(c.system_starts));
  PutU32(r, lc::kHardResets, Clamp32(c.hard_resets));
  PutU32(r, lc::kPaperCuts, Clamp32(c.cuts));
  PutU16(r, lc::kPaperLoads, Clamp16(c.paper_loads));
  return r;
}

std::vector<uint8_t> RecordedDataRecord(const PrinterSnapshot& s) {
  namespace rd = layout::recorded;
  const PrinterCounters& c = s.counters;
  std::vector<uint8_t> r(pcl::kLengthRecordedData, 0);
  PutU32(r, rd::kTimePowered, Clamp32(c.time_powered_seconds));
  PutU32(r, rd::kDistanceStepped, Millimetres(c.printed_dot_rows));
  PutU32(r, rd::kDistanceBurned, Millimetres(c.burned_dot_rows));
  PutU32(r, rd::kDistanceBurnedBelow0, Millimetres(c.burned_rows_below_0c));
  PutU32(r, rd::kDistanceBurnedAbove50, Millimetres(c.burned_rows_above_50c));
  PutU32(r, rd::kDistanceBurnedAbove70, Millimetres(c.burned_rows_above_70c));
  PutU32(r, rd::kSystemStarts, Clamp32(c.system_starts));
  PutU16(r, rd::kPresenterJams, Clamp16(c.presenter_jams));
  PutU32(r, rd::kHardResets, Clamp32(c.hard_resets));
  PutU32(r, rd::kPaperCuts, Clamp32(c.cuts));
  PutU16(r, rd::kPaperLoads, Clamp16(c.paper_loads));
  PutU16(r, rd::kPaperJams, Clamp16(c.paper_jams));
  PutU16(r, rd::kCutterJams, Clamp16(c.cutter_jams));
  PutU32(r, rd::kFlashWrites, Clamp32(c.flash_writes));
  PutU32(r, rd::kEepromWrites, Clamp32(c.eeprom_writes));
  PutU32(r, rd::kPaperTransported, Millimetres(c.printed_dot_rows));
  return r;
}

}  // namespace

// Low paper and the busy fault do not stop printing; they show only in the status.
bool CanPrint(const PrinterSnapshot& s) { return !s.paper_out && !s.cover_open && s.jam == Jam::kNone; }

uint32_t StatusBitsOf(const PrinterSnapshot& s) {
  uint32_t bits = 0;
  if (s.jam != Jam::kNone) bits |= st::kBitPrinterError;
  if (s.head_temperature >= kHeadTemperatureAlert) bits |= st::kBitHeadTemperatureAlert;
  if (s.paper_out) bits |= st::kBitPaperOut;
  // Paper out does not imply this bit, unlike the pre-end sensor in the sensors record, which goes
  // active for either.
  if (s.paper_low) bits |= st::kBitPaperLow;
  if (s.presenter_pages_loaded > 0) bits |= st::kBitPaperInChute;
  if (s.cover_open) bits |= st::kBitHeadUp;
  if (s.last_printout_lost) bits |= st::kBitLastPrintoutLost;
  // Busy by fault sets both this bit and the next, while a printer that is merely printing is busy
  // but still ready.
  if (!CanPrint(s) || s.busy) bits |= st::kBitNotReady;
  if (s.busy || s.printing) bits |= st::kBitBusy;
  if (s.kind.presenter_fitted) bits |= st::kBitPresenterAvailable;
  if (s.kind.presenter_fitted && s.presenter_pages_loaded > 0) bits |= st::kBitPresenterActive;
  return bits;
}

// The order of the checks is the precedence, as only one state can be reported: with the cover
// open and the paper out it is head up, while the status bits show both.
uint8_t PrinterStateOf(const PrinterSnapshot& s) {
  if (s.jam != Jam::kNone) return st::kStateError;
  if (s.cover_open) return st::kStateHeadUp;
  if (s.paper_out) return st::kStateOutOfPaper;
  if (s.printing) return st::kStatePrinting;
  return st::kStateIdle;
}

uint16_t PrinterErrorOf(const PrinterSnapshot& s) {
  switch (s.jam) {
    case Jam::kNone: return 0;
    case Jam::kPaper: return st::kErrorPaperJamDuringPrint;
    case Jam::kCutter: return st::kErrorCutterJamDuringEndOfPrint;
    case Jam::kPresenter: return st::kErrorPresenterJamWhilePresenting;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new jam lacks its case.
  return 0;
}

// Returns nothing for a value that names no known record, so the caller must check before using
// the data.
std::optional<std::vector<uint8_t>> BuildRecord(uint8_t bit, const PrinterSnapshot& snapshot) {
  switch (bit) {
    case pcl::kRecordStatus: return StatusRecord(snapshot);
    case pcl::kRecordInformation: return InformationRecord(snapshot);
    case pcl::kRecordSensors: return SensorsRecord(snapshot);
    case pcl::kRecordFlash: return FlashRecord(snapshot);
    case pcl::kRecordPresenter: return PresenterRecord(snapshot);
    case pcl::kRecordLifeCycle: return LifeCycleRecord(snapshot);
    case pcl::kRecordRecordedData: return RecordedDataRecord(snapshot);
    default: return std::nullopt;
  }
}

}  // namespace twl::sim

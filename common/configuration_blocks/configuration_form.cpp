/*
 * Converts between the texts and selections of the configuration dialog and the bytes of a printer
 * block, in both directions and for both editions. One table per edition describes each control by
 * its key, kind, offset and limits, and the encoder and the decoder walk the same table, so a row
 * keeps the two directions in step. Encoding patches an existing block in place: it clears the
 * option word, applies the rows, then seals the block. Bytes that no row covers keep what the
 * caller passed in. Decoding updates an existing form and does not look at the checksum.
 */
#include "common/configuration_blocks/configuration_form.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/configuration_blocks/configuration_block_layouts.h"

namespace twl::configuration {
namespace {

// ---- Field makers, so each table row reads as its block field -------------

constexpr ConfigurationField Text(uint8_t page, uint16_t id, size_t offset, uint32_t characters) {
  // The limit counts characters without the terminator, so the block must have limit + 1 bytes at
  // the offset. The customer description, with limit 32 at offset 4, has its last possible NUL at
  // byte 36.
  return {.key = {page, id}, .kind = FieldKind::kText, .offset = static_cast<uint16_t>(offset), .limit = characters};
}

// Ranges in tenths of a millimetre.
constexpr ConfigurationField Length(uint8_t page, uint16_t id, size_t offset, uint8_t width, uint32_t scale,
                                    int32_t minimum, int32_t maximum, std::string_view label,
                                    LengthFormat format = LengthFormat::kUnsigned) {
  // The scale is the number of stored units per millimetre: 12.5 mm is stored as 125 at scale 10
  // and as 12500 at scale 1000. A negative minimum is what makes the stored integer signed. The
  // display range starts equal to the edit range and differs only where WithDisplay changes it.
  return {.key = {page, id},
          .kind = FieldKind::kLength,
          .offset = static_cast<uint16_t>(offset),
          .width = width,
          .is_signed = minimum < 0,
          .scale = scale,
          .edit_minimum = minimum,
          .edit_maximum = maximum,
          .display_minimum = minimum,
          .display_maximum = maximum,
          .format = format,
          .label = label};
}

// Changes only what decoding shows; the range accepted on encoding stays. The left margin can be
// entered up to 6500.0 mm, while a stored value above 1000.0 mm is shown as 1000.0 mm.
constexpr ConfigurationField WithDisplay(ConfigurationField field, int32_t maximum, LengthFormat format) {
  field.display_maximum = maximum;
  field.format = format;
  return field;
}

// Both bounds are in stored units of 0.1 mm/s, not in the mm/s that the user types: the minimum
// 100 is 10 mm/s and a maximum of 3500 is 350 mm/s.
constexpr ConfigurationField Speed(uint8_t page, uint16_t id, size_t offset, uint32_t maximum) {
  return {.key = {page, id},
          .kind = FieldKind::kSpeed,
          .offset = static_cast<uint16_t>(offset),
          .width = 2,
          .minimum = 100,
          .maximum = maximum};
}

// An entry above the cap becomes the cap, or 0 if wrap_to_zero is set. So 33 dots of character
// spacing are stored as 32, but 256 dots of line spacing as 0.
constexpr ConfigurationField Whole(uint8_t page, uint16_t id, size_t offset, uint8_t width, uint32_t cap,
                                   bool wrap_to_zero, std::string_view unit) {
  return {.key = {page, id},
          .kind = FieldKind::kWholeNumber,
          .offset = static_cast<uint16_t>(offset),
          .width = width,
          .limit = cap,
          .wrap_to_zero = wrap_to_zero,
          .unit = unit};
}

// One signed byte in microseconds. The limits of -125 and 125 are not in the row; they are applied
// in EncodeField and again in DecodeField.
constexpr ConfigurationField BurnTime(uint8_t page, uint16_t id, size_t offset) {
  return {.key = {page, id}, .kind = FieldKind::kBurnTime, .offset = static_cast<uint16_t>(offset), .is_signed = true};
}

// A list field stores the value of the chosen entry, not its index. `none` says what encoding
// writes when nothing is selected, and `decode` says what is selected when the stored value
// matches no entry. The list is held as a function and called when a field is handled, so the
// tables do not need the lists to exist while they are initialised.
constexpr ConfigurationField List(uint8_t page, uint16_t id, size_t offset, const ConfigurationList& (*list)(),
                                  NoSelection none, ListDecode decode = ListDecode::kMatchOrNone) {
  return {.key = {page, id},
          .kind = FieldKind::kList,
          .offset = static_cast<uint16_t>(offset),
          .list = list,
          .decode = decode,
          .none = none};
}

// Decoding needs this for a byte that can be negative: a density byte of FB reads as -5 with it
// and as 251 without it.
constexpr ConfigurationField Signed(ConfigurationField field) {
  field.is_signed = true;
  return field;
}

// EncodeField leaves such a field's bytes as they are, whatever is selected; decoding still sets
// the selection.
constexpr ConfigurationField ShownOnly(ConfigurationField field) {
  field.shown_only = true;
  return field;
}

// The offset is that of parity_on, but the field covers two bytes: parity_even is reached as
// offset + 1, so the two must stay neighbours in both block structs.
constexpr ConfigurationField Parity(uint8_t page, uint16_t id, size_t offset) {
  return {.key = {page, id}, .kind = FieldKind::kParity, .offset = static_cast<uint16_t>(offset), .list = ParityList};
}

// The list serves only to check that the selection is a valid index; its entry values are not
// written.
constexpr ConfigurationField DataBits(uint8_t page, uint16_t id, size_t offset) {
  return {
      .key = {page, id}, .kind = FieldKind::kDataBits, .offset = static_cast<uint16_t>(offset), .list = DataBitsList};
}

// An on/off list over one bit of the word at `offset`; `set_by` is the entry
// that sets the bit.
constexpr ConfigurationField Flag(uint8_t page, uint16_t id, size_t offset, uint8_t width, uint32_t mask,
                                  const ConfigurationList& (*list)(), uint8_t set_by,
                                  NoSelection none = NoSelection::kClearBits) {
  // set_by must be 0 or 1, because decoding finds the opposite entry as 1 - set_by. With nothing
  // selected, kSetBits sets the bit and any other `none` clears it.
  return {.key = {page, id},
          .kind = FieldKind::kFlag,
          .offset = static_cast<uint16_t>(offset),
          .width = width,
          .list = list,
          .none = none,
          .mask = mask,
          .set_by = set_by};
}

constexpr ConfigurationField Area(uint8_t page, uint16_t id, size_t offset, uint8_t width, uint32_t mask,
                                  const ConfigurationList& (*list)()) {
  // Unlike a list field, a bit area stores the index of the selected entry, shifted to the lowest
  // bit of the mask. The mask must therefore be one unbroken run of bits, and the order of the
  // list's entries is part of the wire format.
  return {.key = {page, id},
          .kind = FieldKind::kBitArea,
          .offset = static_cast<uint16_t>(offset),
          .width = width,
          .list = list,
          .none = NoSelection::kSetBits,
          .mask = mask};
}

constexpr auto Off = DisabledDefaultList;  // "DISABLED*", "ENABLED"
constexpr auto On = EnabledDefaultList;    // "DISABLED", "ENABLED*"
// Entry indexes of the two lists above. kByDisabled marks an inverted bit: with option bit 0x4, a
// 1 in the block means DISABLED and a 0 means ENABLED.
constexpr uint8_t kByEnabled = 1;
constexpr uint8_t kByDisabled = 0;

// ---- The QZ block -----------------------------------------------------------

namespace qp = qz_page;
// Offsets are taken from the packed struct, so the rows follow the layout that the header pins
// with its static assertions.
#define QZ(field) offsetof(QzConfigurationBlock, field)
constexpr size_t kQzOptions = QZ(option_flags);
constexpr size_t kQzSensors = QZ(sensor_word);
constexpr size_t kQzFont = QZ(font_attributes);

// A row is keyed by page and control id together, since ids repeat across pages: 1042 is option
// bit 0x4000 on the printer page and bit 0x4 on the control page. No two rows own the same bit of
// a shared word, so the order of rows does not affect the encoded block. The low byte of the
// sensor word and the upper half of the font attributes have no row and keep their bits; unowned
// option bits, such as 0x100, go out as 0.
const ConfigurationField kQzFields[] = {
    // Printer Settings
    Text(qp::kPrinterSettings, 1902, QZ(customer_description), 32),
    List(qp::kPrinterSettings, 1903, QZ(customer_flags), CustomerFlagsList, NoSelection::kKeep),
    Flag(qp::kPrinterSettings, 1041, kQzOptions, 4, 0x1000, Off, kByEnabled, NoSelection::kSetBits),
    Flag(qp::kPrinterSettings, 1042, kQzOptions, 4, 0x4000, Off, kByEnabled, NoSelection::kSetBits),
    List(qp::kPrinterSettings, 1006, QZ(baud_rate_index), BaudRateList, NoSelection::kKeep),
    Parity(qp::kPrinterSettings, 1008, QZ(parity_on)),
    DataBits(qp::kPrinterSettings, 1007, QZ(data_bits)),
    List(qp::kPrinterSettings, 1009, QZ(stop_bits), StopBitsList, NoSelection::kKeep),
    List(qp::kPrinterSettings, 1010, QZ(flow_control), FlowControlList, NoSelection::kKeep),
    List(qp::kPrinterSettings, 1011, QZ(block_host), BlockHostList, NoSelection::kKeep),
    // Print Settings
    Speed(qp::kPrintSettings, 1055, QZ(default_print_speed), 3500),
    Speed(qp::kPrintSettings, 1056, QZ(paper_load_speed), 1500),
    Speed(qp::kPrintSettings, 1057, QZ(paper_advance_speed), 1500),
    Speed(qp::kPrintSettings, 1058, QZ(paper_reverse_speed), 1500),
    Signed(List(qp::kPrintSettings, 1020, QZ(default_print_density), DensityList, NoSelection::kKeep,
                ListDecode::kDensity)),
    List(qp::kPrintSettings, 1015, QZ(dot_history_level), DotHistoryLevelList, NoSelection::kWriteZero,
         ListDecode::kMatchOrLast),
    List(qp::kPrintSettings, 1013, QZ(dot_history_factor), DotHistoryFactorList, NoSelection::kWriteZero,
         ListDecode::kDotHistoryFactor),
    List(qp::kPrintSettings, 1014, QZ(multi_strobe_factor), MultiStrobeList, NoSelection::kKeep),
    // Control Settings
    Flag(qp::kControlSettings, 1051, kQzOptions, 4, 0x1, Off, kByEnabled),
    Flag(qp::kControlSettings, 1042, kQzOptions, 4, 0x4, On, kByDisabled),
    Flag(qp::kControlSettings, 1043, kQzOptions, 4, 0x8, On, kByDisabled),
    Flag(qp::kControlSettings, 1045, kQzOptions, 4, 0x20, On, kByDisabled),
    Flag(qp::kControlSettings, 1046, kQzOptions, 4, 0x40, On, kByDisabled),
    Flag(qp::kControlSettings, 1047, kQzOptions, 4, 0x80, Off, kByEnabled),
    Flag(qp::kControlSettings, 1052, kQzOptions, 4, 0x200, Off, kByEnabled),
    Flag(qp::kControlSettings, 1049, kQzOptions, 4, 0x2000, Off, kByEnabled),
    Flag(qp::kControlSettings, 1054, kQzOptions, 4, 0x8000, Off, kByEnabled),
    Flag(qp::kControlSettings, 1055, kQzOptions, 4, 0x10000, Off, kByEnabled),
    Flag(qp::kControlSettings, 1056, kQzOptions, 4, 0x40000, On, kByEnabled),
    Flag(qp::kControlSettings, 1050, kQzOptions, 4, 0x80000, On, kByDisabled),
    Length(qp::kControlSettings, 1019, QZ(paper_feed_on_paper_load), 2, 10, 0, 10000, "Paper feed on paper Load"),
    Whole(qp::kControlSettings, 1066, QZ(paper_removal_period), 2, 60, false, " s"),
    Length(qp::kControlSettings, 1069, QZ(paper_presentation_offset), 2, 10, 0, 1000, "Paper Presentation Offset"),
    Length(qp::kControlSettings, 1070, QZ(print_start_correction), 2, 10, -300, 300, "Print Start Correction",
           LengthFormat::kSigned),
    // Paper Settings
    WithDisplay(Length(qp::kPaperSettings, 1020, QZ(paper_offset), 2, 10, 0, 10000, "Paper Offset"), 10000,
                LengthFormat::kSigned),
    WithDisplay(Length(qp::kPaperSettings, 1021, QZ(paper_width), 2, 10, 0, 10000, "Paper Width"), 10000,
                LengthFormat::kSigned),
    Flag(qp::kPaperSettings, 1903, kQzOptions, 4, 0x10, Off, kByEnabled),
    List(qp::kPaperSettings, 1904, QZ(paper_park_position), ParkPositionList, NoSelection::kKeep,
         ListDecode::kMatchOrFirst),
    // Form Settings
    Length(qp::kFormSettings, 1015, QZ(form_length), 2, 10, 0, 10000, "Form Length"),
    Length(qp::kFormSettings, 1016, QZ(mark_cut_offset), 2, 10, 0, 10000, "Mark-Cut Offset"),
    Length(qp::kFormSettings, 1017, QZ(mark_length), 2, 10, 0, 1000, "Mark Length"),
    Length(qp::kFormSettings, 1035, QZ(paper_end_detect_distance), 2, 10, 0, 1000, "Paper-End Detect Distance"),
    Length(qp::kFormSettings, 1071, QZ(mark_cut_correction), 2, 10, -300, 300, "Mark Cut Correction",
           LengthFormat::kSigned),
    Length(qp::kFormSettings, 1018, QZ(pre_mark_validation_distance), 1, 10, 0, 250, "Pre-Mark Validation Distance",
           LengthFormat::kValidation),
    Length(qp::kFormSettings, 1019, QZ(post_mark_validation_distance), 1, 10, 0, 250,
           "Post-Mark Validation Distance", LengthFormat::kValidation),
    Flag(qp::kFormSettings, 1900, kQzOptions, 4, 0x2, Off, kByEnabled),
    List(qp::kFormSettings, 1901, QZ(mark_threshold_correction), MarkThresholdList, NoSelection::kWriteLast,
         ListDecode::kMatchOrLast),
    Flag(qp::kFormSettings, 1902, kQzOptions, 4, 0x100000, On, kByDisabled),
    // Font Settings
    List(qp::kFontSettings, 1905, QZ(font_set), FontSetList, NoSelection::kWrite255),
    List(qp::kFontSettings, 1906, QZ(character_set), CharacterSetList, NoSelection::kWrite255),
    List(qp::kFontSettings, 1907, QZ(character_dimension), CharacterDimensionList, NoSelection::kWrite255),
    ShownOnly(List(qp::kFontSettings, 1908, QZ(character_encoding_mode), EncodingModeList, NoSelection::kKeep)),
    List(qp::kFontSettings, 1909, QZ(code_page), CodePageList, NoSelection::kKeep, ListDecode::kMatchOrFirst),
    Area(qp::kFontSettings, 1910, kQzFont, 4, 0x000F, MagnificationList),
    Area(qp::kFontSettings, 1911, kQzFont, 4, 0x00F0, MagnificationList),
    Area(qp::kFontSettings, 1912, kQzFont, 4, 0x0F00, UnderliningList),
    Flag(qp::kFontSettings, 1914, kQzFont, 4, 0x1000, Off, kByEnabled, NoSelection::kSetBits),
    Flag(qp::kFontSettings, 1913, kQzFont, 4, 0x2000, Off, kByEnabled, NoSelection::kSetBits),
    Flag(qp::kFontSettings, 1915, kQzFont, 4, 0x4000, Off, kByEnabled, NoSelection::kSetBits),
    Flag(qp::kFontSettings, 1916, kQzFont, 4, 0x8000, Off, kByEnabled, NoSelection::kSetBits),
    Whole(qp::kFontSettings, 1917, QZ(character_spacing), 1, 32, false, " dots"),
    Whole(qp::kFontSettings, 1918, QZ(line_spacing), 1, 255, true, " dots"),
    WithDisplay(Length(qp::kFontSettings, 1919, QZ(left_margin), 2, 10, 0, 65000, "Left Margin"), 10000,
                LengthFormat::kUnsigned),
    // Sensor Settings
    Area(qp::kSensorSettings, 1022, kQzSensors, 2, 0x0700, SensorKindList),
    Flag(qp::kSensorSettings, 1024, kQzSensors, 2, 0x0800, SignalLevelList, 0),
    Area(qp::kSensorSettings, 1021, kQzSensors, 2, 0x7000, SensorKindList),
    Flag(qp::kSensorSettings, 1023, kQzSensors, 2, 0x8000, SignalLevelList, 0),
    List(qp::kSensorSettings, 1025, QZ(paper_entry_sensor_current), EntryCurrentList, NoSelection::kWrite255,
         ListDecode::kMatchOrKeep),
    List(qp::kSensorSettings, 1028, QZ(paper_exit_sensor_current), ExitCurrentList, NoSelection::kWrite255,
         ListDecode::kMatchOrKeep),
    List(qp::kSensorSettings, 1029, QZ(presenter_exit_sensor_current), ExitCurrentList, NoSelection::kWrite255,
         ListDecode::kMatchOrKeep),
    List(qp::kSensorSettings, 1026, QZ(minimum_dynamic_entry_current), MinimumEntryCurrentList,
         NoSelection::kWrite255, ListDecode::kMatchOrKeep),
    List(qp::kSensorSettings, 1027, QZ(maximum_dynamic_entry_current), MaximumEntryCurrentList,
         NoSelection::kWrite255, ListDecode::kMatchOrKeep),
};
#undef QZ

// ---- The first-edition block ------------------------------------------------

namespace fp = first_page;
// Same scheme as for the other block, over the first-edition struct.
#define FE(field) offsetof(FirstEditionConfigurationBlock, field)
constexpr size_t kFeOptions = FE(option_flags);
constexpr size_t kFeSensors = FE(sensor_word);
// Start of eleven consecutive bytes, each with its own row below.
constexpr size_t kFeBurn = FE(burn_time_corrections);

// Most lengths here are in 0.001 mm, hence scale 1000, but the two validation distances are single
// bytes in 0.1 mm and keep scale 10. Mark length and paper-end detect distance have only 16 bits,
// which hold 65.535 mm, while their edit range goes to 100.0 mm; these are the rows for which
// EncodeField can refuse an entry. The burn-time ids do not rise with the offsets: byte 3 belongs
// to 1045 and byte 4 to 1044.
const ConfigurationField kFirstEditionFields[] = {
    // Printer Settings
    Text(fp::kPrinterSettings, 1901, FE(serial_number), 16),
    Text(fp::kPrinterSettings, 1902, FE(part_number), 16),
    List(fp::kPrinterSettings, 1903, FE(customer_flags), CustomerFlagsList, NoSelection::kKeep),
    Flag(fp::kPrinterSettings, 1041, kFeOptions, 4, 0x1000, Off, kByEnabled, NoSelection::kSetBits),
    Flag(fp::kPrinterSettings, 1042, kFeOptions, 4, 0x4000, Off, kByEnabled, NoSelection::kSetBits),
    List(fp::kPrinterSettings, 1006, FE(baud_rate_index), BaudRateList, NoSelection::kKeep),
    Parity(fp::kPrinterSettings, 1008, FE(parity_on)),
    DataBits(fp::kPrinterSettings, 1007, FE(data_bits)),
    List(fp::kPrinterSettings, 1009, FE(stop_bits), StopBitsList, NoSelection::kKeep),
    List(fp::kPrinterSettings, 1010, FE(flow_control), FlowControlList, NoSelection::kKeep),
    List(fp::kPrinterSettings, 1011, FE(block_host), BlockHostList, NoSelection::kKeep),
    List(fp::kPrinterSettings, 1012, FE(wide_character_set), WideCharacterSetList, NoSelection::kKeep),
    // Control Settings (1)
    Flag(fp::kControlSettings1, 1042, kFeOptions, 4, 0x4, On, kByDisabled),
    Flag(fp::kControlSettings1, 1043, kFeOptions, 4, 0x8, On, kByDisabled),
    Flag(fp::kControlSettings1, 1044, kFeOptions, 4, 0x10, Off, kByEnabled),
    Flag(fp::kControlSettings1, 1045, kFeOptions, 4, 0x20, On, kByDisabled),
    Length(fp::kControlSettings1, 1019, FE(paper_feed_on_paper_load), 4, 1000, 0, 10000, "Paper feed on paper Load (mm)"),
    Flag(fp::kControlSettings1, 1050, kFeOptions, 4, 0x80000, On, kByDisabled),
    Flag(fp::kControlSettings1, 1046, kFeOptions, 4, 0x40, On, kByDisabled),
    Flag(fp::kControlSettings1, 1047, kFeOptions, 4, 0x80, Off, kByEnabled),
    Flag(fp::kControlSettings1, 1048, kFeOptions, 4, 0x100, Off, kByEnabled),
    List(fp::kControlSettings1, 1041, FE(park_position), ParkPositionList, NoSelection::kKeep,
         ListDecode::kMatchOrFirst),
    Flag(fp::kControlSettings1, 1054, kFeOptions, 4, 0x8000, Off, kByEnabled),
    Length(fp::kControlSettings1, 1070, FE(print_start_correction), 2, 1000, -300, 300, "Print Start Correction (mm)",
           LengthFormat::kSigned),
    Flag(fp::kControlSettings1, 1049, kFeOptions, 4, 0x2000, Off, kByEnabled),
    Length(fp::kControlSettings1, 1069, FE(paper_presentation_offset), 4, 1000, 0, 1000,
           "Paper Presentation Offset (mm)"),
    Whole(fp::kControlSettings1, 1066, FE(paper_removal_period), 2, 60, false, " s"),
    Flag(fp::kControlSettings1, 1055, kFeOptions, 4, 0x10000, Off, kByEnabled),
    // Control Settings (2)
    Flag(fp::kControlSettings2, 1050, kFeOptions, 4, 0x1, Off, kByEnabled),
    Flag(fp::kControlSettings2, 1051, kFeOptions, 4, 0x200, Off, kByEnabled),
    Flag(fp::kControlSettings2, 1052, kFeOptions, 4, 0x400, Off, kByEnabled),
    Flag(fp::kControlSettings2, 1053, kFeOptions, 4, 0x800, Off, kByEnabled),
    Flag(fp::kControlSettings2, 1054, kFeOptions, 4, 0x40000, On, kByEnabled),
    // Paper Settings
    Length(fp::kPaperSettings, 1015, FE(form_length), 4, 1000, 0, 10000, "Form Length  (mm)"),
    Length(fp::kPaperSettings, 1017, FE(mark_length), 2, 1000, 0, 1000, "Mark Length (mm)"),
    Length(fp::kPaperSettings, 1016, FE(mark_cut_offset), 4, 1000, 0, 10000, "Mark-Cut Offset (mm)"),
    Length(fp::kPaperSettings, 1035, FE(paper_end_detect_distance), 2, 1000, 0, 1000,
           "Paper-End Detect Distance (mm)"),
    Length(fp::kPaperSettings, 1071, FE(mark_cut_correction), 2, 1000, -300, 300, "Mark Cut Correction (mm)",
           LengthFormat::kSigned),
    Flag(fp::kPaperSettings, 1900, kFeOptions, 4, 0x2, Off, kByEnabled),
    List(fp::kPaperSettings, 1901, FE(mark_threshold_correction), MarkThresholdList, NoSelection::kWriteLast,
         ListDecode::kMatchOrLast),
    Flag(fp::kPaperSettings, 1902, kFeOptions, 4, 0x100000, On, kByDisabled),
    Length(fp::kPaperSettings, 1018, FE(pre_mark_validation_distance), 1, 10, 0, 250,
           "Pre-Mark Validation Distance (mm)", LengthFormat::kValidation),
    Length(fp::kPaperSettings, 1019, FE(post_mark_validation_distance), 1, 10, 0, 250,
           "Post-Mark Validation Distance (mm)", LengthFormat::kValidation),
    // Print Settings
    Speed(fp::kPrintSettings, 1055, FE(default_print_speed), 3500),
    Speed(fp::kPrintSettings, 1056, FE(paper_load_speed), 1500),
    Speed(fp::kPrintSettings, 1057, FE(paper_advance_speed), 1500),
    Speed(fp::kPrintSettings, 1058, FE(paper_reverse_speed), 1500),
    Signed(List(fp::kPrintSettings, 1020, FE(default_print_density), DensityList, NoSelection::kKeep,
                ListDecode::kDensity)),
    Flag(fp::kPrintSettings, 1021, kFeOptions, 4, 0x20000, Off, kByEnabled),
    List(fp::kPrintSettings, 1013, FE(dot_history_factor), DotHistoryFactorList, NoSelection::kWriteZero,
         ListDecode::kDotHistoryFactor),
    List(fp::kPrintSettings, 1014, FE(multi_strobe_factor), MultiStrobeList, NoSelection::kKeep),
    BurnTime(fp::kPrintSettings, 1018, kFeBurn + 0),
    BurnTime(fp::kPrintSettings, 1042, kFeBurn + 1),
    BurnTime(fp::kPrintSettings, 1043, kFeBurn + 2),
    BurnTime(fp::kPrintSettings, 1045, kFeBurn + 3),
    BurnTime(fp::kPrintSettings, 1044, kFeBurn + 4),
    BurnTime(fp::kPrintSettings, 1046, kFeBurn + 5),
    BurnTime(fp::kPrintSettings, 1047, kFeBurn + 6),
    BurnTime(fp::kPrintSettings, 1048, kFeBurn + 7),
    BurnTime(fp::kPrintSettings, 1049, kFeBurn + 8),
    BurnTime(fp::kPrintSettings, 1050, kFeBurn + 9),
    BurnTime(fp::kPrintSettings, 1051, kFeBurn + 10),
    // Sensor Settings
    Area(fp::kSensorSettings, 1022, kFeSensors, 2, 0x0700, SensorKindList),
    Flag(fp::kSensorSettings, 1024, kFeSensors, 2, 0x0800, SignalLevelList, 0),
    Area(fp::kSensorSettings, 1021, kFeSensors, 2, 0x7000, SensorKindList),
    Flag(fp::kSensorSettings, 1023, kFeSensors, 2, 0x8000, SignalLevelList, 0),
    List(fp::kSensorSettings, 1025, FE(paper_entry_sensor_current), EntryCurrentList, NoSelection::kWrite255,
         ListDecode::kMatchOrKeep),
    List(fp::kSensorSettings, 1028, FE(paper_exit_sensor_current), ExitCurrentList, NoSelection::kWrite255,
         ListDecode::kMatchOrKeep),
    List(fp::kSensorSettings, 1029, FE(presenter_exit_sensor_current), ExitCurrentList, NoSelection::kWrite255,
         ListDecode::kMatchOrKeep),
    List(fp::kSensorSettings, 1026, FE(minimum_dynamic_entry_current), MinimumEntryCurrentList,
         NoSelection::kWrite255, ListDecode::kMatchOrKeep),
    List(fp::kSensorSettings, 1027, FE(maximum_dynamic_entry_current), MaximumEntryCurrentList,
         NoSelection::kWrite255, ListDecode::kMatchOrKeep),
};
#undef FE

// The option word's offset is kept beside the table because the encoder clears that word before it
// applies any row. It is 51 here and 63 in the first edition.
const EditionLayout kQzLayout{Edition::kQz, kQzBlockLength, static_cast<uint16_t>(kQzOptions), kQzFields};
const EditionLayout kFirstEditionLayout{Edition::kFirst, kFirstEditionBlockLength,
                                        static_cast<uint16_t>(kFeOptions), kFirstEditionFields};

// ---- Stored integers --------------------------------------------------------

uint64_t GetRaw(std::span<const uint8_t> block, size_t offset, uint8_t width) {
  // Reads little-endian by going from the highest byte down: 14 05 gives 0x0514, which is 1300.
  // There is no bounds check here; the public functions compare the block's size with the layout
  // before any row is handled.
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | block[offset + i];
  return value;
}

int64_t GetValue(std::span<const uint8_t> block, const ConfigurationField& field) {
  const uint64_t raw = GetRaw(block, field.offset, field.width);
  if (!field.is_signed) return static_cast<int64_t>(raw);
  const unsigned bits = 8u * field.width;
  const uint64_t sign = uint64_t{1} << (bits - 1);
  // Flipping the sign bit and subtracting its weight extends the sign from any width. For two
  // bytes, 0xFED4 ^ 0x8000 is 32468, and less 32768 that is -300.
  return static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
}

void PutRaw(std::span<uint8_t> block, size_t offset, uint8_t width, uint64_t value) {
  // Writes the low `width` bytes, lowest first, and drops the rest without notice, so the caller
  // must have limited the value. A negative number converted to unsigned comes out as two's
  // complement: -300 gives D4 FE.
  for (size_t i = 0; i < width; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Two bytes take 0 to 65535 unsigned, or -32768 to 32767 signed. The shifts need a width below 8
// bytes; the tables use at most 4.
bool Fits(int64_t value, const ConfigurationField& field) {
  const unsigned bits = 8u * field.width;
  if (field.is_signed) {
    const int64_t limit = int64_t{1} << (bits - 1);
    return value >= -limit && value < limit;
  }
  return value >= 0 && static_cast<uint64_t>(value) < (uint64_t{1} << bits);
}

// ---- Reading the edits -------------------------------------------------------

// The number at the start of an edit's text, as the dialog reads it; nothing
// when the text does not begin with one.
std::optional<double> LeadingDecimal(const std::string& text) {
  // strtod skips leading white space and stops at the first character that cannot belong to the
  // number, so a decoded text such as "012.5 mm" reads back as 12.5. The decimal point is that of
  // the current C locale, which Format uses too.
  const char* start = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  // A NaN would pass through std::clamp unchanged, and converting it to an integer is undefined.
  // Infinity may pass, because the caller's clamp turns it into a limit.
  if (end == start || std::isnan(value)) return std::nullopt;
  return value;
}

// A whole number of the edit, saturating instead of wrapping: digits beyond
// any sensible entry mean "as much as the field takes".
std::optional<uint64_t> LeadingUnsigned(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  // A minus sign also ends up here, so "-5" counts as no number and leaves the field alone;
  // strtoul would accept it and wrap it to a huge value.
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Capping after every digit keeps the next value * 10 far below the 64-bit limit, however many
    // digits follow: "99999999999" stays at 4294967295. It also leaves room for the speed field's
    // own multiplication by 10.
    value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), UINT32_MAX);
  }
  return value;
}

std::optional<int64_t> LeadingSigned(const std::string& text) {
  const char* start = text.c_str();
  char* end = nullptr;
  // Base 10 is fixed so that the leading zeros of a decoded burn time, as in "+010 us", are not
  // taken for octal. Digits beyond the range make strtoll return its largest or smallest value,
  // which the caller then clamps.
  const long long value = std::strtoll(start, &end, 10);
  if (end == start) return std::nullopt;
  return value;
}

// The pattern must hold exactly one conversion for a double. Longer results would be cut to 63
// characters; the clamped lengths passed in stay far below that.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const char* LengthPattern(LengthFormat format) {
  // The field width counts the sign and the decimal point. For 5 mm the patterns give "+05.0 mm",
  // "05.0 mm" and, for unsigned, "005.0 mm".
  switch (format) {
    case LengthFormat::kSigned: return "%+05.1lf mm";
    case LengthFormat::kValidation: return "%04.1lf mm";
    case LengthFormat::kUnsigned: break;
  }
  return "%05.1lf mm";
}

// ---- One field each way -----------------------------------------------------

void EncodeField(const ConfigurationField& field, const ControlValue& control, std::span<uint8_t> block,
                 std::vector<FieldRefusal>& refusals) {
  // Stays null for kinds without a list, which makes `selected` false for them.
  const ConfigurationList* list = field.list ? &field.list() : nullptr;
  const int selection = control.selection;
  // A negative index or one past the end counts as no selection, so the list accesses below cannot
  // run out of range. The sign test must precede the cast, which would turn -1 into a huge number.
  const bool selected = list && selection >= 0 && static_cast<size_t>(selection) < list->size();
  switch (field.kind) {
    case FieldKind::kText: {
      // Longer text is cut to the limit, which leaves room for the NUL. Bytes after the NUL keep
      // their old content, and an empty text clears the field by writing just the NUL.
      const size_t length = std::min<size_t>(control.text.size(), field.limit);
      std::copy_n(control.text.begin(), length, block.begin() + field.offset);
      block[field.offset + length] = 0;
      return;
    }
    case FieldKind::kLength: {
      const std::optional<double> entered = LeadingDecimal(control.text);
      // Without a number the block keeps its present value. The speed, whole-number and burn-time
      // cases do the same.
      if (!entered) return;
      // The limits are in tenths, so 10000 means 1000.0 mm. Clamping before the cast below also
      // keeps that cast in range for huge or infinite entries.
      const double millimetres = std::clamp(*entered, field.edit_minimum / 10.0, field.edit_maximum / 10.0);
      // Cuts toward zero: at scale 10, 12.34 mm becomes 123 and -12.34 mm becomes -123.
      const auto stored = static_cast<int64_t>(std::trunc(millimetres * field.scale));
      // A first-edition mark length of 80 mm is 80000 units and is refused here. Its low 16 bits
      // would be 14464, or 14.464 mm.
      if (!Fits(stored, field)) {
        // Cut to its low bits, the value would come back from the printer
        // unchanged and pass the read-back, yet mean another length.
        const double most = static_cast<double>((uint64_t{1} << (8u * field.width)) - 1) / field.scale;
        char message[200];
        // The label is a string_view and need not end in a NUL, so its length is passed along. The
        // maximum printed is the unsigned one; the signed rows of both tables reach at most 30000
        // units and fit their two bytes.
        std::snprintf(message, sizeof message, "%.*s: %.3f mm does not fit the printer's field (at most %.3f mm).",
                      static_cast<int>(field.label.size()), field.label.data(), millimetres, most);
        // The field keeps its old bytes and the other rows are still encoded, so the returned
        // refusals are the only sign that an entry was not taken.
        refusals.push_back({field.key, message});
        return;
      }
      PutRaw(block, field.offset, field.width, static_cast<uint64_t>(stored));
      return;
    }
    case FieldKind::kSpeed: {
      const std::optional<uint64_t> entered = LeadingUnsigned(control.text);
      if (!entered) return;
      // The entry is turned into 0.1 mm/s before the clamp, since the limits are in that unit: 130
      // gives 1300, 5 gives 50 and is raised to 100, and 400 against a maximum of 3500 gives 3500.
      PutRaw(block, field.offset, field.width, std::clamp<uint64_t>(*entered * 10, field.minimum, field.maximum));
      return;
    }
    case FieldKind::kWholeNumber: {
      const std::optional<uint64_t> entered = LeadingUnsigned(control.text);
      if (!entered) return;
      uint64_t value = *entered;
      if (value > field.limit) value = field.wrap_to_zero ? 0 : field.limit;
      PutRaw(block, field.offset, field.width, value);
      return;
    }
    case FieldKind::kBurnTime: {
      const std::optional<int64_t> entered = LeadingSigned(control.text);
      if (!entered) return;
      // The clamp keeps the number inside a signed byte, and the cast then yields its two's
      // complement: -5 is stored as FB.
      PutRaw(block, field.offset, 1, static_cast<uint64_t>(std::clamp<int64_t>(*entered, -125, 125)));
      return;
    }
    case FieldKind::kList: {
      // Must come before the selection is looked at, or the dialog's value would overwrite the
      // printer's byte.
      if (field.shown_only) return;
      if (selected) {
        PutRaw(block, field.offset, field.width, static_cast<uint64_t>((*list)[static_cast<size_t>(selection)].value));
        return;
      }
      // Reached only with nothing selected. These cases write a single byte, which suits the list
      // rows of both tables, and kWriteLast needs a list that is not empty. Any other setting,
      // kKeep among them, leaves the byte as it was.
      switch (field.none) {
        case NoSelection::kWriteZero: block[field.offset] = 0; return;
        case NoSelection::kWrite255: block[field.offset] = 255; return;
        case NoSelection::kWriteLast: block[field.offset] = static_cast<uint8_t>(list->back().value); return;
        default: return;
      }
    }
    case FieldKind::kParity:
      if (!selected) return;
      // Selections 0, 1 and 2 give the byte pairs 00 01, 01 00 and 01 01: parity off, on but not
      // even, and on and even. DecodeField reverses this.
      block[field.offset] = selection == 0 ? 0 : 1;
      block[field.offset + 1] = selection == 1 ? 0 : 1;
      return;
    case FieldKind::kDataBits:
      // Every valid selection writes the same 1, and decoding shows entry 0 whatever the byte
      // holds.
      if (selected) block[field.offset] = 1;
      return;
    case FieldKind::kFlag: {
      uint64_t word = GetRaw(block, field.offset, field.width);
      // With set_by 0, selection 0 sets the bit and selection 1 clears it. The bit is written in
      // every case; there is no outcome that keeps the old one.
      const bool set = selected ? selection == field.set_by : field.none == NoSelection::kSetBits;
      word = set ? word | field.mask : word & ~uint64_t{field.mask};
      PutRaw(block, field.offset, field.width, word);
      return;
    }
    case FieldKind::kBitArea: {
      uint64_t word = GetRaw(block, field.offset, field.width);
      const int shift = std::countr_zero(field.mask);
      // For mask 0x0700 the shift is 8, so selection 3 becomes 0x0300; the mask stops a larger
      // index from spilling into neighbouring bits. Nothing selected fills the area with ones,
      // which decodes as no selection again if the list has no entry at that index.
      const uint64_t bits = selected ? (static_cast<uint64_t>(selection) << shift) & field.mask : field.mask;
      word = (word & ~uint64_t{field.mask}) | bits;
      PutRaw(block, field.offset, field.width, word);
      return;
    }
  }
}

// The first of several equal values wins; -1 means that none matches.
int MatchingEntry(const ConfigurationList& list, int64_t value) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].value == value) return static_cast<int>(i);
  }
  return -1;
}

// `previous` is the selection the control had before decoding. Only kMatchOrKeep uses it, so that
// an unknown value leaves the control as it was.
int SelectionOf(const ConfigurationField& field, int64_t value, int previous) {
  const ConfigurationList& list = field.list();
  const int last = static_cast<int>(list.size()) - 1;
  const int match = MatchingEntry(list, value);
  switch (field.decode) {
    case ListDecode::kMatchOrNone: return match;
    case ListDecode::kMatchOrLast: return match >= 0 ? match : last;
    case ListDecode::kMatchOrFirst: return match >= 0 ? match : 0;
    case ListDecode::kMatchOrKeep: return match >= 0 ? match : previous;
    case ListDecode::kDensity: {
      // Computed in steps of 5 from -100 instead of matched, so a density between two steps still
      // selects an entry: 0 gives index 20, and 7 gives 107 / 5 = 21, the same as 5. An index
      // outside the list gives no selection.
      const int64_t index = (value + 100) / 5;
      return index >= 0 && index <= last ? static_cast<int>(index) : -1;
    }
    // Rounds up to the next step of 5: 0 gives index 0, 1 to 5 give 1, and 6 gives 2. Values
    // beyond the list select its last entry.
    case ListDecode::kDotHistoryFactor: return static_cast<int>(std::min<int64_t>((value + 4) / 5, last));
  }
  return -1;
}

void DecodeField(const ConfigurationField& field, std::span<uint8_t> block, ControlValue& control) {
  switch (field.kind) {
    case FieldKind::kText: {
      // Ends the text even if the printer filled the whole field, and is the reason the block is
      // not const here. If the byte was not 0, the block no longer matches its stored checksum, so
      // a checksum test belongs before decoding.
      block[field.offset + field.limit] = 0;
      const auto* start = reinterpret_cast<const char*>(block.data() + field.offset);
      control.text.assign(start, std::find(start, start + field.limit, '\0'));
      return;
    }
    case FieldKind::kLength: {
      // A stored value outside the display range is shown as the nearest limit; the block itself
      // is not corrected.
      const double millimetres = std::clamp(static_cast<double>(GetValue(block, field)) / field.scale,
                                            field.display_minimum / 10.0, field.display_maximum / 10.0);
      control.text = Format(LengthPattern(field.format), millimetres);
      return;
    }
    case FieldKind::kSpeed:
      // The tenth is dropped, so 1305 shows as "130 mm/s". No speed limits are applied in this
      // direction.
      control.text = std::to_string(GetValue(block, field) / 10) + " mm/s";
      return;
    case FieldKind::kWholeNumber:
      // A value above the cap shows as the cap, even for a field that wraps to 0 on encoding: a
      // removal period of 75 reads "60 s".
      control.text = std::to_string(std::min<int64_t>(GetValue(block, field), field.limit)) + std::string(field.unit);
      return;
    case FieldKind::kBurnTime: {
      char text[16];
      // Gives a sign and at least three digits, such as "+005 us" or "-125 us". The clamp keeps
      // the text well inside the buffer.
      std::snprintf(text, sizeof text, "%+3.3d us", static_cast<int>(std::clamp<int64_t>(GetValue(block, field), -125, 125)));
      control.text = text;
      return;
    }
    case FieldKind::kList:
      control.selection = SelectionOf(field, GetValue(block, field), control.selection);
      return;
    case FieldKind::kParity:
      // The second byte counts only when the first is not 0, and any non-zero value is accepted as
      // on.
      control.selection = block[field.offset] == 0 ? 0 : block[field.offset + 1] != 0 ? 2 : 1;
      return;
    case FieldKind::kDataBits:
      control.selection = 0;
      return;
    case FieldKind::kFlag: {
      const bool set = (GetRaw(block, field.offset, field.width) & field.mask) != 0;
      // The other entry is 1 - set_by, which relies on a two-entry list.
      control.selection = set ? field.set_by : 1 - field.set_by;
      return;
    }
    case FieldKind::kBitArea: {
      // The inverse of the shift in EncodeField: 0x0300 under mask 0x0700 gives index 3. An index
      // past the end of the list becomes -1.
      const uint64_t index = (GetRaw(block, field.offset, field.width) & field.mask) >> std::countr_zero(field.mask);
      control.selection = index < field.list().size() ? static_cast<int>(index) : -1;
      return;
    }
  }
}

}  // namespace

// Any value other than kQz gets the first-edition layout.
const EditionLayout& LayoutOf(Edition edition) { return edition == Edition::kQz ? kQzLayout : kFirstEditionLayout; }

// `block` is input as well as output: pass the printer's last block or an initial one, because
// fields without a usable entry and bytes without a row keep what is in it.
std::vector<FieldRefusal> EncodeConfigurationBlock(Edition edition, const ConfigurationForm& form,
                                                   std::span<uint8_t> block) {
  const EditionLayout& layout = LayoutOf(edition);
  std::vector<FieldRefusal> refusals;
  // A block of the wrong length is left untouched and unsealed, and the returned list is empty as
  // on success, so the caller must pass the edition's exact length.
  if (block.size() != layout.block_length) return refusals;
  // Bits no list owns go out as 0, whatever the printer sent.
  PutRaw(block, layout.option_word_offset, 4, 0);
  // Stands in for controls the form does not contain. Their rows still run, so a missing flag is
  // still written and not skipped.
  static const ControlValue kEmpty;
  for (const ConfigurationField& field : layout.fields) {
    const auto found = form.find(field.key);
    EncodeField(field, found == form.end() ? kEmpty : found->second, block, refusals);
  }
  // Must follow the last row, since the checksum covers all bytes before it. It runs even when
  // there are refusals.
  SealBlock(block);
  return refusals;
}

// Updates `form` and does not replace it: entries for other keys stay, and the selections already
// there serve as the previous ones for kMatchOrKeep. A block of the wrong length changes nothing.
void DecodeConfigurationBlock(Edition edition, std::span<uint8_t> block, ConfigurationForm& form) {
  const EditionLayout& layout = LayoutOf(edition);
  if (block.size() != layout.block_length) return;
  // The lookup adds a default entry for a control not yet in the form, so after decoding every row
  // of the layout has one.
  for (const ConfigurationField& field : layout.fields) DecodeField(field, block, form[field.key]);
}

}  // namespace twl::configuration

/*
 * Builds byte images of printer answers field by field, decodes them and compares the resulting
 * texts and lit labels with literal expectations. An image helper fixes a record's length and puts
 * values at byte offsets, a Decode function turns those bytes into a result struct, and LitTexts
 * reduces its label array to the texts that are lit. The tests share no state, because each one
 * builds its own images. Inside this namespace plain testing means twl::answers::testing, so the
 * gmock names need their leading colons.
 */
#include "toolkit/answers/record_decoders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "toolkit/answers/tests/byte_image.h"
#include "toolkit/answers/tests/lit_texts.h"

namespace twl::answers {
namespace {

using testing::ByteImage;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

using ::twl::answers::testing::LitTexts;

// ---- Status ------------------------------------------------------------------

ByteImage StatusImage(uint32_t bits, uint8_t job, int16_t temperature, uint16_t voltage, uint8_t state,
                      uint16_t error) {
  // The fields are packed without padding, which puts the 16-bit temperature at the odd offset 5.
  // The last named field ends at byte 11, so bytes 12 and 13 count towards the required length of
  // 14 but are not set here.
  ByteImage image(14);
  image.U32(0, bits).U8(4, job).I16(5, temperature).U16(7, voltage).U8(9, state).U16(10, error);
  return image;
}

// The word 0x00008011 has bits 0, 4 and 15 set. Bits 0 and 4 light the two labels expected below,
// while bit 15 works in reverse and keeps PRINTER READY dark. The error 0x0101 splits into kind 1
// in the high byte and phase 1 in the low byte.
TEST(StatusDecoder, DecodesEveryFieldOfAKnownImage) {
  // Paper out with a paper jam during print, in the cold.
  const ByteImage image = StatusImage(0x00008011, 7, -5, 241, 7, 0x0101);
  const DecodedStatus d = DecodeStatus(image);
  // This has to be an ASSERT, because the last check dereferences record, which a failed decode
  // could not support.
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.status_bits, "[00008011]");
  EXPECT_EQ(d.state_number, "#07");
  EXPECT_EQ(d.state, "OUT OF PAPER");
  EXPECT_EQ(d.error, "[0101]");
  EXPECT_EQ(d.job_id, "7");
  // The literal is split before the C because a hex escape takes as many hex digits as follow it:
  // written in one piece, \xB0C would be read as a single escape that does not fit a char.
  EXPECT_EQ(d.head_temperature, "-05 \xB0" "C");
  EXPECT_EQ(d.board_voltage, "24.1 V");
  EXPECT_THAT(LitTexts(d.status_labels), ElementsAre("PRINTER ERROR", "PAPER OUT DETECTED"));
  EXPECT_THAT(LitTexts(d.error_kinds), ElementsAre("PAPER JAMMED"));
  EXPECT_THAT(LitTexts(d.error_phases), ElementsAre("DURING PRINT"));
  // The raw value stays reachable next to its text, so the sign of the 16-bit field is checked
  // apart from the formatting.
  EXPECT_EQ(d.record->head_temperature.value(), -5);
}

// PRINTER READY is lit while bit 15 is clear, so it turns up in the rows that test some other bit
// alone. It sits at position 15 of the label order: bits 0 to 14 list their label before it, bits
// 16 and up after it. PAR CUT HOLDING PRINT has no bit of its own and lights when bit 20 or bit 21
// is set, as the rows 0x100000 and 0x200000 show.
TEST(StatusDecoder, LabelsFollowTheirBits) {
  const struct {
    uint32_t bits;
    std::vector<std::string> lit;
  } cases[] = {
      {0x0, {"PRINTER READY"}},
      {0x8000, {}},
      {0x300000, {"PRINTER READY", "PAR CUT PRINT TAKEN", "PAR CUT PRINT REMOVED", "PAR CUT HOLDING PRINT"}},
      {0x100000, {"PRINTER READY", "PAR CUT PRINT TAKEN", "PAR CUT HOLDING PRINT"}},
      {0x200000, {"PRINTER READY", "PAR CUT PRINT REMOVED", "PAR CUT HOLDING PRINT"}},
      {0x1, {"PRINTER ERROR", "PRINTER READY"}},
      {0x2, {"PRINT HEAD TEMP ALERT", "PRINTER READY"}},
      {0x4, {"FLASH FAILURE", "PRINTER READY"}},
      {0x8, {"PRINTER STALLED", "PRINTER READY"}},
      {0x10, {"PAPER OUT DETECTED", "PRINTER READY"}},
      {0x20, {"PAPER LOW DETECTED", "PRINTER READY"}},
      {0x40, {"PAPER MARK DETECTED", "PRINTER READY"}},
      {0x80, {"PAPER IN CHUTE DETECTED", "PRINTER READY"}},
      {0x100, {"PRINT HEAD UP DETECTED", "PRINTER READY"}},
      {0x200, {"LAST PRINTOUT LOST", "PRINTER READY"}},
      {0x400, {"AUXILIARY SENSOR ACTIVE", "PRINTER READY"}},
      {0x800, {"SYSTEM FAILURE", "PRINTER READY"}},
      {0x1000, {"POWER FAILURE", "PRINTER READY"}},
      {0x2000, {"CUSTOMER FLAG #1", "PRINTER READY"}},
      {0x4000, {"CUSTOMER FLAG #2", "PRINTER READY"}},
      {0x10000, {"PRINTER READY", "PRINTER BUSY"}},
      {0x20000, {"PRINTER READY", "EEPROM FAILURE"}},
      {0x40000, {"PRINTER READY", "PRESENTER AVAILABLE"}},
      {0x80000, {"PRINTER READY", "PRESENTER ACTIVE"}},
      // Bits 22 to 31 light nothing; they show only in the hexadecimal value.
      {0xFFC08000, {}},
      {0xFFFFFFFF,
       {"PRINTER ERROR", "PRINT HEAD TEMP ALERT", "FLASH FAILURE", "PRINTER STALLED", "PAPER OUT DETECTED",
        "PAPER LOW DETECTED", "PAPER MARK DETECTED", "PAPER IN CHUTE DETECTED", "PRINT HEAD UP DETECTED",
        "LAST PRINTOUT LOST", "AUXILIARY SENSOR ACTIVE", "SYSTEM FAILURE", "POWER FAILURE", "CUSTOMER FLAG #1",
        "CUSTOMER FLAG #2", "PRINTER BUSY", "EEPROM FAILURE", "PRESENTER AVAILABLE", "PRESENTER ACTIVE",
        "PAR CUT PRINT TAKEN", "PAR CUT PRINT REMOVED", "PAR CUT HOLDING PRINT"}},
  };
  for (const auto& c : cases) {
    // Only the status word varies. The other fields keep plain values, 20 degrees, 24.0 V, state 3
    // and no error, so a difference can only come from the bits.
    const DecodedStatus d = DecodeStatus(StatusImage(c.bits, 0, 20, 240, 3, 0));
    // ElementsAreArray compares order as well as content, and for the row with an empty list it
    // demands that nothing is lit.
    EXPECT_THAT(LitTexts(d.status_labels), ElementsAreArray(c.lit)) << std::hex << c.bits;
  }
}

// The two halves are decoded independently. 0x0405 has no known kind but still shows phase 5, and
// 0x01FF still falls in the paper jam range 0x0100 to 0x01FF although 0xFF is no phase. Phase 0x0E
// is the first value past the table and lights nothing, as does phase 0.
TEST(StatusDecoder, ErrorLightsKindByRangeAndPhaseByLowByte) {
  const struct {
    uint16_t error;
    std::vector<std::string> kinds;
    std::vector<std::string> phases;
  } cases[] = {
      {0x0000, {}, {}},
      {0x0205, {"CUTTER JAMMED"}, {"DURING END OF PRINT"}},
      {0x0405, {}, {"DURING END OF PRINT"}},
      {0x0100, {"PAPER JAMMED"}, {}},
      {0x01FF, {"PAPER JAMMED"}, {}},
      {0x0302, {"PRESENTER JAMMED"}, {"DURING PAPER LOAD"}},
      {0x0003, {}, {"DURING PAPER END"}},
      {0x0104, {"PAPER JAMMED"}, {"DURING INITIALIZATION"}},
      {0x0106, {"PAPER JAMMED"}, {"WHILE IDLE"}},
      {0x0107, {"PAPER JAMMED"}, {"WHILE LOADING"}},
      {0x0308, {"PRESENTER JAMMED"}, {"WHILE PRESENTING"}},
      {0x0309, {"PRESENTER JAMMED"}, {"WHILE REJECTING"}},
      {0x030A, {"PRESENTER JAMMED"}, {"WHILE CANCELING"}},
      {0x020B, {"CUTTER JAMMED"}, {"DURING EJECT"}},
      {0x020C, {"CUTTER JAMMED"}, {"DURING TEST"}},
      {0x010D, {"PAPER JAMMED"}, {"WHILE COUPLING"}},
      {0x010E, {"PAPER JAMMED"}, {}},
      {0xFF01, {}, {"DURING PRINT"}},
  };
  for (const auto& c : cases) {
    const DecodedStatus d = DecodeStatus(StatusImage(0, 0, 20, 240, 3, c.error));
    EXPECT_THAT(LitTexts(d.error_kinds), ElementsAreArray(c.kinds)) << std::hex << c.error;
    EXPECT_THAT(LitTexts(d.error_phases), ElementsAreArray(c.phases)) << std::hex << c.error;
  }
  // The error word prints in lower-case hex with four digits, unlike the flash checksums, which
  // are expected in upper case.
  EXPECT_EQ(DecodeStatus(StatusImage(0, 0, 20, 240, 3, 0xABCD)).error, "[abcd]");
}

// The position in the list is the state number on the wire, so inserting a text in the middle
// would shift the meaning of those after it. The list has 28 entries, 0 to 27.
TEST(StatusDecoder, StateTableWithFallback) {
  const std::vector<std::string> expected = {
      "START",         "STARTING",         "INITIALIZING",      "IDLE",           "PRINTING",
      "FEEDING",       "ENDING PAPER",     "OUT OF PAPER",      "LOADING PAPER",  "ENDING PRINT",
      "ERROR",         "UNJAMMING",        "EXCHANGING DATA",   "PRINTER STALLED", "FEEDING FORM",
      "PRINT HEAD UP", "PRESENTING",       "CHECKING CUTTER",   "EJECTING PAPER", "PARKING",
      "PARKED",        "UNPARKING",        "PRE-PULLING PAPER", "STARTING PRINT", "POSITIONING PAPER",
      "DECOUPLING PAPER", "PAPER DECOUPLED", "COUPLING PAPER"};
  for (size_t state = 0; state < expected.size(); ++state) {
    const DecodedStatus d = DecodeStatus(StatusImage(0, 0, 20, 240, static_cast<uint8_t>(state), 0));
    EXPECT_EQ(d.state, expected[state]) << state;
  }
  // A number outside the table still shows as it is, so only the text falls back. 28 is the first
  // value past the end and pins the table's size, and 255 shows that the number is padded to two
  // digits but not cut to them.
  const DecodedStatus unknown = DecodeStatus(StatusImage(0, 0, 20, 240, 40, 0));
  EXPECT_EQ(unknown.state_number, "#40");
  EXPECT_EQ(unknown.state, "UNKNOWN");
  EXPECT_EQ(DecodeStatus(StatusImage(0, 0, 20, 240, 28, 0)).state, "UNKNOWN");
  EXPECT_EQ(DecodeStatus(StatusImage(0, 0, 20, 240, 255, 0)).state_number, "#255");
}

// Temperatures carry a sign, also for zero, and at least two digits: -5 becomes -05, while 150
// keeps its three. Voltages arrive in tenths of a volt, so 5 reads 0.5 V and the largest 16-bit
// value, 65535, reads 6553.5 V.
TEST(StatusDecoder, TemperaturesAndVoltages) {
  const struct {
    int16_t celsius;
    const char* text;
  } temperatures[] = {
      {-40, "-40 \xB0" "C"}, {-5, "-05 \xB0" "C"}, {-1, "-01 \xB0" "C"},    {0, "+00 \xB0" "C"},
      {7, "+07 \xB0" "C"},   {65, "+65 \xB0" "C"}, {150, "+150 \xB0" "C"}, {-32768, "-32768 \xB0" "C"},
  };
  for (const auto& t : temperatures) {
    EXPECT_EQ(DecodeStatus(StatusImage(0, 0, t.celsius, 240, 3, 0)).head_temperature, t.text) << t.celsius;
  }
  const struct {
    uint16_t tenths;
    const char* text;
  } voltages[] = {{0, "0.0 V"}, {5, "0.5 V"}, {240, "24.0 V"}, {65535, "6553.5 V"}};
  for (const auto& v : voltages) {
    EXPECT_EQ(DecodeStatus(StatusImage(0, 0, 20, v.tenths, 3, 0)).board_voltage, v.text) << v.tenths;
  }
}

// ---- Not-valid placeholders, every record ------------------------------------

// Every length but the record's own decodes as not valid.
std::vector<size_t> WrongLengths(size_t length) { return {0, 1, length - 1, length + 1, 255}; }

TEST(NotValidRecords, StatusShowsInvalidAndLightsNothing) {
  // For 14 this gives 0, 1, 13, 15 and 255 bytes. The two neighbours matter most: a check for "at
  // least 14" would let 15 through.
  for (size_t length : WrongLengths(14)) {
    // With bytes of 0xFF, a decoder that read them anyway would light nearly the whole label list.
    const std::vector<uint8_t> bytes(length, 0xFF);
    const DecodedStatus d = DecodeStatus(bytes);
    EXPECT_FALSE(d.valid()) << length;
    for (const std::string* text : {&d.status_bits, &d.state_number, &d.state, &d.error, &d.job_id,
                                    &d.head_temperature, &d.board_voltage}) {
      EXPECT_EQ(*text, "INVALID") << length;
    }
    // An all-zero status word would light PRINTER READY, so an empty list also shows that a
    // rejected answer is not treated as a record of zeros.
    EXPECT_THAT(LitTexts(d.status_labels), IsEmpty());
    EXPECT_THAT(LitTexts(d.error_kinds), IsEmpty());
    EXPECT_THAT(LitTexts(d.error_phases), IsEmpty());
    EXPECT_EQ(d.status_labels[15].text, "PRINTER READY");  // unlit, but the label is still there
  }
}

TEST(NotValidRecords, InformationShowsInvalid) {
  for (size_t length : WrongLengths(109)) {
    // The filler is a printable letter, so a decoder that ignored the length would show runs of A
    // in the text fields where INVALID is expected.
    const DecodedInformation d = DecodeInformation(std::vector<uint8_t>(length, 'A'));
    EXPECT_FALSE(d.valid());
    for (const std::string* text :
         {&d.protocol_revision, &d.part_number, &d.serial_number, &d.manufacturing_date, &d.configuration_code,
          &d.sensor_code, &d.feature_code, &d.firmware_part_number, &d.firmware_version, &d.firmware_build_date,
          &d.firmware_patch_code}) {
      EXPECT_EQ(*text, "INVALID") << length;
    }
  }
}

TEST(NotValidRecords, SensorsShowInvalidUndefinedAndUnread) {
  for (size_t length : WrongLengths(35)) {
    // As a descriptor 0x27 is meaningful: in the first sensor slot it reads ACTIVE and TLIGHT.
    // Texts of that sort would appear here if the descriptors were decoded in spite of the wrong
    // length.
    const DecodedSensors d = DecodeSensors(std::vector<uint8_t>(length, 0x27));
    EXPECT_FALSE(d.valid());
    EXPECT_EQ(d.analog_inputs, "INVALID");
    // These two measured rows fall back to INVALID, while the ten sensor rows below fall back to
    // UNDEFINED. The other columns use the same unread mark in both groups.
    for (const SensorRow* row : {&d.head_temperature, &d.board_voltage}) {
      EXPECT_EQ(row->value, "INVALID");
      EXPECT_EQ(row->kind, "<?>");
      EXPECT_EQ(row->reading, "<?>");
      EXPECT_EQ(row->voltage, "<?>");
    }
    for (const SensorRow& row : d.sensors) {
      EXPECT_EQ(row.value, "UNDEFINED") << row.label;
      EXPECT_EQ(row.kind, "<?>");
      EXPECT_EQ(row.reading, "<?>");
      EXPECT_EQ(row.voltage, "<?>");
      EXPECT_FALSE(row.fitted);
    }
  }
}

TEST(NotValidRecords, FlashShowsUndefinedAndUnread) {
  for (size_t length : WrongLengths(163)) {
    // A filler of 1 would decode as a good area, with status 1 reading CORRECT and two equal
    // checksum words of 0x0101, so any decoding of these bytes shows up in the checks.
    const DecodedFlash d = DecodeFlash(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(d.valid());
    for (const FlashAreaRow& row : d.areas) {
      EXPECT_EQ(row.information, "UNDEFINED") << row.name;
      EXPECT_EQ(row.checksum, "<?>");
      EXPECT_EQ(row.status, "<?>");
    }
  }
}

TEST(NotValidRecords, PresenterShowsInvalidAndUndefinedCounts) {
  // The length check comes before the availability flag: with a wrong length the type reads
  // INVALID even when available is false, and not NO PRESENTER AVAILABLE.
  for (bool available : {true, false}) {
    for (size_t length : WrongLengths(26)) {
      const DecodedPresenter d = DecodePresenter(std::vector<uint8_t>(length, 1), available);
      EXPECT_FALSE(d.valid());
      for (const std::string* text : {&d.type, &d.status_bits, &d.state_number, &d.state}) {
        EXPECT_EQ(*text, "INVALID");
      }
      for (const std::string* text : {&d.pages_loaded, &d.pages_processed, &d.pages_ejected, &d.pages_rejected}) {
        EXPECT_EQ(*text, "UNDEFINED");
      }
      // Bytes of 1 make a status word of 0x0101, which would light PRESENTER READY and PRESENTER
      // JAMMED if it were read.
      EXPECT_THAT(LitTexts(d.status_labels), IsEmpty());
    }
  }
}

TEST(NotValidRecords, CountersShowUndefined) {
  for (size_t length : WrongLengths(39)) {
    // Read as a 32-bit count, this filler would print 16843009, which cannot be mistaken for the
    // placeholder.
    const DecodedLifeCycle d = DecodeLifeCycle(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(d.valid());
    for (const std::string* text : {&d.time_powered, &d.distance_stepped, &d.distance_burned, &d.paper_transported,
                                    &d.system_starts, &d.hard_resets, &d.paper_cuts, &d.paper_loads}) {
      EXPECT_EQ(*text, "UNDEFINED");
    }
  }
  for (size_t length : WrongLengths(63)) {
    const DecodedRecordedData d = DecodeRecordedData(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(d.valid());
    for (const std::string* text :
         {&d.time_powered, &d.distance_stepped, &d.distance_burned, &d.distance_burned_below_0c,
          &d.distance_burned_above_50c, &d.distance_burned_above_70c, &d.system_starts, &d.presenter_jams,
          &d.hard_resets, &d.paper_cuts, &d.paper_loads, &d.paper_jams, &d.cutter_jams, &d.flash_writes,
          &d.eeprom_writes, &d.paper_transported}) {
      EXPECT_EQ(*text, "UNDEFINED");
    }
  }
}

// A decoder handed a window into a larger buffer reads only that window: the
// bytes around it are poison that would show in the texts.
TEST(NotValidRecords, DecoderStaysInsideItsWindow) {
  std::vector<uint8_t> buffer(200, 0xEE);
  const ByteImage image = StatusImage(0x10, 1, 20, 240, 3, 0);
  std::copy(image.bytes().begin(), image.bytes().end(), buffer.begin() + 50);
  // The span has to be exactly 14 bytes long, or the decoder would reject it as not valid. Reading
  // from the start of the buffer instead would turn the status bits into [eeeeeeee].
  const DecodedStatus d = DecodeStatus(std::span<const uint8_t>(buffer).subspan(50, 14));
  EXPECT_EQ(d.status_bits, "[00000010]");
  EXPECT_EQ(d.error, "[0000]");
}

// ---- Information -------------------------------------------------------------

ByteImage InformationImage() {
  // The text fields are 17 bytes wide at 1, 18, 35 and 64, then 11 bytes at 81 and 13 bytes at 92.
  // Each begins where the field before it ends, and the four-byte code at 105 closes the record at
  // 109. The texts here are shorter than their fields, and the zero bytes behind them end them.
  ByteImage image(109);
  image.U8(0, 3)
      .Text(1, "PN-4711-37")
      .Text(18, "SN0001234")
      .Text(35, "2018-07-02")
      .U32(52, 0x00001137)
      .U32(56, 0x0000015F)
      .U32(60, 0xDEADBEEF)
      .Text(64, "FW-QZ-37")
      .Text(81, "V2.04")
      .Text(92, "Jul 02 2018")
      .U32(105, 0x80000001);
  return image;
}

TEST(InformationDecoder, DecodesEveryFieldOfAKnownImage) {
  const DecodedInformation d = DecodeInformation(InformationImage());
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.protocol_revision, "3");
  EXPECT_EQ(d.part_number, "PN-4711-37");
  EXPECT_EQ(d.serial_number, "SN0001234");
  EXPECT_EQ(d.manufacturing_date, "2018-07-02");
  EXPECT_EQ(d.configuration_code, "[00001137]");
  EXPECT_EQ(d.sensor_code, "[0000015f]");
  EXPECT_EQ(d.feature_code, "[deadbeef]");
  EXPECT_EQ(d.firmware_part_number, "FW-QZ-37");
  EXPECT_EQ(d.firmware_version, "V2.04");
  EXPECT_EQ(d.firmware_build_date, "Jul 02 2018");
  EXPECT_EQ(d.firmware_patch_code, "[80000001]");
}

// Only the three identity texts are replaced when empty, and each is judged by itself: clearing
// one must leave the other two as they were.
TEST(InformationDecoder, EmptyIdentityTextsReadUndefinedEachOnItsOwn) {
  const size_t offsets[] = {1, 18, 35};
  for (size_t empty : offsets) {
    ByteImage image = InformationImage();
    // Zeroing the first byte alone is enough to empty the text. The rest of the old text stays in
    // the field, which also checks that reading stops at the first zero.
    image.U8(empty, 0);
    const DecodedInformation d = DecodeInformation(image);
    EXPECT_EQ(d.part_number, empty == 1 ? "UNDEFINED" : "PN-4711-37");
    EXPECT_EQ(d.serial_number, empty == 18 ? "UNDEFINED" : "SN0001234");
    EXPECT_EQ(d.manufacturing_date, empty == 35 ? "UNDEFINED" : "2018-07-02");
  }
  // The firmware texts are shown as they stand, also when empty.
  ByteImage image = InformationImage();
  image.U8(81, 0).U8(64, 0).U8(92, 0);
  const DecodedInformation d = DecodeInformation(image);
  EXPECT_EQ(d.firmware_version, "");
  EXPECT_EQ(d.firmware_part_number, "");
  EXPECT_EQ(d.firmware_build_date, "");
}

TEST(InformationDecoder, FullFieldsAreReadWithinTheirWidth) {
  // Every text field filled to its last byte, with no terminator: each text
  // ends at its field, never running into the next one.
  ByteImage image(109);
  image.Text(1, std::string(17, 'P')).Text(18, std::string(17, 'S')).Text(35, std::string(17, 'D'));
  // These codes are made of printable digit bytes, so a date that ran past byte 51 would pick up
  // 1111 instead of stopping at a zero. Each word repeats a single byte, so byte order makes no
  // difference.
  image.U32(52, 0x31313131).U32(56, 0x32323232).U32(60, 0x33333333);
  // The version and build date fields adjoin, so an overrun of the 11 version bytes would show as
  // V followed by B.
  image.Text(64, std::string(17, 'F')).Text(81, std::string(11, 'V')).Text(92, std::string(13, 'B'));
  image.U32(105, 0x34343434);
  const DecodedInformation d = DecodeInformation(image);
  EXPECT_EQ(d.part_number, std::string(17, 'P'));
  EXPECT_EQ(d.serial_number, std::string(17, 'S'));
  EXPECT_EQ(d.manufacturing_date, std::string(17, 'D'));
  EXPECT_EQ(d.firmware_part_number, std::string(17, 'F'));
  EXPECT_EQ(d.firmware_version, std::string(11, 'V'));
  EXPECT_EQ(d.firmware_build_date, std::string(13, 'B'));
}

TEST(InformationDecoder, TextsKeepTheirCodePageBytes) {
  ByteImage image = InformationImage();
  // The new text fills bytes 18 to 23 and the zero at 24 ends it, ahead of the tail of SN0001234
  // still lying in the field. The bytes 0xB0 and 0xB5 must come through unchanged, with no
  // conversion to UTF-8.
  image.Text(18, "N\xB0 12\xB5").U8(24, 0);
  EXPECT_EQ(DecodeInformation(image).serial_number, "N\xB0 12\xB5");
}

// ---- Sensors -----------------------------------------------------------------

ByteImage SensorsImage() {
  ByteImage image(35);
  // Analog channel n is stored at byte 1 + n and holds n + 1. A reading in a result therefore
  // names its channel: [03] can only have come from ADC#02.
  for (uint8_t i = 0; i < 8; ++i) image.U8(1 + i, static_cast<uint8_t>(i + 1));
  return image;
}

// The head temperature and board voltage rows join two sources: the value comes from the 16-bit
// fields at 19 and 21, the reading from an analog channel. The channels are listed in two groups
// of four, parted by the byte 0xB7.
TEST(SensorsDecoder, AnalogLineTemperatureAndBoardVoltage) {
  ByteImage image = SensorsImage();
  image.I16(19, -12).U16(21, 238);
  const DecodedSensors d = DecodeSensors(image);
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.analog_inputs, "[01 02 03 04 \xB7 05 06 07 08]");
  EXPECT_EQ(d.head_temperature.value, "-12 \xB0" "C");
  EXPECT_EQ(d.head_temperature.kind, "N/A");
  EXPECT_EQ(d.head_temperature.reading, "[03]");  // ADC#02
  EXPECT_EQ(d.head_temperature.voltage, "0.1 V");
  EXPECT_EQ(d.board_voltage.value, "23.8 V");
  EXPECT_EQ(d.board_voltage.kind, "N/A");
  EXPECT_EQ(d.board_voltage.reading, "[02]");  // ADC#01

  ByteImage zeros(35);
  EXPECT_EQ(DecodeSensors(zeros).analog_inputs, "[00 00 00 00 \xB7 00 00 00 00]");
  ByteImage high(35);
  // Bytes 1 and 8 are the first and last channel. Setting just those pins both ends of the line
  // and the two-digit lower-case format.
  high.U8(1, 0xFF).U8(8, 0xAB);
  const DecodedSensors h = DecodeSensors(high);
  EXPECT_EQ(h.analog_inputs, "[ff 00 00 00 \xB7 00 00 00 ab]");
}

// A descriptor holds the kind in its high four bits and the state in its low four. 0x17 is thus
// kind 1, REFLEX, with state 7, ACTIVE, and 0x36 is kind 3, SWITCH, with state 6, HEAD UP.
TEST(SensorsDecoder, EachSensorRowFromItsDescriptor) {
  // One descriptor per slot, each in a state of its own, with the raw reading
  // the slot takes it from.
  ByteImage image = SensorsImage();
  image.U8(1, 0x80);  // ADC#00 = 2.5 V
  // 0x05 sets bits 0 and 2 and leaves bit 1 clear. The three switches take HIGH, LOW and HIGH from
  // here, not from an analog channel, which is why their voltage is N/A.
  image.U8(17, 0x05);  // head-up switch high, cutter 1 low, cutter 2 high
  const uint8_t descriptors[10] = {0x17, 0x22, 0x21, 0x36, 0x33, 0x34, 0x12, 0x18, 0x17, 0x18};
  // The descriptors lie at bytes 23 to 32, in the order of the rows in the result.
  for (size_t i = 0; i < 10; ++i) image.U8(23 + i, descriptors[i]);
  const DecodedSensors d = DecodeSensors(image);
  // The paper exit sensor and presenter sensor #1 both show [80], since both read ADC#00. The
  // voltage is proportional to the reading and rounded to tenths: with 0x80 at 2.5 V, a reading of
  // 8 is about 0.16 V and shows 0.2 V, while 7 is about 0.14 V and shows 0.1 V.
  const struct {
    const char* label;
    const char* value;
    const char* kind;
    const char* reading;
    const char* voltage;
  } expected[] = {
      {"Paper pre end sensor", "ACTIVE", "REFLEX", "[04]", "0.1 V"},
      {"Paper entry sensor #1", "PAPER DETECTED", "TLIGHT", "[05]", "0.1 V"},
      {"Paper entry sensor #2", "NO PAPER", "TLIGHT", "[06]", "0.1 V"},
      {"Head up sensor", "HEAD UP", "SWITCH", "HIGH", "N/A"},
      {"Cutter sensor #1", "PARKED", "SWITCH", "LOW", "N/A"},
      {"Cutter sensor #2", "CUTTING", "SWITCH", "HIGH", "N/A"},
      {"Paper exit sensor", "PAPER DETECTED", "REFLEX", "[80]", "2.5 V"},
      {"Auxiliary sensor", "INACTIVE", "REFLEX", "[07]", "0.1 V"},
      {"Presenter Sensor #1", "ACTIVE", "REFLEX", "[80]", "2.5 V"},
      {"Presenter Sensor #2", "INACTIVE", "REFLEX", "[08]", "0.2 V"},
  };
  for (size_t i = 0; i < 10; ++i) {
    const SensorRow& row = d.sensors[i];
    EXPECT_EQ(row.label, expected[i].label);
    EXPECT_EQ(row.value, expected[i].value) << row.label;
    EXPECT_EQ(row.kind, expected[i].kind) << row.label;
    EXPECT_EQ(row.reading, expected[i].reading) << row.label;
    EXPECT_EQ(row.voltage, expected[i].voltage) << row.label;
    EXPECT_TRUE(row.fitted) << row.label;
  }
}

// Which states are accepted depends on the slot. Paper slots know 1 and 2, the head slot 5 and 6,
// the cutter slots 3 and 4, the general slots 7 and 8. State 3 is PARKED for a cutter but INVALID
// for the head. Kind 0 wins over the state and turns both texts into N/A.
TEST(SensorsDecoder, KindAndStateTables) {
  const struct {
    size_t slot;
    uint8_t descriptor;
    const char* value;
    const char* kind;
  } cases[] = {
      {0, 0x27, "ACTIVE", "TLIGHT"},
      {1, 0x27, "INVALID", "TLIGHT"},  // 7 is not a paper entry state
      {0, 0x07, "N/A", "N/A"},         // no sensor fitted: the state is not read
      {1, 0x07, "N/A", "N/A"},
      {0, 0x10, "INVALID", "REFLEX"},
      {0, 0x48, "INACTIVE", "INVALID"},  // kinds 4..15 are invalid, the state still counts
      {0, 0xF7, "ACTIVE", "INVALID"},
      {3, 0x35, "HEAD DOWN", "SWITCH"},
      {3, 0x33, "INVALID", "SWITCH"},
      {4, 0x34, "CUTTING", "SWITCH"},
      {4, 0x3F, "INVALID", "SWITCH"},
      {6, 0x11, "NO PAPER", "REFLEX"},
      {9, 0x28, "INACTIVE", "TLIGHT"},
  };
  for (const auto& c : cases) {
    ByteImage image = SensorsImage();
    image.U8(23 + c.slot, c.descriptor);
    // The row is copied out because the decoded result is a temporary that ends with this
    // statement.
    const SensorRow row = DecodeSensors(image).sensors[c.slot];
    // The descriptor is widened to int because a uint8_t would be streamed as a character, not as
    // a hex number.
    EXPECT_EQ(row.value, c.value) << c.slot << " " << std::hex << int{c.descriptor};
    EXPECT_EQ(row.kind, c.kind) << c.slot << " " << std::hex << int{c.descriptor};
  }
}

TEST(SensorsDecoder, UnfittedSensorsAreGreyedWithReadingsWhereTheyExist) {
  ByteImage image = SensorsImage();  // every descriptor 0
  // The three switch inputs are set high on purpose: with no sensor fitted the rows must show N/A
  // and not HIGH.
  image.U8(17, 0x07);
  const DecodedSensors d = DecodeSensors(image);
  for (size_t i = 0; i < 10; ++i) {
    const SensorRow& row = d.sensors[i];
    EXPECT_FALSE(row.fitted) << row.label;
    EXPECT_EQ(row.value, "N/A") << row.label;
    EXPECT_EQ(row.kind, "N/A") << row.label;
  }
  // Analog sensors keep their reading; switches and the presenter sensors show none.
  EXPECT_EQ(d.sensors[0].reading, "[04]");
  EXPECT_EQ(d.sensors[0].voltage, "0.1 V");
  EXPECT_EQ(d.sensors[7].reading, "[07]");
  for (size_t i : {3, 4, 5, 8, 9}) {
    EXPECT_EQ(d.sensors[i].reading, "N/A") << d.sensors[i].label;
    EXPECT_EQ(d.sensors[i].voltage, "N/A") << d.sensors[i].label;
  }
}

// ---- Flash memory ------------------------------------------------------------

ByteImage FlashArea(ByteImage image, size_t area, std::string_view text, uint16_t first, uint16_t second,
                    uint8_t status) {
  // Texts, checksum words and status bytes sit in three separate blocks, each indexed by area. Six
  // texts of 21 bytes run from 1 to 126, six word pairs from 127 to 150, and the status bytes
  // start at 151. Area 2 has its text at 43, its words at 135 and 137 and its status at 153.
  image.Text(1 + 21 * area, text).U16(127 + 4 * area, first).U16(129 + 4 * area, second).U8(151 + area, status);
  // The image came in by value, so the caller's own is untouched and has to be assigned from the
  // result to collect several areas.
  return image;
}

// The stored text is shown only under status 1, and then an empty one reads UNDEFINED. Two equal
// checksum words print once, differing ones print as a pair, in upper-case hex. Status 0 hides the
// checksum as well, while an unknown status such as 7 still shows it. The 21-letter text fills its
// field to the last byte and must not run into the next.
TEST(FlashDecoder, AreaTextsByStatus) {
  const struct {
    std::string_view text;
    uint16_t first;
    uint16_t second;
    uint8_t status;
    const char* information;
    const char* checksum;
    const char* status_text;
  } cases[] = {
      {"FW-QZ-37 V2.04", 0xBEEF, 0xBEEF, 1, "FW-QZ-37 V2.04", "[BEEF]", "CORRECT"},
      {"", 0x0001, 0x0001, 1, "UNDEFINED", "[0001]", "CORRECT"},
      {"FONT", 0x1234, 0xABCD, 2, "INVALID", "[1234/ABCD]", "CRC-ERROR"},
      {"FONT", 0x1234, 0xABCD, 0, "INVALID", "INVALID", "UNDEFINED"},
      {"FONT", 0x0000, 0x0000, 3, "INVALID", "[0000]", "TYPE-ERROR"},
      {"FONT", 0x00FF, 0x0FF0, 4, "INVALID", "[00FF/0FF0]", "SIZE-ERROR"},
      {"FONT", 0x1111, 0x1111, 7, "INVALID", "[1111]", "UNDEFINED"},
      {std::string_view("ABCDEFGHIJKLMNOPQRSTU"), 0x2222, 0x2222, 1, "ABCDEFGHIJKLMNOPQRSTU", "[2222]", "CORRECT"},
  };
  for (size_t area = 0; area < 6; ++area) {
    for (const auto& c : cases) {
      // Each pass starts from a fresh image, so only the area under test holds data and an offset
      // that is right for area 0 alone fails on the others.
      const ByteImage image = FlashArea(ByteImage(163), area, c.text, c.first, c.second, c.status);
      const DecodedFlash d = DecodeFlash(image);
      ASSERT_TRUE(d.valid());
      EXPECT_EQ(d.areas[area].information, c.information) << area << " " << int{c.status};
      EXPECT_EQ(d.areas[area].checksum, c.checksum) << area << " " << int{c.status};
      EXPECT_EQ(d.areas[area].status, c.status_text) << area << " " << int{c.status};
    }
  }
}

TEST(FlashDecoder, AreasKeepTheirOrderAndNames) {
  ByteImage image(163);
  const char* texts[] = {"FIRMWARE", "STD FONT", "LOGO SET", "FACTORY", "CUSTOMER", "IMAGES"};
  for (size_t area = 0; area < 6; ++area) {
    // The result is assigned back so that the areas add up in one image. Each area's number serves
    // as both checksum words, so they agree and identify the slot.
    image = FlashArea(image, area, texts[area], static_cast<uint16_t>(area), static_cast<uint16_t>(area), 1);
  }
  const DecodedFlash d = DecodeFlash(image);
  const char* names[] = {"Firmware", "Standard Font", "Logos", "Factory Font", "Customer Font", "Customer Images"};
  for (size_t area = 0; area < 6; ++area) {
    // The names go by position, not by stored text: area 2 is called Logos although its bytes say
    // LOGO SET.
    EXPECT_EQ(d.areas[area].name, names[area]);
    EXPECT_EQ(d.areas[area].information, texts[area]);
    EXPECT_EQ(d.areas[area].checksum, "[000" + std::to_string(area) + "]");
  }
}

// ---- Presenter ---------------------------------------------------------------

ByteImage PresenterImage(uint8_t type, uint16_t bits, uint8_t state) {
  ByteImage image(26);
  // The pages loaded are a single byte at 5, while the other three counts take four bytes each.
  // 4000000000 lies above the signed 32-bit maximum of 2147483647, so it would print as negative
  // if read as signed.
  image.U8(1, type).U16(2, bits).U8(4, state).U8(5, 3).U32(6, 123456).U32(10, 4000000000u).U32(14, 7);
  return image;
}

TEST(PresenterDecoder, DecodesEveryFieldOfAKnownImage) {
  // 0x0105 has bits 0, 2 and 8 set, which gives the three lit labels below, and equals 261 in
  // decimal.
  const DecodedPresenter d = DecodePresenter(PresenterImage(1, 0x0105, 4), true);
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.type, "LOOP PRESENTER");
  EXPECT_EQ(d.status_bits, "[0261]");  // the word in four decimal digits
  EXPECT_EQ(d.state_number, "#04");
  EXPECT_EQ(d.state, "IDLE");
  EXPECT_EQ(d.pages_loaded, "3");
  EXPECT_EQ(d.pages_processed, "123456");
  EXPECT_EQ(d.pages_ejected, "4000000000");
  EXPECT_EQ(d.pages_rejected, "7");
  EXPECT_THAT(LitTexts(d.status_labels), ElementsAre("PRESENTER READY", "PRESENTER OCCUPIED", "PRESENTER JAMMED"));
}

TEST(PresenterDecoder, LabelsStatesAndTypes) {
  const std::vector<std::string> labels = {
      "PRESENTER READY",      " PRESENTER BUSY",     "PRESENTER OCCUPIED", "PRINTOUTS LOADED",
      "PRESENTING PRINTOUTS", "REJECTING PRINTOUTS", "PRINTOUTS TAKEN",    "PRINTOUTS REJECTED",
      "PRESENTER JAMMED",     "PAPER IN CHUTE DETECTED"};
  // One bit is set at a time and exactly one label must light, so here bit 0 means ready when set,
  // unlike the printer's ready bit. The leading blank in the busy label is part of the expected
  // text.
  for (size_t bit = 0; bit < labels.size(); ++bit) {
    const DecodedPresenter d = DecodePresenter(PresenterImage(1, static_cast<uint16_t>(1u << bit), 4), true);
    EXPECT_THAT(LitTexts(d.status_labels), ElementsAre(labels[bit]));
  }
  // Bits 10 to 15 have no label, so a word made of them alone lights nothing.
  EXPECT_THAT(LitTexts(DecodePresenter(PresenterImage(1, 0xFC00, 4), true).status_labels), IsEmpty());

  const std::vector<std::string> states = {"START",     "STARTING",   "INITIALIZING", "RESTART",
                                           "IDLE",      "LOADING",    "LOADED",       "DELIVERING",
                                           "CANCELING", "PRESENTING", "EJECTING",     "RECLAIMING",
                                           "REJECTING", "OCCUPIED",   "STALLED",      "OFFLINE"};
  for (size_t state = 0; state < states.size(); ++state) {
    EXPECT_EQ(DecodePresenter(PresenterImage(1, 0, static_cast<uint8_t>(state)), true).state, states[state]);
  }
  // State 16 is the first past the sixteen known ones. It falls back to UNDEFINED, where the
  // printer state uses UNKNOWN, a word that appears here for an unknown type.
  const DecodedPresenter odd = DecodePresenter(PresenterImage(2, 0, 16), true);
  EXPECT_EQ(odd.state, "UNDEFINED");
  EXPECT_EQ(odd.state_number, "#16");
  EXPECT_EQ(odd.type, "UNKNOWN");
  // Four digits are a minimum width, so the largest word shows its five digits in full.
  EXPECT_EQ(DecodePresenter(PresenterImage(0, 65535, 0), true).status_bits, "[65535]");
}

TEST(PresenterDecoder, WithoutAPresenterOnlyTheTypeSpeaks) {
  // The bytes describe a ready loop presenter, so the N/A texts and dark labels can come only from
  // the flag. The answer still counts as valid, because its length is right.
  const DecodedPresenter d = DecodePresenter(PresenterImage(1, 0x0001, 4), false);
  EXPECT_TRUE(d.valid());
  EXPECT_FALSE(d.available);
  EXPECT_EQ(d.type, "NO PRESENTER AVAILABLE");
  for (const std::string* text : {&d.status_bits, &d.state_number, &d.state, &d.pages_loaded, &d.pages_processed,
                                  &d.pages_ejected, &d.pages_rejected}) {
    EXPECT_EQ(*text, "N/A");
  }
  EXPECT_THAT(LitTexts(d.status_labels), IsEmpty());
}

// ---- Life cycle and recorded data --------------------------------------------

TEST(CounterTexts, TimePoweredAndDistances) {
  // A year counts as 365 days with no leap days, and left-over seconds are dropped, not rounded.
  // 366 days therefore read as one year and one day. 0xFFFFFFFF seconds are 49710 days and 23295
  // seconds, which makes 136 years, 70 days, 6 hours and 28 minutes.
  const struct {
    uint32_t seconds;
    const char* text;
  } times[] = {
      {0, "00 years, 00 days, 00 hours, 00 minutes"},
      {59, "00 years, 00 days, 00 hours, 00 minutes"},
      {3661, "00 years, 00 days, 01 hours, 01 minutes"},
      {366 * 86400, "01 years, 01 days, 00 hours, 00 minutes"},
      {365 * 86400 - 1, "00 years, 364 days, 23 hours, 59 minutes"},
      {0xFFFFFFFF, "136 years, 70 days, 06 hours, 28 minutes"},
  };
  for (const auto& t : times) {
    ByteImage image(39);
    image.U32(1, t.seconds);
    EXPECT_EQ(DecodeLifeCycle(image).time_powered, t.text) << t.seconds;
  }
  // Distances are stored in millimetres and shown in metres with three decimals, so no digit is
  // lost even at the largest 32-bit value.
  const struct {
    uint32_t millimetres;
    const char* text;
  } distances[] = {{0, "0.000 m"}, {1, "0.001 m"}, {1500, "1.500 m"}, {0xFFFFFFFF, "4294967.295 m"}};
  for (const auto& d : distances) {
    ByteImage image(39);
    image.U32(5, d.millimetres);
    EXPECT_EQ(DecodeLifeCycle(image).distance_stepped, d.text) << d.millimetres;
  }
}

TEST(LifeCycleDecoder, DecodesEveryFieldOfAKnownImage) {
  ByteImage image(39);
  // 90061 seconds are 86400 + 3600 + 60 + 1, one of each unit, with the last second dropped. The
  // paper loads at 29 are only 16 bits wide, so 65535 is their largest value.
  image.U32(1, 90061).U32(5, 12345).U32(9, 2345).U32(13, 54321).U32(17, 17).U32(21, 2).U32(25, 4000000000u)
      .U16(29, 65535);
  const DecodedLifeCycle d = DecodeLifeCycle(image);
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.time_powered, "00 years, 01 days, 01 hours, 01 minutes");
  EXPECT_EQ(d.distance_stepped, "12.345 m");
  EXPECT_EQ(d.distance_burned, "2.345 m");
  EXPECT_EQ(d.paper_transported, "54.321 m");
  EXPECT_EQ(d.system_starts, "17");
  EXPECT_EQ(d.hard_resets, "2");
  EXPECT_EQ(d.paper_cuts, "4000000000");
  EXPECT_EQ(d.paper_loads, "65535");
}

TEST(RecordedDataDecoder, DecodesEveryFieldOfAKnownImage) {
  // Every field a value of its own, so a field read from its neighbour's place shows.
  ByteImage image(63);
  // 31536000 is one year of 365 days in seconds. The two fields marked as not decoded are filled
  // with ones, so reading them by mistake would give 65535 or 4294967295. The narrow 16-bit fields
  // sit among the wide ones, so the offsets do not advance evenly.
  image.U32(1, 31536000 + 2 * 86400 + 3 * 3600 + 4 * 60)
      .U32(5, 1001)
      .U32(9, 1002)
      .U32(13, 1003)
      .U32(17, 1004)
      .U32(21, 1005)
      .U32(25, 1006)
      .U16(29, 1007)
      .U16(31, 0xFFFF)  // not decoded
      .U32(33, 1008)
      .U32(37, 1009)
      .U16(41, 1010)
      .U16(43, 1011)
      .U16(45, 1012)
      .U32(47, 1013)
      .U32(51, 1014)
      .U32(55, 1015)
      .U32(59, 0xFFFFFFFF);  // not decoded
  const DecodedRecordedData d = DecodeRecordedData(image);
  ASSERT_TRUE(d.valid());
  // The pointers refer to strings inside d, which outlives the table. The paper transported is
  // stored last but is a distance, so 1015 is expected as 1.015 m and not as a plain count.
  const struct {
    const std::string* text;
    const char* expected;
  } fields[] = {
      {&d.time_powered, "01 years, 02 days, 03 hours, 04 minutes"},
      {&d.distance_stepped, "1.001 m"},
      {&d.distance_burned, "1.002 m"},
      {&d.distance_burned_below_0c, "1.003 m"},
      {&d.distance_burned_above_50c, "1.004 m"},
      {&d.distance_burned_above_70c, "1.005 m"},
      {&d.system_starts, "1006"},
      {&d.presenter_jams, "1007"},
      {&d.hard_resets, "1008"},
      {&d.paper_cuts, "1009"},
      {&d.paper_loads, "1010"},
      {&d.paper_jams, "1011"},
      {&d.cutter_jams, "1012"},
      {&d.flash_writes, "1013"},
      {&d.eeprom_writes, "1014"},
      {&d.paper_transported, "1.015 m"},
  };
  for (const auto& f : fields) EXPECT_EQ(*f.text, f.expected);
}

}  // namespace
}  // namespace twl::answers

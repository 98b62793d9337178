/*
 * Builds raw answer blocks byte by byte, runs them through the block decoders and compares the
 * display texts that come out. The image builders give a complete block, and a test then
 * overwrites single fields in a fresh copy, so a changed text can be traced to that field. Values
 * are picked so that scale, sign, byte order and padding show in the text. Two refusals are kept
 * apart: data of a wrong length, which for a ticket leaves no block, and a ticket slot with number
 * zero, which keeps its block but is not valid. Both show "N/A".
 */
#include "toolkit/answers/block_decoders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/answers/tests/byte_image.h"

namespace twl::answers {
namespace {

using testing::ByteImage;

// Lengths a decoder must refuse: nothing, a single byte, both neighbours of the right length, and
// 255, the most a one-byte length can announce. The right length must be from 3 to 253 for the
// five to differ from it and from each other; zero would make length - 1 wrap around.
std::vector<size_t> WrongLengths(size_t length) { return {0, 1, length - 1, length + 1, 255}; }

// ---- Mark test result --------------------------------------------------------

ByteImage MarkTestImage(uint8_t detected) {
  // Byte 0 and the bytes after 24 stay zero. Lengths are counted in tenths of a millimetre, so
  // 1234 must read 123.4 mm. The three sensor bytes at 22 to 24 count steps of 5/256 volt instead.
  ByteImage image(57);
  image.U16(1, 12).U16(3, 2).U32(5, 1234).U16(9, 3).U32(11, 5000).U8(15, detected).U32(16, 25).U16(20, 40);
  image.U8(22, 128).U8(23, 26).U8(24, 230);
  return image;
}

TEST(MarkTestDecoder, DecodesEveryFieldOfAKnownImage) {
  // The image is a temporary that is gone after this statement; the texts are strings held by the
  // result, so the checks below can still read them.
  const DecodedMarkTest d = DecodeMarkTest(MarkTestImage(1));
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.print_counter, "12");
  EXPECT_EQ(d.print_status, "PRINT COMPLETED");
  EXPECT_EQ(d.print_length, "123.4 mm");
  EXPECT_EQ(d.page_counter, "3");
  EXPECT_EQ(d.page_length, "500.0 mm");
  EXPECT_EQ(d.paper_mark_detected, "DETECTED");
  EXPECT_EQ(d.paper_mark_offset, "2.5 mm");
  EXPECT_EQ(d.paper_mark_length, "4.0 mm");
  EXPECT_EQ(d.sensor_threshold, "2.5 V");  // 128 * 5 / 256: the mark sensor's own scale
  // 26 * 5 / 256 is 0.508 and 230 * 5 / 256 is 4.492. The text is rounded to one decimal: cutting
  // the digits off would give 4.4 for the second.
  EXPECT_EQ(d.lowest_sensor_reading, "0.5 V");
  EXPECT_EQ(d.highest_sensor_reading, "4.5 V");
}

// The image still carries a non-zero offset, length and sensor bytes, so the "N/A" texts must come
// from the flag at byte 15 and not from empty fields. The print length does not depend on that
// flag.
TEST(MarkTestDecoder, MarkFieldsOnlyWhenAMarkWasDetected) {
  const DecodedMarkTest d = DecodeMarkTest(MarkTestImage(0));
  EXPECT_EQ(d.paper_mark_detected, "NOT DETECTED");
  EXPECT_EQ(d.print_length, "123.4 mm");
  for (const std::string* text : {&d.paper_mark_offset, &d.paper_mark_length, &d.sensor_threshold,
                                  &d.lowest_sensor_reading, &d.highest_sensor_reading}) {
    EXPECT_EQ(*text, "N/A");
  }
  // The flag need not be exactly 1: 0xFF counts as detected too.
  EXPECT_EQ(DecodeMarkTest(MarkTestImage(0xFF)).paper_mark_detected, "DETECTED");
}

// Bit 0 means busy and wins over bit 1, which means completed. So 0x0003 is busy, while 0xFFFE,
// with bit 0 clear and bit 1 set, is completed. Other bits must not change the text, which is why
// 0x0100 and 0x0004 alone stay undefined.
TEST(MarkTestDecoder, PrintStatusByBits) {
  const struct {
    uint16_t status;
    const char* text;
  } cases[] = {{0x0000, "UNDEFINED"}, {0x0001, "PRINT BUSY"},  {0x0002, "PRINT COMPLETED"}, {0x0003, "PRINT BUSY"},
               {0x0101, "PRINT BUSY"}, {0x0100, "UNDEFINED"}, {0x0004, "UNDEFINED"},       {0xFFFE, "PRINT COMPLETED"}};
  for (const auto& c : cases) {
    ByteImage image = MarkTestImage(1);
    image.U16(3, c.status);
    EXPECT_EQ(DecodeMarkTest(image).print_status, c.text) << std::hex << c.status;
  }
}

// ---- Sensor current adjustment and sampling ----------------------------------

TEST(SensorInfoDecoder, DecodesTheThreeSensors) {
  // Each sensor takes six bytes, starting at 1, 7 and 13: the configuration byte, a byte left zero
  // here, then current and voltage as 16-bit counts of tenths.
  ByteImage image(101);
  image.U8(1, 3).U16(3, 118).U16(5, 45);
  image.U8(7, 0xFF).U16(9, 5).U16(11, 0);
  image.U8(13, 0).U16(15, 1000).U16(17, 499);
  const DecodedSensorInfo d = DecodeSensorInfo(image);
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.paper_entry.configuration, "11.8 mA");
  EXPECT_EQ(d.paper_entry.applied_current, "11.8 mA");
  EXPECT_EQ(d.paper_entry.measured_voltage, "4.5 V");
  EXPECT_EQ(d.paper_exit.configuration, "DYNAMIC");
  // Applied currents are padded to four characters, hence the leading space; 1000 makes 100.0,
  // which is wider and must not be cut. Voltages get no padding.
  EXPECT_EQ(d.paper_exit.applied_current, " 0.5 mA");
  EXPECT_EQ(d.paper_exit.measured_voltage, "0.0 V");
  EXPECT_EQ(d.presenter_exit.configuration, "DYNAMIC (ONCE)");
  EXPECT_EQ(d.presenter_exit.applied_current, "100.0 mA");
  EXPECT_EQ(d.presenter_exit.measured_voltage, "49.9 V");
}

// The configuration byte is the index into the table, with 0 as a named entry of its own. The
// entry table ends at 16 and the exit table at 4; the values just past each end are invalid, and
// 0xFF is a special value outside both tables.
TEST(SensorInfoDecoder, CurrentTables) {
  const std::vector<std::string> entry = {"DYNAMIC (ONCE)", "9.6 mA",  "10.8 mA", "11.8 mA", "13.1 mA", "14.3 mA",
                                          "15.6 mA",        "16.6 mA", "17.8 mA", "18.0 mA", "19.3 mA", "20.2 mA",
                                          "21.5 mA",        "22.7 mA", "23.9 mA", "24.9 mA", "26.1 mA"};
  for (size_t value = 0; value < entry.size(); ++value) {
    EXPECT_EQ(EntryCurrentText(static_cast<uint8_t>(value)), entry[value]);
  }
  const std::vector<std::string> exit = {"DYNAMIC (ONCE)", "10.0 mA", "15.0 mA", "20.0 mA", "24.0 mA"};
  for (size_t value = 0; value < exit.size(); ++value) {
    EXPECT_EQ(ExitCurrentText(static_cast<uint8_t>(value)), exit[value]);
  }
  EXPECT_EQ(EntryCurrentText(17), "INVALID");
  EXPECT_EQ(EntryCurrentText(0xFE), "INVALID");
  EXPECT_EQ(EntryCurrentText(0xFF), "DYNAMIC");
  EXPECT_EQ(ExitCurrentText(5), "INVALID");
  EXPECT_EQ(ExitCurrentText(16), "INVALID");
  EXPECT_EQ(ExitCurrentText(0xFF), "DYNAMIC");
  // The configuration byte of each sensor goes through its own table.
  ByteImage image(101);
  // 16 is the last value of the entry table but lies beyond the exit table, so one byte value
  // gives two different texts. The presenter exit shares the exit table, where 4 is 24.0 mA; the
  // entry table would give 13.1 mA.
  image.U8(1, 16).U8(7, 16).U8(13, 4);
  const DecodedSensorInfo d = DecodeSensorInfo(image);
  EXPECT_EQ(d.paper_entry.configuration, "26.1 mA");
  EXPECT_EQ(d.paper_exit.configuration, "INVALID");
  EXPECT_EQ(d.presenter_exit.configuration, "24.0 mA");
}

TEST(SensorAdjustmentDecoder, SamplesInTableOrder) {
  // Samples are single bytes in tenths of a volt, laid out as 16, 4 and 4 from offset 1. Each run
  // counts up from its own base, so a shifted index shows: byte 16 holds 25 and reads 2.5 V, byte
  // 17 holds 100 and reads 10.0 V.
  ByteImage image(57);
  for (uint8_t i = 0; i < 16; ++i) image.U8(1 + i, static_cast<uint8_t>(10 + i));
  for (uint8_t i = 0; i < 4; ++i) image.U8(17 + i, static_cast<uint8_t>(100 + i));
  for (uint8_t i = 0; i < 4; ++i) image.U8(21 + i, static_cast<uint8_t>(250 + i));
  const DecodedSensorAdjustment d = DecodeSensorAdjustment(image);
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.paper_entry_samples[0], "1.0 V");
  EXPECT_EQ(d.paper_entry_samples[15], "2.5 V");
  EXPECT_EQ(d.paper_exit_samples[0], "10.0 V");
  EXPECT_EQ(d.paper_exit_samples[3], "10.3 V");
  EXPECT_EQ(d.presenter_exit_samples[0], "25.0 V");
  EXPECT_EQ(d.presenter_exit_samples[3], "25.3 V");
  // The label arrays leave out the dynamic entry, so label i belongs to configuration value i + 1:
  // label 0 is the text of value 1.
  EXPECT_EQ(kEntryCurrentLabels[0], "9.6 mA");
  EXPECT_EQ(kEntryCurrentLabels[15], "26.1 mA");
  EXPECT_EQ(kExitCurrentLabels[3], "24.0 mA");
}

// ---- Memory usage and recording areas ----------------------------------------

TEST(MemoryInfoDecoder, SixGroupsOfTotalCurrentMaximum) {
  // The combined heap comes first as total, current and maximum. The four heaps follow as three
  // arrays, not as four groups: heap #2 has its total at 17, its current use at 33 and its maximum
  // at 49. Adding k gives each heap its own numbers, so a mixed-up index shows. The stack at 61 is
  // grouped again.
  ByteImage image(105);
  image.U32(1, 262144).U32(5, 70000).U32(9, 90000);
  for (uint32_t k = 0; k < 4; ++k) {
    image.U32(13 + 4 * k, 65536 + k).U32(29 + 4 * k, 1000 + k).U32(45 + 4 * k, 2000 + k);
  }
  // 4000000000 does not fit a signed 32-bit number, so a signed conversion would print it as
  // negative. It is also wider than the seven-character column and must not be cut.
  image.U32(61, 4000000000u).U32(65, 512).U32(69, 0);
  const DecodedMemoryInfo d = DecodeMemoryInfo(image);
  ASSERT_TRUE(d.valid());
  const char* expected[][2] = {
      {"Heap #1-#4", "TOTAL  262144 | CURRENT   70000 | MAX   90000 (BYTES)"},
      {"Heap #1", "TOTAL   65536 | CURRENT    1000 | MAX    2000 (BYTES)"},
      {"Heap #2", "TOTAL   65537 | CURRENT    1001 | MAX    2001 (BYTES)"},
      {"Heap #3", "TOTAL   65538 | CURRENT    1002 | MAX    2002 (BYTES)"},
      {"Heap #4", "TOTAL   65539 | CURRENT    1003 | MAX    2003 (BYTES)"},
      {"Stack", "TOTAL 4000000000 | CURRENT     512 | MAX       0 (BYTES)"},
  };
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(d.rows[i].label, expected[i][0]);
    EXPECT_EQ(d.rows[i].text, expected[i][1]);
  }
}

// The three areas are stored field by field: area 0 has its size at 7, record size at 13,
// occurrences at 19 and writes at 25. Only area 0 takes the arguments. Area 2 is all zero, so
// every use of this image also reaches the case of a zero divisor.
ByteImage RecordingImage(uint32_t limit, uint16_t occurrences, uint32_t writes) {
  ByteImage image(69);
  image.U16(1, 8192).U32(3, limit);
  image.U16(7, 4096).U16(13, 64).U16(19, occurrences).U32(25, writes);
  image.U16(9, 2048).U16(15, 32).U16(21, 64).U32(29, 1);
  image.U16(11, 0).U16(17, 0).U16(23, 0).U32(33, 0);
  return image;
}

TEST(RecordingInfoDecoder, CapacityLimitAndAreas) {
  // 50000 * 100000 is 5000000000, and 2500000000 writes are half of it. In 32 bits the product
  // would wrap to 705032704 and the share would come out near 355%.
  const DecodedRecordingInfo d = DecodeRecordingInfo(RecordingImage(100000, 50000, 2500000000u));
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.recording_capacity, "8192 BYTES");
  EXPECT_EQ(d.write_cycle_limit, "100000 TIMES");
  // Limit times occurrences is beyond 32 bits and is taken in full.
  EXPECT_EQ(d.areas[0],
            "TOTAL 4096 BYTES | RECORD 64 BYTES\n50000 OCCURENCES | 2500000000 WRITES\n50.00% WRITE CYCLES CONSUMED");
  EXPECT_EQ(d.areas[1], "TOTAL 2048 BYTES | RECORD 32 BYTES\n64 OCCURENCES | 1 WRITES\n0.00% WRITE CYCLES CONSUMED");
  EXPECT_EQ(d.areas[2], "TOTAL 0 BYTES | RECORD 0 BYTES\n0 OCCURENCES | 0 WRITES\n0.00% WRITE CYCLES CONSUMED");
}

// The share is 100 * writes / (occurrences * limit), or 0 when that product is zero, even if
// writes were counted. 100 writes against 10 * 100 give 10%. In the last case the limit cancels
// the write count and leaves 100 / 65535.
TEST(RecordingInfoDecoder, ConsumedShareNeverDividesByZero) {
  const struct {
    uint32_t writes;
    uint32_t occurrences;
    uint32_t limit;
    double share;
  } cases[] = {
      {2500000000u, 50000, 100000, 50.0}, {100, 10, 100, 10.0}, {5, 0, 100, 0.0},
      {5, 10, 0, 0.0},                     {0, 0, 0, 0.0},        {0xFFFFFFFF, 65535, 0xFFFFFFFF, 100.0 / 65535},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(WriteCyclesConsumed(c.writes, c.occurrences, c.limit), c.share);
  }
  // Sends a zero limit through the whole decoder, so the guard is also checked where the share
  // becomes text.
  EXPECT_EQ(DecodeRecordingInfo(RecordingImage(0, 100, 100)).areas[0],
            "TOTAL 4096 BYTES | RECORD 64 BYTES\n100 OCCURENCES | 100 WRITES\n0.00% WRITE CYCLES CONSUMED");
}

// ---- Recorded ticket ---------------------------------------------------------

ByteImage TicketImage() {
  // The numbers give round results: 800 lines of which 100 are empty, 640 dots per line and 1000
  // ms of printing. Density and temperature are signed bytes, so -10 is stored as 0xF6 and would
  // read 246 if taken as unsigned.
  ByteImage image(80);
  image.U32(2, 42).U16(6, 1000).U16(8, 1500).U16(10, 250).U16(12, 700);
  image.U8(14, static_cast<uint8_t>(-10)).U8(15, 25).U8(16, static_cast<uint8_t>(-5)).U8(17, 41);
  image.U16(18, 235).U16(20, 241).U16(22, 800).U16(24, 100).U16(26, 3).U16(28, 640).U16(30, 125);
  image.U32(34, 51200).U16(38, 0x0214).U32(40, 1400000).U16(44, 2500).U32(46, 2500).U32(50, 1000);
  image.U32(54, 0x12).U8(58, 12).U8(59, 34).U8(60, 5).U8(61, 48).U8(62, 0).U8(63, 50);
  return image;
}

TEST(TicketRecordDecoder, DecodesEveryRowOfAKnownImage) {
  const DecodedTicketRecord d = DecodeTicketRecord(TicketImage());
  ASSERT_TRUE(d.valid());
  EXPECT_EQ(d.ticket_number, "42");
  // The average is worked out, not stored: 100.0 mm of paper in 1.000 s of printing gives 100.0
  // mm/s.
  EXPECT_EQ(d.print_speed, "MIN 100.0 MM/S | MAX 150.0 MM/S | AVG 100.0 MM/S");
  EXPECT_EQ(d.burn_time, "MIN 250 \xB5s | MAX 700 \xB5s");
  EXPECT_EQ(d.print_density, "MIN -10% | MAX +25%");
  // The literal is split after \xB0 because a hex escape takes in the hex digits that follow it,
  // and C is one. The degree sign is a single byte here, not a UTF-8 pair.
  EXPECT_EQ(d.head_temperature, "MIN -5\xB0" "C | MAX +41\xB0" "C");
  EXPECT_EQ(d.board_voltage, "MIN 23.5V | MAX 24.1V");
  EXPECT_EQ(d.dimension, "800 LINES x 640 DOTS | 100.0 MM X 80.0 MM");
  EXPECT_EQ(d.dot_lines, "TOTAL 800 | EMPTY 100 | INCOMPLETE 3");
  // 51200 / (800 * 640) is 10.0%, so the empty lines count in the area.
  EXPECT_EQ(d.black_dots, "TOTAL 51200 | OCCUPATION 10.0%");
  EXPECT_EQ(d.head_settings, "MULTI STROBE 2X | DOT HISTORY 20%");
  // Here the empty lines do not count: 1400000 us over 800 - 100 lines gives 2000 us.
  EXPECT_EQ(d.head_powering_time, "TOTAL 1.400 SEC | MAX 2500 US | AVG 2000 US");
  EXPECT_EQ(d.duration, "COMPLETE 2.500 SEC | PRINTING 1.000 SEC");
  // These sensor bytes are tenths of a volt, unlike those of the mark test: on the 5/256 scale 12
  // would read 0.2 V.
  EXPECT_EQ(d.paper_entry_sensor, "MIN 1.2 V | MAX 3.4 V");
  EXPECT_EQ(d.paper_mark_sensor, "MIN 0.5 V | MAX 4.8 V");
  EXPECT_EQ(d.paper_exit_sensor, "MIN 0.0 V | MAX 5.0 V");
  EXPECT_EQ(d.ticket_status, "[00000012]\nPAPER JAMMED, PAPER OUT DETECTED");
}

// The high byte is the strobe count and the low byte the dot history in percent, so 0x0214 is 2X
// and 20%. Either half reads OFF when it is zero, independently of the other.
TEST(TicketRecordDecoder, HeadSettingsAndStatusTexts) {
  const struct {
    uint16_t settings;
    const char* text;
  } settings[] = {{0x0214, "MULTI STROBE 2X | DOT HISTORY 20%"},
                  {0x0000, "MULTI STROBE OFF | DOT HISTORY OFF"},
                  {0x0300, "MULTI STROBE 3X | DOT HISTORY OFF"},
                  {0x0064, "MULTI STROBE OFF | DOT HISTORY 100%"}};
  for (const auto& s : settings) {
    ByteImage image = TicketImage();
    image.U16(38, s.settings);
    EXPECT_EQ(DecodeTicketRecord(image).head_settings, s.text);
  }
  // Names are listed from bit 0 upwards: 0x12 sets bits 1 and 4, 0x201 sets bits 0 and 9. Bits 10
  // and above have no name and show only in the hexadecimal number.
  const struct {
    uint32_t status;
    const char* text;
  } statuses[] = {
      {0x0, "[00000000]"},
      {0x12, "[00000012]\nPAPER JAMMED, PAPER OUT DETECTED"},
      {0x201, "[00000201]\nPRINTER ERROR, VOLTAGE FAULT"},
      {0x3FF,
       "[000003FF]\nPRINTER ERROR, PAPER JAMMED, CUTTER JAMMED, PRESENTER JAMMED, PAPER OUT DETECTED, "
       "PAPER LOW DETECED, PAPER MARK DETECTED, LAST PRINTOUT LOST, AUXILIARY SENSOR ACTIVE, VOLTAGE FAULT"},
      {0xFFFFFC00, "[FFFFFC00]"},  // only unknown bits: no second line
  };
  for (const auto& s : statuses) {
    ByteImage image = TicketImage();
    image.U32(54, s.status);
    EXPECT_EQ(DecodeTicketRecord(image).ticket_status, s.text);
  }
}

// Each case starts from a fresh TicketImage, so only one divisor is spoiled at a time.
TEST(TicketRecordDecoder, AveragesAndSharesNeverDivideByZero) {
  ByteImage image = TicketImage();
  image.U32(50, 0);  // no printing time: no average speed
  EXPECT_EQ(DecodeTicketRecord(image).print_speed, "MIN 100.0 MM/S | MAX 150.0 MM/S | AVG 0.0 MM/S");

  image = TicketImage();
  image.U16(28, 0);  // no dots per line: no occupation
  EXPECT_EQ(DecodeTicketRecord(image).black_dots, "TOTAL 51200 | OCCUPATION 0.0%");

  image = TicketImage();
  image.U16(24, 800);  // every line empty: no average powering time
  EXPECT_EQ(DecodeTicketRecord(image).head_powering_time, "TOTAL 1.400 SEC | MAX 2500 US | AVG 0 US");

  image = TicketImage();
  image.U16(24, 900);  // more empty lines than lines, from a confused printer
  // 800 - 900 lies below zero. The average must stay 0, neither negative nor the tiny share that
  // an unsigned wrap of the divisor would give.
  EXPECT_EQ(DecodeTicketRecord(image).head_powering_time, "TOTAL 1.400 SEC | MAX 2500 US | AVG 0 US");
}

// Only the ticket number is cleared; the other fields keep their values, so all sixteen texts must
// fall back because of it. The block itself is kept since the length is right, so a caller that
// wants a usable ticket must ask valid() and not just look for the block.
TEST(TicketRecordDecoder, AnEmptySlotShowsLikeAFailedInquiry) {
  ByteImage image = TicketImage();
  image.U32(2, 0);
  const DecodedTicketRecord d = DecodeTicketRecord(image);
  EXPECT_TRUE(d.block.has_value());
  EXPECT_FALSE(d.valid());
  for (const std::string* text : {&d.ticket_number, &d.print_speed, &d.burn_time, &d.print_density,
                                  &d.head_temperature, &d.board_voltage, &d.dimension, &d.dot_lines, &d.black_dots,
                                  &d.head_settings, &d.head_powering_time, &d.duration, &d.paper_entry_sensor,
                                  &d.paper_mark_sensor, &d.paper_exit_sensor, &d.ticket_status}) {
    EXPECT_EQ(*text, "N/A");
  }
}

// ---- Not-valid blocks --------------------------------------------------------

TEST(NotValidBlocks, EveryFieldReadsNotAvailable) {
  for (size_t length : WrongLengths(57)) {
    // Ones rather than zeros, so that a decoder reading the data in spite of its length would show
    // figures. Mark test and sensor adjustment are both 57 bytes long and share this data.
    const std::vector<uint8_t> bytes(length, 1);
    const DecodedMarkTest m = DecodeMarkTest(bytes);
    EXPECT_FALSE(m.valid());
    for (const std::string* text : {&m.print_counter, &m.print_status, &m.print_length, &m.page_counter,
                                    &m.page_length, &m.paper_mark_detected, &m.paper_mark_offset,
                                    &m.paper_mark_length, &m.sensor_threshold, &m.lowest_sensor_reading,
                                    &m.highest_sensor_reading}) {
      EXPECT_EQ(*text, "N/A") << length;
    }
    const DecodedSensorAdjustment a = DecodeSensorAdjustment(bytes);
    EXPECT_FALSE(a.valid());
    for (const std::string& text : a.paper_entry_samples) EXPECT_EQ(text, "N/A");
    for (const std::string& text : a.paper_exit_samples) EXPECT_EQ(text, "N/A");
    for (const std::string& text : a.presenter_exit_samples) EXPECT_EQ(text, "N/A");
  }
  for (size_t length : WrongLengths(101)) {
    const DecodedSensorInfo s = DecodeSensorInfo(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(s.valid());
    for (const SensorCurrentTexts* sensor : {&s.paper_entry, &s.paper_exit, &s.presenter_exit}) {
      EXPECT_EQ(sensor->configuration, "N/A");
      EXPECT_EQ(sensor->applied_current, "N/A");
      EXPECT_EQ(sensor->measured_voltage, "N/A");
    }
  }
  for (size_t length : WrongLengths(105)) {
    const DecodedMemoryInfo m = DecodeMemoryInfo(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(m.valid());
    for (const MemoryUsageRow& row : m.rows) {
      // The row labels stay when the data is refused; only the text beside them falls back.
      EXPECT_FALSE(row.label.empty());
      EXPECT_EQ(row.text, "N/A");
    }
  }
  for (size_t length : WrongLengths(69)) {
    const DecodedRecordingInfo r = DecodeRecordingInfo(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(r.valid());
    for (const std::string* text : {&r.recording_capacity, &r.write_cycle_limit, &r.areas[0], &r.areas[1],
                                    &r.areas[2]}) {
      EXPECT_EQ(*text, "N/A");
    }
  }
  // Bytes of 1 make a non-zero ticket number, so it is the length that causes the refusal here.
  // Unlike for an empty slot, no block is kept.
  for (size_t length : WrongLengths(80)) {
    const DecodedTicketRecord t = DecodeTicketRecord(std::vector<uint8_t>(length, 1));
    EXPECT_FALSE(t.valid());
    EXPECT_FALSE(t.block.has_value());
    EXPECT_EQ(t.ticket_number, "N/A");
    EXPECT_EQ(t.ticket_status, "N/A");
  }
}

}  // namespace
}  // namespace twl::answers

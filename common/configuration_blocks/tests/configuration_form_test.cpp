// Both configuration blocks through the pages and back: every scaled field
// at its limits, the lists and their odd rules, the bits no page owns, and
// the checksum.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/configuration_blocks/configuration_block_layouts.h"
#include "common/configuration_blocks/configuration_form.h"

namespace twl::configuration {
namespace {

using Bytes = std::vector<uint8_t>;
namespace qp = qz_page;
namespace fp = first_page;

// Control numbers repeat from page to page, so a number alone names no field: 1042 exists on both
// the printer and the control settings page.
ControlKey Key(uint8_t page, uint16_t control) { return {page, control}; }

// Reads a little-endian number by starting at its highest byte and shifting down to the first: the
// bytes 0x14 0x05 give 0x0514, which is 1300. Nothing is sign-extended, so -200 in two bytes comes
// back as 0xFF38.
uint64_t Get(const Bytes& block, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i-- > 0;) value = value << 8 | block[offset + i];
  return value;
}
// Writes the lowest byte first and drops what does not fit the width. It leaves the checksum as it
// was, so a block changed this way is stale until it is sealed or encoded.
void Put(Bytes& block, size_t offset, size_t width, uint64_t value) {
  for (size_t i = 0; i < width; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes QzInitial() {
  const auto initial = InitialQzBlock();
  return Bytes(initial.begin(), initial.end());
}
Bytes FirstInitial() {
  const auto initial = InitialFirstEditionBlock();
  return Bytes(initial.begin(), initial.end());
}

// What a tool holds after it showed `block`: the form of the initial block,
// then `block` decoded over it (as a tool does after a request).
ConfigurationForm Shown(Edition edition, Bytes& block) {
  // The initial block is a local copy because decoding takes a block it may write to; it puts
  // terminators into text fields that lack one. For the same reason the caller's block comes in by
  // reference and may differ after this call.
  Bytes initial = edition == Edition::kQz ? QzInitial() : FirstInitial();
  ConfigurationForm form;
  DecodeConfigurationBlock(edition, initial, form);
  // This has to be the second decode, so that the values of the block under test replace those of
  // the initial one. In the other order the form would show the defaults.
  DecodeConfigurationBlock(edition, block, form);
  return form;
}

// Pins the raw offsets, independent of the form code. Bytes 2 and 3 hold the block's own length,
// low byte first: 0xAD is 173 and 0x78 is 120. The two editions keep the same defaults at
// different places, such as the print speed of 1300 at offset 45 in one and 47 in the other.
TEST(ConfigurationBlockLayout, InitialBlocksHoldTheirGoldenBytes) {
  const Bytes qz = QzInitial();
  ASSERT_EQ(qz.size(), 173u);
  EXPECT_EQ((Bytes{qz.begin(), qz.begin() + 4}), (Bytes{0x01, 0x00, 0xAD, 0x00}));
  EXPECT_EQ(qz[38], 5);
  EXPECT_EQ(qz[40], 1);
  EXPECT_EQ(qz[41], 1);
  EXPECT_EQ(qz[43], 1);
  EXPECT_EQ(Get(qz, 45, 2), 1300u);
  EXPECT_EQ(Get(qz, 77, 2), 700u);
  EXPECT_EQ(Get(qz, 79, 2), 1000u);
  EXPECT_EQ(Get(qz, 81, 2), 1300u);
  EXPECT_EQ(qz[92], 1);
  EXPECT_TRUE(ChecksumMatches(qz));
  // The checksum fills the last two bytes and is computed over the 171 before them. Reading it
  // with Get also fixes its byte order, low byte first.
  EXPECT_EQ(Get(qz, 171, 2), Crc16X25(std::span(qz).first(171)));

  const Bytes first = FirstInitial();
  ASSERT_EQ(first.size(), 120u);
  EXPECT_EQ((Bytes{first.begin(), first.begin() + 4}), (Bytes{0x01, 0x00, 0x78, 0x00}));
  EXPECT_EQ(first[39], 5);
  EXPECT_EQ(first[41], 1);
  EXPECT_EQ(first[42], 1);
  EXPECT_EQ(first[44], 1);
  EXPECT_EQ(Get(first, 47, 2), 1300u);
  EXPECT_EQ(Get(first, 97, 2), 700u);
  EXPECT_EQ(Get(first, 99, 2), 1000u);
  EXPECT_EQ(Get(first, 101, 2), 1300u);
  EXPECT_EQ(Get(first, 118, 2), Crc16X25(std::span(first).first(118)));
}

TEST(ConfigurationBlockLayout, ChecksumCoversEveryByteButItself) {
  Bytes block = QzInitial();
  // One flipped bit in the first byte, in the middle and in the last byte before the checksum, so
  // a range that starts late or ends early is noticed.
  for (const size_t offset : {size_t{0}, size_t{93}, size_t{170}}) {
    Bytes changed = block;
    changed[offset] ^= 0x01;
    EXPECT_FALSE(ChecksumMatches(changed)) << offset;
    SealBlock(changed);
    EXPECT_TRUE(ChecksumMatches(changed)) << offset;
  }
  // A block of one byte cannot even hold the two-byte checksum; the check has to answer false
  // instead of reading in front of the data.
  EXPECT_FALSE(ChecksumMatches(Bytes{0x00}));
}

// Decoding and encoding with no edit in between must give back the identical block, checksum
// included, and refuse nothing. A default that its own page cannot show exactly would fail here.
TEST(ConfigurationForm, InitialBlocksSurviveTheirPagesUnchanged) {
  for (const Edition edition : {Edition::kQz, Edition::kFirst}) {
    Bytes block = edition == Edition::kQz ? QzInitial() : FirstInitial();
    const Bytes before = block;
    ConfigurationForm form;
    DecodeConfigurationBlock(edition, block, form);
    EXPECT_TRUE(EncodeConfigurationBlock(edition, form, block).empty());
    EXPECT_EQ(block, before);
  }
}

TEST(ConfigurationForm, InitialQzPagesShowTheirDefaults) {
  Bytes block = QzInitial();
  ConfigurationForm form;
  DecodeConfigurationBlock(Edition::kQz, block, form);
  // Speeds are stored in tenths: the 1300 in the block is shown as 130 mm/s.
  EXPECT_EQ(form[Key(qp::kPrintSettings, 1055)].text, "130 mm/s");
  EXPECT_EQ(form[Key(qp::kPrintSettings, 1020)].selection, 20);  // +000%
  EXPECT_EQ(DensityList()[20].text, "+000%");
  EXPECT_EQ(DensityList()[0].text, "-100%");
  // The sign takes one place of the width: "%+05.1lf" shows 0 as "+00.0".
  EXPECT_EQ(form[Key(qp::kPaperSettings, 1021)].text, "+00.0 mm");
  EXPECT_EQ(form[Key(qp::kFormSettings, 1015)].text, "000.0 mm");
  EXPECT_EQ(form[Key(qp::kFormSettings, 1018)].text, "00.0 mm");
  EXPECT_EQ(form[Key(qp::kControlSettings, 1066)].text, "0 s");
  EXPECT_EQ(form[Key(qp::kFontSettings, 1918)].text, "0 dots");
  // Every on/off list shows its "*" entry but the presenter reject.
  EXPECT_EQ(form[Key(qp::kControlSettings, 1042)].selection, 1);
  EXPECT_EQ(form[Key(qp::kControlSettings, 1051)].selection, 0);
  EXPECT_EQ(form[Key(qp::kControlSettings, 1056)].selection, 0);
  EXPECT_EQ(form[Key(qp::kPrinterSettings, 1008)].selection, 0);
  // Two blanks: one ends the prefix "FIXED ", the other pads the 9 to two places.
  EXPECT_EQ(EntryCurrentList()[1].text, "FIXED  9,6 mA");
  EXPECT_EQ(EntryCurrentList()[16].text, "FIXED 26,1 mA");
  EXPECT_EQ(MinimumEntryCurrentList()[16].text, "AT LEAST 26,1 mA");
  EXPECT_EQ(DotHistoryFactorList()[1].text, "05%");
  EXPECT_EQ(DotHistoryFactorList()[20].text, "100%");
}

// One text typed into an edit and the number expected in the block afterwards. Offset and width
// say where that field lies, so the check does not lean on the layout table being tested.
struct EditCase {
  Edition edition;
  ControlKey key;
  std::string entered;
  size_t offset;
  size_t width;
  // Signed, so that a negative expectation can be written as it is meant; the test cuts it to the
  // field's width before comparing.
  int64_t stored;
};

class ConfigurationEdits : public testing::TestWithParam<EditCase> {};

// Runs through the whole path of an edit: seed the field, show the block, replace one text,
// encode. The seed goes in before Shown, so that form and block agree about every field but the
// edited one.
TEST_P(ConfigurationEdits, StoreTheEnteredValueScaledAndClamped) {
  const EditCase& c = GetParam();
  Bytes block = c.edition == Edition::kQz ? QzInitial() : FirstInitial();
  Put(block, c.offset, c.width, 0x55);  // shows that a refused entry keeps the field
  ConfigurationForm form = Shown(c.edition, block);
  form[c.key].text = c.entered;
  EncodeConfigurationBlock(c.edition, form, block);
  // A shift by 64 bits is undefined, hence the separate arm for eight bytes. For two bytes the
  // mask is 0xFFFF, and an expected -300 becomes 0xFED4, the form in which Get returns it.
  const uint64_t mask = c.width == 8 ? ~0ull : (1ull << (8 * c.width)) - 1;
  EXPECT_EQ(Get(block, c.offset, c.width), static_cast<uint64_t>(c.stored) & mask) << c.entered;
  // Holds for refused entries too: encoding leaves a valid checksum even where it kept the old
  // field.
  EXPECT_TRUE(ChecksumMatches(block));
}

// Lengths and speeds are stored in tenths. The unit may be left out, digits beyond the first
// decimal are cut and not rounded ("12.59" gives 125), and numbers outside the range move to the
// nearest limit: "-45" becomes -300 and a speed of "5" becomes 100. The eleven-digit speed does
// not fit 32 bits and still has to end at the upper limit. Line spacing is the exception: "256"
// wraps to 0 in its single byte, whereas character spacing stops at 32.
INSTANTIATE_TEST_SUITE_P(
    Qz, ConfigurationEdits,
    testing::Values(EditCase{Edition::kQz, {qp::kPaperSettings, 1021}, "80.0", 105, 2, 800},
                    EditCase{Edition::kQz, {qp::kPaperSettings, 1020}, "1000.0 mm", 103, 2, 10000},
                    EditCase{Edition::kQz, {qp::kPaperSettings, 1020}, "1200", 103, 2, 10000},
                    EditCase{Edition::kQz, {qp::kFormSettings, 1015}, "12.5 mm", 55, 2, 125},
                    EditCase{Edition::kQz, {qp::kFormSettings, 1015}, "12.59", 55, 2, 125},
                    EditCase{Edition::kQz, {qp::kFormSettings, 1015}, "-3", 55, 2, 0},
                    EditCase{Edition::kQz, {qp::kFormSettings, 1017}, "150", 59, 2, 1000},
                    EditCase{Edition::kQz, {qp::kFormSettings, 1071}, "-45", 72, 2, -300},
                    EditCase{Edition::kQz, {qp::kControlSettings, 1070}, "+12.3 mm", 74, 2, 123},
                    EditCase{Edition::kQz, {qp::kFormSettings, 1018}, "30", 86, 1, 250},
                    EditCase{Edition::kQz, {qp::kFormSettings, 1019}, "2.5", 87, 1, 25},
                    EditCase{Edition::kQz, {qp::kFontSettings, 1919}, "7000", 101, 2, 65000},
                    EditCase{Edition::kQz, {qp::kPrintSettings, 1055}, "5 mm/s", 45, 2, 100},
                    EditCase{Edition::kQz, {qp::kPrintSettings, 1055}, "400", 45, 2, 3500},
                    EditCase{Edition::kQz, {qp::kPrintSettings, 1056}, "400", 77, 2, 1500},
                    EditCase{Edition::kQz, {qp::kPrintSettings, 1058}, "99999999999", 79, 2, 1500},
                    EditCase{Edition::kQz, {qp::kControlSettings, 1066}, "99 s", 66, 2, 60},
                    EditCase{Edition::kQz, {qp::kFontSettings, 1917}, "40", 99, 1, 32},
                    EditCase{Edition::kQz, {qp::kFontSettings, 1918}, "255", 100, 1, 255},
                    EditCase{Edition::kQz, {qp::kFontSettings, 1918}, "256", 100, 1, 0},
                    // Not a number: the field keeps what it held.
                    EditCase{Edition::kQz, {qp::kFormSettings, 1016}, "abc", 57, 2, 0x55},
                    EditCase{Edition::kQz, {qp::kPrintSettings, 1057}, "-5", 81, 2, 0x55}));

// Most lengths here are in thousandths of a millimetre, but the validation distance of control
// 1018 stays in tenths, so "25.0" gives 250 in one byte. "2.03" gives 2029 because the product
// lies just below 2030 in binary floating point and the rest is cut. A four-byte length is limited
// to 1000000, while one too large for its two-byte field is refused and the seed 0x55 remains.
// Burn times stop at -125 and 125.
INSTANTIATE_TEST_SUITE_P(
    FirstEdition, ConfigurationEdits,
    testing::Values(EditCase{Edition::kFirst, {fp::kPaperSettings, 1015}, "2.03", 67, 4, 2029},
                    EditCase{Edition::kFirst, {fp::kPaperSettings, 1015}, "1000.0", 67, 4, 1000000},
                    EditCase{Edition::kFirst, {fp::kPaperSettings, 1015}, "2000", 67, 4, 1000000},
                    EditCase{Edition::kFirst, {fp::kPaperSettings, 1017}, "65.535", 75, 2, 65535},
                    // Beyond 65.535 mm the 16-bit field cannot hold it: refused, kept.
                    EditCase{Edition::kFirst, {fp::kPaperSettings, 1017}, "65.6", 75, 2, 0x55},
                    EditCase{Edition::kFirst, {fp::kPaperSettings, 1035}, "100.0", 86, 2, 0x55},
                    EditCase{Edition::kFirst, {fp::kPaperSettings, 1071}, "-30.0", 92, 2, -30000},
                    EditCase{Edition::kFirst, {fp::kControlSettings1, 1070}, "31", 94, 2, 30000},
                    EditCase{Edition::kFirst, {fp::kControlSettings1, 1069}, "100.0", 88, 4, 100000},
                    EditCase{Edition::kFirst, {fp::kControlSettings1, 1019}, "12.5", 78, 4, 12500},
                    EditCase{Edition::kFirst, {fp::kPaperSettings, 1018}, "25.0", 106, 1, 250},
                    EditCase{Edition::kFirst, {fp::kPrintSettings, 1018}, "-200", 52, 1, -125},
                    EditCase{Edition::kFirst, {fp::kPrintSettings, 1051}, "125", 62, 1, 125},
                    EditCase{Edition::kFirst, {fp::kPrintSettings, 1045}, "+5 us", 55, 1, 5},
                    EditCase{Edition::kFirst, {fp::kPrintSettings, 1055}, "400", 47, 2, 3500},
                    EditCase{Edition::kFirst, {fp::kControlSettings1, 1066}, "61", 84, 2, 60}));

TEST(ConfigurationForm, RefusedFirstEditionLengthNamesItsField) {
  Bytes block = FirstInitial();
  ConfigurationForm form = Shown(Edition::kFirst, block);
  form[Key(fp::kPaperSettings, 1017)].text = "70.0 mm";
  const std::vector<FieldRefusal> refusals = EncodeConfigurationBlock(Edition::kFirst, form, block);
  // An assertion and not an expectation, because the next lines read the first element and an
  // empty vector has none.
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].key, Key(fp::kPaperSettings, 1017));
  // The text is searched for parts and not compared whole, so the wording may change as long as it
  // names the field and its limit in millimetres.
  EXPECT_NE(refusals[0].message.find("Mark Length"), std::string::npos);
  EXPECT_NE(refusals[0].message.find("65.535"), std::string::npos);
}

// One raw number as a printer might send it, what the page makes of it, and what goes back when
// the user edits nothing.
struct ShownCase {
  Edition edition;
  size_t offset;
  size_t width;
  uint64_t received;
  ControlKey key;
  std::string text;   // what the edit shows ("" for a list)
  // The position in the list and not the stored value; -1 means that nothing is selected.
  int selection;      // what the list selects (ignored for edits)
  uint64_t stored;    // what the next encoding writes back
};

class ConfigurationReceived : public testing::TestWithParam<ShownCase> {};

// The block is not sealed after Put, so these cases also rely on decoding going ahead with a stale
// checksum. Since nothing is edited, a difference between received and stored comes from showing
// the value alone.
TEST_P(ConfigurationReceived, ShowsAndNormalises) {
  const ShownCase& c = GetParam();
  Bytes block = c.edition == Edition::kQz ? QzInitial() : FirstInitial();
  Put(block, c.offset, c.width, c.received);
  ConfigurationForm form = Shown(c.edition, block);
  // An empty text marks the case as a list, so a case for an edit that should show nothing cannot
  // be written this way.
  if (c.text.empty()) {
    EXPECT_EQ(form[c.key].selection, c.selection);
  } else {
    EXPECT_EQ(form[c.key].text, c.text);
  }
  EncodeConfigurationBlock(c.edition, form, block);
  EXPECT_EQ(Get(block, c.offset, c.width), c.stored);
}

// Numbers outside a list are treated field by field. Density -3 falls to the -005% entry and goes
// back as 0xFB, but -128 selects nothing and stays. A dot-history factor of 12 rises to 15%, and
// 200 ends at 100%. Code page 1 has no entry and becomes 0. Parity spans two bytes in which the
// stray bits of 0x0501 are dropped, leaving 0x0101. A speed of 1305 loses its last digit because
// whole mm/s are shown.
INSTANTIATE_TEST_SUITE_P(
    Qz, ConfigurationReceived,
    testing::Values(ShownCase{Edition::kQz, 105, 2, 800, {qp::kPaperSettings, 1021}, "+80.0 mm", 0, 800},
                    ShownCase{Edition::kQz, 101, 2, 20000, {qp::kFontSettings, 1919}, "1000.0 mm", 0, 10000},
                    ShownCase{Edition::kQz, 45, 2, 1305, {qp::kPrintSettings, 1055}, "130 mm/s", 0, 1300},
                    ShownCase{Edition::kQz, 72, 2, 0xFF38, {qp::kFormSettings, 1071}, "-20.0 mm", 0, 0xFF38},
                    ShownCase{Edition::kQz, 74, 2, 0xFF00, {qp::kControlSettings, 1070}, "-25.6 mm", 0, 0xFF00},
                    ShownCase{Edition::kQz, 86, 1, 255, {qp::kFormSettings, 1018}, "25.0 mm", 0, 250},
                    ShownCase{Edition::kQz, 66, 2, 600, {qp::kControlSettings, 1066}, "60 s", 0, 60},
                    ShownCase{Edition::kQz, 99, 1, 200, {qp::kFontSettings, 1917}, "32 dots", 0, 32},
                    ShownCase{Edition::kQz, 47, 1, 0xFD, {qp::kPrintSettings, 1020}, "", 19, 0xFB},  // -3 -> -005%
                    ShownCase{Edition::kQz, 47, 1, 0x80, {qp::kPrintSettings, 1020}, "", -1, 0x80},  // -128 kept
                    ShownCase{Edition::kQz, 48, 1, 7, {qp::kPrintSettings, 1015}, "", 3, 3},
                    ShownCase{Edition::kQz, 49, 1, 12, {qp::kPrintSettings, 1013}, "", 3, 15},
                    ShownCase{Edition::kQz, 49, 1, 200, {qp::kPrintSettings, 1013}, "", 20, 100},
                    ShownCase{Edition::kQz, 76, 1, 9, {qp::kFormSettings, 1901}, "", 5, 5},
                    ShownCase{Edition::kQz, 61, 1, 7, {qp::kPaperSettings, 1904}, "", 0, 0},
                    ShownCase{Edition::kQz, 83, 1, 20, {qp::kSensorSettings, 1025}, "", 0, 0},
                    ShownCase{Edition::kQz, 83, 1, 255, {qp::kSensorSettings, 1025}, "", 17, 255},
                    ShownCase{Edition::kQz, 84, 1, 4, {qp::kSensorSettings, 1028}, "", 4, 4},
                    ShownCase{Edition::kQz, 94, 1, 1, {qp::kFontSettings, 1909}, "", 0, 0},
                    ShownCase{Edition::kQz, 94, 1, 30, {qp::kFontSettings, 1909}, "", 17, 30},
                    ShownCase{Edition::kQz, 39, 2, 0x0001, {qp::kPrinterSettings, 1008}, "", 1, 0x0001},  // ODD
                    ShownCase{Edition::kQz, 39, 2, 0x0501, {qp::kPrinterSettings, 1008}, "", 2, 0x0101},  // EVEN
                    ShownCase{Edition::kQz, 39, 2, 0x0000, {qp::kPrinterSettings, 1008}, "", 0, 0x0100},  // NONE
                    ShownCase{Edition::kQz, 41, 1, 0, {qp::kPrinterSettings, 1007}, "", 0, 1},
                    ShownCase{Edition::kQz, 64, 2, 0x2A5A, {qp::kSensorSettings, 1021}, "", 2, 0x2A5A},
                    ShownCase{Edition::kQz, 95, 4, 0x12341213, {qp::kFontSettings, 1912}, "", 2, 0x12341213}));

// Showing a length with one decimal already changes it: 2029 appears as 002.0 mm and goes back as
// 2000, and 65535 goes back as 65500. Burn times are signed bytes: 0x85 is -123 and stays, while
// 0x80 is -128 and is limited to -125, which is 0x83. The wide character set 9 is not in its list;
// it selects nothing and is kept.
INSTANTIATE_TEST_SUITE_P(
    FirstEdition, ConfigurationReceived,
    testing::Values(
        ShownCase{Edition::kFirst, 67, 4, 2029, {fp::kPaperSettings, 1015}, "002.0 mm", 0, 2000},
        ShownCase{Edition::kFirst, 67, 4, 5000000, {fp::kPaperSettings, 1015}, "1000.0 mm", 0, 1000000},
        ShownCase{Edition::kFirst, 75, 2, 65535, {fp::kPaperSettings, 1017}, "065.5 mm", 0, 65500},
        ShownCase{Edition::kFirst, 92, 2, 0x8AD0, {fp::kPaperSettings, 1071}, "-30.0 mm", 0, 0x8AD0},
        ShownCase{Edition::kFirst, 52, 1, 0x85, {fp::kPrintSettings, 1018}, "-123 us", 0, 0x85},
        ShownCase{Edition::kFirst, 53, 1, 0x80, {fp::kPrintSettings, 1042}, "-125 us", 0, 0x83},
        ShownCase{Edition::kFirst, 54, 1, 127, {fp::kPrintSettings, 1043}, "+125 us", 0, 125},
        ShownCase{Edition::kFirst, 55, 1, 5, {fp::kPrintSettings, 1045}, "+005 us", 0, 5},
        ShownCase{Edition::kFirst, 46, 1, 3, {fp::kPrinterSettings, 1012}, "", 3, 3},
        ShownCase{Edition::kFirst, 46, 1, 9, {fp::kPrinterSettings, 1012}, "", -1, 9}));

TEST(ConfigurationForm, BytesNoPageOwnsLeaveAsTheyCame) {
  Bytes block = QzInitial();
  // Overwrites the length and the bytes before it with values no initial block has, so an encoder
  // that rebuilt the header would be caught. Decoding must not depend on them either.
  for (size_t i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
  block[93] = 7;  // encoding mode: shown, never written
  for (size_t i = 107; i < 171; ++i) block[i] = static_cast<uint8_t>(i);
  Put(block, 64, 2, 0x00C3);
  Put(block, 95, 4, 0xBEEF0000);
  Put(block, 51, 4, 0xFFFFFFFF);
  // Taken after the last change and before Shown, since both decoding and encoding can write to
  // the block.
  const Bytes received = block;
  ConfigurationForm form = Shown(Edition::kQz, block);
  EncodeConfigurationBlock(Edition::kQz, form, block);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), Bytes(received.begin(), received.begin() + 4));
  EXPECT_EQ(block[93], 7);
  EXPECT_EQ(Bytes(block.begin() + 107, block.begin() + 171), Bytes(received.begin() + 107, received.begin() + 171));
  EXPECT_EQ(Get(block, 64, 2) & 0xFF, 0xC3u);
  EXPECT_EQ(Get(block, 95, 4) & 0xFFFF0000, 0xBEEF0000u);
  // Bits 8, 10, 11, 17 and 21..31 have no list and always go out as 0.
  EXPECT_EQ(Get(block, 51, 4) & 0xFFE20D00u, 0u);
  // The exact complement of the mask above, so each bit that has a list must come back as 1 and
  // not merely the unowned ones as 0.
  EXPECT_EQ(Get(block, 51, 4), 0x001DF2FFu);
  EXPECT_TRUE(ChecksumMatches(block));
}

TEST(ConfigurationForm, FirstEditionOptionWordKeepsOnlyItsTwentyOneBits) {
  Bytes block = FirstInitial();
  Put(block, 63, 4, 0xFFFFFFFF);
  ConfigurationForm form = Shown(Edition::kFirst, block);
  EncodeConfigurationBlock(Edition::kFirst, form, block);
  // All 32 bits go in set; bits 0 to 20 come back and the eleven above them are cleared.
  EXPECT_EQ(Get(block, 63, 4), 0x001FFFFFu);
}

// An empty form stands for lists with no selection. The fields are first given values that differ
// from the expected results, so that "kept" and "written as 0" can be told apart.
TEST(ConfigurationForm, ListsWithoutSelectionFollowTheirRules) {
  Bytes block = QzInitial();
  Put(block, 37, 1, 2);
  Put(block, 47, 1, 0x0A);
  Put(block, 48, 1, 3);
  Put(block, 49, 1, 50);
  Put(block, 51, 4, 0);
  Put(block, 64, 2, 0);
  Put(block, 95, 4, 0);
  ConfigurationForm form;  // nothing selected anywhere
  EncodeConfigurationBlock(Edition::kQz, form, block);
  EXPECT_EQ(block[37], 2);     // kept
  EXPECT_EQ(block[47], 0x0A);  // kept
  EXPECT_EQ(block[48], 0);     // dot-history level writes 0
  EXPECT_EQ(block[49], 0);     // and its factor
  // The opposite of the dot-history level: without a selection this field gets its highest step,
  // 50%, and not 0.
  EXPECT_EQ(block[76], 5);     // mark threshold: the index capped at 5
  // 255 is what -1 leaves in a single byte. At offset 83 it is also the value of a real entry,
  // "DYNAMIC DURING EVERY PAPER LOAD", so there the next decoding would show a selection.
  for (const size_t offset : {83, 84, 85, 88, 89, 90, 91, 92}) EXPECT_EQ(block[offset], 255) << offset;
  // 0x5000 is bits 12 and 14; the remaining bits go out as 0 when their lists have no selection.
  EXPECT_EQ(Get(block, 51, 4), 0x5000u);      // only the two USB bits
  EXPECT_EQ(Get(block, 64, 2), 0x7700u);      // areas all set, single bits cleared
  EXPECT_EQ(Get(block, 95, 4), 0xFFFFu);      // areas all set, font bits 12..15 set
}

TEST(ConfigurationForm, TextsAreCutToTheirFieldsAndTerminated) {
  Bytes block = FirstInitial();
  // The 34 bytes are two fields of 17, at 4 to 20 and 21 to 37, each with room for 16 characters
  // and a NUL.
  std::memset(block.data() + 4, 'x', 34);  // no NUL anywhere in either field
  ConfigurationForm form = Shown(Edition::kFirst, block);
  // Nothing has been encoded yet: decoding itself puts the terminators into the caller's block, at
  // the cost of the 17th character.
  EXPECT_EQ(block[20], 0);
  EXPECT_EQ(block[37], 0);
  EXPECT_EQ(form[Key(fp::kPrinterSettings, 1901)].text, std::string(16, 'x'));
  // 22 characters, of which the first 16 fit: "PART-0123456789-".
  form[Key(fp::kPrinterSettings, 1902)].text = "PART-0123456789-ABCDEF";
  form[Key(fp::kPrinterSettings, 1901)].text = "SN1";
  EncodeConfigurationBlock(Edition::kFirst, form, block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 21)), "PART-0123456789-");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 4)), "SN1");
  EXPECT_EQ(block[7], 0);
  EXPECT_EQ(block[8], 'x');  // behind the NUL the field keeps what it held

  Bytes qz = QzInitial();
  ConfigurationForm qz_form = Shown(Edition::kQz, qz);
  qz_form[Key(qp::kPrinterSettings, 1902)].text = std::string(40, 'D');
  EncodeConfigurationBlock(Edition::kQz, qz_form, qz);
  // Reading the field as a C string also proves the NUL behind the 32nd character, at offset 36;
  // without it the string would run on into the next field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(qz.data() + 4)), std::string(32, 'D'));
}

TEST(ConfigurationForm, AWrongLengthChangesNothing) {
  // 120 bytes is the proper length of the other edition, so this is the mix-up most likely to
  // happen: the block is handed over as a Qz block, which has 173. Encoding must not write or seal
  // it, and decoding must not add a single key to the form.
  Bytes block(120, 0xEE);
  const Bytes before = block;
  ConfigurationForm form;
  EncodeConfigurationBlock(Edition::kQz, form, block);
  DecodeConfigurationBlock(Edition::kQz, block, form);
  EXPECT_EQ(block, before);
  EXPECT_TRUE(form.empty());
}

}  // namespace
}  // namespace twl::configuration

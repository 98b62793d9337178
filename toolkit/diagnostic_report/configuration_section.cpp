// The "Configuration Settings" section: the QZ configuration block read field
// by field at its offsets. The block's checksum is not checked here: the
// report shows what the printer holds, whatever state it is in.
#include <initializer_list>
#include <utility>

#include "toolkit/answers/answer_texts.h"
#include "toolkit/diagnostic_report/report_sections.h"
#include "Twl-ToolBox/twl_tb_lbm.h"
#include "platform/core/format.h"

namespace twl::dit {
namespace {

using platform::Format;
using CurrentList = ConfigurationListTexts::CurrentList;

constexpr std::string_view kTitle = "Configuration Settings";
constexpr size_t kCustomerDescription = 4;
// Bytes 4 to 36; the customer flags follow directly at 37.
constexpr size_t kCustomerDescriptionWidth = 33;
constexpr size_t kOptionFlags = 51;
constexpr size_t kSensorWord = 64;
constexpr size_t kFontWord = 95;

// Reads numbers and text at byte offsets of a block it does not own, so the block must outlive the
// reader. Offsets are not checked: the whole field, not just its first byte, has to lie inside the
// block. Numbers are put together byte by byte because fields such as the option flags at 51 start
// at odd offsets.
class BlockReader {
 public:
  explicit BlockReader(std::span<const uint8_t, kQzConfigurationLength> block) : block_(block) {}
  uint8_t U8(size_t offset) const { return block_[offset]; }
  int8_t S8(size_t offset) const { return static_cast<int8_t>(block_[offset]); }
  // Low byte first: 0x34 followed by 0x12 gives 0x1234.
  uint16_t U16(size_t offset) const { return static_cast<uint16_t>(block_[offset] | block_[offset + 1] << 8); }
  // Takes the same two bytes as two's complement, so 0xFFFB becomes -5, which Tenths shows as
  // -0.5.
  int16_t S16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(size_t offset) const {
    // The upper half is made unsigned before the shift; as a plain int, a half of 0x8000 or more
    // would be shifted into the sign bit.
    return U16(offset) | static_cast<uint32_t>(U16(offset + 2)) << 16;
  }
  std::string Text(size_t offset, size_t width) const {
    return answers::FieldText(reinterpret_cast<const char*>(block_.data() + offset), width);
  }

 private:
  std::span<const uint8_t, kQzConfigurationLength> block_;
};

// The first pair with the number wins, and a number outside the table gives the undefined text
// instead of an error. The pairs live only for the call, but the returned view points at the
// string literals and stays valid.
std::string_view Named(uint32_t value, std::initializer_list<std::pair<uint32_t, std::string_view>> names) {
  for (const auto& [number, text] : names) {
    if (number == value) return text;
  }
  return answers::kUndefined;
}

// Kind A: a set bit enables; kind B: a set bit disables. "*" marks the default.
std::string_view KindA(uint32_t word, uint32_t mask) { return (word & mask) ? "ENABLED" : "DISABLED*"; }
// For both kinds the clear bit is the default, so the star sits on opposite words: with bit 3
// clear this gives ENABLED*, with it set DISABLED.
std::string_view KindB(uint32_t word, uint32_t mask) { return (word & mask) ? "DISABLED" : "ENABLED*"; }
uint32_t Bit(unsigned n) { return 1u << n; }

// Lengths are stored in tenths of a millimetre: 65 comes out as 6.5. The format must hold exactly
// one floating-point conversion.
std::string Tenths(const char* format, double value) { return Format(format, value / 10.0); }

}  // namespace

// Reads the three packed words and the looked-up texts first, then writes one row per setting in a
// fixed order. A code without a text becomes the undefined text in its row and the section carries
// on. lists may be null; the code page and all sensor currents then read as undefined.
void WriteConfigurationSection(CTzl_DitXmlReportWriter& writer, std::span<const uint8_t, kQzConfigurationLength> block,
                               const ConfigurationListTexts* lists) {
  const BlockReader b(block);
  // Four bytes from 51 to 54, so bit 12, for example, is bit 4 of byte 52.
  const uint32_t options = b.U32(kOptionFlags);
  const uint32_t sensors = b.U16(kSensorWord);
  const uint32_t font = b.U32(kFontWord);
  // The name tables count from 0, so they depend on the field arriving shifted down to bit 0: a
  // font word of 0x0020 under mask 0x00F0 has to give 2, which reads 3X.
  const auto area = [](uint32_t word, uint32_t mask) { return Twl_Tb_Lbm_GetValueFromBitArea(word, mask); };
  const auto current = [&](CurrentList list, uint8_t number) -> std::string {
    if (lists) {
      if (const auto text = lists->Current(list, number)) return std::string(*text);
    }
    return std::string(answers::kUndefined);
  };
  std::string code_page = std::string(answers::kUndefined);
  if (lists) {
    if (const auto text = lists->CodePage(b.U8(94))) code_page = *text;
  }
  const std::string description = b.Text(kCustomerDescription, kCustomerDescriptionWidth);

  writer.WriteRow({});
  const auto row = [&](std::string_view label, std::string_view value) {
    // Style names and cell texts alternate, giving three cells: title, label and value.
    writer.WriteRow({"@STYLE-s61", kTitle, "@STYLE-s61", label, "@STYLE-s62", value});
  };
  const auto magnification = [](uint32_t value) {
    return Named(value, {{0, "1X*"}, {1, "2X"}, {2, "3X"}, {3, "4X"}});
  };
  const auto sensor_type = [](uint32_t value) {
    return Named(value, {{0, "NONE*"}, {1, "REFLEX"}, {2, "TLIGHT"}, {3, "SWITCH"}});
  };

  // The description is free text held by the printer, so it passes through XmlText before going
  // into the XML report.
  row("Customer Description", description.empty() ? std::string(answers::kUndefined) : XmlText(description));
  row("Customer Flags", Named(b.U8(37), {{0, "NONE*"}, {1, "FLAG #1"}, {2, "FLAG #2"}, {3, "FLAG #1+#2"}}));
  row("Add Flag to USB Serial Number", KindA(options, Bit(12)));
  row("Assign Model Specific USB Device Identifier", KindA(options, Bit(14)));
  row("Serial Communication Settings - Baudrate",
      Named(b.U8(38), {{0, "4800"}, {1, "9600"}, {2, "19200"}, {3, "38400"}, {4, "57600"}, {5, "115200*"}}));
  // Byte 39 switches parity on and byte 40 picks the kind, so byte 40 is ignored while byte 39 is
  // 0. Any nonzero byte 40 reads as EVEN.
  row("Serial Communication Settings - Parity", b.U8(39) == 0 ? "NONE*" : (b.U8(40) == 0 ? "ODD" : "EVEN"));
  row("Serial Communication Settings - Data Bits", Named(b.U8(41), {{1, "8*"}}));
  row("Serial Communication Settings - Stop Bits", Named(b.U8(42), {{0, "1*"}, {1, "2"}}));
  row("Serial Communication Settings - Flow Control",
      Named(b.U8(43), {{0, "NONE"}, {1, "HARDWARE*"}, {2, "SOFTWARE"}}));
  row("Serial Communication Settings - Block Host", Named(b.U8(44), {{0, "NO BLOCK*"}, {1, "TX ON PAPER OUT"}}));
  // Speeds are stored in tenths too, but this integer division drops the fraction: 1255 shows as
  // 125 mm/s.
  row("Speed Settings - Default Print Speed", Format("%u mm/s", b.U16(45) / 10u));
  row("Speed Settings - Paper Load Speed", Format("%u mm/s", b.U16(77) / 10u));
  row("Speed Settings - Paper Advance Speed", Format("%u mm/s", b.U16(81) / 10u));
  // Signed percentage: 0xF6 shows as -10 %, and 0 as +0 %.
  row("Print Settings - Default Print Density", Format("%+d %%", int{b.S8(47)}));
  row("Print Settings - Dot History Level",
      Named(b.U8(48), {{0, "OFF*"}, {1, "LEVEL 1"}, {2, "LEVEL 2"}, {3, "LEVEL 3"}}));
  row("Print Settings - Dot History Factor", Format("%u %%", unsigned{b.U8(49)}));
  row("Print Settings - Multi Strobe Factor", Named(b.U8(50), {{0, "OFF*"}, {1, "DOUBLE BURN"}}));
  row("Paper Load Control Settings - Info Print on Paper Load", KindB(options, Bit(2)));
  row("Paper Load Control Settings - Paper Cut on Paper Load", KindB(options, Bit(3)));
  // The feed length is shown only while bit 5 is clear.
  row("Paper Load Control Settings - Paper Feed on Paper Load",
      (options & Bit(5)) ? std::string("DISABLED") : Tenths("ENABLED*, %0.1lf mm", b.U16(62)));
  row("Paper Load Control Settings - Reject Paper on Paper Load Fail", KindB(options, Bit(19)));
  row("Paper End Control Settings - Retract Paper on Paper End", KindB(options, Bit(6)));
  row("Paper End Control Settings - Continue Print on Paper End", KindA(options, Bit(7)));
  // The label names the disabling itself, hence kind A: a set bit 15 reads ENABLED when retract is
  // disabled.
  row("Print Control Settings - Disable Retract at Print Start", KindA(options, Bit(15)));
  row("Print Control Settings - Print Start Correction", Tenths("%+0.1lf mm", b.S16(74)));
  row("Print Control Settings - Print Whole Objects Only", KindA(options, Bit(13)));
  row("Print Control Settings - Paper Presentation Offset", Tenths("%0.1lf mm", b.U16(70)));
  row("Print Control Settings - Duration of Paper Removal Period", Format("%u sec", unsigned{b.U16(66)}));
  row("Print Control Settings - Pre-Pull Form Before Print", KindA(options, Bit(16)));
  row("Init Control Settings - Cutter Init on Power On", KindA(options, Bit(0)));
  row("Init Control Settings - Inquire Top of Form on Init", KindA(options, Bit(9)));
  row("Presenter Control Settings - Automatic Presenter Reject Feature", KindB(options, Bit(18)));
  row("Paper Settings - Paper Offset", Tenths("%+0.1lf mm", b.U16(103)));
  // A stored 0 selects the default and is not a width of 0.0 mm.
  row("Paper Settings - Paper Width", b.U16(105) == 0 ? std::string("DEFAULT*") : Tenths("%+0.1lf mm", b.U16(105)));
  row("Paper Settings - Invalidate Unused Paper", KindA(options, Bit(4)));
  row("Paper Settings - Paper Park Position",
      Named(b.U8(61), {{0, "KNIFE*"}, {1, "DOT LINE"}, {2, "ROLL"}, {3, "USER"}}));
  row("Form Settings - Form Length", Tenths("%.1lf mm", b.U16(55)));
  row("Form Settings - Mark Length", Tenths("%0.1lf mm", b.U16(59)));
  row("Form Settings - Mark Cut Offset", Tenths("%.1lf mm", b.U16(57)));
  row("Form Settings - Paper End Detect Distance", Tenths("%.1lf mm", b.U16(68)));
  // Signed, unlike the mark cut offset above, since a correction can go either way.
  row("Form Settings - Mark Cut Correction", Tenths("%+.1lf mm", b.S16(72)));
  row("Form Settings - Paper Mark Control", KindA(options, Bit(1)));
  row("Form Settings - Mark Threshold Correction",
      Named(b.U8(76), {{0, "0%*"}, {1, "10%"}, {2, "20%"}, {3, "30%"}, {4, "40%"}, {5, "50%"}}));
  row("Form Settings - Scan Outside Mark Area", KindB(options, Bit(20)));
  // A single byte, so the distance cannot exceed 25.5 mm.
  row("Form Settings - Pre Mark Validation Distance", Tenths("%.1lf mm", b.U8(86)));
  row("Form Settings - Post Mark Validation Distance", Tenths("%.1lf mm", b.U8(87)));
  row("Font Settings - Font Set",
      Named(b.U8(90), {{0, "STANDARD FONT*"}, {1, "FACTORY FONT"}, {2, "CUSTOMER FONT"}}));
  row("Font Settings - Character Set", Format("%u", unsigned{b.U8(91)}));
  row("Font Settings - Character Dimension",
      Named(b.U8(92), {{0, "W08 x H16"}, {1, "W12 x H24*"}, {2, "W16 x H32"}, {3, "W20 x H40"}}));
  row("Font Settings - Code Page", code_page);
  row("Font Settings - Character Encodeing Mode", Named(b.U8(93), {{0, "CODEPAGE*"}, {1, "UTF-8"}}));
  // The low 16 bits of the font word hold horizontal and vertical magnification and underlining in
  // four bits each, then four single flags in bits 12 to 15. Magnification or underlining values
  // above 3 read as undefined.
  row("Font Settings - Horizontal Magnification", magnification(area(font, 0x000F)));
  row("Font Settings - Vertical Magnification", magnification(area(font, 0x00F0)));
  row("Font Settings - Underlining",
      Named(area(font, 0x0F00), {{0, "0 dots*"}, {1, "1 dot"}, {2, "2 dots"}, {3, "3 dots"}}));
  row("Font Settings - Bold", KindA(font, 0x2000));
  row("Font Settings - Inverse", KindA(font, 0x1000));
  row("Font Settings - Double Width", KindA(font, 0x4000));
  row("Font Settings - Double Height", KindA(font, 0x8000));
  row("Font Settings - Line Spacing", Format("%u dots", unsigned{b.U8(100)}));
  row("Font Settings - Character Spacing", Format("%u dots", unsigned{b.U8(99)}));
  row("Font Settings - Left Margin", Tenths("%0.1lf mm", b.U16(101)));
  // The sensor word's upper byte holds two groups of a three-bit type and a signal bit. 0x9A00
  // gives REFLEX with PAPER LOW ON SENSOR LOW* here, and TLIGHT with ACTIVE ON SENSOR LOW* for the
  // auxiliary sensor.
  row("Paper Sensors - Paper Pre-End Sensor Type", sensor_type(area(sensors, 0x7000)));
  // Here the set bit is the default, the reverse of KindA and KindB.
  row("Paper Sensors - Paper Pre-End Sensor Signal",
      (sensors & 0x8000) ? "PAPER LOW ON SENSOR LOW*" : "PAPER LOW ON SENSOR HIGH");
  row("Auxiliary Sensors - Auxiliary Type", sensor_type(area(sensors, 0x0700)));
  row("Auxiliary Sensors - Auxiliary Sensor Signal",
      (sensors & 0x0800) ? "ACTIVE ON SENSOR LOW*" : "ACTIVE ON SENSOR HIGH");
  row("Sensor Current Adjustment - Paper Entry Sensor (4 BIT)", current(CurrentList::kA, b.U8(83)));
  row("Sensor Current Adjustment - Minimum Dynamic Paper Entry Sensor Current Adjustment",
      current(CurrentList::kB, b.U8(88)));
  row("Sensor Current Adjustment - Maximum Dynamic Paper Entry Sensor Current Adjustment",
      current(CurrentList::kC, b.U8(89)));
  row("Sensor Current Adjustment - Paper Exit Sensor / Presenter Loop Sensor (2 BIT)",
      current(CurrentList::kD, b.U8(84)));
  // Shares list kD with the row above, so equal numbers in bytes 84 and 85 give equal texts.
  row("Sensor Current Adjustment - Presenter Exit Sensor (2 BIT)", current(CurrentList::kD, b.U8(85)));
}

}  // namespace twl::dit

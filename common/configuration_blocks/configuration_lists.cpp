// The drop-down lists of the configuration pages. Built once, on first use,
// and never changed after.
#include <cstdio>
#include <string>

#include "common/configuration_blocks/configuration_form.h"

namespace twl::configuration {
namespace {

// The position in the braces becomes the value, counted from 0, so inserting or reordering texts
// changes what a stored number means. Of the baud rates, "9600" gets 1 and "115200*" gets 5. Lists
// whose values have gaps or do not start at 0 are written out or built in a loop instead.
ConfigurationList Indexed(std::initializer_list<const char*> texts) {
  ConfigurationList list;
  int32_t value = 0;
  for (const char* text : texts) list.push_back({text, value++});
  return list;
}

// "9,6" for 96: the printer's texts write currents with a decimal comma, and a
// current below 10 mA is padded with a blank so the numbers line up.
std::string Current(int tenths_of_milliampere) {
  char text[32];
  std::snprintf(text, sizeof text, "%2d,%d mA", tenths_of_milliampere / 10, tenths_of_milliampere % 10);
  return text;
}

// Tenths of a milliampere, shared by the three entry-sensor current lists. FixedCurrents numbers
// them from 1, so 96 is value 1 and 261 is value 16. A current inserted in the middle would shift
// the later values in three lists at once.
constexpr int kFixedCurrents[] = {96, 108, 118, 131, 143, 156, 166, 178, 180, 193, 202, 215, 227, 239, 249, 261};

ConfigurationList FixedCurrents(std::string first, std::string_view prefix) {
  // Value 0 goes to the caller's default text, which keeps position and value equal in the list
  // built here: 11,8 mA is at position 3 with value 3.
  ConfigurationList list{{std::move(first), 0}};
  int32_t value = 1;
  for (const int current : kFixedCurrents) list.push_back({std::string(prefix) + Current(current), value++});
  return list;
}

}  // namespace

// This list and the next differ just in the text that carries the star; in both, 0 is disabled and
// 1 is enabled. The function-local static is initialised once even if several threads call, and
// the returned reference stays valid until the program ends.
const ConfigurationList& DisabledDefaultList() {
  static const ConfigurationList list = Indexed({"DISABLED*", "ENABLED"});
  return list;
}
const ConfigurationList& EnabledDefaultList() {
  static const ConfigurationList list = Indexed({"DISABLED", "ENABLED*"});
  return list;
}
// The values double as a bit mask: 1 is the first flag, 2 the second, and 3 is both together.
const ConfigurationList& CustomerFlagsList() {
  static const ConfigurationList list = Indexed({"NONE*", "FLAG #1", "FLAG #2", "FLAG #1+#2"});
  return list;
}
const ConfigurationList& BaudRateList() {
  static const ConfigurationList list = Indexed({"4800", "9600", "19200", "38400", "57600", "115200*"});
  return list;
}
const ConfigurationList& ParityList() {
  static const ConfigurationList list = Indexed({"NONE*", "ODD", "EVEN"});
  return list;
}
// The single entry has the value 1, which Indexed could not give it because it starts at 0.
// Position and value differ here, so a selection has to be translated through its entry before it
// is stored.
const ConfigurationList& DataBitsList() {
  static const ConfigurationList list = {{"8*", 1}};
  return list;
}
const ConfigurationList& StopBitsList() {
  static const ConfigurationList list = Indexed({"1*", "2"});
  return list;
}
const ConfigurationList& FlowControlList() {
  static const ConfigurationList list = Indexed({"NONE", "HARDWARE*", "SOFTWARE"});
  return list;
}
const ConfigurationList& BlockHostList() {
  static const ConfigurationList list = Indexed({"NO BLOCK*", "TX ON PAPER OUT"});
  return list;
}
const ConfigurationList& DensityList() {
  static const ConfigurationList list = [] {
    ConfigurationList l;
    // Steps of 5 from -100 to 100 make 41 entries, and the position is (value + 100) / 5: 0 sits
    // at 20 and -5 at 19.
    for (int32_t value = -100; value <= 100; value += 5) {
      char text[32];
      // The plus flag forces a sign and the precision fills up to three digits, so 5 prints as
      // "+005%" and -100 as "-100%".
      std::snprintf(text, sizeof text, "%+3.3d%%", value);
      l.push_back({text, value});
    }
    return l;
  }();
  return list;
}
const ConfigurationList& DotHistoryLevelList() {
  static const ConfigurationList list = Indexed({"OFF*", "LEVEL 1", "LEVEL 2", "LEVEL 3"});
  return list;
}
const ConfigurationList& DotHistoryFactorList() {
  static const ConfigurationList list = [] {
    ConfigurationList l{{"OFF*", 0}};
    // OFF already holds 0, so the loop starts at 5 and the position is value / 5, up to 20 for
    // 100%.
    for (int32_t value = 5; value <= 100; value += 5) {
      char text[32];
      std::snprintf(text, sizeof text, "%02d%%", value);
      l.push_back({text, value});
    }
    return l;
  }();
  return list;
}
const ConfigurationList& MultiStrobeList() {
  static const ConfigurationList list = Indexed({"OFF*", "DOUBLE BURN"});
  return list;
}
const ConfigurationList& ParkPositionList() {
  static const ConfigurationList list = Indexed({"KNIFE*", "DOT LINE", "ROLL", "USER"});
  return list;
}
// The value is the step and not the percentage: "30%" is 3.
const ConfigurationList& MarkThresholdList() {
  static const ConfigurationList list = Indexed({"0%*", "10%", "20%", "30%", "40%", "50%"});
  return list;
}
const ConfigurationList& SensorKindList() {
  static const ConfigurationList list = Indexed({"NONE*", "REFLEX", "TLIGHT", "SWITCH"});
  return list;
}
const ConfigurationList& SignalLevelList() {
  static const ConfigurationList list = Indexed({"LOW*", "HIGH"});
  return list;
}
const ConfigurationList& EntryCurrentList() {
  static const ConfigurationList list = [] {
    ConfigurationList l = FixedCurrents("DYNAMIC DURING INITAL PAPER LOAD ONLY*", "FIXED ");
    // 255 lies outside the numbered run, so this entry has position 17 but value 255. Code that
    // takes position and value for the same number breaks here.
    l.push_back({"DYNAMIC DURING EVERY PAPER LOAD", 255});
    return l;
  }();
  return list;
}
const ConfigurationList& MinimumEntryCurrentList() {
  static const ConfigurationList list = FixedCurrents("DEFAULT (REFLEX 11,8 mA, TLIGHT 9,6 mA)*", "AT LEAST ");
  return list;
}
const ConfigurationList& MaximumEntryCurrentList() {
  static const ConfigurationList list = FixedCurrents("DEFAULT (REFLEX 26,1 mA, TLIGHT 26,1 mA)*", "AT MOST ");
  return list;
}
// Has its own four currents instead of kFixedCurrents. Values 0 to 4 follow the position, while
// the last entry is at position 5 with value 255.
const ConfigurationList& ExitCurrentList() {
  static const ConfigurationList list = {{"DYNAMIC DURING INITAL PAPER LOAD ONLY*", 0},
                                         {"FIXED 10,0 mA", 1},
                                         {"FIXED 15,0 mA", 2},
                                         {"FIXED 20,0 mA", 3},
                                         {"FIXED 24,0 mA", 4},
                                         {"DYNAMIC DURING EVERY PAPER LOAD", 255}};
  return list;
}
const ConfigurationList& FontSetList() {
  static const ConfigurationList list = Indexed({"STANDARD FONT*", "FACTORY FONT", "CUSTOMER FONT"});
  return list;
}
const ConfigurationList& CharacterSetList() {
  static const ConfigurationList list = [] {
    // 0 is put in by hand because it alone carries the star; the loop adds 1 to 15, so position
    // equals value.
    ConfigurationList l{{"0*", 0}};
    for (int32_t value = 1; value <= 15; ++value) l.push_back({std::to_string(value), value});
    return l;
  }();
  return list;
}
const ConfigurationList& CharacterDimensionList() {
  static const ConfigurationList list = Indexed({"W08 x H16", "W12 x H24*", "W16 x H32", "W20 x H40"});
  return list;
}
const ConfigurationList& EncodingModeList() {
  static const ConfigurationList list = Indexed({"CODEPAGE*", "UTF-8"});
  return list;
}
// The values are not consecutive: 1, 18 to 29 and 45 to 59 have no entry. Position and value part
// after the first line; the 30 of ISO8859-1 is at position 17. The blanks before the slash pad the
// names to one width.
const ConfigurationList& CodePageList() {
  static const ConfigurationList list = {
      {"CP00437    / ENGLISH*", 0},
      {"CP00850    / WESTERN EUROPE", 2},
      {"CP00860    / PORTUGUESE", 3},
      {"CP00863    / FRENCH CANADA", 4},
      {"CP00865    / NORDIC", 5},
      {"CP00852    / CENTRAL EUROPE", 6},
      {"CP00866    / RUSSIAN", 7},
      {"CP00857    / TURKISH", 8},
      {"CP01252    / LATIN1", 9},
      {"CP00858    / WESTERN EUROPE (EURO)", 10},
      {"CP00862    / HEBREW", 11},
      {"CP01250    / EASTERN EUROPE", 12},
      {"CP01253    / GREEK", 13},
      {"CP01254    / TURKISH", 14},
      {"CP00861    / ICELANDIC", 15},
      {"CP01251    / CYRILLIC", 16},
      {"CP05000    / MULTI LANGUAGE", 17},
      {"ISO8859-1  / LATIN-1 WESTERN EUROPEAN", 30},
      {"ISO8859-2  / LATIN-2 CENTRAL EUROPEAN", 31},
      {"ISO8859-3  / LATIN-3 SOUTH EUROPEAN", 32},
      {"ISO8859-4  / LATIN-4 NORTH EUROPEAN", 33},
      {"ISO8859-5  / LATIN CYRILLIC", 34},
      {"ISO8859-6  / LATIN ARABIC", 35},
      {"ISO8859-7  / LATIN GREEK", 36},
      {"ISO8859-8  / LATIN HEBREW", 37},
      {"ISO8859-9  / LATIN-5 TURKISCH", 38},
      {"ISO8859-10 / LATIN-6 NORDIC", 39},
      {"ISO8859-11 / LATIN THAI", 40},
      {"ISO8859-13 / LATIN-7 BALTIC RIM", 41},
      {"ISO8859-14 / LATIN-8 CELTIC", 42},
      {"ISO8859-15 / LATIN-9 WESTERN EUROPEAN", 43},
      {"ISO8859-16 / LATIN-10 SOUTH EASTERN EUROPEAN", 44},
      {"GB18030    / CHINESE NATIONAL STANDARD", 60},
      {"GB2312     / SIMPLIFIED CHINESE", 61},
      {"KS5601     / UNIFIED HANGEUL", 62},
      {"BIG5       / TRADITIONAL CHINESE", 63},
  };
  return list;
}
// The value is one less than the factor: "1x" is 0 and "4x" is 3.
const ConfigurationList& MagnificationList() {
  static const ConfigurationList list = Indexed({"1x*", "2x", "3x", "4x"});
  return list;
}
const ConfigurationList& UnderliningList() {
  static const ConfigurationList list = Indexed({"0*", "1", "2", "3"});
  return list;
}
const ConfigurationList& WideCharacterSetList() {
  static const ConfigurationList list =
      Indexed({"NONE*", "STANDARD 24X24 (0xE000-0xFFFF)", "GB3212-CHINESE 24X24 (0xA000-0xFFFF)",
               "STANDARD 20X20 (0xD000-0xFFFF)", "KS5601-KOREAN 20X20 (0xA000-0xFFFF)"});
  return list;
}

// Eleven labels in steps of 10 degrees from -30 to +70, in the order in which LabelOf pairs them
// with the burn-time edits. The literals are cut after the degree sign because a hex escape takes
// in every hex digit that follows, and C and F are hex digits; joined up, the escape would run on
// into the letter. The table is static, so the span outlives the call.
std::span<const std::string_view> BurnTimeLabels() {
  // Code page 1252: 0xB0 is the degree sign.
  static constexpr std::string_view kLabels[] = {
      "-30\xB0" "C/-022\xB0" "F", "-20\xB0" "C/-004\xB0" "F", "-10\xB0" "C/+014\xB0" "F", "+00\xB0" "C/+032\xB0" "F",
      "+10\xB0" "C/+050\xB0" "F", "+20\xB0" "C/+068\xB0" "F", "+30\xB0" "C/+086\xB0" "F", "+40\xB0" "C/+104\xB0" "F",
      "+50\xB0" "C/+122\xB0" "F", "+60\xB0" "C/+140\xB0" "F", "+70\xB0" "C/+158\xB0" "F"};
  return kLabels;
}

}  // namespace twl::configuration

/*
 * Holds the default commands as stored-form strings and converts between that form, the caption
 * and escape pair, and the text on a button. A default leaves BuiltInDefault as one string with
 * the separator inside, so SplitStoredCommand takes it apart like any other stored value, and
 * StoredCommand goes the other way. Entries are numbered group * 24 + position.
 */
#include "Twl-PrintTerminal/predefined_commands.h"

#include <map>

#include "platform/core/format.h"

namespace twl::pt {
namespace {

// The defaults as the profile would hold them (each "%%" of the original
// texts already reduced to "%" by the formatter they pass through). "\\n" is
// the backslash-n pair; entry 8's caption holds a real line break.
const std::map<int, std::string>& Defaults() {
  // Built on the first call and kept until the program ends. The language makes this
  // initialisation happen once even when threads race for it, and the map is const afterwards.
  static const std::map<int, std::string> table = [] {
    std::map<int, std::string> t;
    auto put = [&t](int entry, std::string_view caption, std::string_view escape) {
      t[entry] = std::string(caption) + kStoredSeparator + std::string(escape);
    };
    put(0, "Line Feed", "LF");
    put(1, "Form Feed", "FF");
    put(55, "Form Feed", "FF");
    put(2, "Print Info", "ESC [f2 01 00]");
    put(4, "Font 08x16 Sample", "ESC [21 00] \">>> 08X16 FONT SAMPLE <<<\"\\n");
    put(5, "Font 12x24 Sample", "ESC [21 01] \">>> 12X24 FONT SAMPLE <<<\"\\n");
    put(6, "Font 16x32 Sample", "ESC [21 02] \">>> 16X32 FONT SAMPLE  <<<\"\\n");
    put(7, "Font 20x40 Sample", "ESC [21 03] \">>> 20X40 FONT SAMPLE <<<\"\\n");
    put(8, "Print Image\n#0", "GS [27 02 00]\\n");
    put(9, "Images 00-04", "GS [27 00 00]\\nGS [27 01 00]\\nGS [27 02 00]\\nGS [27 03 00]\\nGS [27 04 00]\\n");
    put(10, "Images 05-09", "GS [27 05 00]\\nGS [27 06 00]\\nGS [27 07 00]\\nGS [27 08 00]\\nGS [27 09 00]\\n");
    put(16, "Inquire Printer Status", "GS [61 01]");
    put(17, "Inquire Printer Info", "GS [61 02]");
    put(18, "Inquire Printer Sensors", "GS [61 04]");
    put(19, "Inquire Printer Flash", "GS [61 08]");
    put(20, "End print with Partial Cut", "ESC [f0 06 01 01]");
    put(21, "End print with Full Cut", "ESC [f0 06 01 02]");
    put(24, "Barcode UPCA", "GS [6b 41 0b]01234567890\\n");
    put(25, "Barcode\\n0\xB0", "ESC [56 02 00]");
    put(26, "Barcode 90\xB0", "ESC [56 02 01]");
    put(27, "Barcode 180\xB0", "ESC [56 02 02]");
    put(28, "Barcode 270\xB0", "ESC [56 02 03]");
    put(29, "Barcode subtitle on", "ESC [f0 08 01 01]");
    // Speeds fill entries 48 to 54, and the escape's form changes above 250: 250 gives "ESC [F0 01
    // 01] #1:250", 300 gives "ESC [F0 01 02] #2:300".
    const int speeds[] = {50, 100, 150, 200, 250, 300, 350};
    for (int i = 0; i < 7; ++i) {
      const int s = speeds[i];
      put(48 + i, platform::Format("Print Speed\\n%3d mm/sec", s),
          s <= 250 ? platform::Format("ESC [F0 01 01] #1:%d", s) : platform::Format("ESC [F0 01 02] #2:%d", s));
    }
    // Densities fill entries 56 to 64. Only positive values get a sign added, so 25 shows as "+25"
    // and 0 as "0". The caption is concatenated and takes a plain percent sign, while the escape
    // is a format string and needs it doubled. The blank after the percent sign is left out for
    // 100 alone.
    const int densities[] = {-100, -75, -50, -25, 0, 25, 50, 75, 100};
    for (int i = 0; i < 9; ++i) {
      const int d = densities[i];
      const std::string shown = d > 0 ? platform::Format("+%d", d) : platform::Format("%d", d);
      put(56 + i, "Print Density\\n" + shown + " %",
          platform::Format("ESC [F0 05 01] #1:%d \"PRINT DENSITY %s%%%s\"\\n", d, shown.c_str(), d == 100 ? "" : " "));
    }
    put(65, "Test", "ESC [21 03] \">>> TEST TEST TEST <<<\"\\n\">>> TEST TEST TEST <<<\"\\n FF");
    for (int entry : {144, 168, 192, 216, 240, 264}) put(entry, "Reserved for customer use", "Reserved for customer use\\n");
    return t;
  }();
  return table;
}

}  // namespace

// The numbers have a gap: position 20 is button 1078 and position 21 is 1080. The position is not
// range-checked.
int CommandButtonId(int position) {
  if (position < 8) return 1058 + position;
  if (position < 16) return 1066 + position - 8;
  if (position < 21) return 1074 + position - 16;
  return 1080 + position - 21;
}

// Searches CommandButtonId instead of repeating its ranges, so the two mappings cannot drift
// apart. Number 1079 gives nullopt.
std::optional<int> PositionOfCommandButton(int id) {
  for (int p = 0; p < kButtonsPerGroup; ++p) {
    if (CommandButtonId(p) == id) return p;
  }
  return std::nullopt;
}

std::optional<std::string> BuiltInDefault(int entry) {
  const auto it = Defaults().find(entry);
  if (it == Defaults().end()) return std::nullopt;
  return it->second;
}

std::string TrimBlanksAndTabs(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

PredefinedCommand SplitStoredCommand(std::string_view value) {
  const size_t at = value.find(kStoredSeparator);
  if (at == std::string_view::npos) return {};
  // A separator at the very end is fine: substr at the string's size gives an empty escape. Any
  // later separator stays part of the escape.
  return {TrimBlanksAndTabs(value.substr(0, at)), TrimBlanksAndTabs(value.substr(at + 1))};
}

std::string StoredCommand(const PredefinedCommand& command) {
  std::string stored;
  auto put = [&stored](std::string_view text) {
    for (char c : text) {
      // Dropping the carriage return makes CR LF a single backslash-n pair.
      if (c == '\n') {
        stored += "\\n";
      } else if (c != '\r') {
        stored += c;
      }
    }
  };
  put(command.caption);
  stored += kStoredSeparator;
  put(command.escape);
  return stored;
}

std::string ButtonCaption(std::string_view caption) {
  std::string shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    // The bound check lets a lone backslash at the end through as it is.
    if (caption[i] == '\\' && i + 1 < caption.size() && caption[i + 1] == 'n') {
      shown += '\n';
      ++i;
    } else {
      shown += caption[i];
    }
  }
  return shown;
}

std::string GroupButtonCaption(int group, int current_group) {
  return group == current_group ? platform::Format("[%d]", group + 1) : platform::Format("%d", group + 1);
}

}  // namespace twl::pt

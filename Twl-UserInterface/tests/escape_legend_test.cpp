// The coding legend of the Escape Commands page teaches people how to write
// the pre- and post-print commands: every escape it names must do what it
// says in the reader that turns those texts into printer bytes, and both of
// its samples must give the bytes they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "Twl-UserInterface/page_resources.h"

namespace twl::ui_plugin {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Decode(const std::string& text) {
  twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text.data(), static_cast<uint32_t>(text.size()));
  if (session == nullptr) return {};
  const uint8_t* raw = nullptr;
  uint32_t count = 0;
  Bytes bytes;
  if (Twl_Tb_Cmd_GetRaw(session, &raw, &count) == 1) bytes.assign(raw, raw + count);
  Twl_Tb_Cmd_Exit(session);
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The page's static texts: the legend before "Samples:", the samples after it.
struct Legend {
  std::vector<std::string> lines;
  std::vector<std::string> samples;
};

Legend PageLegend() {
  Legend legend;
  const platform::ui::DialogTemplate* page = Resources().FindDialog(kEscapeCommandsTemplate);
  if (page == nullptr) return legend;
  bool samples = false;
  for (const platform::ui::ControlTemplate& control : page->controls) {
    if (control.kind != platform::ui::ControlKind::kStatic) continue;
    if (control.text == "Samples:") {
      samples = true;
      continue;
    }
    (samples ? legend.samples : legend.lines).push_back(control.text);
  }
  return legend;
}

// Each "\c  meaning" of a legend line: its meaning up to the next run of
// blanks, and the escape's character.
std::map<std::string, char> EscapesByMeaning(const std::vector<std::string>& lines) {
  std::map<std::string, char> escapes;
  for (const std::string& line : lines) {
    for (size_t i = 0; i + 3 < line.size(); ++i) {
      if (line[i] != '\\' || line.compare(i + 2, 2, "  ") != 0) continue;
      const size_t start = i + 4;
      const size_t end = std::min(line.find("  ", start), line.size());
      escapes[line.substr(start, end - start)] = line[i + 1];
      i = end;
    }
  }
  return escapes;
}

TEST(EscapeCommandsLegend, EveryEscapeItNamesDoesWhatItSays) {
  const std::map<std::string, char> escapes = EscapesByMeaning(PageLegend().lines);
  struct Case {
    const char* meaning;
    std::string after_escape;  // what a person writes after the escape to try it
    Bytes expected;
  };
  const Case cases[] = {
      {"line feed", "", {0x0A}},
      {"form feed", "", {0x0C}},
      {"backslash", "", {'\\'}},
      // hex digits, blanks between them ignored, up to the closing bracket
      {"hex mode", "1B 4 0]A", {0x1B, 0x40, 'A'}},
      {"text mode", "AB", Text("AB")},
  };
  for (const Case& c : cases) {
    const auto found = std::find_if(escapes.begin(), escapes.end(),
                                    [&](const auto& entry) { return entry.first.starts_with(c.meaning); });
    ASSERT_NE(found, escapes.end()) << "the legend names no escape for " << c.meaning;
    const std::string coded = std::string("\\") + found->second + c.after_escape;
    EXPECT_EQ(Decode(coded), c.expected) << c.meaning << ": " << coded;
  }
  EXPECT_EQ(escapes.size(), std::size(cases));  // and it names no other
}

TEST(EscapeCommandsLegend, BothSamplesGiveTheBytesTheyStandFor) {
  const std::vector<std::string> samples = PageLegend().samples;
  const std::vector<Bytes> expected = {
      // a command with its two values, the text, a line feed
      {0x1B, 0xF0, 0x06, 0x01, 0x02, 'T', 'I', 'C', 'K', 'E', 'T', 0x0A},
      // a command in hex mode, then the text
      {0x1B, 0xF0, 0x05, 0x01, 0x00, 'D', 'O', 'N', 'E'},
  };
  ASSERT_EQ(samples.size(), expected.size());
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(Decode(samples[i]), expected[i]) << samples[i];
}

}  // namespace
}  // namespace twl::ui_plugin

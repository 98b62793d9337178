// The print terminal's 288 predefined commands: 12 groups of 24 buttons, each
// a caption and a coded command text (the "escape"), with the built-in
// defaults, the stored form ("caption" 0xF7 "escape") of the profile and of
// the preference files, and the button numbers of the main window.
//
// Pure functions and plain values; safe from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace twl::pt {

inline constexpr int kGroupCount = 12;
inline constexpr int kButtonsPerGroup = 24;
inline constexpr int kCommandCount = kGroupCount * kButtonsPerGroup;
static_assert(kCommandCount == 288);

// Separates caption and escape in the stored form (code page 1252 division sign).
inline constexpr char kStoredSeparator = '\xF7';

struct PredefinedCommand {
  std::string caption;
  std::string escape;
  friend bool operator==(const PredefinedCommand&, const PredefinedCommand&) = default;
};

using CommandTable = std::array<PredefinedCommand, kCommandCount>;

// Button of position 0..23 in the main window (1058-1065, 1066-1073,
// 1074-1078, 1080-1082); the position of a button, or nullopt for another id.
int CommandButtonId(int position);
std::optional<int> PositionOfCommandButton(int id);
// Group buttons 1150-1161 choose groups 0-11.
inline constexpr int kFirstGroupButton = 1150;

// The built-in default of entry 0..287 in its stored form, or nullopt when
// the entry has none.
std::optional<std::string> BuiltInDefault(int entry);

// Splits a stored value at its first 0xF7: the caption before it, the escape
// after it, both without leading and trailing blanks and tabs. No 0xF7: an
// empty command.
PredefinedCommand SplitStoredCommand(std::string_view value);

// The stored form. A line break cannot stand in a profile line, so each one
// is stored as the backslash-n pair that the buttons show as a line break.
std::string StoredCommand(const PredefinedCommand& command);

// A caption as its button shows it: every backslash-n pair a line break.
std::string ButtonCaption(std::string_view caption);

// The group button's caption: "[n]" for the current group, else "n".
std::string GroupButtonCaption(int group, int current_group);

// `text` without leading and trailing blanks and tabs.
std::string TrimBlanksAndTabs(std::string_view text);

}  // namespace twl::pt

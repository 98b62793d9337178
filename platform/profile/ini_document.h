// One INI profile file held in memory as its lines, so that an edit touches
// only the lines it must: every other section, entry, comment and blank line
// keeps its text and its place when the document is written back.
//
// The text is code page 1252 bytes and is never converted. Section and key
// names compare without regard to case, as profile files always have; the
// accented letters of code page 1252 fold too ("LÄNGE" finds "länge").
// Reading accepts CRLF and LF line ends; Render() writes CRLF.
//
// What counts as what, line by line (leading blanks and tabs ignored):
//   "[name]"      a section header; the name ends at the first ']' (or at the
//                 line end when there is none) and loses surrounding blanks
//   ";..."        a comment
//   "key=value"   an entry of the section above it; key and value lose
//                 surrounding blanks and tabs; the first '=' splits
//   anything else kept as it stands, but neither read nor listed
// Entries above the first header belong to no section and are only kept.
// Where a section name appears twice, the first one is the section that is
// read and edited.
//
// A document is a plain value: not safe to share between threads while one
// of them edits it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// True when `a` and `b` are equal without regard to the case of code page
// 1252 letters.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// `text` without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

class IniDocument {
 public:
  IniDocument() = default;

  // Splits file bytes into lines; never fails (any bytes make a document).
  static IniDocument Parse(std::string_view bytes);

  // The file bytes: every line followed by CR LF; empty for no lines.
  std::string Render() const;

  // The value of `key` in `section` as the profile functions hand it out:
  // trimmed, and without one pair of enclosing double or single quotes.
  // Nullopt when the section or the key is absent.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  // Section names in file order, each once (first spelling kept); empty
  // names are left out.
  std::vector<std::string> SectionNames() const;

  // Key names of `section` in file order, each once (first spelling kept);
  // empty when the section is absent. Empty names are left out.
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets `key` of `section` to the line "key=value". An existing entry is
  // rewritten in place; a new key goes after the section's last non-blank
  // line; a new section is appended at the end. The caller has checked the
  // names (see ValidSectionName/ValidKeyName) and that `value` holds no line
  // break. Returns whether the text changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  // Removes every entry of `key` in `section`. Returns whether one was removed.
  bool DeleteKey(std::string_view section, std::string_view key);

  // Removes every section named `section`: its header and all lines up to
  // the next header. Returns whether one was removed.
  bool DeleteSection(std::string_view section);

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  struct Range {
    size_t header;  // index of the header line
    size_t end;     // one past the section's last line
  };
  std::optional<Range> FindSection(std::string_view section, size_t from = 0) const;

  std::vector<std::string> lines_;
};

// Whether a name can be written and read back as the same section or key:
// not empty after trimming, no line break, no ']' in a section name, and a
// key that has no '=' and does not start like a header or comment.
bool ValidSectionName(std::string_view name);
bool ValidKeyName(std::string_view name);

// Whether `value` can stand on one line of the file (no CR, no LF).
bool ValidValue(std::string_view value);

}  // namespace platform::profile

/*
 * Keeps a profile as plain text lines and parses a line again each time it is asked about, so no
 * index has to follow an edit. ParseLine sorts one line into header, entry or other; FindSection
 * uses it to turn a section name into a range of line indices, and the readers and editors walk
 * that range. The indices hold only until lines_ grows or shrinks, so an edit looks up its range
 * afresh. Set and the delete methods do not check names or values themselves; their caller runs
 * the Valid functions first.
 */
#include "platform/profile/ini_document.h"

namespace platform::profile {
namespace {

// Works on unsigned char because the range tests need bytes above 0x7F as positive numbers, and
// plain char may be signed. 0xC4 (Ä) gives 0xE4 (ä); 0xDF (ß) lies outside the range and stays as
// it is.
unsigned char FoldCase(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  // Latin-1 capitals À..Þ (without the multiplication sign) sit 0x20 below
  // their small letters; 1252 adds four pairs in its 0x80 block.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  switch (c) {
    case 0x8A: return 0x9A;  // Š
    case 0x8C: return 0x9C;  // Œ
    case 0x8E: return 0x9E;  // Ž
    case 0x9F: return 0xFF;  // Ÿ
    default: return c;
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

enum class LineKind { kSection, kEntry, kOther };

// Both views point into the line that was parsed, so they must not outlive it or a change to it.
// They stay empty for kOther.
struct ParsedLine {
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section name or key
  std::string_view value;  // entry value, trimmed
};

// "[ Main ] x" gives the section "Main" and ignores what follows the bracket. "a = b = c" gives
// key "a" and value "b = c", and "=5" is an entry with an empty name.
ParsedLine ParseLine(std::string_view line) {
  ParsedLine parsed;
  const std::string_view text = TrimBlanks(line);
  if (text.empty() || text.front() == ';') return parsed;
  if (text.front() == '[') {
    std::string_view name = text.substr(1);
    if (const size_t close = name.find(']'); close != std::string_view::npos) name = name.substr(0, close);
    parsed.kind = LineKind::kSection;
    parsed.name = TrimBlanks(name);
    return parsed;
  }
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return parsed;
  parsed.kind = LineKind::kEntry;
  parsed.name = TrimBlanks(text.substr(0, equals));
  parsed.value = TrimBlanks(text.substr(equals + 1));
  return parsed;
}

// The size test keeps a lone quote mark from counting as both ends of a pair. The value was
// trimmed before it comes here, so blanks inside the quotes survive; marks that differ are left
// alone.
std::string_view StripQuotes(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// The linear search keeps the names in file order, which a sorted set would lose.
void AddUnique(std::vector<std::string>& names, std::string_view name) {
  if (name.empty()) return;
  for (const std::string& known : names) {
    if (EqualsIgnoringCase(known, name)) return;
  }
  names.emplace_back(name);
}

std::string EntryLine(std::string_view key, std::string_view value) {
  std::string line;
  line.reserve(key.size() + 1 + value.size());
  line.append(key).append("=").append(value);
  return line;
}

}  // namespace

// Folding maps one byte to one byte, so different lengths can be rejected at once and the rest
// compared index by index.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A final '\n' ends its line without starting another: "a" and "a\n" both give one line, and
// Render() then adds the line end the first one lacked.
IniDocument IniDocument::Parse(std::string_view bytes) {
  IniDocument document;
  while (!bytes.empty()) {
    const size_t newline = bytes.find('\n');
    std::string_view line = bytes.substr(0, newline);
    // Render() appends its own CR, so one left here would be written twice.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    document.lines_.emplace_back(line);
    // npos + 1 wraps to 0, so without this break an unterminated last line would be read forever.
    if (newline == std::string_view::npos) break;
    bytes.remove_prefix(newline + 1);
  }
  return document;
}

std::string IniDocument::Render() const {
  size_t total = 0;
  for (const std::string& line : lines_) total += line.size() + 2;
  std::string bytes;
  bytes.reserve(total);
  for (const std::string& line : lines_) bytes.append(line).append("\r\n");
  return bytes;
}

// Takes the first match at or after `from`, which lets DeleteSection step through repeated
// sections. The range stops at the next header of whatever name, or at lines_.size().
std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section, size_t from) const {
  const std::string_view wanted = TrimBlanks(section);
  for (size_t i = from; i < lines_.size(); ++i) {
    const ParsedLine header = ParseLine(lines_[i]);
    if (header.kind != LineKind::kSection || !EqualsIgnoringCase(header.name, wanted)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && ParseLine(lines_[end]).kind != LineKind::kSection) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

// The first matching entry wins, the same one Set rewrites. The result is a copy because the
// parsed views point into lines_.
std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const {
  const std::optional<Range> range = FindSection(section);
  if (!range) return std::nullopt;
  const std::string_view wanted = TrimBlanks(key);
  for (size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine entry = ParseLine(lines_[i]);
    if (entry.kind == LineKind::kEntry && EqualsIgnoringCase(entry.name, wanted)) {
      return std::string(StripQuotes(entry.value));
    }
  }
  return std::nullopt;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const std::string& line : lines_) {
    const ParsedLine parsed = ParseLine(line);
    if (parsed.kind == LineKind::kSection) AddUnique(names, parsed.name);
  }
  return names;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const std::optional<Range> range = FindSection(section);
  if (!range) return names;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine parsed = ParseLine(lines_[i]);
    if (parsed.kind == LineKind::kEntry) AddUnique(names, parsed.name);
  }
  return names;
}

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view wanted = TrimBlanks(key);
  std::string line = EntryLine(wanted, value);
  const std::optional<Range> range = FindSection(section);
  if (!range) {
    lines_.push_back("[" + std::string(TrimBlanks(section)) + "]");
    lines_.push_back(std::move(line));
    return true;
  }
  // Stays just below the header when the section holds nothing but blank lines. With the header at
  // 3, entries at 4 and 5, a blank at 6 and the next header at 7, it ends as 6 and the new line
  // goes in before the blank.
  size_t insert_at = range->header + 1;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine parsed = ParseLine(lines_[i]);
    if (parsed.kind == LineKind::kEntry && EqualsIgnoringCase(parsed.name, wanted)) {
      // Compares the whole text, not the parsed value: "Key = 1" becomes "Key=1" and counts as a
      // change.
      if (lines_[i] == line) return false;
      lines_[i] = std::move(line);
      return true;
    }
    // New keys join the section's last entry or comment, not the blank lines
    // that usually part it from the next section.
    if (!TrimBlanks(lines_[i]).empty()) insert_at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(line));
  return true;
}

// Goes on past the first match, since a duplicate left behind would become the entry that Value()
// finds.
bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  const std::optional<Range> range = FindSection(section);
  if (!range) return false;
  const std::string_view wanted = TrimBlanks(key);
  bool removed = false;
  // Shrinks with each erase, as the range would go stale. After an erase `i` stays put because the
  // next line has moved into its place.
  size_t end = range->end;
  for (size_t i = range->header + 1; i < end;) {
    const ParsedLine parsed = ParseLine(lines_[i]);
    if (parsed.kind == LineKind::kEntry && EqualsIgnoringCase(parsed.name, wanted)) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
      removed = true;
    } else {
      ++i;
    }
  }
  return removed;
}

bool IniDocument::DeleteSection(std::string_view section) {
  bool removed = false;
  size_t from = 0;
  while (const std::optional<Range> range = FindSection(section, from)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(range->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
    // The erase moved the next header, if there is one, to this index, so a section of the same
    // name directly below is found too.
    from = range->header;
    removed = true;
  }
  return removed;
}

// Trimming takes off blanks and tabs only, so a line break at either end is still caught.
bool ValidSectionName(std::string_view name) {
  const std::string_view trimmed = TrimBlanks(name);
  return !trimmed.empty() && !HasLineBreak(trimmed) && trimmed.find(']') == std::string_view::npos;
}

bool ValidKeyName(std::string_view name) {
  const std::string_view trimmed = TrimBlanks(name);
  return !trimmed.empty() && !HasLineBreak(trimmed) && trimmed.find('=') == std::string_view::npos &&
         trimmed.front() != '[' && trimmed.front() != ';';
}

// '=', ';' and '[' may appear in a value: the key stands before them and ParseLine splits at the
// first '='.
bool ValidValue(std::string_view value) { return !HasLineBreak(value); }

}  // namespace platform::profile

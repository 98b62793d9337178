#include "Twl-ToolBox/coded_command.h"

#include <array>
#include <optional>

#include "common/port_log/port_log_reader.h"

namespace twl::tb {
namespace {

// Index = the byte the mnemonic stands for; tried in this order, so "SOH" is
// tried before "SO". Backspace is "BES".
constexpr std::array<std::string_view, 32> kMnemonics = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BES", "HT", "LF",  "VT",  "FF",  "CR",  "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS",  "GS",  "RS", "US",
};

constexpr uint8_t kCp1252LowDoubleQuote = 0x84;
constexpr uint8_t kCp1252LeftDoubleQuote = 0x93;

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsDecimalDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(uint8_t c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
uint8_t HexValue(uint8_t c) {
  if (IsDecimalDigit(c)) return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return static_cast<uint8_t>(c - 'A' + 10);
}
bool IsQuoteMark(uint8_t c) { return c == '"' || c == kCp1252LowDoubleQuote || c == kCp1252LeftDoubleQuote; }
bool IsNumberCharacter(uint8_t c) {
  return IsDecimalDigit(c) || c == ':' || c == '+' || c == '-' || c == 'L' || c == 'l' || c == 'B' || c == 'b';
}
uint8_t AsciiUpper(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c; }

// The raw buffer with its capacity rule.
class RawSink {
 public:
  explicit RawSink(std::span<uint8_t> raw) : raw_(raw) {}
  bool Full() const { return length_ >= raw_.size(); }
  void Put(uint8_t byte) {
    if (!Full()) raw_[length_++] = byte;
  }
  // A multi-byte number goes in only when it stays below the capacity.
  bool RoomBelowCapacity(size_t count) const { return length_ + count < raw_.size(); }
  size_t length() const { return length_; }

 private:
  std::span<uint8_t> raw_;
  size_t length_ = 0;
};

class CodedTextReader {
 public:
  CodedTextReader(std::string_view text, std::span<uint8_t> raw) : text_(text), sink_(raw) {}

  size_t Run() {
    while (pos_ < text_.size() && !sink_.Full()) {
      const uint8_t c = At(pos_);
      if (state_ != State::kQuoted && IsBlank(c)) {
        ++pos_;
        continue;
      }
      switch (state_) {
        case State::kText: Text(c); break;
        case State::kEscape: Escape(c); break;
        case State::kQuoted: Quoted(c); break;
        case State::kHex: Hex(c); break;
        case State::kNumber: Number(c); break;
        case State::kComment: Comment(c); break;
      }
    }
    return sink_.length();
  }

 private:
  enum class State { kText, kEscape, kQuoted, kHex, kNumber, kComment };

  uint8_t At(size_t i) const { return static_cast<uint8_t>(text_[i]); }

  // A CR before a word does not count as a separator: only blank, tab and LF.
  bool AtWordStart() const {
    if (pos_ == 0) return true;
    const uint8_t before = At(pos_ - 1);
    return IsBlank(before) || before == '\n';
  }

  // The mnemonic at the current position that is followed by the end of the
  // text, a blank, a tab or an LF.
  std::optional<uint8_t> MnemonicHere() const {
    for (size_t code = 0; code < kMnemonics.size(); ++code) {
      const std::string_view name = kMnemonics[code];
      if (text_.size() - pos_ < name.size()) continue;
      bool equal = true;
      for (size_t k = 0; k < name.size() && equal; ++k) {
        equal = AsciiUpper(At(pos_ + k)) == static_cast<uint8_t>(name[k]);
      }
      if (!equal) continue;
      const size_t after = pos_ + name.size();
      if (after == text_.size() || IsBlank(At(after)) || At(after) == '\n') return static_cast<uint8_t>(code);
    }
    return std::nullopt;
  }

  void Text(uint8_t c) {
    if (AtWordStart()) {
      if (const std::optional<uint8_t> code = MnemonicHere()) {
        sink_.Put(*code);
        pos_ += kMnemonics[*code].size();
        if (pos_ < text_.size()) ++pos_;  // the separator goes with the mnemonic
        return;
      }
    }
    ++pos_;
    if (c == '/' && pos_ < text_.size() && At(pos_) == '/') {
      ++pos_;
      state_ = State::kComment;
    } else if (c == '\\') {
      state_ = State::kEscape;
    } else if (IsQuoteMark(c)) {
      state_ = State::kQuoted;
    } else if (c == '[') {
      StartHex();
    } else if (c == '#') {
      state_ = State::kNumber;
      number_value_ = 0;
      number_width_ = 0;
      number_negative_ = false;
      number_little_endian_ = false;
    } else if (c >= 0x21 && c <= 0x7E) {
      sink_.Put(c);
    }
    // Control characters and bytes above 0x7E are dropped.
  }

  void Escape(uint8_t c) {
    ++pos_;
    state_ = State::kText;
    switch (c) {
      case 'A': case 'a': return;
      case 'X': case 'x': StartHex(); return;
      case 'b': sink_.Put(0x08); return;
      case 'f': sink_.Put(0x0C); return;
      case 'n': sink_.Put(0x0A); return;
      case 'r': sink_.Put(0x0D); return;
      case 't': sink_.Put(0x09); return;
      default: sink_.Put(c); return;
    }
  }

  void Quoted(uint8_t c) {
    ++pos_;
    if (IsQuoteMark(c)) {
      state_ = State::kText;
    } else {
      sink_.Put(c);
    }
  }

  void StartHex() {
    state_ = State::kHex;
    nibble_pending_ = false;
  }

  void Hex(uint8_t c) {
    ++pos_;
    if (IsHexDigit(c)) {
      if (nibble_pending_) {
        sink_.Put(static_cast<uint8_t>(high_nibble_ << 4 | HexValue(c)));
        nibble_pending_ = false;
      } else {
        high_nibble_ = HexValue(c);
        nibble_pending_ = true;
      }
    } else if (c >= 0x20) {
      // ']' closes the group; any other printable or high byte closes it too
      // and is lost. A lone pending digit is lost with the group.
      state_ = State::kText;
    }
    // Control characters (CR, LF, ...) are skipped inside a group.
  }

  void Number(uint8_t c) {
    ++pos_;
    if (IsDecimalDigit(c)) {
      number_value_ = number_value_ * 10u + static_cast<uint32_t>(c - '0');
    } else if (c == ':') {
      number_width_ = number_value_;
      number_value_ = 0;
    } else if (c == '-') {
      number_negative_ = true;
    } else if (c == '+') {
      number_negative_ = false;
    } else if (c == 'L' || c == 'l') {
      number_little_endian_ = true;
    } else if (c == 'B' || c == 'b') {
      number_little_endian_ = false;
    } else {
      state_ = State::kText;  // the character is dropped
    }
    // The number ends where the next character cannot continue it. When a
    // foreign character ended the state but a number character follows, the
    // number is lost.
    if (pos_ >= text_.size() || !IsNumberCharacter(At(pos_))) {
      WriteNumber();
      state_ = State::kText;
    }
  }

  void WriteNumber() {
    const size_t width = number_width_ <= 1 ? 1 : (number_width_ >= 4 ? 4 : number_width_);
    const uint32_t value = number_negative_ ? 0u - number_value_ : number_value_;
    if (!sink_.RoomBelowCapacity(width)) return;
    for (size_t k = 0; k < width; ++k) {
      const size_t shift = number_little_endian_ ? k : width - 1 - k;
      sink_.Put(static_cast<uint8_t>(value >> (8 * shift)));
    }
  }

  void Comment(uint8_t c) {
    ++pos_;
    if (c == '\r' || c == '\n') state_ = State::kText;
  }

  std::string_view text_;
  RawSink sink_;
  size_t pos_ = 0;
  State state_ = State::kText;
  bool nibble_pending_ = false;
  uint8_t high_nibble_ = 0;
  uint32_t number_value_ = 0;
  uint32_t number_width_ = 0;
  bool number_negative_ = false;
  bool number_little_endian_ = false;
};

}  // namespace

bool IsHexDumpText(std::string_view text) {
  return port_log::IsHexDumpStart(text);
}

size_t ReadCodedText(std::string_view text, std::span<uint8_t> raw) {
  // Only the hex areas of the dump lines: a 0x5B in a line's character
  // column must not open a group, or a replayed log would gain bytes.
  if (IsHexDumpText(text)) return port_log::ReadDumpBytes(text, port_log::DumpLines::kEvery, raw);
  return CodedTextReader(text, raw).Run();
}

size_t WriteCodedText(std::span<const uint8_t> raw, std::span<char> out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (raw.empty() || out.size() < CodedLengthOfRaw(raw.size())) return 0;
  size_t n = 0;
  out[n++] = '[';
  for (size_t i = 0; i < raw.size(); ++i) {
    if (i > 0) out[n++] = ' ';
    out[n++] = kDigits[raw[i] >> 4];
    out[n++] = kDigits[raw[i] & 0x0F];
  }
  out[n++] = ']';
  out[n++] = '\0';
  return n;
}

}  // namespace twl::tb

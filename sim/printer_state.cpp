/*
 * Reads and writes a printer's remembered state as key=value text. Loading hands the whole file to
 * ParseState, which starts from the factory state and overwrites what each line names, so a key
 * left out keeps its factory value. Saving builds the text with FormatState and puts it in place
 * by a rename. The two directions must agree on keys and number forms, or a saved state would not
 * load again; for the counters a shared table sees to that.
 */
#include "sim/printer_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <utility>

#include "sim/configuration_block.h"

namespace twl::sim {
namespace {

// Ties a key of the file to a counter by a pointer to member. A new counter needs a row in the
// table below, or it is neither saved nor restored. After renaming a key, the old one would land
// in the other entries and the counter would start again from its factory value.
struct CounterField {
  std::string_view key;
  uint64_t PrinterCounters::*member;
};

constexpr CounterField kCounterFields[] = {
    {"time-powered-seconds", &PrinterCounters::time_powered_seconds},
    {"printed-dot-rows", &PrinterCounters::printed_dot_rows},
    {"burned-dot-rows", &PrinterCounters::burned_dot_rows},
    {"burned-rows-below-0c", &PrinterCounters::burned_rows_below_0c},
    {"burned-rows-above-50c", &PrinterCounters::burned_rows_above_50c},
    {"burned-rows-above-70c", &PrinterCounters::burned_rows_above_70c},
    {"tickets", &PrinterCounters::tickets},
    {"lost-tickets", &PrinterCounters::lost_tickets},
    {"cuts", &PrinterCounters::cuts},
    {"next-ticket-number", &PrinterCounters::next_ticket_number},
    {"system-starts", &PrinterCounters::system_starts},
    {"hard-resets", &PrinterCounters::hard_resets},
    {"paper-loads", &PrinterCounters::paper_loads},
    {"paper-jams", &PrinterCounters::paper_jams},
    {"cutter-jams", &PrinterCounters::cutter_jams},
    {"presenter-jams", &PrinterCounters::presenter_jams},
    {"flash-writes", &PrinterCounters::flash_writes},
    {"eeprom-writes", &PrinterCounters::eeprom_writes},
    {"presenter-processed", &PrinterCounters::presenter_processed},
    {"presenter-ejected", &PrinterCounters::presenter_ejected},
    {"presenter-rejected", &PrinterCounters::presenter_rejected},
};

// Succeeds only when from_chars consumes the whole text, so "12x" and a number too large for T
// both fail, as does a minus sign for an unsigned T. from_chars does not know the 0x prefix, hence
// its removal for base 16.
template <typename T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
  if (base == 16 && (text.starts_with("0x") || text.starts_with("0X"))) text.remove_prefix(2);
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Takes the pairs with or without blanks between them, since FormatState writes the configuration
// spaced and the uploads unspaced: "0A FF" and "0AFF" both give 10 and 255. A lone digit ("0AF")
// or a blank inside a pair ("0 A") fails. Empty text succeeds with no bytes.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    uint8_t byte = 0;
    if (at + 2 > text.size() || !ParseNumber(text.substr(at, 2), byte, 16)) return false;
    bytes.push_back(byte);
    at += 2;
  }
  return true;
}

// "upload-<type>-name" or "upload-<type>-data": the type, and whether it is
// the data; nothing for any other key.
std::optional<std::pair<uint16_t, bool>> UploadKey(std::string_view key) {
  constexpr std::string_view kPrefix = "upload-";
  if (!key.starts_with(kPrefix)) return std::nullopt;
  key.remove_prefix(kPrefix.size());
  // The first dash behind the prefix ends the type, so "upload-7-data" gives 7 and true.
  const size_t dash = key.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view field = key.substr(dash + 1);
  if (field != "name" && field != "data") return std::nullopt;
  uint16_t type = 0;
  // A type that is not decimal or is above 65535 makes this an unknown key, which ParseState then
  // keeps as it is instead of failing.
  if (!ParseNumber(key.substr(0, dash), type)) return std::nullopt;
  return std::pair(type, field == "data");
}

// Plain hexadecimal pairs, made quickly: an uploaded block may be megabytes.
std::string HexText(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return text;
}

// Dropping a carriage return at the right end lets files with CRLF line ends load. The result is a
// view into the caller's text.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

PrinterState FactoryState(const PrinterKind& kind) {
  PrinterState state;
  state.model = kind.model;
  state.edition = kind.edition;
  state.configuration = FactoryConfigurationBlock(kind.edition);
  return state;
}

std::optional<PrinterState> ParseState(std::string_view text, const PrinterKind& kind, std::string& error) {
  PrinterState state = FactoryState(kind);
  std::set<std::string, std::less<>> seen;
  size_t line_number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // On a last line without a newline, end is npos: substr takes the rest, and the next statement
    // empties the text, which ends the loop.
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank and comment lines count too, so the number in an error matches what an editor shows.
    ++line_number;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(line_number) + ": " + why;
      return std::nullopt;
    };
    if (line.empty() || line.front() == '#') continue;
    // The first equals sign splits the line, so a value may contain more of them but a key cannot.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos || equals == 0) return fail("not a key=value line");
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    // A key of blanks alone would be written back as a line with no key.
    if (key.empty()) return fail("not a key=value line");
    // Covers unknown keys as well. Without it a repeated counter would take the last value and a
    // repeated unknown key the first, both silently.
    if (!seen.emplace(key).second) return fail("key " + std::string(key) + " appears twice");

    if (key == "model") {
      const std::optional<Model> model = ParseModel(value);
      if (!model) return fail("unknown model " + std::string(value));
      // The model is only compared, not stored: FactoryState has already set it from `kind`. The
      // edition is treated the same way.
      if (*model != kind.model) {
        return fail("the state belongs to an " + std::string(value) + " printer, not an " +
                    std::string(ModelName(kind.model)));
      }
    } else if (key == "edition") {
      const std::optional<Edition> edition = ParseEdition(value);
      if (!edition) return fail("unknown edition " + std::string(value));
      if (*edition != kind.edition) {
        return fail("the state belongs to a printer of the " + std::string(value) + " edition, not the " +
                    std::string(EditionName(kind.edition)) + " edition");
      }
    } else if (key == "configuration") {
      if (!ParseHexBytes(value, state.configuration)) return fail("configuration is not hexadecimal byte pairs");
      if (state.configuration.size() != ConfigurationBlockLength(kind.edition)) {
        return fail("configuration has " + std::to_string(state.configuration.size()) + " bytes, the edition's block " +
                    std::to_string(ConfigurationBlockLength(kind.edition)));
      }
    } else if (key == "firmware-patch-mask") {
      if (!ParseNumber(value, state.firmware_patch_mask, 16)) return fail("firmware-patch-mask is not a 32-bit hexadecimal number");
    } else if (const std::optional<std::pair<uint16_t, bool>> upload = UploadKey(key)) {
      std::vector<uint8_t> bytes;
      if (!ParseHexBytes(value, bytes)) return fail(std::string(key) + " is not hexadecimal byte pairs");
      // The subscript creates the block at whichever of its two lines comes first, so name and
      // data may stand in either order; a missing line leaves its part empty.
      UploadedBlock& block = state.uploads[upload->first];
      if (upload->second) {
        block.data = std::move(bytes);
      } else {
        block.name.assign(bytes.begin(), bytes.end());
      }
    } else {
      bool counter = false;
      for (const CounterField& field : kCounterFields) {
        if (key != field.key) continue;
        if (!ParseNumber(value, state.counters.*field.member)) return fail(std::string(key) + " is not a whole number");
        counter = true;
        break;
      }
      if (!counter) state.other_entries.emplace(std::string(key), std::string(value));
    }
  }
  return state;
}

std::string FormatState(const PrinterState& state) {
  // Built in one string of the right size: uploaded blocks may be megabytes,
  // and the file is written again at every change.
  size_t size = 1024;
  // Each byte takes two digits. The 64 covers both keys, equals signs and line ends, at most 2 x
  // 19 = 38 characters for a five-digit type.
  for (const auto& [type, block] : state.uploads) size += 64 + 2 * (block.name.size() + block.data.size());
  for (const auto& [key, value] : state.other_entries) size += key.size() + value.size() + 2;
  std::string out;
  out.reserve(size);
  const auto line = [&out](std::string_view key, std::string_view value) {
    out.append(key).append("=").append(value).append("\n");
  };
  out += "# state of a simulated Trevalo printer; rewritten whole on every change\n";
  line("model", ModelName(state.model));
  line("edition", EditionName(state.edition));
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%08X", state.firmware_patch_mask);
  line("firmware-patch-mask", mask);
  std::string configuration;
  for (size_t i = 0; i < state.configuration.size(); ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", state.configuration[i]);
    configuration.append(i ? " " : "").append(pair);
  }
  line("configuration", configuration);
  for (const CounterField& field : kCounterFields) line(field.key, std::to_string(state.counters.*field.member));
  for (const auto& [type, block] : state.uploads) {
    const std::string key = "upload-" + std::to_string(type);
    const std::span<const uint8_t> name(reinterpret_cast<const uint8_t*>(block.name.data()), block.name.size());
    line(key + "-name", HexText(name));
    line(key + "-data", HexText(block.data));
  }
  // Both maps iterate in key order, so equal states give the same text.
  for (const auto& [key, value] : state.other_entries) line(key, value);
  return out;
}

std::optional<PrinterState> LoadStateFile(const std::filesystem::path& path, const PrinterKind& kind,
                                          std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    // Only a file known to be absent gives the factory state. One that exists but cannot be
    // opened, or whose presence cannot be determined, is an error, because a fresh state would
    // replace it at the next save.
    if (!std::filesystem::exists(path, ec) && !ec) return FactoryState(kind);
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  std::optional<PrinterState> state = ParseState(text, kind, error);
  if (!state) error = path.string() + " " + error;
  return state;
}

bool SaveStateFile(const std::filesystem::path& path, const PrinterState& state, std::string& error) {
  const std::string text = FormatState(state);
  // The temporary file sits beside the target because a rename is atomic only within one file
  // system. mkstemp replaces the six X in place, so the string must be writable.
  std::string temporary = path.string() + ".tmp-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot create a file beside " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    // An interrupted write is tried again and a short one continues from where it stopped; a write
    // of 0 bytes leaves the loop, which could otherwise spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the final name pointing at
  // incomplete contents.
  const bool complete = written == text.size() && fsync(fd) == 0;
  // Saved now because close may overwrite errno before the message is made.
  const int write_error = errno;
  close(fd);
  // An incomplete file is never renamed, so the old state stays in place; the temporary file is
  // removed on either failure.
  if (!complete || std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path.string() + ": " + std::strerror(complete ? errno : write_error);
    unlink(temporary.c_str());
    return false;
  }
  // The rename itself must survive a crash too.
  std::filesystem::path folder = path.parent_path();
  // A bare file name has an empty parent path, meaning the current folder.
  if (folder.empty()) folder = ".";
  // Failing to open or sync the folder does not fail the save, as the new file already stands
  // under its name.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace twl::sim

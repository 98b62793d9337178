/*
 * Splits a control line into words, matches the first against the known commands and calls the
 * Printer or the TransportControl. Arguments are checked before anything is switched, so a usage
 * error leaves both untouched. StatusWords gathers the printer's snapshot, its counters, the
 * exchange, the kept uploads and the transport's own words into one line. Nothing is remembered
 * here between calls.
 */
#include "sim/control.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "common/checksum.h"

namespace twl::sim {
namespace {

// The words are views into `line` and last only as long as its characters. A carriage return
// counts as a blank, so one left over from a CR LF line end does not stick to the last word.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    // Blanks at the end of the line lead here with an empty word, which is not kept.
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// Takes the whole word or nothing: "12x" stops at the x and fails, and so does a leading plus
// sign. `value` may be overwritten even when the range test fails, so it counts only after a true
// result.
template <typename T>
bool ParseNumber(std::string_view text, T& value, T low, T high) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// "on"/"off" or the two given words; nothing for anything else.
std::optional<bool> Switch(std::string_view word, std::string_view on = "on", std::string_view off = "off") {
  if (word == on) return true;
  if (word == off) return false;
  return std::nullopt;
}

// The names are the words of the jam command, except that no jam reads "none" where the command
// takes "off".
const char* JamName(Jam jam) {
  switch (jam) {
    case Jam::kNone: return "none";
    case Jam::kPaper: return "paper";
    case Jam::kCutter: return "cutter";
    case Jam::kPresenter: return "presenter";
  }
  return "none";
}

const char* OnOff(bool on) { return on ? "on" : "off"; }

// A word of the request as it may be shown back: printable ASCII only.
std::string Shown(std::string_view word) {
  std::string shown(word.substr(0, 40));
  for (char& c : shown) {
    // Bytes from 0x80 up are replaced whether char is signed or not: they are either negative or
    // above 0x7E.
    if (c < 0x21 || c > 0x7E) c = '?';
  }
  return shown;
}

// Shown in error answers only. ExecuteControlLine compares with its own literals, so a new command
// has to be added in both places.
constexpr std::string_view kCommandList =
    "paper-out paper-low cover jam busy temperature silence slow wrong-id wrong-length exchange-refuse disconnect "
    "unplug reset status";

// A status byte in decimal or with a 0x prefix in hexadecimal.
std::optional<uint8_t> StatusByte(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    // from_chars takes no 0x prefix even in base 16, so it is cut off first: "0x1F" becomes "1F"
    // and gives 31.
    text.remove_prefix(2);
    base = 16;
  }
  // Parsed into a wider type so that 256 is seen and refused instead of wrapping to 0, which is
  // the status of an accepted request.
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 255) {
    return std::nullopt;
  }
  return static_cast<uint8_t>(value);
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // `digits` is a minimum width filled with zeros: 0x1F with 8 digits gives 0x0000001F. Eight
  // digits and the prefix fit the buffer.
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

}  // namespace

std::string StatusWords(const Printer& printer, const TransportControl& transport) {
  const PrinterSnapshot s = printer.Snapshot();
  const TrafficCounters& t = printer.traffic();
  const PrinterCounters& c = s.counters;
  std::string words;
  auto add = [&words](std::string_view key, const std::string& value) {
    if (!words.empty()) words += ' ';
    words.append(key).append("=").append(value);
  };
  add("model", std::string(ModelName(s.kind.model)));
  add("edition", std::string(EditionName(s.kind.edition)));
  add("presenter", s.kind.presenter_fitted ? "fitted" : "none");
  // Paper out wins over paper low when both are set.
  add("paper", s.paper_out ? "out" : s.paper_low ? "low" : "present");
  add("cover", s.cover_open ? "open" : "closed");
  add("jam", JamName(s.jam));
  add("busy", OnOff(s.busy));
  add("printing", OnOff(s.printing));
  add("head-temperature", std::to_string(s.head_temperature));
  add("density", std::to_string(printer.density()));
  add("speed", std::to_string(printer.speed()));
  add("wrong-id", OnOff(printer.wrong_answer_id()));
  add("wrong-length", OnOff(printer.wrong_answer_length()));
  add("silenced", OnOff(printer.silenced()));
  add("received", std::to_string(t.bytes_received));
  add("ignored", std::to_string(t.ignored_bytes));
  add("commands", std::to_string(t.commands));
  add("unhandled", std::to_string(t.unhandled_commands));
  add("malformed", std::to_string(t.malformed_commands));
  add("form-feeds", std::to_string(t.form_feeds));
  add("answers", std::to_string(t.answers_sent));
  add("silenced-answers", std::to_string(t.answers_silenced));
  add("tickets", std::to_string(c.tickets));
  add("lost-tickets", std::to_string(c.lost_tickets));
  add("cuts", std::to_string(c.cuts));
  add("printed-dot-rows", std::to_string(c.printed_dot_rows));
  add("next-ticket", std::to_string(c.next_ticket_number));
  add("presenter-loaded", std::to_string(s.presenter_pages_loaded));
  add("ticket-output-failures", std::to_string(t.ticket_output_failures));
  add("firmware-patch-mask", Hex(s.firmware_patch_mask, 8));
  const DataExchangeReceiver& exchange = printer.exchange();
  add("exchange", exchange.active() ? "active" : "idle");
  add("exchange-received", std::to_string(exchange.received()));
  add("exchanges-accepted", std::to_string(t.exchanges_accepted));
  add("exchanges-refused", std::to_string(t.exchanges_refused));
  add("last-exchange-status", Hex(t.last_exchange_status, 2));
  add("stray-packets", std::to_string(exchange.stray_packets()));
  // Each kept upload by its size and CRC-32, so a sender can check what arrived.
  for (const auto& [type, block] : printer.state().uploads) {
    // The type is part of the key, so each upload has its own word: 1000 bytes of type 3 give
    // "upload-3=1000/" and the CRC.
    add("upload-" + std::to_string(type), std::to_string(block.data.size()) + "/" + Hex(Crc32(block.data), 8));
  }
  const std::string more = transport.Describe();
  if (!more.empty()) words += ' ' + more;
  return words;
}

std::string ExecuteControlLine(std::string_view line, Printer& printer, TransportControl& transport) {
  // A line of exactly kMaxControlLine characters is still taken.
  if (line.size() > kMaxControlLine) return "ERROR line longer than " + std::to_string(kMaxControlLine) + " characters";
  const std::vector<std::string_view> w = Words(line);
  if (w.empty()) return "ERROR empty line; commands: " + std::string(kCommandList);
  const std::string_view command = w[0];
  // Only known command words reach a usage answer, so echoing them is safe.
  auto usage = [&](std::string_view form) { return "ERROR usage: " + std::string(command) + " " + std::string(form); };
  // There is at least one word here, so the subtraction cannot wrap.
  const size_t arguments = w.size() - 1;

  if (command == "status") {
    if (arguments != 0) return usage("");
    return "OK " + StatusWords(printer, transport);
  }
  if (command == "disconnect") {
    if (arguments != 0) return usage("");
    std::string error;
    return transport.Disconnect(error) ? "OK" : "ERROR " + error;
  }
  if (command == "reset") {
    if (arguments != 0) return usage("");
    // Bytes on their way in are part of the receive path a reset empties:
    // sent before the reset, they must not print after it.
    transport.DropPendingInput();
    printer.ResetRequest();
    return "OK";
  }
  if (command == "exchange-refuse") {
    // A lone "off" lifts both refusals; there is no form that lifts just one.
    if (arguments == 1 && w[1] == "off") {
      printer.RefuseExchangeStart(std::nullopt);
      printer.RefuseExchangeEnd(std::nullopt);
      return "OK";
    }
    // w[2] is read only when it exists. With any other count the status stays empty, and the test
    // below then answers with the usage before it looks at w[1].
    const std::optional<uint8_t> status = arguments == 2 ? StatusByte(w[2]) : std::nullopt;
    if (!status || (w[1] != "start" && w[1] != "end")) return usage("start|end <status 1..255> | exchange-refuse off");
    if (w[1] == "start") printer.RefuseExchangeStart(status);
    if (w[1] == "end") printer.RefuseExchangeEnd(status);
    return "OK";
  }
  if (command == "paper-out" || command == "paper-low" || command == "busy" || command == "wrong-id" ||
      command == "wrong-length") {
    const std::optional<bool> on = arguments == 1 ? Switch(w[1]) : std::nullopt;
    // This asks whether a word was understood, not whether it was "off": a wrong count and an
    // unknown word both leave the optional empty.
    if (!on) return usage("on|off");
    if (command == "paper-out") printer.SetPaperOut(*on);
    if (command == "paper-low") printer.SetPaperLow(*on);
    if (command == "busy") printer.SetBusy(*on);
    if (command == "wrong-id") printer.SetWrongAnswerId(*on);
    if (command == "wrong-length") printer.SetWrongAnswerLength(*on);
    return "OK";
  }
  if (command == "cover") {
    const std::optional<bool> open = arguments == 1 ? Switch(w[1], "open", "closed") : std::nullopt;
    if (!open) return usage("open|closed");
    printer.SetCoverOpen(*open);
    return "OK";
  }
  if (command == "jam") {
    if (arguments != 1) return usage("paper|cutter|presenter|off");
    if (w[1] == "paper") {
      printer.SetJam(Jam::kPaper);
    } else if (w[1] == "cutter") {
      printer.SetJam(Jam::kCutter);
    } else if (w[1] == "presenter") {
      printer.SetJam(Jam::kPresenter);
    } else if (w[1] == "off") {
      printer.SetJam(Jam::kNone);
    } else {
      return usage("paper|cutter|presenter|off");
    }
    return "OK";
  }
  if (command == "temperature") {
    int16_t celsius = 0;
    // The type is given explicitly because the plain int limits would otherwise clash with the
    // int16_t value in template deduction. The count is tested first, so w[1] exists when it is
    // parsed.
    if (arguments != 1 || !ParseNumber<int16_t>(w[1], celsius, -40, 150)) return usage("<degrees C, -40..150>");
    printer.SetAmbientTemperature(celsius);
    return "OK";
  }
  if (command == "silence") {
    uint32_t milliseconds = 0;
    // The upper limit is 24 hours in milliseconds; 0 is allowed because it ends a silence under
    // way.
    if (arguments != 1 || !ParseNumber<uint32_t>(w[1], milliseconds, 0, 86'400'000)) {
      return usage("<milliseconds, 0..86400000>");
    }
    printer.SilenceFor(milliseconds);
    return "OK";
  }
  if (command == "unplug") {
    uint32_t milliseconds = 0;
    if (arguments != 1 || !ParseNumber<uint32_t>(w[1], milliseconds, 0, 86'400'000)) {
      return usage("<milliseconds, 0..86400000>");
    }
    std::string error;
    // Valid arguments are not enough here: a transport without a line refuses, and its reason
    // becomes the answer.
    return transport.Unplug(milliseconds, error) ? "OK" : "ERROR " + error;
  }
  if (command == "slow") {
    if (arguments == 1 && w[1] == "off") {
      // Zero bytes per read is how the transport is told to stop reading slowly, which is why the
      // numeric form below starts at 1.
      transport.SetSlowReading(0, 0);
      return "OK";
    }
    uint32_t bytes = 0;
    uint32_t delay = 0;
    if (arguments != 2 || !ParseNumber<uint32_t>(w[1], bytes, 1, 65536) ||
        !ParseNumber<uint32_t>(w[2], delay, 0, 60'000)) {
      return usage("<bytes-per-read 1..65536> <delay-ms 0..60000> | slow off");
    }
    transport.SetSlowReading(bytes, delay);
    return "OK";
  }
  // This word matched no command and may hold any bytes, so it passes through Shown before it is
  // repeated.
  return "ERROR unknown command " + Shown(command) + "; commands: " + std::string(kCommandList);
}

}  // namespace twl::sim

// Cuts the byte stream a host sends to the printer into commands. The stream
// may arrive in any pieces: a command split across reads is held until it is
// whole, so the commands that come out do not depend on how the bytes were cut.
//
// Framing rules of the printer's language:
//   ESC F0|F1|F2|FF cc n + n bytes   every escape family (print control,
//                                    firmware patch, printer control,
//                                    exchange): a code byte, a length byte and
//                                    that many parameter bytes
//   GS 'a' m                         record inquiry
//   FF                               form feed
//   NUL                              wake-up and padding bytes, ignored
// Any other byte outside a command, and an ESC or GS that does not begin one,
// is ignored and counted; the byte after such an ESC or GS is looked at anew.
// One object serves one stream; not thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace twl::sim {

struct Command {
  uint8_t lead = 0;    // ESC, GS or FF
  uint8_t family = 0;  // ESC: the family byte; GS: 'a'; FF: 0
  uint8_t code = 0;    // ESC: the code byte; otherwise 0
  std::span<const uint8_t> parameters;  // ESC: the n bytes; GS: the mask byte; FF: none
};

class CommandStream {
 public:
  using Handler = std::function<void(const Command&)>;

  CommandStream() = default;
  CommandStream(const CommandStream&) = delete;
  CommandStream& operator=(const CommandStream&) = delete;

  // Consumes `bytes`, calling `handler` for every command completed by them,
  // in stream order. The parameters span is valid only during the call.
  void Feed(std::span<const uint8_t> bytes, const Handler& handler);

  // Bytes ignored because they began no command (NUL bytes are not counted).
  uint64_t ignored_bytes() const { return ignored_bytes_; }
  uint64_t nul_bytes() const { return nul_bytes_; }
  // Drops a command partly received (the counters stay).
  void DropPartialCommand() { phase_ = Phase::kGround; }
  // True between commands, false while a command is partly received.
  bool between_commands() const { return phase_ == Phase::kGround; }

 private:
  enum class Phase { kGround, kEscape, kGroup, kEscapeCode, kEscapeLength, kEscapeParameters, kGroupMask };

  void Ground(uint8_t byte, const Handler& handler);

  Phase phase_ = Phase::kGround;
  uint8_t family_ = 0;
  uint8_t code_ = 0;
  uint8_t expected_ = 0;
  uint8_t received_ = 0;
  std::array<uint8_t, 255> parameters_{};
  uint64_t ignored_bytes_ = 0;
  uint64_t nul_bytes_ = 0;
};

}  // namespace twl::sim

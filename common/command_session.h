// The record that carries one printer command in both of its forms: the coded
// text that people type and the raw bytes that go to the printer.
//
// The tool-box library creates it (from a coded text or from raw bytes), owns
// both buffers and frees everything in Twl_Tb_Cmd_Exit; callers only read the
// fields through the getters. A record is not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace twl {

struct CommandSession {
  // Made from a coded text: an exact copy of the text, no terminator added.
  // Made from raw bytes: the written coded text, NUL-terminated, the NUL counted.
  char* coded_text;
  uint32_t coded_length;
  // Made from a coded text: a buffer of twice the text length, of which the
  // first raw_length bytes are valid. Made from raw bytes: an exact copy.
  uint8_t* raw_bytes;
  uint32_t raw_length;
};

// In-memory only (never on a wire or in a file): the layout follows the
// pointer width, these pin it for both widths.
static_assert(offsetof(CommandSession, coded_text) == 0);
static_assert(offsetof(CommandSession, coded_length) == sizeof(void*));
static_assert(offsetof(CommandSession, raw_bytes) == 2 * sizeof(void*));
static_assert(offsetof(CommandSession, raw_length) == 3 * sizeof(void*));
static_assert(sizeof(CommandSession) == 4 * sizeof(void*));

}  // namespace twl

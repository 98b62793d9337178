// Tool-box strings and hex (`Ls`): bounded copies, hex digits and the hex text
// form "prefix HH suffix" per byte.
//
// Reentrant; safe from any thread on distinct buffers. Sizes and lengths are
// signed so that a caller's negative value is refused rather than wrapped.
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// Copies min(count, size) bytes; returns that number, 0 when a pointer is null
// or size or count is not above 0.
TWL_EXPORT int Twl_Tb_Ls_MemCpy(void* destination, int size, const void* source, int count);

// Copies the first `length` characters of the text (a negative length: the
// whole text; never past its NUL), at most size - 1 of them, and terminates.
// Returns the number copied + 1; 1 without writing when the buffer or the text
// is null or the size is not above 0.
TWL_EXPORT int Twl_Tb_Ls_StrCpy(char* buffer, int size, const char* text, int length);

// Appends like Twl_Tb_Ls_StrCpy behind the buffer's text and returns the new
// length + 1; 0 when an argument is null, the size is not above 0, or the
// buffer has no free character left (its text fills it or is not terminated
// within it).
TWL_EXPORT int Twl_Tb_Ls_StrCat(char* buffer, int size, const char* text, int length);

// The upper-case hex digit of the low four bits.
TWL_EXPORT char Twl_Tb_Ls_Nibble2Hex(int value);

// Two upper-case hex digits and a NUL; 3, or 0 for a null buffer or a size
// below 3.
TWL_EXPORT int Twl_Tb_Ls_Byte2Hex(char* buffer, int size, uint8_t byte);

// Writes prefix, two upper-case hex digits and suffix per byte, then a NUL
// (prefix and suffix may be null) and returns the characters without the NUL.
// The buffer is emptied first. 0 for a null buffer, a size not above 0, null
// bytes, a count not above 0, or when count * (prefix + suffix + 2) is not
// below the size.
TWL_EXPORT int Twl_Tb_Ls_Data2Hex(char* buffer, int size, const uint8_t* bytes, int count, const char* prefix,
                                  const char* suffix);

// The value 0..15 of a hex digit of either case; 0 for any other character.
TWL_EXPORT int Twl_Tb_Ls_Hex2Nibble(char character);

// The byte of the first two hex digits, the first the high nibble; 0 for a
// null text or a length below 2.
TWL_EXPORT uint8_t Twl_Tb_Ls_Hex2Byte(const char* text, int length);

// Reads `count` bytes written in the hex text form (prefix and suffix
// characters are skipped, not compared); a length of -1 means the text's own
// length. 1 only when the length is exactly count * (prefix + suffix + 2) and
// every byte had two hex digits; 0 for a null text, a length of 0 or below
// (but -1), a null buffer or a count not above 0.
TWL_EXPORT int Twl_Tb_Ls_Hex2Data(const char* text, int length, uint8_t* buffer, int count, const char* prefix,
                                  const char* suffix);

}  // extern "C"

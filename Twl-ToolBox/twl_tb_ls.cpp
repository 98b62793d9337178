/*
 * Copies and joins texts within a fixed buffer size and converts between bytes and hexadecimal
 * text. The copying calls shorten what does not fit, whereas the conversions of whole byte arrays
 * refuse unless everything fits or matches. Writing and reading hexadecimal share one layout, a
 * prefix, two digits and a suffix for each byte, so text made by one can be read by the other with
 * the same prefix and suffix.
 */
#include "Twl-ToolBox/twl_tb_ls.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The number of characters of `text` to take: `length` of them (a negative
// length: all), but never past the text's NUL.
size_t TextCharacters(const char* text, int length) {
  // The bounded search stops at the given length, so a text passed with its length needs no NUL.
  return length < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(length));
}

size_t LengthOrZero(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

}  // namespace

extern "C" {

int Twl_Tb_Ls_MemCpy(void* destination, int size, const void* source, int count) {
  if (destination == nullptr || source == nullptr || size <= 0 || count <= 0) return 0;
  const int copied = count < size ? count : size;
  // Source and destination may overlap, which memcpy would not allow.
  std::memmove(destination, source, static_cast<size_t>(copied));
  return copied;
}

int Twl_Tb_Ls_StrCpy(char* buffer, int size, const char* text, int length) {
  // Refused arguments give 1, the same result as copying an empty text, but leave the buffer
  // untouched.
  if (buffer == nullptr || text == nullptr || size <= 0) return 1;
  size_t copied = TextCharacters(text, length);
  if (copied > static_cast<size_t>(size) - 1) copied = static_cast<size_t>(size) - 1;
  std::memmove(buffer, text, copied);
  buffer[copied] = '\0';
  // The result counts the NUL: abcdef into a buffer of 4 stores abc and returns 4.
  return static_cast<int>(copied) + 1;
}

int Twl_Tb_Ls_StrCat(char* buffer, int size, const char* text, int length) {
  if (buffer == nullptr || text == nullptr || size <= 0) return 0;
  const size_t capacity = static_cast<size_t>(size);
  const size_t used = strnlen(buffer, capacity);
  if (used + 1 >= capacity) return 0;  // full, or not terminated within its size
  size_t copied = TextCharacters(text, length);
  // One byte stays reserved for the NUL: with abcde in a buffer of 8, adding xyz leaves room for
  // two, giving abcdexy and a result of 8.
  if (copied > capacity - 1 - used) copied = capacity - 1 - used;
  std::memmove(buffer + used, text, copied);
  buffer[used + copied] = '\0';
  return static_cast<int>(used + copied) + 1;
}

// The mask keeps the index within the sixteen digits for any value, negative ones included.
char Twl_Tb_Ls_Nibble2Hex(int value) { return kHexDigits[value & 0x0F]; }

int Twl_Tb_Ls_Byte2Hex(char* buffer, int size, uint8_t byte) {
  if (buffer == nullptr || size < 3) return 0;
  buffer[0] = kHexDigits[byte >> 4];
  buffer[1] = kHexDigits[byte & 0x0F];
  buffer[2] = '\0';
  return 3;
}

int Twl_Tb_Ls_Data2Hex(char* buffer, int size, const uint8_t* bytes, int count, const char* prefix,
                       const char* suffix) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptying the buffer first means that the refusals below leave a terminated, empty text.
  buffer[0] = '\0';
  if (bytes == nullptr || count <= 0) return 0;
  const size_t prefix_length = LengthOrZero(prefix);
  const size_t suffix_length = LengthOrZero(suffix);
  // Two bytes with prefix 0x and a one-character suffix need 2 * (2 + 1 + 2) = 10 characters. The
  // buffer must then hold at least 11, hence the test for equality below. The result leaves out
  // the NUL, unlike that of the copying calls.
  const uint64_t needed = static_cast<uint64_t>(count) * (prefix_length + suffix_length + 2);
  if (needed >= static_cast<uint64_t>(size)) return 0;
  char* out = buffer;
  for (int i = 0; i < count; ++i) {
    if (prefix_length > 0) out = static_cast<char*>(std::memcpy(out, prefix, prefix_length)) + prefix_length;
    *out++ = kHexDigits[bytes[i] >> 4];
    *out++ = kHexDigits[bytes[i] & 0x0F];
    if (suffix_length > 0) out = static_cast<char*>(std::memcpy(out, suffix, suffix_length)) + suffix_length;
  }
  *out = '\0';
  return static_cast<int>(needed);
}

int Twl_Tb_Ls_Hex2Nibble(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  // Other characters also give 0, so a caller that must tell them from the digit 0 has to check
  // beforehand, as Twl_Tb_Ls_Hex2Data does.
  return 0;
}

uint8_t Twl_Tb_Ls_Hex2Byte(const char* text, int length) {
  if (text == nullptr || length < 2) return 0;
  return static_cast<uint8_t>(Twl_Tb_Ls_Hex2Nibble(text[0]) << 4 | Twl_Tb_Ls_Hex2Nibble(text[1]));
}

int Twl_Tb_Ls_Hex2Data(const char* text, int length, uint8_t* buffer, int count, const char* prefix,
                       const char* suffix) {
  if (text == nullptr || buffer == nullptr || count <= 0) return 0;
  // Only -1 stands for the whole text here; other negative lengths count as 0 and are refused.
  const size_t text_length = length == -1 ? std::strlen(text) : (length > 0 ? static_cast<size_t>(length) : 0);
  if (text_length == 0) return 0;
  const size_t prefix_length = LengthOrZero(prefix);
  const size_t suffix_length = LengthOrZero(suffix);
  const size_t per_byte = prefix_length + suffix_length + 2;
  // The length must match exactly, which keeps each read below inside the text. Prefix and suffix
  // matter only by their lengths: their characters are skipped, not compared.
  if (static_cast<uint64_t>(text_length) != static_cast<uint64_t>(count) * per_byte) return 0;
  const char* in = text;
  for (int i = 0; i < count; ++i, in += per_byte) {
    const char high = in[prefix_length];
    const char low = in[prefix_length + 1];
    // A bad digit ends the conversion, and the bytes before it are already in the buffer; on 0 its
    // contents are not a complete result.
    if (!IsHexDigit(high) || !IsHexDigit(low)) return 0;
    buffer[i] = static_cast<uint8_t>(Twl_Tb_Ls_Hex2Nibble(high) << 4 | Twl_Tb_Ls_Hex2Nibble(low));
  }
  return 1;
}

}  // extern "C"

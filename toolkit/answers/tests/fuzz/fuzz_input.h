// How the decoder fuzz targets read their input: the first byte picks the
// decoder and whether the data is cut or padded to the decoder's own length
// (so the full decoding is reached as often as the refusals); the rest is the
// data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace twl::answers::fuzzing {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

struct FuzzInput {
  uint8_t selector = 0;
  std::vector<uint8_t> data;  // a copy of exactly the bytes the decoder may read
};

inline FuzzInput ReadInput(const uint8_t* bytes, size_t size, size_t choices, const size_t* lengths) {
  FuzzInput input;
  if (size == 0) return input;
  input.selector = static_cast<uint8_t>(bytes[0] % choices);
  input.data.assign(bytes + 1, bytes + size);
  if (bytes[0] & 0x80) input.data.resize(lengths[input.selector], 0);
  return input;
}

// A text holds no NUL: every field of a record ends inside its width.
inline void CheckText(const std::string& text) {
  for (char c : text) Check(c != '\0');
}

}  // namespace twl::answers::fuzzing

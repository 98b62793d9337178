// The version block that every module of the package carries: the module's
// file and product version as numbers, and a table of named texts (FileVersion,
// ProductVersion, ProductName, ModuleName, ModuleDate, ...) in code page 1252.
// The block lives in the ELF section `.twl_version`, so any program can read a
// module's release from the file without loading it (version_reader.h).
//
// This header fixes the byte layout and holds the compile-time encoder that
// the sources made by `twl_module_version` (cmake/TwlVersion.cmake) use to
// build a module's block. Everything here is constexpr and free of state;
// safe from any thread.
//
// Layout, all numbers little-endian:
//
//   offset  size  field
//        0     4  magic "TWLV"
//        4     2  format, 1
//        6     2  number of texts
//        8     4  block size: header and texts, without trailing padding
//       12     8  file version, four 16-bit parts, most significant first
//       20     8  product version, the same way
//       28     2  language of the texts, 0 (neutral)
//       30     2  code page of the texts, 1252
//       32        the texts, one after another, each:
//                   2  key length k (1..65535), 2  value length v (0..65535),
//                   k bytes of key, 0x00, v bytes of value, 0x00
//
// Neither key nor value holds a 0x00 byte of its own, so both read as C
// strings. The section may end with zero bytes after the block (alignment,
// sanitizer padding); anything else after it makes the block unusable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform::version {

inline constexpr char kVersionSectionName[] = ".twl_version";
inline constexpr std::array<uint8_t, 4> kVersionBlockMagic = {'T', 'W', 'L', 'V'};
inline constexpr uint16_t kVersionBlockFormat = 1;
inline constexpr uint16_t kVersionLanguageNeutral = 0x0000;
inline constexpr uint16_t kVersionCodePage1252 = 1252;

// A block larger than this is refused by the reader and by the encoder: real
// blocks are a few hundred bytes, and the reader must never be talked into a
// large allocation by a crafted file.
inline constexpr size_t kMaxVersionBlockSize = 64 * 1024;

#pragma pack(push, 1)
struct VersionBlockHeader {
  uint8_t magic[4];
  uint16_t format;
  uint16_t string_count;
  uint32_t block_size;
  uint16_t file_version[4];
  uint16_t product_version[4];
  uint16_t language;
  uint16_t code_page;
};
struct VersionStringHeader {
  uint16_t key_length;
  uint16_t value_length;
};
#pragma pack(pop)

inline constexpr size_t kOffsetMagic = 0;
inline constexpr size_t kOffsetFormat = 4;
inline constexpr size_t kOffsetStringCount = 6;
inline constexpr size_t kOffsetBlockSize = 8;
inline constexpr size_t kOffsetFileVersion = 12;
inline constexpr size_t kOffsetProductVersion = 20;
inline constexpr size_t kOffsetLanguage = 28;
inline constexpr size_t kOffsetCodePage = 30;
inline constexpr size_t kVersionBlockHeaderSize = 32;
inline constexpr size_t kVersionStringHeaderSize = 4;

static_assert(sizeof(VersionBlockHeader) == kVersionBlockHeaderSize);
static_assert(offsetof(VersionBlockHeader, magic) == kOffsetMagic);
static_assert(offsetof(VersionBlockHeader, format) == kOffsetFormat);
static_assert(offsetof(VersionBlockHeader, string_count) == kOffsetStringCount);
static_assert(offsetof(VersionBlockHeader, block_size) == kOffsetBlockSize);
static_assert(offsetof(VersionBlockHeader, file_version) == kOffsetFileVersion);
static_assert(offsetof(VersionBlockHeader, product_version) == kOffsetProductVersion);
static_assert(offsetof(VersionBlockHeader, language) == kOffsetLanguage);
static_assert(offsetof(VersionBlockHeader, code_page) == kOffsetCodePage);
static_assert(sizeof(VersionStringHeader) == kVersionStringHeaderSize);
static_assert(offsetof(VersionStringHeader, value_length) == 2);

// Four 16-bit parts, most significant first: 8.2.4.0 is {8, 2, 4, 0}.
using FourPartVersion = std::array<uint16_t, 4>;

// One text as the build states it: key and value in UTF-8 (the build files'
// encoding); the encoder stores them in code page 1252.
struct VersionStringSpec {
  std::string_view key;
  std::string_view value;
};

struct VersionBlockSpec {
  FourPartVersion file_version;
  FourPartVersion product_version;
  std::span<const VersionStringSpec> strings;
};

namespace detail {

// Code points of the bytes 0x80..0x9F in code page 1252; 0 marks the five
// bytes the code page leaves undefined. 0xA0..0xFF equal their code points.
inline constexpr std::array<char32_t, 32> kCodePage1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       //
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page 1252 byte of a code point; -1 when the code page has none.
constexpr int CodePage1252Byte(char32_t code_point) {
  if (code_point < 0x80 || (code_point >= 0xA0 && code_point <= 0xFF)) return static_cast<int>(code_point);
  for (size_t i = 0; i < kCodePage1252High.size(); ++i) {
    if (kCodePage1252High[i] != 0 && kCodePage1252High[i] == code_point) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// Walks UTF-8 text and hands each code page 1252 byte to `sink`. Returns
// false for malformed UTF-8 (also overlong forms and surrogates) and for a
// character the code page cannot hold.
template <typename Sink>
constexpr bool ConvertUtf8ToCodePage1252(std::string_view text, Sink&& sink) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t extra = 0;
    char32_t code_point = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code_point = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code_point = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code_point = lead & 0x07;
      smallest = 0x10000;
    } else {
      return false;
    }
    if (extra > text.size() - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < smallest || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    const int byte = CodePage1252Byte(code_point);
    if (byte < 0) return false;
    sink(static_cast<uint8_t>(byte));
    i += extra + 1;
  }
  return true;
}

// Length in code page 1252 of a text that must hold no 0x00 and fit in 16
// bits; -1 otherwise.
constexpr long StoredLength(std::string_view text) {
  long length = 0;
  bool has_nul = false;
  const bool ok = ConvertUtf8ToCodePage1252(text, [&](uint8_t byte) {
    has_nul = has_nul || byte == 0;
    ++length;
  });
  if (!ok || has_nul || length > 0xFFFF) return -1;
  return length;
}

constexpr void PutLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void PutLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace detail

// True when `text` is UTF-8 that code page 1252 can hold, without 0x00, and at
// most 65535 bytes long once stored.
constexpr bool IsStorableVersionText(std::string_view text) { return detail::StoredLength(text) >= 0; }

// The block size (without trailing padding) of `spec`; 0 when the description cannot
// be stored: a text that is not storable, an empty key, more than 65535 texts,
// or a block over kMaxVersionBlockSize.
constexpr size_t EncodedVersionBlockSize(const VersionBlockSpec& spec) {
  if (spec.strings.size() > 0xFFFF) return 0;
  size_t size = kVersionBlockHeaderSize;
  for (const VersionStringSpec& text : spec.strings) {
    const long key = detail::StoredLength(text.key);
    const long value = detail::StoredLength(text.value);
    if (key <= 0 || value < 0) return 0;
    size += kVersionStringHeaderSize + static_cast<size_t>(key) + 1 + static_cast<size_t>(value) + 1;
    if (size > kMaxVersionBlockSize) return 0;
  }
  return size;
}

// The size of the section content: the block padded with zeros to a multiple
// of four bytes, the section's alignment.
constexpr size_t VersionSectionSize(size_t block_size) { return (block_size + 3) / 4 * 4; }

// The section content of `spec`. `kSectionSize` must be
// VersionSectionSize(EncodedVersionBlockSize(spec)) with a non-zero block
// size; a different size gives an all-zero array, which no reader accepts.
template <size_t kSectionSize>
constexpr std::array<uint8_t, kSectionSize> EncodeVersionBlock(const VersionBlockSpec& spec) {
  std::array<uint8_t, kSectionSize> out{};
  // No block fits an array smaller than the header; saying so at compile time
  // also keeps the optimiser from warning about header writes it cannot rule out.
  if constexpr (kSectionSize < kVersionBlockHeaderSize) {
    (void)spec;
    return out;
  } else {
    const size_t block_size = EncodedVersionBlockSize(spec);
    if (block_size == 0 || VersionSectionSize(block_size) != kSectionSize) return out;

    uint8_t* const base = out.data();
    for (size_t i = 0; i < kVersionBlockMagic.size(); ++i) base[kOffsetMagic + i] = kVersionBlockMagic[i];
    detail::PutLe16(base + kOffsetFormat, kVersionBlockFormat);
    detail::PutLe16(base + kOffsetStringCount, static_cast<uint16_t>(spec.strings.size()));
    detail::PutLe32(base + kOffsetBlockSize, static_cast<uint32_t>(block_size));
    for (size_t i = 0; i < 4; ++i) {
      detail::PutLe16(base + kOffsetFileVersion + 2 * i, spec.file_version[i]);
      detail::PutLe16(base + kOffsetProductVersion + 2 * i, spec.product_version[i]);
    }
    detail::PutLe16(base + kOffsetLanguage, kVersionLanguageNeutral);
    detail::PutLe16(base + kOffsetCodePage, kVersionCodePage1252);

    size_t at = kVersionBlockHeaderSize;
    for (const VersionStringSpec& text : spec.strings) {
      detail::PutLe16(base + at, static_cast<uint16_t>(detail::StoredLength(text.key)));
      detail::PutLe16(base + at + 2, static_cast<uint16_t>(detail::StoredLength(text.value)));
      at += kVersionStringHeaderSize;
      for (std::string_view part : {text.key, text.value}) {
        detail::ConvertUtf8ToCodePage1252(part, [&](uint8_t byte) { base[at++] = byte; });
        base[at++] = 0;
      }
    }
    return out;
  }
}

}  // namespace platform::version

// Attributes of the array that holds a module's block: kept although nothing
// refers to it, placed in the version section (the attribute needs the name
// as a literal: keep it equal to kVersionSectionName), and left out of the
// address sanitizer's red zones so the section holds the block alone.
#if defined(__clang__)
#define TWL_VERSION_BLOCK_ATTRIBUTES \
  __attribute__((used, section(".twl_version"), aligned(4), no_sanitize("address")))
#else
#define TWL_VERSION_BLOCK_ATTRIBUTES __attribute__((used, section(".twl_version"), aligned(4)))
#endif

// The byte layout of a binary upload file (*.TwlBin), the one file format in
// which firmware, fonts, images and ticket-validation data travel to the
// printer's flash memory:
//
//   UploadFileHeader      307 bytes
//   blocks                each an UploadBlockHeader (32 bytes), its n data
//                         bytes and the CRC-16/X-25 of those n bytes (u16)
//   trailer               the CRC-32 of every byte before it (u32)
//
// All integers are little-endian, nothing is padded, so the file length is
// always the header's size field plus 311. Plain layouts and constants; safe
// from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"

namespace twl::upload {

inline constexpr uint16_t kUploadHeaderSize = 307;
inline constexpr uint16_t kUploadRevision = 1;
inline constexpr size_t kInformationTextBytes = 257;  // 256 characters and the NUL
inline constexpr size_t kBlockHeaderSize = 32;
inline constexpr size_t kBlockNameBytes = 21;          // 20 characters and the NUL
inline constexpr size_t kBlockNameMaxCharacters = kBlockNameBytes - 1;
inline constexpr size_t kBlockChecksumSize = 2;
inline constexpr size_t kTrailerSize = 4;
// What a block adds to its data: its header and its CRC-16.
inline constexpr size_t kBlockOverhead = kBlockHeaderSize + kBlockChecksumSize;
// What the file adds to its blocks: the header and the trailer.
inline constexpr size_t kFileOverhead = kUploadHeaderSize + kTrailerSize;
// The shortest file: a header, no block, the trailer.
inline constexpr size_t kMinimumFileSize = kFileOverhead;
// The longest file: the size field is a u32.
inline constexpr uint64_t kMaximumFileSize = uint64_t{UINT32_MAX} + kFileOverhead;

#pragma pack(push, 1)

struct UploadFileHeader {
  LeU16 header_size;   // kUploadHeaderSize
  LeU16 revision;      // kUploadRevision
  LeU16 content_mask;  // bit (block type) set for every type in the file
  LeU32 size;          // bytes of all blocks, each 32 + n + 2
  LeU32 build_date;    // year * 10000 + month * 100 + day, UTC
  LeU32 build_time;    // hour * 10000 + minute * 100 + second, UTC
  char information_text[kInformationTextBytes];  // NUL-terminated, zero after the NUL
  uint8_t reserved[32];
};

struct UploadBlockHeader {
  LeU16 block_type;   // UploadContentType
  LeU32 data_length;  // n
  char name[kBlockNameBytes];  // base name of the file, NUL-terminated, zero after the NUL
  uint8_t reserved[5];
};

#pragma pack(pop)

static_assert(sizeof(UploadFileHeader) == kUploadHeaderSize && alignof(UploadFileHeader) == 1);
static_assert(offsetof(UploadFileHeader, header_size) == 0);
static_assert(offsetof(UploadFileHeader, revision) == 2);
static_assert(offsetof(UploadFileHeader, content_mask) == 4);
static_assert(offsetof(UploadFileHeader, size) == 6);
static_assert(offsetof(UploadFileHeader, build_date) == 10);
static_assert(offsetof(UploadFileHeader, build_time) == 14);
static_assert(offsetof(UploadFileHeader, information_text) == 18);
static_assert(offsetof(UploadFileHeader, reserved) == 275);

static_assert(sizeof(UploadBlockHeader) == kBlockHeaderSize && alignof(UploadBlockHeader) == 1);
static_assert(offsetof(UploadBlockHeader, block_type) == 0);
static_assert(offsetof(UploadBlockHeader, data_length) == 2);
static_assert(offsetof(UploadBlockHeader, name) == 6);
static_assert(offsetof(UploadBlockHeader, reserved) == 27);

}  // namespace twl::upload

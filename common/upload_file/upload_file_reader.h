// Reading binary upload files, as the upload tool and the service tool do:
// the check that decides whether a file may be sent, and the walk over its
// chain of blocks.
//
// Nothing read from the file is trusted: every length is compared with the
// bytes that are really there before it is used, in 64-bit arithmetic, so a
// crafted file can make a check or a walk fail but never read outside the
// file, wrap a length or loop. Pure functions of the bytes given; safe from
// any thread. Spans handed out point into the caller's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace twl::upload {

// The verdict of the check, in the order the rules are tried; the first rule
// that fails decides.
enum class UploadFileCheck {
  kValid,
  kTooShort,         // fewer than 311 bytes
  kWrongRevision,    // revision field not 1
  kWrongHeaderSize,  // header-size field not 307
  kWrongLength,      // length not the size field plus 311
  kWrongChecksum,    // CRC-32 of all bytes before the trailer differs from it
};

// What a valid file tells.
struct UploadFileInfo {
  uint16_t content_mask = 0;
  uint32_t size = 0;        // bytes of the block area
  uint32_t build_date = 0;  // yyyymmdd, UTC
  uint32_t build_time = 0;  // hhmmss, UTC
  // The information text up to its NUL; a text without one ends with its
  // 257-byte field.
  std::string information_text;
  std::span<const uint8_t> header;      // the 307 header bytes
  std::span<const uint8_t> block_area;  // the size-field bytes from offset 307
  uint32_t checksum = 0;                // the CRC-32 trailer
};

struct UploadFileCheckResult {
  UploadFileCheck check = UploadFileCheck::kTooShort;
  std::optional<UploadFileInfo> info;  // present exactly when the file is valid

  bool valid() const { return check == UploadFileCheck::kValid; }
};

// Checks a whole file held in memory. The block CRC-16s, the block chain and
// the content mask are not looked at: the printer checks what it receives.
UploadFileCheckResult CheckUploadFile(std::span<const uint8_t> file);

// One block of a block area.
struct UploadBlock {
  size_t offset = 0;  // of its header, within the block area
  uint16_t type = 0;
  std::string name;   // up to its NUL, within its 21-byte field
  std::span<const uint8_t> data;
  uint16_t stored_checksum = 0;  // the CRC-16/X-25 stored after the data

  // Whether the stored CRC-16 is that of the data.
  bool checksum_matches() const;
};

enum class BlockWalkFailure {
  kNone,
  kHeaderPastEnd,  // fewer than 32 bytes left for the next block header
  kBlockPastEnd,   // a block's data and CRC-16 run past the end of the area
};

struct BlockWalk {
  BlockWalkFailure failure = BlockWalkFailure::kNone;
  size_t failure_offset = 0;  // of the block that does not fit
  // The OR over the blocks of the bit whose number is the block type modulo
  // 32; complete only when the walk did not fail.
  uint32_t content_mask = 0;
  std::vector<UploadBlock> blocks;  // every block that fits, in file order

  bool complete() const { return failure == BlockWalkFailure::kNone; }
};

// Walks the chain of blocks that must fill `block_area` exactly (the area of
// a checked file, or the bytes a printer received): each block begins where
// the one before ends, and the last ends at the end of the area. An empty
// area is a complete walk without blocks.
BlockWalk WalkUploadBlocks(std::span<const uint8_t> block_area);

// The content mask of a valid file's block chain, as the upload tool sends it;
// nothing when the chain does not fill the block area.
std::optional<uint32_t> BlockChainContentMask(std::span<const uint8_t> block_area);

}  // namespace twl::upload

/*
 * Parses upload files held in memory without copying the block data. A whole file must first pass
 * the header, length and CRC-32 rules before its fields and spans are filled in. Its block area
 * can then go to one shared walker, which checks each block's end against the area and passes the
 * header to a callback; one callback collects block records, the other only a type mask. Block
 * CRC-16s are picked up during the walk but compared only on request. The caller's bytes must
 * outlive the spans.
 */
#include "common/upload_file/upload_file_reader.h"

#include <cstring>

#include "common/checksum.h"
#include "common/upload_file/upload_file_records.h"

namespace twl::upload {
namespace {

// Makes no bounds check: callers first establish that sizeof(Record) bytes remain at offset.
template <typename Record>
Record Read(std::span<const uint8_t> bytes, size_t offset) {
  Record record;
  std::memcpy(&record, bytes.data() + offset, sizeof record);
  return record;
}

uint16_t ReadU16(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | bytes[offset + i];
  return value;
}

// A fixed text field up to its NUL, or the whole field when it has none.
std::string FieldText(const char* field, size_t width) {
  const void* nul = std::memchr(field, 0, width);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : width);
}

// Calls visit(offset, header) for each block that fits the area, in order.
// Block ends are computed in 64 bits, so no data length can wrap the offset;
// every block takes at least 34 bytes, so the walk always ends.
template <typename Visit>
BlockWalkFailure Walk(std::span<const uint8_t> area, size_t& failure_offset, Visit visit) {
  uint64_t offset = 0;
  while (offset < area.size()) {
    // The loop condition keeps offset below the size, so this subtraction cannot wrap.
    if (area.size() - offset < kBlockHeaderSize) {
      failure_offset = static_cast<size_t>(offset);
      return BlockWalkFailure::kHeaderPastEnd;
    }
    const UploadBlockHeader header = Read<UploadBlockHeader>(area, static_cast<size_t>(offset));
    // A block at offset 0 with 10 data bytes ends at 0 + 34 + 10 = 44, where the next header is
    // read.
    const uint64_t end = offset + kBlockOverhead + uint64_t{header.data_length.value()};
    if (end > area.size()) {
      failure_offset = static_cast<size_t>(offset);
      return BlockWalkFailure::kBlockPastEnd;
    }
    visit(static_cast<size_t>(offset), header);
    offset = end;
  }
  return BlockWalkFailure::kNone;
}

}  // namespace

UploadFileCheckResult CheckUploadFile(std::span<const uint8_t> file) {
  UploadFileCheckResult result;
  if (file.size() < kMinimumFileSize) {
    result.check = UploadFileCheck::kTooShort;
    return result;
  }
  const UploadFileHeader header = Read<UploadFileHeader>(file, 0);
  if (header.revision.value() != kUploadRevision) {
    result.check = UploadFileCheck::kWrongRevision;
  } else if (header.header_size.value() != kUploadHeaderSize) {
    result.check = UploadFileCheck::kWrongHeaderSize;
  } else if (uint64_t{header.size.value()} + kFileOverhead != file.size()) {
    result.check = UploadFileCheck::kWrongLength;
  } else if (Crc32(file.first(file.size() - kTrailerSize)) != ReadU32(file, file.size() - kTrailerSize)) {
    result.check = UploadFileCheck::kWrongChecksum;
  } else {
    result.check = UploadFileCheck::kValid;
  }
  // Past this return the length rule has proved that info.size bytes lie between header and
  // trailer, which the subspan below relies on.
  if (!result.valid()) return result;

  UploadFileInfo& info = result.info.emplace();
  info.content_mask = header.content_mask.value();
  info.size = header.size.value();
  info.build_date = header.build_date.value();
  info.build_time = header.build_time.value();
  info.information_text = FieldText(header.information_text, sizeof header.information_text);
  info.header = file.first(kUploadHeaderSize);
  info.block_area = file.subspan(kUploadHeaderSize, info.size);
  info.checksum = ReadU32(file, file.size() - kTrailerSize);
  return result;
}

bool UploadBlock::checksum_matches() const { return Crc16X25(data) == stored_checksum; }

BlockWalk WalkUploadBlocks(std::span<const uint8_t> area) {
  BlockWalk walk;
  walk.failure = Walk(area, walk.failure_offset, [&](size_t offset, const UploadBlockHeader& header) {
    UploadBlock& block = walk.blocks.emplace_back();
    block.offset = offset;
    block.type = header.block_type.value();
    block.name = FieldText(header.name, sizeof header.name);
    block.data = area.subspan(offset + kBlockHeaderSize, header.data_length.value());
    // The walk has already checked the block's end, so the two bytes after the data exist.
    block.stored_checksum = ReadU16(area, offset + kBlockHeaderSize + block.data.size());
    // The modulo keeps the shift count below 32, since a larger one would be undefined; type 33
    // sets bit 1.
    walk.content_mask |= 1u << (block.type % 32);
  });
  return walk;
}

std::optional<uint32_t> BlockChainContentMask(std::span<const uint8_t> area) {
  uint32_t mask = 0;
  size_t failure_offset = 0;
  // Blocks ahead of one that does not fit have already set their bits, so a failed walk drops the
  // partial mask.
  const BlockWalkFailure failure = Walk(area, failure_offset, [&mask](size_t, const UploadBlockHeader& header) {
    mask |= 1u << (header.block_type.value() % 32);
  });
  if (failure != BlockWalkFailure::kNone) return std::nullopt;
  return mask;
}

}  // namespace twl::upload

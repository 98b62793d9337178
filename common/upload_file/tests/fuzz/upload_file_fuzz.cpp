// Whatever the bytes, the check and the walk must stay inside them, end, and
// agree with each other; a file that passes the check must describe itself
// truthfully (its block area is its size field's bytes from offset 307).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"
#include "common/upload_file/upload_file_records.h"

namespace {

using namespace twl::upload;

// Aborts, which the fuzzer reports as a crash; unlike assert, it also works in builds with NDEBUG.
void Require(bool condition) {
  if (!condition) std::abort();
}

bool Inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void WalkArea(std::span<const uint8_t> area) {
  const BlockWalk walk = WalkUploadBlocks(area);
  uint64_t covered = 0;
  uint32_t mask = 0;
  for (const UploadBlock& block : walk.blocks) {
    // Blocks lie end to end: the first at 0, the next 34 bytes plus the data length further on.
    Require(block.offset == covered);
    Require(Inside(block.data, area));
    Require(block.name.size() <= kBlockNameBytes);
    (void)block.checksum_matches();
    covered += kBlockOverhead + block.data.size();
    // The modulo keeps the shift below 32, beyond which it is undefined; type 38 sets bit 6.
    mask |= 1u << (block.type % 32);
  }
  Require(covered <= area.size());
  Require(walk.content_mask == mask);
  if (walk.complete()) {
    Require(covered == area.size());
  } else {
    // The block that fails starts where the last whole one ended.
    Require(walk.failure_offset == covered);
  }
  // This function must give a mask exactly when the walk is complete, and then the same mask.
  const std::optional<uint32_t> chain = BlockChainContentMask(area);
  Require(chain.has_value() == walk.complete());
  if (chain) Require(*chain == walk.content_mask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  const UploadFileCheckResult check = CheckUploadFile(input);
  Require(check.info.has_value() == check.valid());
  if (check.valid()) {
    const UploadFileInfo& info = *check.info;
    // Added in 64 bits, since a size near 2^32 would wrap in 32.
    Require(size == uint64_t{info.size} + kFileOverhead);
    Require(info.block_area.data() == data + kUploadHeaderSize && info.block_area.size() == info.size);
    Require(info.information_text.size() <= kInformationTextBytes);
    Require(!ContentNames(info.content_mask).empty());
    WalkArea(info.block_area);
  }
  // The raw bytes are walked as well, because few inputs pass the CRC-32 check and the walk would
  // otherwise seldom meet a broken chain.
  WalkArea(input);
  return 0;
}

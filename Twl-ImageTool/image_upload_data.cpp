/*
 * Turns the loaded slots into one contiguous block: the sizes are summed and checked, the whole
 * buffer is allocated once, then heads and rows are filled in at a running offset. The fill does
 * no bounds check of its own, so BlockDataBytes must count exactly what the loop writes.
 */
#include "Twl-ImageTool/image_upload_data.h"

#include <cstring>
#include <new>

#include "common/upload_pictures/image_capacity.h"
#include "common/upload_pictures/one_bit_packing.h"

namespace twl::image_tool {

uint64_t UsedBytes(const SlotPictures& slots) {
  uint64_t used = 0;
  for (const pictures::PixelGrid* picture : slots) {
    // Widened to 64 bits before multiplying, so large sides cannot wrap. A 20 x 3 picture takes 3
    // rows of 3 bytes, 9 in all.
    if (picture) used += uint64_t{picture->height()} * pictures::RowBytes(picture->width());
  }
  return used;
}

uint64_t BlockDataBytes(const SlotPictures& slots) {
  uint64_t bytes = UsedBytes(slots);
  for (const pictures::PixelGrid* picture : slots) {
    if (picture) bytes += sizeof(ImageEntry);
  }
  return bytes;
}

builder::BlockDataResult BuildImageBlockData(const SlotPictures& slots, uint32_t firmware_kind,
                                             const builder::ProcessingProgress& progress) {
  builder::BlockDataResult result;
  uint64_t loaded = 0;
  bool too_large = false;
  for (const pictures::PixelGrid* picture : slots) {
    if (!picture) continue;
    ++loaded;
    too_large = too_large || picture->width() > kMaxPictureSide || picture->height() > kMaxPictureSide;
  }
  // This must precede the fill, whose casts to 16 bits would otherwise cut a longer side.
  if (too_large || BlockDataBytes(slots) > pictures::MaxImageDataBytes(firmware_kind)) {
    result.error = "ERROR\nIMAGE STORAGE CAPACITY EXHAUSTED";
    return result;
  }
  try {
    result.data.resize(BlockDataBytes(slots));
  } catch (const std::bad_alloc&) {
    result.error = "ERROR\nALLOCATING MEMORY FOR IMAGE";
    return result;
  }

  size_t offset = 0;
  uint64_t done = 0;
  for (size_t slot = 0; slot < slots.size(); ++slot) {
    const pictures::PixelGrid* picture = slots[slot];
    if (!picture) continue;
    ImageEntry entry{};
    entry.present = 1;
    entry.slot = static_cast<uint8_t>(slot);
    entry.width.set(static_cast<uint16_t>(picture->width()));
    entry.height.set(static_cast<uint16_t>(picture->height()));
    std::memcpy(result.data.data() + offset, &entry, sizeof entry);
    offset += sizeof entry;
    const size_t row_bytes = pictures::RowBytes(picture->width());
    const uint64_t height = picture->height();
    for (uint32_t y = 0; y < height; ++y) {
      pictures::PackRow(*picture, y, std::span(result.data).subspan(offset, row_bytes));
      offset += row_bytes;
      if (progress) {
        // Each loaded picture has an equal share of the 1000, whatever its size: with two, of 4
        // and 2 rows, the steps are 125 and then 250. Neither divisor can be zero inside this
        // loop.
        const int per_mille = static_cast<int>((y + 1) * 1000ull / (height * loaded) + done * 1000 / loaded);
        if (progress(per_mille)) {
          // A stop returns no partial block and leaves the error empty, so callers tell it by the
          // stopped flag.
          result.data.clear();
          result.stopped = true;
          return result;
        }
      }
    }
    ++done;
  }
  return result;
}

}  // namespace twl::image_tool

// The "IMAGES" block data of the image tool: for each slot that holds a
// picture, in slot order, its ImageEntry head and its rows packed one bit per
// pixel (pure black set), with nothing between the entries.
//
// Sizes are judged before anything is allocated: a picture wider or higher
// than the head can say (65535) or data beyond the image area of the firmware
// kind are refused, never cut. Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "toolkit/upload_builder/upload_writer_job.h"
#include "common/upload_pictures/pixel_grid.h"
#include "Twl-ImageTool/image_tool_records.h"

namespace twl::image_tool {

inline constexpr uint32_t kMaxPictureSide = 65535;

// Pictures by slot; null for an empty slot.
using SlotPictures = std::array<const pictures::PixelGrid*, kImageSlots>;

// The bytes of rows the loaded pictures take, without their heads.
uint64_t UsedBytes(const SlotPictures& slots);
// The block data's length: every loaded picture's head and rows.
uint64_t BlockDataBytes(const SlotPictures& slots);

// Builds the block data, reporting progress after each row. Fails with
// "ERROR\nIMAGE STORAGE CAPACITY EXHAUSTED" when the data would pass the
// firmware kind's area less 30 bytes (or a picture's side passes 65535), and
// with "ERROR\nALLOCATING MEMORY FOR IMAGE" when memory runs out.
builder::BlockDataResult BuildImageBlockData(const SlotPictures& slots, uint32_t firmware_kind,
                                             const builder::ProcessingProgress& progress = {});

}  // namespace twl::image_tool

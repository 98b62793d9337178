// The image tool's byte layouts: its settings record (kept in the program's
// profile and in tool-data files) and the head of one picture in the
// "IMAGES" block of an upload file. Plain layouts; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"
#include "toolkit/upload_builder/tool_state.h"

namespace twl::image_tool {

inline constexpr size_t kImageSlots = 16;

#pragma pack(push, 1)

// `ImageToolData`: 4684 bytes.
struct ImageToolData {
  char picture_paths[kImageSlots][builder::kPathField];
  char upload_path[builder::kPathField];
  char data_path[builder::kPathField];
  LeU32 firmware_kind;  // PrinterFirmwareKind; any other value counts as 0
};

// `ImageEntry`: the head of one picture in the block data, followed by
// height rows of (width + 7) / 8 bytes.
struct ImageEntry {
  uint8_t present;  // always 1 in a written file
  uint8_t slot;     // 0 to 15
  LeU16 width;
  LeU16 height;
};

#pragma pack(pop)

static_assert(sizeof(ImageToolData) == 4684 && alignof(ImageToolData) == 1);
static_assert(offsetof(ImageToolData, upload_path) == 4160);
static_assert(offsetof(ImageToolData, data_path) == 4420);
static_assert(offsetof(ImageToolData, firmware_kind) == 4680);

static_assert(sizeof(ImageEntry) == 6 && alignof(ImageEntry) == 1);
static_assert(offsetof(ImageEntry, slot) == 1);
static_assert(offsetof(ImageEntry, width) == 2);
static_assert(offsetof(ImageEntry, height) == 4);

}  // namespace twl::image_tool

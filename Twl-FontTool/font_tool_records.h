// The font tool's settings record, kept in the program's profile and in
// tool-data files. Plain layout; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/little_endian.h"
#include "toolkit/upload_builder/tool_state.h"
#include "common/upload_pictures/glyph_grids.h"

namespace twl::font_tool {

inline constexpr uint32_t kPrimaryFont = 0;
inline constexpr uint32_t kSecondaryFont = 1;

#pragma pack(push, 1)

// `FontToolData`: 1564 bytes.
struct FontToolData {
  char picture_paths[pictures::kFontSizeCount][builder::kPathField];  // 08x16, 12x24, 16x32, 20x40
  LeU32 font_group;  // 0 primary, 1 secondary
  char upload_path[builder::kPathField];
  char data_path[builder::kPathField];
};

#pragma pack(pop)

static_assert(sizeof(FontToolData) == 1564 && alignof(FontToolData) == 1);
static_assert(offsetof(FontToolData, font_group) == 1040);
static_assert(offsetof(FontToolData, upload_path) == 1044);
static_assert(offsetof(FontToolData, data_path) == 1304);

}  // namespace twl::font_tool

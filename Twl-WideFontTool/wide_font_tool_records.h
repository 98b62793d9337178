// The wide font tool's settings record, kept in the program's profile and in
// tool-data files. Plain layout; safe from any thread.
#pragma once

#include <cstddef>

#include "toolkit/upload_builder/tool_state.h"

namespace twl::wide_font_tool {

#pragma pack(push, 1)

// `WideFontToolData`: 780 bytes.
struct WideFontToolData {
  char picture_path[builder::kPathField];
  char upload_path[builder::kPathField];
  char data_path[builder::kPathField];
};

#pragma pack(pop)

static_assert(sizeof(WideFontToolData) == 780 && alignof(WideFontToolData) == 1);
static_assert(offsetof(WideFontToolData, upload_path) == 260);
static_assert(offsetof(WideFontToolData, data_path) == 520);

}  // namespace twl::wide_font_tool

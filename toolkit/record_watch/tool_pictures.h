// The pictures of the two watching tools: their big and small program icons
// and the picture beside their group boxes, drawn in code (a ticket printer
// under a magnifying glass, on the tool's own colour).
//
// Call before the main dialog is made; not thread-safe.
#pragma once

#include "platform/ui/dialog_template.h"
#include "platform/ui/types.h"

namespace twl::watch {

inline constexpr int kBigIcon = 103;
inline constexpr int kSmallIcon = 104;
inline constexpr int kToolPicture = 106;

// Adds the icons and a picture of width x height pixels to `resources`.
void AddToolPictures(platform::ui::ResourceSet& resources, platform::ui::Color colour, int width, int height);

}  // namespace twl::watch

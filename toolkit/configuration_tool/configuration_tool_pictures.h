// The pictures of the two configuration tools, drawn in code: the program's
// big and small icons and the explanatory picture beside the form and mark
// settings (a strip of ticket paper with its marks, cut lines and the
// distances that the page's lengths measure).
//
// Call before the main dialog is made, on the user-interface thread.
#pragma once

#include "platform/ui/dialog_template.h"
#include "platform/ui/types.h"

namespace twl::configuration {

inline constexpr int kBigIcon = 128;
inline constexpr int kSmallIcon = 129;
inline constexpr int kFormPicture = 136;

// The explanatory picture's size in pixels.
inline constexpr int kFormPictureWidth = 210;
inline constexpr int kFormPictureHeight = 236;

// The strip of paper with two forms: cut lines, marks, and arrows for the
// form length, the mark length and the mark-cut offset.
platform::ui::Image FormPicture();

// Adds the icons and the explanatory picture to `resources`.
void AddConfigurationPictures(platform::ui::ResourceSet& resources);

}  // namespace twl::configuration

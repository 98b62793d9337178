// Small pieces that the dialog tools' main windows share: the printers of
// the product line for a printer list, the fixed-pitch font of their command
// and traffic edits, the system's filter form for the file dialogs, and the
// default extension of a chosen file name.
//
// Safe from any thread, except that the font is applied on the window's own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/drawing.h"

namespace twl::tools {

// The names the access library's printer enumeration lists, in its order;
// empty when there are none.
std::vector<std::string> ProductLinePrinters();

// A font of `height` by `width` pixels, weight 500, proof quality, fixed pitch
// of the modern family, no face name.
platform::ui::Font FixedPitchFont(int height, int width);

// FixedPitchFont(12, 7).
platform::ui::Font FixedPitchEditFont();

// One filter pair and the closing NUL: description, NUL, pattern, NUL, NUL.
std::string FileDialogFilter(std::string_view description, std::string_view pattern);

// `path` with `extension` (".prn") appended when its file name has none.
std::string WithDefaultExtension(std::string_view path, std::string_view extension);

}  // namespace twl::tools

/*
 * Wraps the access library's printer enumeration, font settings and file name rules in plain
 * values, so that callers hold no enumeration handle and build no NUL-separated text themselves.
 */
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"

#include "Twl-Api/twl_api.h"
#include "platform/core/windows_path.h"

namespace twl::tools {

std::vector<std::string> ProductLinePrinters() {
  std::vector<std::string> printers;
  if (void* enumeration = Twl_Api_Pe_PrinterEnumStart()) {
    // The flag 1 asks for the first name and 0 for the following ones; a null name ends the list.
    for (const char* name = Twl_Api_Pe_PrinterEnum(enumeration, 1); name != nullptr;
         name = Twl_Api_Pe_PrinterEnum(enumeration, 0)) {
      printers.emplace_back(name);
    }
    Twl_Api_Pe_PrinterEnumEnd(enumeration);
  }
  return printers;
}

platform::ui::Font FixedPitchEditFont() { return FixedPitchFont(12, 7); }

platform::ui::Font FixedPitchFont(int height, int width) {
  platform::ui::Font font;
  font.height = height;
  font.width = width;
  font.weight = 500;
  font.quality = platform::ui::Font::kProofQuality;
  font.pitch_and_family = platform::ui::Font::kFixedPitch | platform::ui::Font::kModernFamily;
  return font;
}

std::string FileDialogFilter(std::string_view description, std::string_view pattern) {
  std::string filter(description);
  // The NULs are part of the text: "Print files" and "*.prn" give "Print files", NUL, "*.prn",
  // NUL, NUL. A caller must not shorten the result at its first NUL.
  filter += '\0';
  filter += pattern;
  filter += '\0';
  filter += '\0';
  return filter;
}

std::string WithDefaultExtension(std::string_view path, std::string_view extension) {
  std::string chosen(path);
  // The extension is added as given: "page" with ".prn" becomes "page.prn", while "page.bin"
  // stays.
  if (platform::SplitWindowsPath(chosen).extension.empty()) chosen += extension;
  return chosen;
}

}  // namespace twl::tools

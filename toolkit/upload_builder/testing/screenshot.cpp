/*
 * Installs the wx backend when DISPLAY is set, then saves a drawn dialog as a PNG file and reads
 * that file back, judging it by its number of distinct colours.
 */
#include "toolkit/upload_builder/testing/screenshot.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/ui/backend.h"
#include "platform/ui/wx/wx_backend.h"

namespace twl::builder::testing {

bool StartDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  return platform::ui::SetBackend(platform::ui::wx::CreateBackend());
}

std::string SaveAndCheckScreenshot(const platform::ui::Dialog& dialog, const std::string& default_name) {
  const char* target = std::getenv("TWL_UI_SCREENSHOT");
  // An unset and an empty TWL_UI_SCREENSHOT both fall back to default_name.
  const std::string path = target && *target ? target : default_name;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  platform::ui::wx::SettleDisplay(800);
  EXPECT_TRUE(platform::ui::wx::SaveScreenshot(dialog, path));
  wxImage shot;
  EXPECT_TRUE(shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
  // EXPECT_TRUE does not end the function, so an image that failed to load must return here before
  // its pixels are read.
  if (!shot.IsOk()) return path;
  std::set<uint32_t> seen;
  for (int y = 0; y < shot.GetHeight(); y += 2) {
    for (int x = 0; x < shot.GetWidth(); x += 2) {
      // Packs a pixel as 0xRRGGBB: red 1, green 2, blue 3 gives 0x010203.
      seen.insert((uint32_t{shot.GetRed(x, y)} << 16) | (uint32_t{shot.GetGreen(x, y)} << 8) | shot.GetBlue(x, y));
    }
  }
  // A blank or black capture has one or two colours; texts and controls many.
  EXPECT_GT(seen.size(), 20u);
  std::printf("screenshot: %s\n", path.c_str());
  return path;
}

}  // namespace twl::builder::testing

/*
 * Saves a picture of a window on a real display and judges from its pixels whether the window was
 * drawn. SaveAndCheckScreenshot chooses the path, lets the display settle, saves the picture,
 * loads it back and turns each fault into a test failure. ScreenshotFaults compares the window
 * tree with the picture: too few colours mean a blank window, and a text control without contrast
 * counts as not drawn. Control rectangles serve directly as picture coordinates, so the picture
 * must start at the top-level window's client corner.
 */
#include "platform/ui/wx/testing/screenshot.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/wx.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/ui/backend.h"
#include "platform/ui/wx/wx_backend.h"

namespace platform::ui::wx::testing {
namespace {

// A blank or black capture has one or two colours; a drawn window's texts,
// frames and controls give many more.
constexpr size_t kFewestColours = 20;
// Text on its background, even greyed text, differs this much in brightness;
// a flat area differs by nothing.
constexpr int kInkContrast = 40;

// The weights add up to 1000, so the result stays within 0 to 255; pure red gives 255 * 299 / 1000
// = 76.
int Brightness(const wxImage& shot, int x, int y) {
  return (shot.GetRed(x, y) * 299 + shot.GetGreen(x, y) * 587 + shot.GetBlue(x, y) * 114) / 1000;
}

// The part of `r` inside the picture (empty when none).
Rect Clipped(const wxImage& shot, Rect r) {
  // A control wholly outside ends up with crossed edges, which Rect::empty reports: in a picture
  // 100 wide, one from 120 to 150 becomes left 120, right 100.
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, shot.GetWidth()),
          std::min(r.bottom, shot.GetHeight())};
}

bool HasInk(const wxImage& shot, const Rect& r) {
  int darkest = 255, brightest = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const int b = Brightness(shot, x, y);
      darkest = std::min(darkest, b);
      brightest = std::max(brightest, b);
    }
  }
  // Brightness 200 on 240 just passes and 201 on 240 does not. An empty rectangle gives 0 - 255
  // and so has no ink.
  return brightest - darkest >= kInkContrast;
}

bool ShowsText(const Window& w) {
  switch (w.kind()) {
    case ControlKind::kStatic:
    case ControlKind::kButton:
    case ControlKind::kGroupBox:
    case ControlKind::kEdit:
      break;
    default:
      return false;
  }
  // A text made only of these characters is not expected to leave ink, so such a control is not
  // checked.
  return std::any_of(w.text().begin(), w.text().end(),
                     [](char c) { return c != '&' && c != ' ' && c != '\r' && c != '\n' && c != '\t'; });
}

std::string Describe(const Window& w, const Rect& r) {
  return std::string(ControlKindName(w.kind())) + " " + std::to_string(w.id()) + " \"" + w.text() + "\" at (" +
         std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height()) + ")";
}

// Lists each child before its own children and leaves out `w` itself, so the window's own caption
// is never searched.
void Descendants(const Window& w, std::vector<const Window*>& out) {
  for (const Window* child : w.children()) {
    out.push_back(child);
    Descendants(*child, out);
  }
}

std::string WithoutMnemonics(std::string text) {
  // Turns "&Save" into "Save", so the texts in must_show are to be given without the '&'.
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

}  // namespace

bool StartDisplay() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  return SetBackend(CreateBackend());
}

std::string ScreenshotPath(const std::string& name) {
  namespace fs = std::filesystem;
  const char* file = std::getenv("TWL_UI_SCREENSHOT");
  const char* folder = std::getenv("TWL_UI_SCREENSHOT_DIR");
  fs::path path = name;
  if (!path.has_parent_path()) {
    // A name with a folder is used as it is. Otherwise the file variable replaces the name
    // altogether, then the folder variable is put before it: "a.png" with folder "/tmp/x" gives
    // "/tmp/x/a.png". Empty variables count as unset.
    path = file && *file ? fs::path(file) : folder && *folder ? fs::path(folder) / name : fs::path(name);
  }
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path());
  return path.string();
}

std::vector<std::string> ScreenshotFaults(const wxImage& shot, const Window& window,
                                          const std::vector<std::string>& must_show) {
  std::vector<std::string> faults;
  if (!shot.IsOk() || shot.GetWidth() <= 0 || shot.GetHeight() <= 0) return {"no picture"};
  std::set<uint32_t> seen;
  // Every second pixel in both directions is enough to count colours and reads about a quarter of
  // the picture.
  for (int y = 0; y < shot.GetHeight(); y += 2) {
    for (int x = 0; x < shot.GetWidth(); x += 2) {
      seen.insert((uint32_t{shot.GetRed(x, y)} << 16) | (uint32_t{shot.GetGreen(x, y)} << 8) | shot.GetBlue(x, y));
    }
  }
  // Exactly 20 colours still counts as blank; 21 passes.
  if (seen.size() <= kFewestColours) {
    faults.push_back("the picture has " + std::to_string(seen.size()) + " colours: a blank window");
  }

  std::vector<const Window*> controls;
  Descendants(window, controls);
  for (const Window* control : controls) {
    if (!control->VisibleInTree() || !ShowsText(*control)) continue;
    const Rect place = control->RectInTopLevel();
    const Rect inside = Clipped(shot, place);
    if (inside.empty()) continue;  // outside the client area: not on the picture
    if (!HasInk(shot, inside)) faults.push_back(Describe(*control, place) + " is one flat colour");
  }
  for (const std::string& text : must_show) {
    // Takes the first visible control whose text contains the wanted one; only that control is
    // judged, even when others hold it too.
    const auto shown = std::find_if(controls.begin(), controls.end(), [&](const Window* c) {
      return c->VisibleInTree() && WithoutMnemonics(c->text()).find(text) != std::string::npos;
    });
    if (shown == controls.end()) {
      faults.push_back("no visible control holds \"" + text + "\"");
      continue;
    }
    const Rect inside = Clipped(shot, (*shown)->RectInTopLevel());
    // Unlike the loop above, a control outside the picture is a fault here, because the caller
    // asked for this text to be seen.
    if (inside.empty() || !HasInk(shot, inside)) {
      faults.push_back("\"" + text + "\" is not drawn: " + Describe(**shown, (*shown)->RectInTopLevel()));
    }
  }
  return faults;
}

std::string SaveAndCheckScreenshot(const Window& window, const std::string& name,
                                   const std::vector<std::string>& must_show) {
  const std::string path = ScreenshotPath(name);
  SettleDisplay(800);
  // EXPECT rather than ASSERT, which needs a function returning void. After a failed load the
  // picture is not valid and ScreenshotFaults answers "no picture".
  EXPECT_TRUE(SaveScreenshot(window, path)) << path;
  wxImage shot;
  EXPECT_TRUE(shot.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG)) << path;
  for (const std::string& fault : ScreenshotFaults(shot, window, must_show)) ADD_FAILURE() << path << ": " << fault;
  std::printf("screenshot: %s\n", path.c_str());
  return path;
}

}  // namespace platform::ui::wx::testing

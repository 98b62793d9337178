/*
 * Builds the dialog templates and pictures in memory, so the program needs no resource script for
 * them. The template functions lay out controls under the ids by which the dialogs later look them
 * up, and the picture functions compute one 32-bit pixel at a time, row by row from the top.
 * SetupResources runs them all on its first call and hands the same set to every later caller.
 */
#include "Twl-SetupWindow/setup_dialog_resources.h"

#include <algorithm>
#include <cstdint>


namespace twl::setup {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::Image;
namespace style = platform::ui::style;

constexpr uint32_t kVisible = style::kVisible;
constexpr uint32_t kPushButton = kVisible | style::kTabStop | style::kPushButton;

// Rectangles are left, top, width, height. The picture is listed first and fills the whole dialog,
// so the label and the buttons lie over it.
DialogTemplate MainTemplate() {
  DialogTemplate t;
  t.id = kMainDialogTemplate;
  t.width = 439;
  t.height = 353;
  // No title bar: the caption shows only in the task bar and the window switcher.
  t.style = kVisible | style::kModalFrame | style::kAppWindow;
  t.controls = {
      {ControlKind::kPicture, kWelcomePicture, {0, 0, 439, 353}, "",
       kVisible | style::kPictureBitmap | style::kCentreImage, kWelcomeBitmap},
      {ControlKind::kStatic, kVersionLabel, {310, 313, 122, 33}, "Version", kVisible | style::kTextRight},
      {ControlKind::kButton, kInstallM24Button, {78, 105, 139, 32}, "Install tRevalo M24 Driver ", kPushButton},
      {ControlKind::kButton, kInstallM37Button, {222, 105, 139, 32}, "Install tRevalo M37 Driver ", kPushButton},
      {ControlKind::kButton, kUpdateButton, {78, 141, 284, 32}, "Update tRevalo Driver Packages", kPushButton},
      {ControlKind::kButton, kRemoveButton, {78, 176, 284, 32}, "Remove tRevalo Driver Packages", kPushButton},
      {ControlKind::kButton, kExitButton, {78, 211, 284, 32}, "Exit", kPushButton},
  };
  return t;
}

// One layout for the three progress dialogs, which differ in id, text, border and height of the
// purpose text. That text starts at 8 and is 21 or 22 high, so it ends by 30, clear of the list at
// 34. The two buttons together span 11 to 421, the same as the list.
DialogTemplate ProgressTemplate(int id, const char* purpose, bool thin_border, int purpose_height) {
  DialogTemplate t;
  t.id = id;
  t.width = 433;
  t.height = 326;
  t.style = thin_border ? style::kThinBorder : 0;
  t.controls = {
      {ControlKind::kStatic, kPurposeText, {20, 8, 390, purpose_height}, purpose, kVisible | style::kTextCentre},
      {ControlKind::kListView, kEventList, {11, 34, 410, 238}, "",
       kVisible | style::kTabStop | style::kBorder | style::kListReport},
      {ControlKind::kButton, kCopyButton, {11, 282, 201, 33}, "COPY TO CLIPBOARD", kPushButton},
      {ControlKind::kButton, kCloseButton, {220, 282, 201, 33}, "CLOSE",
       kVisible | style::kTabStop | style::kDefaultPushButton},
  };
  return t;
}

// Packs an opaque pixel with red above green above blue: Pixel(231, 0, 24) is 0xFFE70018. Each
// part must be within 0 to 255, or it spills into its neighbours.
constexpr uint32_t Pixel(int r, int g, int b) {
  return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// Integer blend that gives `from` at step 0 and `to` at step == steps: Mix(30, 60, 327, 654) is 30
// + 15 = 45. A `steps` below 1 counts as 1, which avoids a division by zero.
int Mix(int from, int to, int step, int steps) { return from + (to - from) * step / std::max(1, steps); }

// The welcome picture: a dark head band with a ticket coming out of a slot,
// fading into the skin's light face, where the buttons stand, and a red rule
// under the head.
Image WelcomePicture() {
  Image img{kWelcomeBitmapWidth, kWelcomeBitmapHeight, {}};
  img.pixels.reserve(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  constexpr int kHead = 150;
  // Pixels are appended and not indexed, so rows must be the outer loop and each position must
  // push exactly one pixel.
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      uint32_t p;
      // Rows 0 to 149 are the head, 150 to 155 the red rule and the rest the fade.
      if (y < kHead) {
        p = Pixel(Mix(30, 60, x, img.width), Mix(44, 80, x, img.width), Mix(70, 120, x, img.width));
        // The printer's slot and the ticket hanging out of it.
        const bool slot = y >= 28 && y < 36 && x >= 40 && x < 200;
        const bool ticket = x >= 60 && x < 180 && y >= 36 && y < 130;
        // Dashes five pixels long: x 60 to 64 is drawn, 65 to 69 is not, and so on.
        const bool perforation = ticket && y >= 118 && y < 121 && (x / 5) % 2 == 0;
        // From row 46 on, four rows in every twelve carry print. The length varies with the row:
        // row 46 gives 322 % 90 = 52, so its print covers x 72 to 123. The longest possible line
        // ends at 160, inside the ticket's edge at 180.
        const bool print_line = ticket && !perforation && (y - 46) % 12 < 4 && x >= 72 && x < 72 + (y * 7) % 90;
        // Perforation and print lie inside the ticket, so they must be tested before it or the
        // paper colour would hide them.
        if (slot) p = Pixel(15, 15, 20);
        else if (perforation) p = Pixel(120, 130, 140);
        else if (print_line) p = Pixel(40, 40, 40);
        else if (ticket) p = Pixel(250, 250, 246);
      } else if (y < kHead + 6) {
        p = Pixel(231, 0, 24);
      } else {
        // The fade takes 120 rows and reaches its final colour at row 276; the clamp holds that
        // colour down to the bottom.
        const int step = std::min(y - kHead - 6, 120);
        p = Pixel(Mix(170, 218, step, 120), Mix(190, 229, step, 120), Mix(205, 235, step, 120));
      }
      img.pixels.push_back(p);
    }
  }
  return img;
}

// The program's icon: a printer's body with a ticket and a red rule.
Image ProgramIcon(int size) {
  Image img{size, size, {}};
  img.pixels.reserve(static_cast<size_t>(size) * static_cast<size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // All edges are fractions of `size`, so both icons share one drawing. At 32 the body covers
      // rows 10 to 27 and columns 2 to 29.
      const bool body = y >= size / 3 && y < size - size / 8 && x >= size / 16 && x < size - size / 16;
      const bool ticket = x >= size / 4 && x < size - size / 4 && y < size / 2;
      // At least one row high, so the rule does not vanish at sizes below 16.
      const bool rule = body && y >= size - size / 4 && y < size - size / 4 + std::max(1, size / 16);
      uint32_t p = 0x00000000u;  // transparent
      // Later assignments win: the ticket covers the upper part of the body where they overlap,
      // rows 10 to 15 at size 32.
      if (body) p = Pixel(40, 52, 76);
      if (rule) p = Pixel(231, 0, 24);
      if (ticket) p = Pixel(250, 250, 246);
      img.pixels.push_back(p);
    }
  }
  return img;
}

}  // namespace

const platform::ui::ResourceSet& SetupResources() {
  static const platform::ui::ResourceSet& set = *[] {
    auto* s = new platform::ui::ResourceSet;  // lives as long as the program: dialogs keep pointers into it
    s->AddDialog(MainTemplate());
    s->AddDialog(ProgressTemplate(kInstallDialogTemplate,
                                  "The tRevalo printer driver setup tool is\ninstalling all tRevalo driver files "
                                  "within Windows 7/8/10.",
                                  true, 21));
    s->AddDialog(ProgressTemplate(kReinstallDialogTemplate,
                                  "The tRevalo printer driver setup tool is\nreinstalling all tRevalo driver files "
                                  "within Windows 7/8/10.",
                                  true, 21));
    s->AddDialog(ProgressTemplate(kUninstallDialogTemplate,
                                  "The tRevalo printer driver setup tool is\nuninstalling all tRevalo driver files "
                                  "within Windows 7/8/10.",
                                  false, 22));
    s->AddBitmap(kWelcomeBitmap, WelcomePicture());
    s->AddIcon(kLargeIcon, ProgramIcon(32));
    s->AddIcon(kSmallIcon, ProgramIcon(16));
    return s;
  }();
  return set;
}

}  // namespace twl::setup

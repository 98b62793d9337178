/*
 * Builds the templates of the progress and about dialogs and draws the two bitmaps of the about
 * box in code. All four go into one resource set, made at the first request and handed out by
 * reference from then on. The ids given to the controls here are the ones the dialogs use to find
 * them, so a control whose text or state changes needs its own id, while fixed ones share the
 * static id.
 */
#include "Twl-ToolBox2/resources.h"

#include <cstdint>

#include "platform/ui/message.h"

namespace twl::tb2 {
namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogTemplate;
using platform::ui::Image;
using platform::ui::kStaticId;
namespace style = platform::ui::style;

constexpr uint32_t kDialogStyle = style::kCaption | style::kSysMenu | style::kModalFrame;

DialogTemplate ProgressTemplate() {
  DialogTemplate t;
  t.id = kProgressTemplate;
  t.width = 341;
  t.height = 254;
  t.caption = "TREVALO";
  t.style = kDialogStyle;
  const uint32_t visible = style::kVisible;
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 4, 327, 32}, "Progress", visible});
  t.controls.push_back({ControlKind::kProgressBar, kOverallBar, {15, 16, 311, 12}, "", visible});
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 40, 327, 140}, "Procedure", visible});
  // One check box per phase, 12 units apart: phase 3 sits at 52 + 36 = 88. The group around them
  // ends at 180, so phase 9, ending at 170, is the last that would fit.
  for (int phase = 0; phase < kPhaseCount; ++phase) {
    t.controls.push_back(
        {ControlKind::kButton, kPhaseBox0 + phase, {15, 52 + 12 * phase, 311, 10}, "-", visible | style::kCheckBox});
  }
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 184, 327, 44}, "Status", visible});
  // The phase bar lies on the top edge of the status group.
  t.controls.push_back({ControlKind::kProgressBar, kPhaseBar, {8, 184, 325, 3}, "", visible | style::kProgressSmooth});
  t.controls.push_back(
      {ControlKind::kStatic, kStatusText, {15, 195, 311, 28}, "-\n-\n-", visible | style::kTextCentre});
  // The dialog relabels this button as it starts and again when the job ends. It has its own id
  // rather than the OK id, so clicks reach the dialog's command handler.
  t.controls.push_back(
      {ControlKind::kButton, kCloseButton, {7, 233, 327, 15}, "CLOSE", visible | style::kTabStop | style::kPushButton});
  return t;
}

DialogTemplate AboutTemplate() {
  DialogTemplate t;
  t.id = kAboutTemplate;
  t.width = 305;
  t.height = 339;
  t.caption = "Info on ...";
  t.style = kDialogStyle;
  const uint32_t visible = style::kVisible;
  const uint32_t centred = visible | style::kTextCentre;
  auto line = [&](int id, int y, const char* text) {
    t.controls.push_back({ControlKind::kStatic, id, {14, y, 277, 9}, text, centred});
  };
  t.controls.push_back(
      {ControlKind::kPicture, kAboutBanner, {11, 7, 283, 57}, "", visible | style::kPictureBitmap, kBannerBitmap});
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 68, 291, 36}, "Product", visible});
  // The dashes are placeholders that the about dialog overwrites when it starts.
  line(kAboutProductName, 79, "-");
  line(kAboutProductVersion, 90, "-");
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 108, 291, 48}, "Module", visible});
  line(kAboutModuleName, 119, "-");
  line(kAboutVersionLine, 130, "-");
  line(kAboutBuildText, 141, "-");
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 160, 291, 38}, "", visible});
  line(kAboutCopyright, 170, "Copyright");
  t.controls.push_back(
      {ControlKind::kPicture, kAboutMakersMark, {118, 182, 69, 10}, "", visible | style::kPictureBitmap, kMakersMarkBitmap});
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 202, 291, 64}, "", visible});
  line(kStaticId, 213, "QUARNHOLT");
  line(kStaticId, 224, "Trevalo thermal ticket printers");
  line(kStaticId, 235, "Service and support through your dealer");
  line(kStaticId, 246, "Printer models M24 and M37");
  t.controls.push_back({ControlKind::kGroupBox, kStaticId, {7, 270, 291, 28}, "", visible});
  line(kAboutAuthor, 282, "Author");
  // The OK id lets the base dialog handle the click, as the about dialog has no command handler of
  // its own.
  t.controls.push_back({ControlKind::kButton, platform::ui::kIdOk, {7, 309, 291, 16}, "CLOSE",
                        visible | style::kTabStop | style::kDefaultPushButton});
  return t;
}

// Packs alpha, red, green and blue from the top byte down, alpha fully opaque: (200, 16, 32) gives
// 0xFFC81020. Each part must lie in 0..255, since a larger one would spill into its neighbour.
uint32_t Pixel(int r, int g, int b) {
  return 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// A band in the product's colours, dark at the left, with a ticket's
// perforation along the foot.
Image Banner() {
  Image img{425, 93, {}};
  img.pixels.reserve(static_cast<size_t>(img.width) * static_cast<size_t>(img.height));
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      // Rows 85 to 88 of the 93 carry the perforation: columns 0 to 5 white, 6 to 11 in the band's
      // colour, and so on.
      const bool perforation = y >= img.height - 8 && y < img.height - 4 && (x / 6) % 2 == 0;
      if (perforation) {
        img.pixels.push_back(Pixel(255, 255, 255));
      } else {
        // Multiplying before dividing keeps the integer steps fine. At the last column red is 20 +
        // 424 * 180 / 425 = 199 and blue 209, and the last row has green 69, so no part leaves its
        // byte.
        img.pixels.push_back(Pixel(20 + x * 180 / img.width, 30 + y * 40 / img.height, 90 + x * 120 / img.width));
      }
    }
  }
  return img;
}

// A small mark: a red bar under a dark one.
Image MakersMark() {
  Image img{104, 16, {}};
  for (int y = 0; y < img.height; ++y) {
    // Pixels are appended row by row from the top, exactly width times height of them: 10 dark
    // rows, then 6 red.
    for (int x = 0; x < img.width; ++x) img.pixels.push_back(y < 10 ? Pixel(40, 40, 40) : Pixel(200, 16, 32));
  }
  return img;
}

}  // namespace

const platform::ui::ResourceSet& Resources() {
  // The static's initialiser runs once, even if several threads make the first call together, so
  // the set is complete before anyone gets it.
  static const platform::ui::ResourceSet& set = *[] {
    auto* s = new platform::ui::ResourceSet;  // lives as long as the module: dialogs keep pointers into it
    s->AddDialog(ProgressTemplate());
    s->AddDialog(AboutTemplate());
    s->AddBitmap(kBannerBitmap, Banner());
    s->AddBitmap(kMakersMarkBitmap, MakersMark());
    return s;
  }();
  return set;
}

}  // namespace twl::tb2

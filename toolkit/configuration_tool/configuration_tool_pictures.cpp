/*
 * Paints the icons and the form picture straight into pixel buffers and hands them to a resource
 * set. The shapes all come down to Fill, which overwrites what is already there, so the order of
 * the calls decides what lies on top. The vertical measures in the form picture are computed from
 * the same constants as the marks and cuts, so the arrows follow when one of those changes.
 */
#include "toolkit/configuration_tool/configuration_tool_pictures.h"

#include <algorithm>
#include <cstdint>

namespace twl::configuration {
namespace {

using platform::ui::Color;
using platform::ui::Image;

constexpr Color kFace{236, 236, 236};
constexpr Color kPaper{255, 255, 255};
constexpr Color kEdge{150, 150, 150};
constexpr Color kMark{20, 20, 20};
constexpr Color kPrint{185, 185, 185};
constexpr Color kCut{210, 40, 40};
constexpr Color kValidation{250, 205, 130};
constexpr Color kFormArrow{30, 90, 200};
constexpr Color kMarkArrow{60, 60, 60};
constexpr Color kOffsetArrow{20, 140, 60};
constexpr Color kGuide{175, 175, 175};

// Clips the rectangle to the image, so callers may pass positions partly or wholly outside it. The
// pixel is opaque, with red above green above blue: kCut becomes 0xFFD22828. Rows are taken as
// packed, image.width pixels each.
void Fill(Image& image, int x, int y, int w, int h, Color c) {
  const uint32_t pixel = 0xFF000000u | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue;
  for (int row = std::max(0, y); row < std::min(image.height, y + h); ++row) {
    for (int col = std::max(0, x); col < std::min(image.width, x + w); ++col) {
      image.pixels[static_cast<size_t>(row) * static_cast<size_t>(image.width) + static_cast<size_t>(col)] = pixel;
    }
  }
}

// A vertical double arrow from `top` to `bottom` with its heads inside.
void VerticalArrow(Image& image, int x, int top, int bottom, Color c) {
  // Both ends are inclusive, hence the + 1. Each head widens from 1 pixel at its tip to 9 in its
  // fifth row, so the two stay apart only if the arrow spans at least 10 rows.
  Fill(image, x, top, 1, bottom - top + 1, c);
  for (int i = 0; i < 5; ++i) {
    Fill(image, x - i, top + i, 2 * i + 1, 1, c);
    Fill(image, x - i, bottom - i, 2 * i + 1, 1, c);
  }
}

// A thin guide line that carries a measured edge out to its arrow.
void Guide(Image& image, int from_x, int to_x, int y) {
  for (int x = std::min(from_x, to_x); x <= std::max(from_x, to_x); x += 2) Fill(image, x, y, 1, 1, kGuide);
}

// Coordinates are on a 32 by 32 grid that at() scales to the image's width, rounding down. At 16
// pixels at(1) is 0, so std::max keeps such thin parts from vanishing.
void Icon(Image& image) {
  const int size = image.width;
  const auto at = [&](int v) { return v * size / 32; };
  Fill(image, 0, 0, size, size, Color{40, 70, 120});
  Fill(image, at(7), at(3), at(18), at(26), kPaper);  // a ticket
  Fill(image, at(7), at(3), std::max(1, at(3)), at(4), kMark);
  // Three sliders on the ticket: the block's settings.
  for (int i = 0; i < 3; ++i) {
    const int y = at(10 + i * 6);
    Fill(image, at(9), y, at(14), std::max(1, at(1)), kEdge);
    Fill(image, at(11 + i * 4), y - at(2), std::max(2, at(3)), std::max(2, at(5)), kCut);
  }
}

}  // namespace

Image FormPicture() {
  Image image = Image::Filled(kFormPictureWidth, kFormPictureHeight, kFace);
  constexpr int kStripLeft = 70, kStripWidth = 90;
  constexpr int kCuts[] = {50, 190};
  constexpr int kMarkLength = 18, kMarkCutOffset = 24, kValidationDistance = 10;

  Fill(image, kStripLeft, 0, kStripWidth, image.height, kPaper);
  Fill(image, kStripLeft, 0, 1, image.height, kEdge);
  Fill(image, kStripLeft + kStripWidth - 1, 0, 1, image.height, kEdge);
  // What a form carries, as grey lines of print.
  for (int y = kCuts[0] + 12; y < kCuts[1] - 6; y += 12) {
    // The width cycles through three lengths: y = 62 gives 32 pixels, 74 gives 56 and 86 gives 44.
    Fill(image, kStripLeft + 26, y, 56 - (y / 12 % 3) * 12, 4, kPrint);
  }
  for (const int cut : kCuts) {
    // A mark lies above its cut. For the cut at 50 it starts at row 8, and the band before it at
    // row -2, where Fill drops the first two rows.
    const int mark_top = cut - kMarkCutOffset - kMarkLength;
    // Where the printer validates a mark before and after it, then the mark.
    Fill(image, kStripLeft + 1, mark_top - kValidationDistance, 18, kValidationDistance, kValidation);
    Fill(image, kStripLeft + 1, mark_top + kMarkLength, 18, kValidationDistance, kValidation);
    Fill(image, kStripLeft + 2, mark_top, 16, kMarkLength, kMark);
    for (int x = kStripLeft - 10; x < kStripLeft + kStripWidth + 10; x += 8) Fill(image, x, cut, 5, 2, kCut);
  }
  // The measures, taken at the second form's edges.
  const int mark_top = kCuts[1] - kMarkCutOffset - kMarkLength;
  const int mark_bottom = mark_top + kMarkLength;
  // Guides end beyond their arrow, at x 44 for the arrow at 50, because the heads reach 4 pixels
  // to each side.
  Guide(image, 44, kStripLeft, mark_top);
  Guide(image, 24, kStripLeft, mark_bottom);
  Guide(image, 24, kStripLeft - 10, kCuts[1]);
  VerticalArrow(image, 50, mark_top, mark_bottom, kMarkArrow);
  VerticalArrow(image, 30, mark_bottom, kCuts[1], kOffsetArrow);
  Guide(image, kStripLeft + kStripWidth + 10, 190, kCuts[0]);
  Guide(image, kStripLeft + kStripWidth + 10, 190, kCuts[1]);
  VerticalArrow(image, 184, kCuts[0], kCuts[1], kFormArrow);
  return image;
}

void AddConfigurationPictures(platform::ui::ResourceSet& resources) {
  for (const auto& [id, size] : {std::pair{kBigIcon, 32}, std::pair{kSmallIcon, 16}}) {
    Image icon = Image::Filled(size, size, kFace);
    Icon(icon);
    resources.AddIcon(id, std::move(icon));
  }
  resources.AddBitmap(kFormPicture, FormPicture());
}

}  // namespace twl::configuration

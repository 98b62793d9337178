/*
 * Draws pixels straight into images and hands them to the resource set: two square icons and one
 * wide picture. One emblem routine serves all three, with coordinates given on a 32 unit grid and
 * scaled to the size asked for. All emblem shapes go through FillRect, which does the clipping.
 */
#include "toolkit/record_watch/tool_pictures.h"

#include <algorithm>
#include <cstdint>

namespace twl::watch {
namespace {

using platform::ui::Color;
using platform::ui::Image;

uint32_t Pixel(Color c) { return 0xFF000000u | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue; }

// Percentages above 100 brighten and stop at 255: a part of 200 gives 120 at 60 percent and 255 at
// 220. A part of 0 stays 0.
Color Shade(Color c, int percent) {
  const auto part = [&](uint8_t v) { return static_cast<uint8_t>(std::clamp(v * percent / 100, 0, 255)); };
  return {part(c.red), part(c.green), part(c.blue)};
}

// Both ends are clamped to the image, so a rectangle hanging over an edge is drawn in part and one
// wholly outside draws nothing.
void FillRect(Image& image, int x, int y, int w, int h, Color c) {
  for (int row = std::max(0, y); row < std::min(image.height, y + h); ++row) {
    for (int col = std::max(0, x); col < std::min(image.width, x + w); ++col) {
      image.pixels[static_cast<size_t>(row) * static_cast<size_t>(image.width) + static_cast<size_t>(col)] = Pixel(c);
    }
  }
}

// Compares squared distances, so no root is needed; points exactly on either radius belong to the
// ring.
void Ring(Image& image, int cx, int cy, int outer, int inner, Color c) {
  for (int row = cy - outer; row <= cy + outer; ++row) {
    for (int col = cx - outer; col <= cx + outer; ++col) {
      const int d = (row - cy) * (row - cy) + (col - cx) * (col - cx);
      if (d <= outer * outer && d >= inner * inner) FillRect(image, col, row, 1, 1, c);
    }
  }
}

// A printer body with a ticket coming out of it and a magnifying glass on
// the ticket, scaled to a square of `size`.
void DrawEmblem(Image& image, int x, int y, int size, Color colour) {
  // Division rounds down: at size 16, at(7) is 3 and at(1) is 0, which is why thin parts are held
  // to at least one pixel.
  const auto at = [&](int v) { return v * size / 32; };
  const Color white{250, 250, 250};
  const Color ink{30, 30, 30};
  FillRect(image, x + at(4), y + at(14), at(24), at(12), Shade(colour, 60));     // the body
  FillRect(image, x + at(7), y + at(17), at(18), std::max(1, at(2)), ink);        // its slot
  // Drawn after the body and slot so that it covers their middle: at size 32 it fills rows 2 to
  // 17, while the body starts at row 14.
  FillRect(image, x + at(9), y + at(2), at(14), at(16), white);                   // the ticket
  for (int line = 0; line < 3; ++line) {
    FillRect(image, x + at(11), y + at(5 + line * 3), at(10 - line * 2), std::max(1, at(1)), ink);
  }
  Ring(image, x + at(21), y + at(20), at(7), std::max(0, at(5)), Color{200, 30, 40});  // the glass
  FillRect(image, x + at(25), y + at(25), at(5), at(5), Color{200, 30, 40});
}

}  // namespace

void AddToolPictures(platform::ui::ResourceSet& resources, Color colour, int width, int height) {
  for (const auto& [id, size] : {std::pair{kBigIcon, 32}, std::pair{kSmallIcon, 16}}) {
    Image icon = Image::Filled(size, size, colour);
    DrawEmblem(icon, 0, 0, size, colour);
    resources.AddIcon(id, std::move(icon));
  }
  // The picture fades from the tool's colour into a light face and carries
  // the emblem at its left.
  Image picture{width, height, {}};
  picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      // For a width of 100 this runs from 100 percent at column 0 to 218 at column 99.
      const int percent = 100 + 120 * col / std::max(1, width);
      picture.pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)] =
          Pixel(Shade(colour, percent));
    }
  }
  // Leaves 4 pixels above and below and takes at most half the width: 80 x 60 gives min(52, 40) =
  // 40, placed at row 10. Results of 8 or less, negative ones included, draw no emblem.
  const int emblem = std::min(height - 8, width / 2);
  if (emblem > 8) DrawEmblem(picture, 4, (height - emblem) / 2, emblem, colour);
  resources.AddBitmap(kToolPicture, std::move(picture));
}

}  // namespace twl::watch

// Plain value types of the dialog layer: points, sizes and rectangles in
// pixels, colours, window handles and the pixel images that pictures, icons
// and drawing use. Values only; safe to copy between threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::ui {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle by its edges; left and top lie inside, right and bottom just
// outside, as in every pixel rectangle of the system.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static constexpr Rect FromSize(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
  constexpr int width() const { return right - left; }
  constexpr int height() const { return bottom - top; }
  constexpr bool empty() const { return right <= left || bottom <= top; }
  // Left and top edges included, right and bottom excluded.
  constexpr bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Strictly inside: no edge counts.
  constexpr bool ContainsStrictly(Point p) const { return p.x > left && p.x < right && p.y > top && p.y < bottom; }
  constexpr Rect Deflated(int by) const { return {left + by, top + by, right - by, bottom - by}; }
  constexpr Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  constexpr Rect Intersect(const Rect& o) const {
    Rect r{left > o.left ? left : o.left, top > o.top ? top : o.top, right < o.right ? right : o.right,
           bottom < o.bottom ? bottom : o.bottom};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
  }
  constexpr Point Centre() const { return {left + width() / 2, top + height() / 2}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

constexpr Color Rgb(uint8_t r, uint8_t g, uint8_t b) { return Color{r, g, b}; }

// A window's identity as other threads and stored references see it. Numbers
// are never reused within a process, so a handle kept past its window's end
// names nothing rather than a newer window.
enum class WindowHandle : uint64_t { kNone = 0 };

// A picture in memory: rows from the top, each pixel 0xAARRGGBB.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
  static Image Filled(int w, int h, Color c) {
    Image img{w, h, {}};
    img.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h),
                      0xFF000000u | (uint32_t{c.red} << 16) | (uint32_t{c.green} << 8) | c.blue);
    return img;
  }
};

}  // namespace platform::ui

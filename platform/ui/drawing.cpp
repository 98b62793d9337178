/*
 * Records drawing calls instead of painting them, and works out where text goes. A drawing method
 * takes a snapshot of the selected state from Base, fills in its own geometry and appends the
 * result to calls_. Text sizes come from metrics_, which is the caller's or a fixed-width
 * fallback; LayoutLines splits text into lines, and DrawText measures and places them. Selections
 * and clip changes affect only calls recorded after them.
 */
#include "platform/ui/drawing.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace platform::ui {

Font Font::DialogDefault() {
  Font f;
  f.point_size = 8;
  f.face = "MS Shell Dlg";
  return f;
}

// A nonzero height wins over the point size. Points convert at 96 dots per inch, rounded up, plus
// 2: 8 points give (768 + 71) / 72 + 2 = 13.
int FixedTextMetrics::LineHeight(const Font& font) {
  if (font.height != 0) return std::abs(font.height);
  if (font.point_size > 0) return (font.point_size * 96 + 71) / 72 + 2;
  return 13;
}

// Without an explicit width, half the line height is used: 13 / 2 = 6. The floor of 1 matters for
// a line height of 1, which would otherwise halve to 0.
int FixedTextMetrics::CharWidth(const Font& font) {
  if (font.width > 0) return font.width;
  return std::max(1, LineHeight(font) / 2);
}

// Counts bytes, so a character stored in several bytes is measured as several, and a line break
// adds width, not height.
Size FixedTextMetrics::Extent(const Font& font, std::string_view text) const {
  return {CharWidth(font) * static_cast<int>(text.size()), LineHeight(font)};
}

namespace {
const FixedTextMetrics& HeadlessMetrics() {
  static const FixedTextMetrics metrics;
  return metrics;
}
}  // namespace

DrawingSurface::DrawingSurface(Rect bounds, const TextMetrics* metrics)
    : bounds_(bounds), clip_(bounds), metrics_(metrics ? metrics : &HeadlessMetrics()) {}

Pen DrawingSurface::SelectPen(const Pen& pen) { return std::exchange(pen_, pen); }
Brush DrawingSurface::SelectBrush(const Brush& brush) { return std::exchange(brush_, brush); }
Font DrawingSurface::SelectFont(const Font& font) { return std::exchange(font_, font); }
Color DrawingSurface::SetTextColor(Color c) { return std::exchange(text_color_, c); }
Color DrawingSurface::SetBackgroundColor(Color c) { return std::exchange(background_, c); }
BackgroundMode DrawingSurface::SetBackgroundMode(BackgroundMode mode) { return std::exchange(background_mode_, mode); }

// Can only shrink the clip; SetClip starts again from bounds_, so it can widen it.
void DrawingSurface::IntersectClip(const Rect& r) { clip_ = clip_.Intersect(r); }
void DrawingSurface::SetClip(const Rect& r) { clip_ = bounds_.Intersect(r); }

DrawCall DrawingSurface::Base(DrawOp op) const {
  DrawCall c;
  c.op = op;
  c.pen = pen_;
  c.brush = brush_;
  c.font = font_;
  c.text_color = text_color_;
  c.background = background_;
  c.background_mode = background_mode_;
  c.clip = clip_;
  return c;
}

void DrawingSurface::FillRect(const Rect& r, const Brush& brush) {
  DrawCall c = Base(DrawOp::kFillRect);
  c.rect = r;
  // Replaces the brush in this record only; the selected brush_ stays as it was.
  c.brush = brush;
  calls_.push_back(std::move(c));
}

void DrawingSurface::FrameRect(const Rect& r, const Brush& brush) {
  DrawCall c = Base(DrawOp::kFrameRect);
  c.rect = r;
  c.brush = brush;
  calls_.push_back(std::move(c));
}

void DrawingSurface::Rectangle(const Rect& r) {
  DrawCall c = Base(DrawOp::kRectangle);
  c.rect = r;
  calls_.push_back(std::move(c));
}

void DrawingSurface::RoundRect(const Rect& r, int ellipse_width, int ellipse_height) {
  DrawCall c = Base(DrawOp::kRoundRect);
  c.rect = r;
  c.ellipse = {ellipse_width, ellipse_height};
  calls_.push_back(std::move(c));
}

void DrawingSurface::Ellipse(const Rect& r) {
  DrawCall c = Base(DrawOp::kEllipse);
  c.rect = r;
  calls_.push_back(std::move(c));
}

void DrawingSurface::Line(Point from, Point to) {
  DrawCall c = Base(DrawOp::kLine);
  c.point = from;
  c.point2 = to;
  calls_.push_back(std::move(c));
}

void DrawingSurface::TextOut(Point at, std::string_view text) {
  DrawCall c = Base(DrawOp::kText);
  c.point = at;
  c.text = std::string(text);
  const Size extent = TextExtent(text);
  c.rect = Rect::FromSize(at.x, at.y, extent.width, extent.height);
  c.lines.push_back({at, c.text});
  calls_.push_back(std::move(c));
}

Size DrawingSurface::TextExtent(std::string_view text) const { return metrics_->Extent(font_, text); }

// Empty text yields one empty line, and without kSingleLine a trailing line break adds another
// empty one.
std::vector<std::string> DrawingSurface::LayoutLines(std::string_view text, int width, uint32_t format) const {
  std::vector<std::string> lines;
  if (format & text_format::kSingleLine) {
    std::string one;
    for (char ch : text) {
      // Breaks are dropped with nothing put in their place, so text "a", break, "b" becomes "ab".
      if (ch != '\r' && ch != '\n') one.push_back(ch);
    }
    lines.push_back(std::move(one));
    return lines;
  }
  size_t start = 0;
  while (true) {
    const size_t nl = text.find('\n', start);
    std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!para.empty() && para.back() == '\r') para.remove_suffix(1);
    if (!(format & text_format::kWordBreak) || width <= 0) {
      lines.emplace_back(para);
    } else {
      // Fill each line word by word; a word wider than the line stands alone.
      std::string current;
      size_t pos = 0;
      bool any = false;
      // The <= lets an empty paragraph through once, so blank lines in the text survive wrapping.
      while (pos <= para.size()) {
        size_t blank = para.find(' ', pos);
        if (blank == std::string_view::npos) blank = para.size();
        std::string_view word = para.substr(pos, blank - pos);
        std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
        // At 6 pixels a character and a width of 42, "one two" measures exactly 42 and stays
        // together; adding "three" gives 78, so that word starts the next line. The check for an
        // empty current keeps an overlong first word from pushing out an empty line.
        if (!current.empty() && metrics_->Extent(font_, candidate).width > width) {
          lines.push_back(current);
          current = std::string(word);
        } else {
          current = std::move(candidate);
        }
        any = true;
        pos = blank + 1;
      }
      if (any) lines.push_back(current);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

int DrawingSurface::DrawText(std::string_view text, Rect& r, uint32_t format) {
  const std::vector<std::string> lines = LayoutLines(text, r.width(), format);
  const int line_height = metrics_->Extent(font_, "").height;
  const int total_height = line_height * static_cast<int>(lines.size());
  // Only right and bottom change; the width passed in has already decided the wrapping.
  if (format & text_format::kCalcRect) {
    int widest = 0;
    for (const auto& line : lines) widest = std::max(widest, metrics_->Extent(font_, line).width);
    r.right = r.left + widest;
    r.bottom = r.top + total_height;
    return total_height;
  }
  int y = r.top;
  if (format & text_format::kSingleLine) {
    if (format & text_format::kVCentre) y = r.top + (r.height() - line_height) / 2;
    else if (format & text_format::kBottom) y = r.bottom - line_height;
  }
  DrawCall c = Base(DrawOp::kDrawText);
  c.rect = r;
  c.text = std::string(text);
  c.format = format;
  for (const auto& line : lines) {
    const int w = metrics_->Extent(font_, line).width;
    int x = r.left;
    // Each line is aligned on its own: in a 100 wide rectangle a 30 wide line starts 35 pixels in.
    // kCentre wins if kRight is set too.
    if (format & text_format::kCentre) x = r.left + (r.width() - w) / 2;
    else if (format & text_format::kRight) x = r.right - w;
    c.lines.push_back({{x, y}, line});
    y += line_height;
  }
  calls_.push_back(std::move(c));
  return total_height;
}

void DrawingSurface::DrawIcon(Point at, std::shared_ptr<const Image> icon) {
  DrawCall c = Base(DrawOp::kIcon);
  c.point = at;
  // The size is read before the move below empties icon. A null icon is still recorded, with the
  // default rect.
  if (icon) c.rect = Rect::FromSize(at.x, at.y, icon->width, icon->height);
  c.image = std::move(icon);
  calls_.push_back(std::move(c));
}

void DrawingSurface::DrawImage(const Rect& r, std::shared_ptr<const Image> image) {
  DrawCall c = Base(DrawOp::kImage);
  c.rect = r;
  c.image = std::move(image);
  calls_.push_back(std::move(c));
}

}  // namespace platform::ui

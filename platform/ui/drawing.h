// The drawing surface handed to paint handlers and custom drawing: pens,
// brushes, fonts, colours, clipping, rectangles (also rounded), fills, text
// with its extent and aligned multi-line text, icons and images.
//
// A surface records every call together with the state it was drawn with
// (pen, brush, font, colours, clip), so tests read back what a control
// painted, and the display backend replays the same list onto a real screen.
// Text is measured through a TextMetrics: the display backend supplies the
// real one, headless mode a fixed-width one, so layout is the same logic in
// both. A surface belongs to one thread (the one painting).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/types.h"

namespace platform::ui {

// A logical font. Height below 0 means the character height, above 0 the
// cell height, 0 the default; width 0 lets the height choose it.
struct Font {
  int height = 0;
  int width = 0;
  int escapement = 0;
  int orientation = 0;
  int weight = 400;  // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  uint8_t quality = 0;          // 2 proof
  uint8_t pitch_and_family = 0; // low bits pitch (1 fixed, 2 variable), high bits family (0x30 modern)
  std::string face;             // empty: the system's choice for the pitch and family
  int point_size = 0;           // nonzero for a font given in points (dialog template fonts)

  static constexpr uint8_t kFixedPitch = 1;
  static constexpr uint8_t kVariablePitch = 2;
  static constexpr uint8_t kModernFamily = 0x30;
  static constexpr uint8_t kProofQuality = 2;
  static constexpr int kBold = 700;

  bool fixed_pitch() const { return (pitch_and_family & 3) == kFixedPitch || (pitch_and_family & 0xF0) == kModernFamily; }
  // The font of dialog templates: 8 points "MS Shell Dlg".
  static Font DialogDefault();
  friend bool operator==(const Font&, const Font&) = default;
};

enum class PenStyle { kSolid, kNull };
struct Pen {
  PenStyle style = PenStyle::kSolid;
  int width = 1;
  Color color = Rgb(0, 0, 0);
  friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle { kSolid, kHollow };
struct Brush {
  BrushStyle style = BrushStyle::kSolid;
  Color color = Rgb(255, 255, 255);
  static Brush Solid(Color c) { return {BrushStyle::kSolid, c}; }
  static Brush Hollow() { return {BrushStyle::kHollow, {}}; }
  friend bool operator==(const Brush&, const Brush&) = default;
};

enum class BackgroundMode { kOpaque, kTransparent };

// Text format bits of DrawText.
namespace text_format {
inline constexpr uint32_t kLeft = 0x000;
inline constexpr uint32_t kCentre = 0x001;
inline constexpr uint32_t kRight = 0x002;
inline constexpr uint32_t kVCentre = 0x004;
inline constexpr uint32_t kBottom = 0x008;
inline constexpr uint32_t kWordBreak = 0x010;
inline constexpr uint32_t kSingleLine = 0x020;
inline constexpr uint32_t kNoClip = 0x100;
inline constexpr uint32_t kCalcRect = 0x400;
}  // namespace text_format

// Measures text in a font. Implementations must be usable from the painting
// thread only.
class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual Size Extent(const Font& font, std::string_view text) const = 0;
};

// Fixed-width measuring for headless mode: every character is the font's
// width (or half its height, at least 1) wide and the line is |height| high
// (13 pixels for the default font). Deterministic, so tests can compute
// positions by hand.
class FixedTextMetrics final : public TextMetrics {
 public:
  Size Extent(const Font& font, std::string_view text) const override;
  static int CharWidth(const Font& font);
  static int LineHeight(const Font& font);
};

enum class DrawOp {
  kFillRect,    // rect filled with brush
  kFrameRect,   // rect outlined with brush colour, 1 pixel
  kRectangle,   // outline with pen, inside with brush
  kRoundRect,   // as kRectangle with corner ellipse `ellipse`
  kEllipse,
  kLine,        // from point to point2 with pen
  kText,        // one line at point
  kDrawText,    // formatted text in rect; `lines` holds where each line went
  kIcon,        // image at point
  kImage,       // image stretched into rect
};

struct TextLine {
  Point origin;  // top left of the line
  std::string text;
  friend bool operator==(const TextLine&, const TextLine&) = default;
};

// One recorded call with the state it was drawn with.
struct DrawCall {
  DrawOp op = DrawOp::kFillRect;
  Rect rect;
  Point point;
  Point point2;
  Size ellipse;
  std::string text;
  uint32_t format = 0;
  std::vector<TextLine> lines;
  Pen pen;
  Brush brush;
  Font font;
  Color text_color;
  Color background;
  BackgroundMode background_mode = BackgroundMode::kOpaque;
  Rect clip;
  std::shared_ptr<const Image> image;
};

class DrawingSurface {
 public:
  // `bounds` is the area of the window being painted (its client rectangle);
  // the clip starts as bounds. `metrics` must outlive the surface; null uses
  // the fixed headless metrics.
  explicit DrawingSurface(Rect bounds, const TextMetrics* metrics = nullptr);
  DrawingSurface(const DrawingSurface&) = delete;
  DrawingSurface& operator=(const DrawingSurface&) = delete;

  Rect bounds() const { return bounds_; }

  // State; each Select returns what was selected before.
  Pen SelectPen(const Pen& pen);
  Brush SelectBrush(const Brush& brush);
  Font SelectFont(const Font& font);
  Color SetTextColor(Color c);
  Color SetBackgroundColor(Color c);
  BackgroundMode SetBackgroundMode(BackgroundMode mode);
  const Pen& pen() const { return pen_; }
  const Brush& brush() const { return brush_; }
  const Font& font() const { return font_; }

  // Narrows the clip to its intersection with `r`; SetClip replaces it
  // (within bounds).
  void IntersectClip(const Rect& r);
  void SetClip(const Rect& r);
  Rect clip() const { return clip_; }

  void FillRect(const Rect& r, const Brush& brush);
  void FrameRect(const Rect& r, const Brush& brush);
  void Rectangle(const Rect& r);
  void RoundRect(const Rect& r, int ellipse_width, int ellipse_height);
  void Ellipse(const Rect& r);
  void Line(Point from, Point to);
  void TextOut(Point at, std::string_view text);
  // Draws text into `r` by `format` (text_format bits): line breaks in the
  // text start new lines, kWordBreak also breaks at blanks to fit the width,
  // kSingleLine keeps one line. Returns the height of the text. With
  // kCalcRect nothing is drawn and `r` becomes the rectangle the text needs.
  int DrawText(std::string_view text, Rect& r, uint32_t format);
  void DrawIcon(Point at, std::shared_ptr<const Image> icon);
  void DrawImage(const Rect& r, std::shared_ptr<const Image> image);

  Size TextExtent(std::string_view text) const;
  const TextMetrics& metrics() const { return *metrics_; }

  const std::vector<DrawCall>& calls() const { return calls_; }
  std::vector<DrawCall> TakeCalls() { return std::move(calls_); }

 private:
  DrawCall Base(DrawOp op) const;
  std::vector<std::string> LayoutLines(std::string_view text, int width, uint32_t format) const;

  Rect bounds_;
  Rect clip_;
  const TextMetrics* metrics_;
  Pen pen_;
  Brush brush_;
  Font font_;
  Color text_color_ = Rgb(0, 0, 0);
  Color background_ = Rgb(255, 255, 255);
  BackgroundMode background_mode_ = BackgroundMode::kOpaque;
  std::vector<DrawCall> calls_;
};

}  // namespace platform::ui

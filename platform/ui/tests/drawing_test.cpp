// What owner-drawn controls paint, read back from the recording surface.
#include "platform/ui/drawing.h"

#include <gtest/gtest.h>

#include "platform/ui/testing/user.h"
#include "recording_dialog.h"

namespace platform::ui::testing {
namespace {

constexpr Color kFace = Rgb(218, 229, 235);
constexpr Color kDark = Rgb(50, 50, 50);
constexpr Color kHot = Rgb(231, 0, 24);

// A button that paints itself and lights up under the mouse.
class RoundButtonSkin : public MessageFilter {
 public:
  // Links the two messages: a mouse move sets it and the next paint picks its colours by it.
  bool hover = false;

  // Returning a value ends the handling of the message here, so the button's own painting adds
  // nothing to the recorded calls; an empty result leaves the message to the window.
  std::optional<int64_t> Filter(Window& w, const Message& m) override {
    if (m.code == msg::kMouseMove) {
      const bool inside = w.ClientRect().ContainsStrictly(UnpackPoint(m.lparam));
      // Repaints only when the mouse crosses the edge, not on each move within the button.
      if (inside != hover) {
        hover = inside;
        w.Invalidate();
      }
      return 0;
    }
    if (m.code != msg::kPaint) return std::nullopt;
    // A paint message carries the address of the surface to draw on in its lparam.
    auto& s = *reinterpret_cast<DrawingSurface*>(m.lparam);
    const Rect client = w.ClientRect();
    s.IntersectClip(client);
    s.SelectPen(Pen{PenStyle::kSolid, 3, hover ? kHot : kDark});
    s.SelectBrush(Brush::Solid(hover ? Rgb(255, 255, 255) : kFace));
    // Moving in by 3 pixels leaves room for the 3-pixel outline inside the clip: a 60 by 23 button
    // gets the rectangle 3, 3, 57, 20.
    s.RoundRect(client.Deflated(3), 10, 10);
    Font f = w.font();
    f.height = 14;
    f.width = 0;
    f.weight = Font::kBold;
    s.SelectFont(f);
    s.SetTextColor(hover ? Rgb(0, 0, 0) : kDark);
    s.SetBackgroundMode(BackgroundMode::kTransparent);
    // The extent depends on the selected font, so measuring has to come after SelectFont or the
    // caption would be off centre.
    const Size extent = s.TextExtent(w.text());
    s.TextOut({client.left + (client.width() - extent.width) / 2, client.top + (client.height() - extent.height) / 2},
              w.text());
    return 0;
  }
};

TEST(OwnerDrawn, SkinnedButtonRecordsItsOutlineFaceAndCentredCaption) {
  User user;
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.Show(true);
  RoundButtonSkin skin;
  Window* button = dialog.Item(kApply);  // 60 x 23 pixels, "&Apply"
  button->SetMessageFilter(&skin);

  const auto& calls = button->PaintNow();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, DrawOp::kRoundRect);
  EXPECT_EQ(calls[0].rect, (Rect{3, 3, 57, 20}));
  EXPECT_EQ(calls[0].ellipse, (Size{10, 10}));
  EXPECT_EQ(calls[0].pen, (Pen{PenStyle::kSolid, 3, kDark}));
  EXPECT_EQ(calls[0].brush, Brush::Solid(kFace));
  EXPECT_EQ(calls[0].clip, (Rect{0, 0, 60, 23}));
  EXPECT_EQ(calls[1].op, DrawOp::kText);
  EXPECT_EQ(calls[1].text, "&Apply");
  // Fixed headless metrics: 7 pixels a character at height 14, 6 characters.
  EXPECT_EQ(calls[1].point, (Point{(60 - 42) / 2, (23 - 14) / 2}));
  EXPECT_EQ(calls[1].font.weight, Font::kBold);
  EXPECT_EQ(calls[1].background_mode, BackgroundMode::kTransparent);

  // The mouse over it repaints it lit when the thread goes idle.
  ASSERT_TRUE(user.MouseMove(kApply, {30, 10}));
  // The point 30, 10 lies inside the button, so the move sets hover and invalidates it, and the
  // pump after the action paints it. The check is fatal because the first call is read next.
  ASSERT_FALSE(button->last_paint().empty());
  EXPECT_EQ(button->last_paint()[0].pen.color, kHot);
  EXPECT_EQ(button->last_paint()[0].brush, Brush::Solid(Rgb(255, 255, 255)));
  // The skin is declared after the dialog and so destroyed before it; taking the filter off keeps
  // the button from calling a dead object while the dialog goes down.
  button->SetMessageFilter(nullptr);
}

TEST(OwnerDrawn, ListRowsTakeTheColoursThatCustomDrawingGives) {
  // Rows store their colour with bit 31 set; 0 means no colour (white).
  class ColouredList : public RecordingDialog {
   protected:
    bool OnNotify(int id, NotifyHeader& h, int64_t& result) override {
      if (id != kLog || h.code != nm::kCustomDraw) return RecordingDialog::OnNotify(id, h, result);
      // The cast is valid only after the code check above, since only a custom-draw header is the
      // start of this larger record.
      auto& cd = reinterpret_cast<CustomDrawRecord&>(h);
      // Both stages are answered, so the cells of the second column get the row's colour as well
      // as the first.
      if (cd.stage == custom_draw::kItemPrePaint || cd.stage == custom_draw::kSubItemPrePaint) {
        cd.text_color = kDark;
        // Red is in the low byte, then green, then blue; the masks drop bit 31. Thus 0x8080FF80
        // gives 128, 255, 128, and 0x80000000 gives black, which that bit keeps apart from 0, no
        // colour.
        const uint32_t c = static_cast<uint32_t>(cd.item_data);
        cd.background = c == 0 ? Rgb(255, 255, 255) : Rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      }
      // Given at every stage, so the list's first notification already asks for one per row;
      // without that the colours above would never be set.
      result = custom_draw::kNotifyItemDraw | custom_draw::kNotifyPostPaint;
      return true;
    }
  };
  User user;
  ColouredList dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  auto* list = dialog.ItemAs<ListView>(kLog);
  list->InsertColumn(0, {"EVENT", 100, 0});
  list->InsertColumn(1, {"DESCRIPTION", 110, 0});
  const uint32_t green = 0x80000000u | 128u | (255u << 8) | (128u << 16);
  const uint32_t black = 0x80000000u;
  for (uint32_t colour : {green, black, 0u}) {
    const int row = list->InsertItem(-1, "INFO");
    list->SetItemText(row, 1, "step");
    list->SetItemData(row, colour);
  }
  const auto& calls = list->PaintNow();
  std::vector<Color> fills;
  for (const DrawCall& c : calls) {
    if (c.op == DrawOp::kFillRect) fills.push_back(c.brush.color);
  }
  // Three rows of two columns make six fills, in pairs from top to bottom.
  EXPECT_EQ(fills, (std::vector<Color>{Rgb(128, 255, 128), Rgb(128, 255, 128), Rgb(0, 0, 0), Rgb(0, 0, 0),
                                       Rgb(255, 255, 255), Rgb(255, 255, 255)}));
  EXPECT_EQ(list->RowColors(1), std::make_pair(kDark, Rgb(0, 0, 0)));
}

TEST(ListScrolling, EnsureVisibleMovesTheTopRowJustEnough) {
  User user;
  RecordingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  auto* list = dialog.ItemAs<ListView>(kLog);
  list->InsertColumn(0, {"EVENT", 100, 0});
  for (int i = 0; i < 30; ++i) list->InsertItem(-1, "row " + std::to_string(i));
  const int visible = list->VisibleRowCount();
  ASSERT_GT(visible, 1);
  EXPECT_TRUE(list->EnsureVisible(29));
  // Scrolling down stops once the row is the last one shown: with 10 visible rows, row 29 puts row
  // 20 on top. Scrolling up to row 2 below makes that row the top one.
  EXPECT_EQ(list->top_index(), 30 - visible);
  EXPECT_TRUE(list->EnsureVisible(2));
  EXPECT_EQ(list->top_index(), 2);
  EXPECT_FALSE(list->EnsureVisible(30));
}

TEST(FormattedText, AlignsEachLineInItsRectangle) {
  struct Case {
    std::string text;
    uint32_t format;
    std::vector<TextLine> lines;
  };
  Font f;
  f.height = 10;
  f.width = 5;  // 5 pixels a character, lines 10 high
  const Rect box{0, 0, 100, 40};
  // With 5 pixels a character, "ab" is 10 wide: centred it starts at (100 - 10) / 2 = 45, to the
  // right at 90. A carriage return and line feed count as one break. "one two three four" takes 90
  // pixels, but with " five" it would take 115, so the last word wraps. Vertically, one line of 10
  // in 40 starts at 15.
  const Case cases[] = {
      {"ab", text_format::kLeft, {{{0, 0}, "ab"}}},
      {"ab", text_format::kCentre, {{{45, 0}, "ab"}}},
      {"ab", text_format::kRight, {{{90, 0}, "ab"}}},
      {"ab\ncdef", text_format::kRight, {{{90, 0}, "ab"}, {{80, 10}, "cdef"}}},
      {"DRIVER VERSION\r\nR8", text_format::kCentre, {{{15, 0}, "DRIVER VERSION"}, {{45, 10}, "R8"}}},
      {"one two three four five", text_format::kWordBreak,
       {{{0, 0}, "one two three four"}, {{0, 10}, "five"}}},
      {"ab", text_format::kSingleLine | text_format::kVCentre | text_format::kCentre, {{{45, 15}, "ab"}}},
  };
  for (const Case& c : cases) {
    DrawingSurface s(box);
    s.SelectFont(f);
    Rect r = box;
    s.DrawText(c.text, r, c.format);
    // However many lines the text has, one DrawText records one call that holds them all.
    ASSERT_EQ(s.calls().size(), 1u);
    EXPECT_EQ(s.calls()[0].lines, c.lines) << c.text;
  }
  DrawingSurface measure(box);
  measure.SelectFont(f);
  Rect needed{10, 10, 10, 10};
  // Measuring keeps the left and top corner and ignores the empty size passed in: the widest line,
  // 4 characters, needs 20 pixels and two lines need 20, so right and bottom become 30. The text
  // height is returned and nothing is drawn.
  EXPECT_EQ(measure.DrawText("ab\ncdef", needed, text_format::kCalcRect), 20);
  EXPECT_EQ(needed, (Rect{10, 10, 30, 30}));
  EXPECT_TRUE(measure.calls().empty());
}

}  // namespace
}  // namespace platform::ui::testing

// The skin controls as they paint on the dialog layer's recording surface:
// a button's states, the mouse handling that makes them, texts by style, the
// log list's and header's colours, and the skinned dialog background.
#include "Twl-SetupWindow/skin_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/user.h"

namespace twl::setup {
namespace {
namespace ui = platform::ui;
using ui::DrawCall;
using ui::DrawOp;

// The ids serve three ends: the template places the controls under them, user_ and dialog_.Item()
// find the controls by them, and SkinHost::clicks records them.
constexpr int kButton = 10;
constexpr int kOther = 11;
constexpr int kText = 12;
constexpr int kList = 13;

// Outline, face and caption colour of a button's picture.
struct Look {
  // Paint() fills these in this order from the pen, the brush and the text colour, so a state is
  // compared as one value rather than by three checks.
  ui::Color outline;
  ui::Color face;
  ui::Color text;
  friend bool operator==(const Look&, const Look&) = default;
};

// A dialog that writes down the commands it gets.
class SkinHost : public ui::Dialog {
 public:
  SkinHost() : Dialog(Template()) {}
  std::vector<int> clicks;

 protected:
  // Other notifications are not recorded, but every command still goes on to Dialog::OnCommand, so
  // recording changes nothing in how the dialog handles it.
  bool OnCommand(int id, uint16_t code, ui::WindowHandle control) override {
    if (code == ui::notify::kButtonClicked) clicks.push_back(id);
    return Dialog::OnCommand(id, code, control);
  }

 private:
  // Static because the constructor calls it for the base class argument, before any member of
  // SkinHost exists.
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.id = 900;
    t.width = 300;
    t.height = 200;
    namespace s = ui::style;
    // Positions and sizes are in dialog units, not pixels: a button of 100 x 20 here has a client
    // area of 150 x 33 pixels. The line break in the static's caption gives the two lines that the
    // text test counts.
    t.controls = {
        {ui::ControlKind::kButton, kButton, {10, 10, 100, 20}, "Exit", s::kVisible | s::kTabStop},
        {ui::ControlKind::kButton, kOther, {10, 40, 100, 20}, "Other", s::kVisible | s::kTabStop},
        {ui::ControlKind::kStatic, kText, {120, 10, 100, 30}, "DRIVER VERSION\nR8-V2.04", s::kVisible},
        {ui::ControlKind::kListView, kList, {10, 70, 280, 100}, "", s::kVisible | s::kListReport},
    };
    return t;
  }
};

class SkinControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog_.Create(nullptr));
    dialog_.Show(true);
    ASSERT_TRUE(skins_.AddButton(dialog_.Item(kButton)));
    ASSERT_TRUE(skins_.AddButton(dialog_.Item(kOther)));
  }
  // The skins come off while the controls still exist. Destroying the window first would leave
  // DetachAll() working on controls that are gone.
  void TearDown() override {
    skins_.DetachAll();
    dialog_.DestroyWindow();
  }
  ui::Window& Button() { return *dialog_.Item(kButton); }
  // Needs a button whose skin is attached: the result of the cast is dereferenced unchecked, so a
  // test must not call this after detaching.
  const CTwlSetupLibToolButton& ButtonSkin() {
    return *dynamic_cast<const CTwlSetupLibToolButton*>(Button().message_filter());
  }
  // Gives the first match in painting order, or nullptr when there is none. The pointer leads into
  // the vector passed in, so callers keep that vector in a named variable for as long as they use
  // the result.
  static const DrawCall* Find(const std::vector<DrawCall>& calls, DrawOp op) {
    for (const DrawCall& c : calls) {
      if (c.op == op) return &c;
    }
    return nullptr;
  }
  // Paints the control afresh and reduces the calls to three colours. A function that returns a
  // value cannot use ASSERT_TRUE, so a missing outline or caption is reported by EXPECT_TRUE and
  // an empty Look is returned instead of following a null pointer.
  Look Paint(ui::Window& w) {
    const std::vector<DrawCall> calls = w.PaintNow();
    const DrawCall* round = Find(calls, DrawOp::kRoundRect);
    const DrawCall* text = Find(calls, DrawOp::kText);
    EXPECT_TRUE(round && text);
    if (!round || !text) return {};
    return {round->pen.color, round->brush.color, text->text_color};
  }

  ui::testing::User user_;
  SkinHost dialog_;
  DialogSkins skins_;
};

// Normal and disabled share the face and differ in outline and caption, while hot has three
// colours of its own.
const Look kNormal{kSkinDark, kSkinFace, kSkinDark};
const Look kHot{kSkinHotOutline, kSkinHotFace, kSkinHotText};
const Look kOff{kSkinDisabled, kSkinFace, kSkinDisabled};

TEST_F(SkinControlsTest, ButtonDrawsARoundedOutlineInsideAMarginWithABoldCentredCaption) {
  const std::vector<DrawCall> calls = Button().PaintNow();
  const ui::Rect client = Button().ClientRect();  // 150 x 33 pixels
  const DrawCall* round = Find(calls, DrawOp::kRoundRect);
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->rect, client.Deflated(3));
  EXPECT_EQ(round->ellipse, (ui::Size{10, 10}));
  EXPECT_EQ(round->pen.width, 3);
  EXPECT_EQ(round->clip, client);
  // Nothing outside the outline: the margin shows what lies beneath.
  EXPECT_EQ(Find(calls, DrawOp::kFillRect), nullptr);
  const DrawCall* text = Find(calls, DrawOp::kText);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Exit");
  EXPECT_EQ(text->font.height, 14);
  EXPECT_EQ(text->font.weight, 700);
  EXPECT_EQ(text->background_mode, ui::BackgroundMode::kTransparent);
  // Fixed-width headless metrics: 4 characters of 7 pixels, 14 high.
  EXPECT_EQ(text->point, (ui::Point{(client.width() - 28) / 2, (client.height() - 14) / 2}));
}

// The steps build on each other: hover, press and capture carry over from one to the next, so
// their order cannot be changed freely.
TEST_F(SkinControlsTest, ButtonStatesDrawDifferently) {
  EXPECT_EQ(Paint(Button()), kNormal);

  // The mouse comes over the button: red outline, white face.
  ASSERT_TRUE(user_.MouseMove(kButton, {20, 10}));
  EXPECT_TRUE(ButtonSkin().hover());
  EXPECT_TRUE(Button().HasCapture());
  EXPECT_EQ(Paint(Button()), kHot);

  // Pressed looks the same as hot.
  ASSERT_TRUE(user_.MouseDown(kButton, {20, 10}));
  EXPECT_TRUE(ButtonSkin().pressed());
  EXPECT_EQ(Paint(Button()), kHot);

  // The mouse leaves while pressed: the button keeps the capture.
  ASSERT_TRUE(user_.MouseMove(kButton, {-5, 10}));
  EXPECT_FALSE(ButtonSkin().hover());
  EXPECT_TRUE(Button().HasCapture());
  EXPECT_EQ(Paint(Button()), kNormal);
  ASSERT_TRUE(user_.MouseUp(kButton, {-5, 10}));
  // The release ends what leaving alone did not: the capture was held only because the button was
  // still pressed.
  EXPECT_FALSE(Button().HasCapture());

  // An edge is not inside for the hover.
  ASSERT_TRUE(user_.MouseMove(kButton, {0, 10}));
  // x = 0 is the client area's left edge. The hover test excludes it, although a release at the
  // same edge counts as a click in the click test.
  EXPECT_EQ(Paint(Button()), kNormal);

  // Disabled stays grey, also under the mouse of a moment ago.
  ASSERT_TRUE(user_.MouseMove(kButton, {20, 10}));
  Button().Enable(false);
  EXPECT_EQ(Paint(Button()), kOff);
  Button().Enable(true);
  // No mouse message came between disabling and enabling, so the hot look shows that the hover
  // state outlived the disabled time and was merely not drawn.
  EXPECT_EQ(Paint(Button()), kHot);
}

TEST_F(SkinControlsTest, LeavingForAnotherButtonTakesTheLightAlong) {
  ASSERT_TRUE(user_.MouseMove(kButton, {20, 10}));
  // The first button gets no explicit move to the outside. This single move has to clear its hover
  // and light the second one.
  ASSERT_TRUE(user_.MouseMove(kOther, {20, 10}));
  EXPECT_FALSE(ButtonSkin().hover());
  EXPECT_EQ(Paint(Button()), kNormal);
  EXPECT_EQ(Paint(*dialog_.Item(kOther)), kHot);
  // x = 500 lies far beyond the button's 150 pixels. With no button under the mouse, the capture
  // must end up with nobody.
  ASSERT_TRUE(user_.MouseMove(kOther, {500, 10}));
  EXPECT_EQ(Paint(*dialog_.Item(kOther)), kNormal);
  EXPECT_EQ(ui::Window::Capture(), nullptr);
}

TEST_F(SkinControlsTest, AClickIsAPressAndAReleaseInside) {
  ASSERT_TRUE(user_.Click(kButton));
  EXPECT_EQ(dialog_.clicks, (std::vector<int>{kButton}));
  EXPECT_FALSE(ButtonSkin().pressed());
  EXPECT_FALSE(Button().HasCapture());

  // Released outside: no click.
  dialog_.clicks.clear();
  ASSERT_TRUE(user_.MouseDown(kButton, {20, 10}));
  ASSERT_TRUE(user_.MouseUp(kButton, {20, 500}));
  EXPECT_TRUE(dialog_.clicks.empty());

  // The left and top edges count for the release, the right one does not.
  ASSERT_TRUE(user_.MouseDown(kButton, {20, 10}));
  ASSERT_TRUE(user_.MouseUp(kButton, {0, 0}));
  ASSERT_TRUE(user_.MouseDown(kButton, {20, 10}));
  // The right edge is one past the last pixel, x = 150 here. Of the two releases only the one at
  // (0, 0) is recorded, hence a single entry below.
  ASSERT_TRUE(user_.MouseUp(kButton, {Button().ClientRect().right, 10}));
  EXPECT_EQ(dialog_.clicks, (std::vector<int>{kButton}));

  // A double click is one click, not two.
  dialog_.clicks.clear();
  ASSERT_TRUE(user_.Click(kButton));
  // The click before it plays the first half of a double click and records one entry; the second
  // press must add none.
  ASSERT_TRUE(ui::input::DoubleClick(Button(), {20, 10}));
  EXPECT_EQ(dialog_.clicks, (std::vector<int>{kButton}));

  // A disabled button takes no click.
  Button().Enable(false);
  EXPECT_FALSE(user_.Click(kButton));
  // The one entry is left from the double click step, as the list was not cleared in between.
  EXPECT_EQ(dialog_.clicks.size(), 1u);
}

TEST_F(SkinControlsTest, TextsDrawBoldInTheirStylesAlignmentAndShade) {
  ui::Window& text = *dialog_.Item(kText);
  struct Case {
    uint32_t style;
    uint32_t format;
    ui::Color colour;
  };
  // The cases fit a style whose value 4 turns the text grey while the rest picks the alignment: 6
  // = 4 + 2 is grey and right, 1 is centred, 0 and 4 are left.
  for (const Case& c : {Case{6, ui::text_format::kRight, kSkinGreyText}, Case{1, ui::text_format::kCentre, kSkinDark},
                        Case{0, ui::text_format::kLeft, kSkinDark}, Case{4, ui::text_format::kLeft, kSkinGreyText}}) {
    SCOPED_TRACE(c.style);
    ASSERT_TRUE(skins_.AddStatic(&text, c.style));
    const std::vector<DrawCall> calls = text.PaintNow();
    // Fatal on a mismatch, since calls[0] is read next; the check on the number of lines protects
    // lines[1] in the same way.
    ASSERT_EQ(calls.size(), 1u);  // no background of its own
    const DrawCall& drawn = calls[0];
    EXPECT_EQ(drawn.op, DrawOp::kDrawText);
    EXPECT_EQ(drawn.format, c.format | ui::text_format::kWordBreak);
    EXPECT_EQ(drawn.text_color, c.colour);
    EXPECT_EQ(drawn.font.height, 17);
    EXPECT_EQ(drawn.font.weight, 700);
    EXPECT_EQ(drawn.rect, text.ClientRect());
    ASSERT_EQ(drawn.lines.size(), 2u);
    EXPECT_EQ(drawn.lines[1].text, "R8-V2.04");
    if (c.format == ui::text_format::kRight) {
      // The line has 8 characters of 8 pixels in this font, so it starts 64 pixels left of the
      // right edge.
      EXPECT_EQ(drawn.lines[1].origin.x, text.ClientRect().right - 8 * 8);
    }
    // A control takes one skin at a time, so without this the next round's AddStatic would be
    // refused.
    skins_.Detach(&text);
    EXPECT_EQ(text.message_filter(), nullptr);
  }
}

TEST_F(SkinControlsTest, ListRowsTakeTheirStoredColourAndTheHeaderTheFace) {
  auto* list = dialog_.ItemAs<ui::ListView>(kList);
  list->InsertColumn(0, {"EVENT", 100, 0});
  list->InsertColumn(1, {"DESCRIPTION", 150, 0});
  struct Row {
    // Bit 31 tells a stored black, 0x80000000, from no colour, 0, which shows as white. Below it
    // the bytes are red, green and blue from the lowest up: 0xFFB4B4 is red 180, green 180, blue
    // 255.
    uint64_t data;
    ui::Color expected;
  };
  const Row rows[] = {
      {0x80000000u, ui::Rgb(0, 0, 0)},                 // black, marked as set
      {0, ui::Rgb(255, 255, 255)},                     // no colour
      {0x80000000u | 0xFFB4B4u, ui::Rgb(180, 180, 255)},  // blue: red in the low byte
      {0x80000000u | 0x80FF80u, ui::Rgb(128, 255, 128)},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    list->InsertItem(static_cast<int>(i), "ROW");
    list->SetItemData(static_cast<int>(i), rows[i].data);
  }
  // The rows are already there when the skin goes on, so it cannot depend on having seen them
  // inserted.
  ASSERT_TRUE(skins_.AddList(list));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    for (int column : {0, 1}) {
      const auto [text, background] = list->RowColors(static_cast<int>(i), column);
      EXPECT_EQ(text, kSkinDark);
      EXPECT_EQ(background, rows[i].expected);
    }
  }
  // What the list paints: each cell filled in its row's colour.
  const std::vector<DrawCall> calls = list->PaintNow();
  std::vector<ui::Color> fills;
  for (const DrawCall& c : calls) {
    if (c.op == DrawOp::kFillRect) fills.push_back(c.brush.color);
  }
  // Four rows of two columns, filled row by row: entries 0 and 1 belong to the black row, 2 and 3
  // to the one without a colour.
  ASSERT_EQ(fills.size(), 8u);
  EXPECT_EQ(fills[0], ui::Rgb(0, 0, 0));
  EXPECT_EQ(fills[3], ui::Rgb(255, 255, 255));

  const std::vector<DrawCall> header = list->header()->PaintNow();
  int cells = 0;
  for (const DrawCall& c : header) {
    if (c.op == DrawOp::kFillRect) {
      EXPECT_EQ(c.brush.color, kSkinFace);
      ++cells;
    }
    if (c.op == DrawOp::kDrawText) {
      EXPECT_EQ(c.text_color, kSkinDark);
    }
  }
  // One fill for each of the two columns. Without the count, a header that painted nothing would
  // pass the loop.
  EXPECT_EQ(cells, 2);

  // The header's skin goes first, then the list's.
  skins_.Detach(list);
  EXPECT_EQ(list->message_filter(), nullptr);
  EXPECT_EQ(list->header()->message_filter(), nullptr);
  // Row 0 still stores black; white comes back because the skin that read the stored value is
  // gone.
  EXPECT_EQ(list->RowColors(0).second, ui::Rgb(255, 255, 255));
}

TEST_F(SkinControlsTest, AControlTakesOneSkinAndDetachingGivesItBack) {
  // SetUp() has already put a skin on this button, so a second one is refused.
  EXPECT_FALSE(skins_.AddButton(dialog_.Item(kButton)));
  EXPECT_FALSE(skins_.AddButton(nullptr));
  CTwlSetupLibToolStatic text_skin;
  ui::Window& text = *dialog_.Item(kText);
  // This skin belongs to the test and not to skins_, so the test has to detach it itself before
  // text_skin goes out of scope.
  ASSERT_TRUE(AttachSkin(text, text_skin, 5));
  EXPECT_EQ(text_skin.style(), 5u);
  EXPECT_EQ(text.text(), "DRIVER VERSION\nR8-V2.04");  // the caption stays the text
  EXPECT_EQ(DetachSkin(text), &text_skin);
  EXPECT_EQ(DetachSkin(text), nullptr);
}

TEST_F(SkinControlsTest, DialogBackgroundIsTheFaceWithADarkOutlineAndTextAtTheBottomRight) {
  ui::DrawingSurface surface(dialog_.ClientRect());
  PaintSkinBackground(dialog_, surface, "R8");
  const auto& calls = surface.calls();
  // The order matters as much as the number: the fill covers the whole client area and would wipe
  // out an outline or text drawn before it.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].op, DrawOp::kFillRect);
  EXPECT_EQ(calls[0].rect, dialog_.ClientRect());
  EXPECT_EQ(calls[0].brush.color, kSkinFace);
  EXPECT_EQ(calls[1].op, DrawOp::kRectangle);
  EXPECT_EQ(calls[1].pen.width, 2);
  EXPECT_EQ(calls[1].pen.color, kSkinDark);
  // A filled brush would paint over the face laid down by the first call.
  EXPECT_EQ(calls[1].brush.style, ui::BrushStyle::kHollow);
  EXPECT_EQ(calls[2].op, DrawOp::kText);
  EXPECT_EQ(calls[2].font.height, 10);
  EXPECT_EQ(calls[2].font.width, 5);
  // Two characters of 5 pixels, 10 high.
  const ui::Rect c = dialog_.ClientRect();
  // The text is 10 x 10 pixels and ends 4 pixels short of the right edge and 3 short of the
  // bottom.
  EXPECT_EQ(calls[2].point, (ui::Point{c.right - 10 - 4, c.bottom - 10 - 3}));
}

}  // namespace
}  // namespace twl::setup

// The screenshot tests' check on pictures made here: a window of three
// labels, drawn whole, blank, black, half drawn or with a label missing.
#include "platform/ui/wx/testing/screenshot.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "platform/ui/controls.h"

namespace platform::ui::wx::testing {
namespace {

// A top-level window of 200 x 120 pixels: a label at the top, one at the
// bottom, and a hidden one (drawn by nobody) in the middle.
class ThreeLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.CreateWindow(nullptr, Rect::FromSize(0, 0, 200, 120), "window"));
    ASSERT_TRUE(top_.CreateWindow(&window_, kTop, "PRINTER READY"));
    ASSERT_TRUE(bottom_.CreateWindow(&window_, kBottom, "PAPER OUT"));
    ASSERT_TRUE(hidden_.CreateWindow(&window_, Rect::FromSize(10, 50, 100, 16), "NOT SHOWN"));
    hidden_.Show(false);
  }
  void TearDown() override { window_.DestroyWindow(); }

  static constexpr Rect kTop = Rect::FromSize(10, 10, 120, 16);
  static constexpr Rect kBottom = Rect::FromSize(10, 96, 120, 16);

  Window window_{ControlKind::kDialog, 0, style::kVisible};
  StaticText top_{1, style::kVisible};
  StaticText bottom_{2, style::kVisible};
  StaticText hidden_{3, style::kVisible};
};

// A grey window with a dark glyph-like pattern of many shades in each
// visible label's place, up to row `drawn_rows` (the rest left as `rest`).
wxImage Picture(int drawn_rows, unsigned char rest = 255) {
  wxImage shot(200, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 200; ++x) {
      unsigned char v = 236;
      const bool in_label = x >= 12 && x < 110 && ((y >= 12 && y < 24) || (y >= 98 && y < 110));
      if (in_label && (x + y) % 3 == 0) v = static_cast<unsigned char>((x * 5 + y * 3) % 120);
      if (y >= drawn_rows) v = rest;
      shot.SetRGB(x, y, v, v, static_cast<unsigned char>(v / 2 + 100));
    }
  }
  return shot;
}

bool Mentions(const std::vector<std::string>& faults, const std::string& text) {
  for (const std::string& f : faults) {
    if (f.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(ThreeLabels, AWholeDrawingPasses) {
  EXPECT_EQ(ScreenshotFaults(Picture(120), window_, {"PAPER OUT", "READY"}), std::vector<std::string>{});
}

TEST_F(ThreeLabels, BlankAndBlackCapturesFail) {
  for (const unsigned char flat : {255, 0}) {
    const std::vector<std::string> faults = ScreenshotFaults(Picture(0, flat), window_, {});
    EXPECT_TRUE(Mentions(faults, "a blank window")) << int{flat};
    EXPECT_TRUE(Mentions(faults, "\"PRINTER READY\"")) << int{flat};
    EXPECT_TRUE(Mentions(faults, "\"PAPER OUT\"")) << int{flat};
  }
}

// The top half drawn, the bottom left white: the picture alone has many
// colours, the bottom label has none of its ink.
TEST_F(ThreeLabels, AHalfDrawnWindowFailsOnTheLabelItCutsOff) {
  const std::vector<std::string> faults = ScreenshotFaults(Picture(60), window_, {});
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_TRUE(Mentions(faults, "static 2 \"PAPER OUT\" at (10,96 120x16) is one flat colour")) << faults[0];
}

TEST_F(ThreeLabels, ATextThatMustShowFailsWhenNoVisibleControlHoldsIt) {
  const std::vector<std::string> faults = ScreenshotFaults(Picture(120), window_, {"NOT SHOWN", "CONNECTED"});
  EXPECT_EQ(faults, (std::vector<std::string>{"no visible control holds \"NOT SHOWN\"",
                                              "no visible control holds \"CONNECTED\""}));
}

TEST_F(ThreeLabels, NoPictureFails) {
  EXPECT_EQ(ScreenshotFaults(wxImage(), window_, {}), std::vector<std::string>{"no picture"});
}

}  // namespace
}  // namespace platform::ui::wx::testing

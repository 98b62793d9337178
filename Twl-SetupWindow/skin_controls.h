// The setup program's owner-drawn skin controls: a skin is attached to an
// existing control of a dialog, takes over its painting (and, for buttons,
// its mouse handling) through the control's message filter, and is detached
// again before the control goes. Buttons light up under the mouse, texts
// draw bold in their alignment and shade, the log list draws each row in the
// colour its item data holds, the list's header in the skin's face colour.
//
// The skin object is found again from the control's filter slot; the
// control's text stays its caption.
//
// Threads: like the controls they skin, on the dialog's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/window.h"

namespace twl::setup {

// Colours of the skins.
inline constexpr platform::ui::Color kSkinFace = platform::ui::Rgb(218, 229, 235);
inline constexpr platform::ui::Color kSkinDark = platform::ui::Rgb(50, 50, 50);
inline constexpr platform::ui::Color kSkinDisabled = platform::ui::Rgb(200, 200, 200);
inline constexpr platform::ui::Color kSkinHotOutline = platform::ui::Rgb(231, 0, 24);
inline constexpr platform::ui::Color kSkinHotFace = platform::ui::Rgb(255, 255, 255);
inline constexpr platform::ui::Color kSkinHotText = platform::ui::Rgb(0, 0, 0);
inline constexpr platform::ui::Color kSkinGreyText = platform::ui::Rgb(128, 128, 128);

// `SkinStyle` of a skinned text: bits 0 and 1 the alignment, bit 2 grey text.
namespace skin_style {
inline constexpr uint32_t kLeft = 0;
inline constexpr uint32_t kCentre = 1;
inline constexpr uint32_t kRight = 2;
inline constexpr uint32_t kAlignMask = 3;
inline constexpr uint32_t kGrey = 4;
}  // namespace skin_style

// What every skin is: a filter of one control with a style number.
class SkinControl : public platform::ui::MessageFilter {
 public:
  SkinControl() = default;
  ~SkinControl() override = default;
  SkinControl(const SkinControl&) = delete;
  SkinControl& operator=(const SkinControl&) = delete;

  uint32_t style() const { return style_; }

 private:
  friend bool AttachSkin(platform::ui::Window& control, SkinControl& skin, uint32_t style);
  uint32_t style_ = 0;
};

// `CTwlSetupLibToolButton`: a push button drawn as a rounded outline with a
// bold centred caption, dark on the face colour, red and white under the
// mouse, light grey when disabled. A click is a press and a release inside
// the button; a double click adds nothing.
class CTwlSetupLibToolButton final : public SkinControl {
 public:
  std::optional<int64_t> Filter(platform::ui::Window& control, const platform::ui::Message& m) override;
  bool hover() const { return hover_; }
  bool pressed() const { return pressed_; }

 private:
  void Paint(platform::ui::Window& control, platform::ui::DrawingSurface& s) const;
  uint8_t hover_ = 0;
  uint8_t pressed_ = 0;
};

// `CTwlSetupLibToolStatic`: bold text in the style's alignment, dark or
// grey, broken at words, without a background of its own.
class CTwlSetupLibToolStatic final : public SkinControl {
 public:
  std::optional<int64_t> Filter(platform::ui::Window& control, const platform::ui::Message& m) override;
};

// `CTwlSetupLibToolListCtrl`: rows in dark text on the colour their item
// data holds (a colour value with bit 31 set), white for item data 0.
class CTwlSetupLibToolListCtrl final : public SkinControl {
 public:
  std::optional<int64_t> Filter(platform::ui::Window& control, const platform::ui::Message& m) override;
};

// `CTwlSetupLibToolHeaderCtrl`: the list's column header, dark on the face colour.
class CTwlSetupLibToolHeaderCtrl final : public SkinControl {
 public:
  std::optional<int64_t> Filter(platform::ui::Window& control, const platform::ui::Message& m) override;
};

// The row colour a list skin draws for item data (white for 0).
platform::ui::Color RowBackground(uint64_t item_data);

// Installs `skin` as the control's filter with `style`. Returns false (and
// changes nothing) when the control has a filter already. The caller keeps
// the skin alive until it detaches it.
bool AttachSkin(platform::ui::Window& control, SkinControl& skin, uint32_t style);
// Removes the control's skin and returns it (null when it has none); the
// caller then deletes it.
SkinControl* DetachSkin(platform::ui::Window& control);

// Paints a dialog's client area in the skin's face with a dark 2-pixel
// outline and `text` small and bold at the bottom right.
void PaintSkinBackground(platform::ui::Window& window, platform::ui::DrawingSurface& s, std::string_view text);

// The skins of one dialog, made by the creating helpers and owned here.
// Detaching undoes them (a list's header before the list); whatever is still
// attached when the set goes is detached then, if its control still exists.
class DialogSkins {
 public:
  DialogSkins() = default;
  ~DialogSkins() { DetachAll(); }
  DialogSkins(const DialogSkins&) = delete;
  DialogSkins& operator=(const DialogSkins&) = delete;

  // Each returns false when the control is missing or already skinned.
  bool AddButton(platform::ui::Window* control);
  bool AddStatic(platform::ui::Window* control, uint32_t style);
  // The skin header on the list's header control, then the skin list.
  bool AddList(platform::ui::ListView* list);

  // Detaches and deletes the skin of `control` (for a list, its header's first).
  void Detach(platform::ui::Window* control);
  void DetachAll();
  size_t size() const { return skins_.size(); }

 private:
  struct Attached {
    platform::ui::WindowHandle control;
    bool header;
    std::unique_ptr<SkinControl> skin;
  };
  bool Add(platform::ui::Window* control, std::unique_ptr<SkinControl> skin, uint32_t style);
  void DetachHandle(platform::ui::WindowHandle control);

  std::vector<Attached> skins_;
};

}  // namespace twl::setup

// The tool's tab page: a modeless child dialog made from one of the tool's
// page templates, with no logic of its own. Commands of its controls and the
// horizontal scroll messages of its trackbars go to the top-level window,
// the scroll message with the trackbar's own window handle, so the main
// dialog handles the controls of every page in one place.
//
// Threads: the user-interface thread of the main dialog.
#pragma once

#include "platform/ui/dialog.h"

namespace twl::dit {

class CTzl_DitTabDialog final : public platform::ui::Dialog {
 public:
  explicit CTzl_DitTabDialog(int template_id);

 protected:
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnHScroll(platform::ui::ScrollCode code, int position, platform::ui::Window* control) override;
};

}  // namespace twl::dit

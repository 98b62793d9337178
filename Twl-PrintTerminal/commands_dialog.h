// The editor of the predefined commands (template 105): the 24 captions and
// escapes of one group, the 12 group buttons, OK and Cancel. A group button
// stores the rows into the table before it switches, so groups already left
// keep their changes even when the editor is cancelled; OK stores the rows
// on screen as well.
//
// Threads: the user-interface thread.
#pragma once

#include "Twl-PrintTerminal/predefined_commands.h"
#include "platform/ui/dialog.h"

namespace twl::pt {

class CTwl_PtDlgCommands : public platform::ui::Dialog {
 public:
  // Edits `table` in place, starting at `group`.
  CTwl_PtDlgCommands(CommandTable& table, int group);
  int group() const { return group_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnOK() override;

 private:
  void StoreRows();
  void ShowGroup();

  CommandTable& table_;
  int group_;
};

}  // namespace twl::pt

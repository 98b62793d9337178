/*
 * Edits the predefined commands one group at a time through a single set of rows. ShowGroup fills
 * the rows from the table and StoreRows writes them back, both by way of group_. A change of
 * group_ therefore belongs between the two calls: otherwise typed text is lost or lands in another
 * group.
 */
#include "Twl-PrintTerminal/commands_dialog.h"

#include "Twl-PrintTerminal/terminal_resources.h"

namespace twl::pt {

CTwl_PtDlgCommands::CTwl_PtDlgCommands(CommandTable& table, int group)
    : Dialog(kCommandsTemplate), table_(table), group_(group) {}

bool CTwl_PtDlgCommands::OnInitDialog() {
  Dialog::OnInitDialog();
  ShowGroup();
  return true;
}

void CTwl_PtDlgCommands::StoreRows() {
  for (int p = 0; p < kButtonsPerGroup; ++p) {
    PredefinedCommand& command = table_[static_cast<size_t>(group_ * kButtonsPerGroup + p)];
    command.caption = TrimBlanksAndTabs(ItemText(kFirstCaptionEdit + p));
    command.escape = TrimBlanksAndTabs(ItemText(kFirstEscapeEdit + p));
  }
}

void CTwl_PtDlgCommands::ShowGroup() {
  for (int p = 0; p < kButtonsPerGroup; ++p) {
    const PredefinedCommand& command = table_[static_cast<size_t>(group_ * kButtonsPerGroup + p)];
    SetItemText(kFirstCaptionEdit + p, command.caption);
    SetItemText(kFirstEscapeEdit + p, command.escape);
  }
  // All the group buttons are captioned again, since each caption depends on which group is on
  // show.
  for (int g = 0; g < kGroupCount; ++g) SetItemText(kFirstGroupButton + g, GroupButtonCaption(g, group_));
}

bool CTwl_PtDlgCommands::OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) {
  if (id >= kFirstGroupButton && id < kFirstGroupButton + kGroupCount) {
    StoreRows();
    group_ = id - kFirstGroupButton;
    ShowGroup();
    return true;
  }
  return Dialog::OnCommand(id, code, control);
}

void CTwl_PtDlgCommands::OnOK() {
  // Storing the visible group is enough, as the others were stored when they were left.
  StoreRows();
  EndDialog(platform::ui::kIdOk);
}

}  // namespace twl::pt

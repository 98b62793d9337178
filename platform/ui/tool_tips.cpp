/*
 * Finds the nearest dialog above a control and asks it, through a notification sent at once, to
 * fill in a text record.
 */
#include "platform/ui/tool_tips.h"

#include "platform/ui/dialog.h"

namespace platform::ui {

std::optional<std::string> ToolTipTextOf(Window& tool) {
  if (!tool.alive()) return std::nullopt;
  Dialog* dialog = nullptr;
  for (Window* w = tool.parent(); w && !dialog; w = w->parent()) dialog = As<Dialog>(w);
  if (!dialog || !dialog->tool_tips_enabled()) return std::nullopt;
  ToolTipTextRecord record;
  record.header.from = tool.handle();
  record.header.id = tool.id();
  record.header.code = nm::kToolTipText;
  record.tool = tool.handle();
  // The record lives in this stack frame, so the request must be sent and answered before
  // returning, not posted.
  const int64_t handled = dialog->Send(msg::kNotify, static_cast<uint64_t>(static_cast<uint32_t>(tool.id())),
                                       reinterpret_cast<int64_t>(&record.header));
  if (handled == 0 || record.text.empty()) return std::nullopt;
  return record.text;
}

}  // namespace platform::ui

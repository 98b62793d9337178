/*
 * Moves a used command to the front of the history and trims the tail.
 */
#include "Twl-PrintTerminal/command_history.h"

#include <algorithm>

namespace twl::pt {

void CommandHistory::Use(std::string_view command) {
  const auto equal = std::find(entries_.begin(), entries_.end(), command);
  // Goes before the insert, which would invalidate `equal`; repeating a command in a full list
  // thus pushes nothing out.
  if (equal != entries_.end()) entries_.erase(equal);
  entries_.insert(entries_.begin(), std::string(command));
  if (entries_.size() > kHistoryLimit) entries_.resize(kHistoryLimit);
}

}  // namespace twl::pt

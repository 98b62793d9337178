// The print terminal's command history: the command lines sent, newest first,
// as the command line's drop-down list offers them again.
//
// A plain value; not shared between threads.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace twl::pt {

inline constexpr size_t kHistoryLimit = 50;

class CommandHistory {
 public:
  // A sent command goes to the top; an equal entry (case-sensitive) leaves
  // its old place, and the oldest entries go while there are more than 50.
  void Use(std::string_view command);
  // Adds a stored entry at the end (loading keeps the stored order; a
  // preference file may push the list past 50 until the next Use).
  void Append(std::string_view command) { entries_.emplace_back(command); }
  void Clear() { entries_.clear(); }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

}  // namespace twl::pt

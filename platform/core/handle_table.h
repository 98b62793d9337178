// Handles that callers hold as opaque pointers, for objects shared between the
// calls that use them. A handle is a number never given out twice, so a stale
// or made-up handle finds nothing instead of freed memory, and a call that has
// found its object keeps it alive while it runs, even across a close on
// another thread. Safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {

template <typename Object, typename Handle = void*>
class HandleTable {
 public:
  // Handles count from `first` in steps of `step`; a table of its own start
  // keeps one kind's handles apart from another's.
  explicit HandleTable(uintptr_t first = 1, uintptr_t step = 1) : next_(first), step_(step) {}

  Handle Add(std::shared_ptr<Object> object) {
    std::lock_guard lock(mutex_);
    const uintptr_t number = next_;
    next_ += step_;
    objects_.emplace(number, std::move(object));
    return reinterpret_cast<Handle>(number);
  }

  std::shared_ptr<Object> Find(Handle handle) const {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }

  // The object of the handle, which no later Find reaches; null if none.
  std::shared_ptr<Object> Remove(Handle handle) {
    std::lock_guard lock(mutex_);
    const auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<Object> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  mutable std::mutex mutex_;
  uintptr_t next_;
  const uintptr_t step_;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects_;
};

}  // namespace platform

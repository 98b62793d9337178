/*
 * Keeps sets of handle addresses under a mutex; the pointers are compared but not dereferenced, so
 * a stale one can be looked up.
 */
#include "Twl-Api/handle_table.h"

#include <new>

namespace twl::api {

bool HandleTable::Add(const void* handle) {
  std::lock_guard guard(mutex_);
  try {
    // Adding a recorded handle again still returns true, and one Remove forgets it.
    handles_.insert(handle);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool HandleTable::Remove(const void* handle) {
  std::lock_guard guard(mutex_);
  return handles_.erase(handle) == 1;
}

bool HandleTable::Contains(const void* handle) const {
  std::lock_guard guard(mutex_);
  return handles_.count(handle) == 1;
}

HandleTable& EnumHandles() {
  static auto* table = new HandleTable;
  return *table;
}

HandleTable& IoHandles() {
  static auto* table = new HandleTable;
  return *table;
}

}  // namespace twl::api

// The handles the library has handed out and not yet taken back. Every export
// that takes a handle looks it up here before touching it, so a stale or
// made-up pointer is refused instead of read. Safe from any thread.
#pragma once

#include <mutex>
#include <unordered_set>

namespace twl::api {

class HandleTable {
 public:
  HandleTable() = default;
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  // Records a handle. False when memory ran out (the handle is then unknown).
  bool Add(const void* handle);
  // Forgets a handle. False when it was not recorded.
  bool Remove(const void* handle);
  bool Contains(const void* handle) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<const void*> handles_;
};

// The table of enumeration handles and the one of channel handles, so that a
// handle of one kind is never taken for the other. Both live for the whole
// process: handles may still be closed from other modules' destructors at exit.
HandleTable& EnumHandles();
HandleTable& IoHandles();

}  // namespace twl::api

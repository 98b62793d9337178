// Critical sections: the in-process lock that guards the package's shared
// records (port list, port input/output state, log and state record, plug-in
// calls). Like the system's own they are re-entrant: the thread that holds
// one may enter it again and must leave it as often as it entered.
// Enter, TryEnter and Leave may be called from any thread; Leave only by the
// holder.
#pragma once

#include <mutex>

namespace platform {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Blocks until the calling thread holds the section; returns at once when
  // it already does.
  void Enter();
  // Enters when that needs no waiting; true when the calling thread now holds
  // the section (also when it already did).
  bool TryEnter();
  // Leaves once. The calling thread must hold the section.
  void Leave();

 private:
  std::recursive_mutex mutex_;
};

// Holds a critical section for the lifetime of the guard.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~CriticalSectionLock() { section_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace platform

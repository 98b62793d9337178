// Threads of the package's long-running services (pipe server, status
// inquiry, plug-in service, dialog workers). A thread runs one body that polls
// a stop flag; its owner asks it to stop, waits a bounded time for it to end,
// and, as a last resort, abandons it.
//
// Abandoning stands in for forcible termination, which POSIX threads cannot
// do safely: the thread is detached and left to run until its body returns or
// the process ends. Its stop flag stays set and stays valid (the thread holds
// its own reference), but everything else the body touches must outlive it:
// an owner that abandons a thread keeps that state alive (or leaks it on
// purpose) instead of freeing it.
//
// A Thread object is used by its owner only: Start, Join, Abandon and the
// destructor must not race with one another. RequestStop and StopRequested
// may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Waits passed as this many milliseconds never time out.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// The stop flag as the body sees it. Cheap to copy; stays valid as long as a
// copy exists, even after the Thread object is gone.
class StopToken {
 public:
  // True once the owner asked the thread to stop. Never cleared.
  bool StopRequested() const;

  // Sleeps `ms` real milliseconds and returns at once when a stop is asked
  // (also one asked before the call). True when a stop was asked. The
  // thread sleeps through the pause: no wake-ups before its end.
  bool PauseUnlessStopped(uint32_t ms) const;

  // A descriptor that turns readable once a stop is asked and stays so, for
  // platform waits on other descriptors that must end at a stop as well;
  // the waiter polls it and never reads it. -1 when the system had no
  // descriptor to spare (a wait then ends at its time-out only). Valid while
  // the token lives.
  int StopDescriptor() const;

 private:
  friend class Thread;
  struct State;
  explicit StopToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class Thread {
 public:
  using Body = std::function<void(const StopToken& stop)>;

  Thread();
  // A thread still running is asked to stop and waited for without limit, so
  // nothing it uses is freed under it; call Join or Abandon first to choose.
  // Destroyed on its own thread, the object detaches it instead.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts a new thread that runs `body`. Returns false with the last error
  // kErrorNotEnoughMemory when no thread could be created, or
  // kErrorAlreadyExists when this object already holds a thread that has
  // not been joined or abandoned. An exception that escapes the body ends the
  // process, as it would for any thread.
  bool Start(Body body);

  // Sets the stop flag the body polls. Any thread; idempotent; harmless when
  // no thread runs.
  void RequestStop();
  bool StopRequested() const;

  // True while a started thread has been neither joined nor abandoned (it may
  // already have finished its body).
  bool Joinable() const;

  // True while the body has not returned yet.
  bool Running() const;

  // Waits up to `timeout_ms` (kInfinite: no limit, 0: just look) for the body
  // to return. Returns true when it has returned (the thread is then joined
  // and the object can start another), or when there is no thread. Returns
  // false when the time passed first, and false with kErrorInvalidParameter
  // when called on the thread itself.
  bool Join(uint32_t timeout_ms);

  // Last resort for a thread that did not end in time: detaches it, keeping
  // its stop flag set. The object can then start another thread. See the
  // header note for what the owner must keep alive.
  void Abandon();

  // The usual shutdown: RequestStop, Join(timeout_ms), and Abandon when the
  // thread did not end in time. Returns whether it ended in time.
  bool StopAndJoin(uint32_t timeout_ms);

  // The kernel's id of the thread, 0 when none was started (or after Join or
  // Abandon).
  uint32_t Id() const;

 private:
  struct Control;
  std::shared_ptr<StopToken::State> state_;
  std::unique_ptr<Control> control_;
};

// The kernel's id of the calling thread.
uint32_t CurrentThreadId();

}  // namespace platform

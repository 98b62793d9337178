// Stopping and starting the print spooler around the reinstall and the
// uninstall, through the machine's service manager: `StopSpooler` and
// `StartSpooler` return 0 when the spooler is stopped (running) at the end,
// else an error number, which they also leave as the thread last error for
// the caller's log line.
//
// Every call waits 500 ms at its end, and 500 ms before and after polling a
// pending state once a stop or start was accepted, polling every 1000 ms.
// The polling is bounded: after kPendingLimitMs of pending state the result is
// kErrorServiceRequestTimeout.
//
// The service manager and the waits are replaceable, so tests drive every
// path without a spooler and without sleeping. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace twl::setup {

inline constexpr uint32_t kPendingLimitMs = 60000;

// What StopSpooler and StartSpooler ask of the service manager. Each call
// returns false with the thread last error set.
class ServiceCalls {
 public:
  virtual ~ServiceCalls() = default;
  virtual bool OpenManager() = 0;
  // False: the machine has no spooler service (nothing to control).
  virtual bool OpenSpooler() = 0;
  // The state as the system numbers it (1 stopped, 2 start pending, 3 stop
  // pending, 4 running), or nothing.
  virtual std::optional<uint32_t> QueryState() = 0;
  virtual bool SendStop() = 0;
  virtual bool SendStart() = 0;
  // Closes what the Open calls opened.
  virtual void Close() = 0;
};

// The machine's service manager (platform/install/service_manager.h).
std::unique_ptr<ServiceCalls> MachineServiceCalls();

// Waits the given milliseconds.
using WaitFunction = std::function<void(uint32_t ms)>;

class SpoolerControl {
 public:
  virtual ~SpoolerControl() = default;
  virtual uint32_t StopSpooler() = 0;
  virtual uint32_t StartSpooler() = 0;
};

// StopSpooler and StartSpooler over the given service calls and waits
// (platform::Sleep when none are given).
class ServiceSpoolerControl final : public SpoolerControl {
 public:
  ServiceSpoolerControl(std::unique_ptr<ServiceCalls> calls, WaitFunction wait = {});
  uint32_t StopSpooler() override;
  uint32_t StartSpooler() override;

 private:
  uint32_t Control(bool start);

  std::unique_ptr<ServiceCalls> calls_;
  WaitFunction wait_;
};

}  // namespace twl::setup

// The service control manager of the machine, as far as a setup program uses
// it: open the manager and a service by name, ask the service's state, send
// it the stop control, start it. The one service of this machine is the
// print spooler, "Spooler" (names compare without regard to case), whose
// process is `spoolsv` (platform/spooler/service_control.h).
//
// A stop or start is a request: the calls return once the service has
// accepted it, and the service then reports a pending state until it is
// stopped or running; callers poll the state.
//
// Opening the manager or a service with full access is for administrators
// (platform/access). Failures return null or false and set the thread last
// error. Handles are plain objects owned by the caller; one handle is used by
// one thread at a time. The functions are safe from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::install {

// The service manager's error numbers beyond those of
// platform/core/last_error.h (kErrorServiceAlreadyRunning,
// kErrorServiceNotActive).
inline constexpr uint32_t kErrorServiceRequestTimeout = 1053;
inline constexpr uint32_t kErrorServiceDoesNotExist = 1060;
inline constexpr uint32_t kErrorServiceCannotAcceptControl = 1061;

// The service states as the system numbers them.
enum ServiceState : uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
};

enum class ServiceAccess {
  kQuery,  // ask the state
  kAll,    // also start and stop; administrators only
};

// The name of the print spooler's service.
inline constexpr std::string_view kSpoolerServiceName = "Spooler";

class Service {
 public:
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // The current state; false with the error when it cannot be read.
  bool QueryState(ServiceState* state) const;

  // Sends the stop control. False with kErrorAccessDenied (a handle without
  // full access), kErrorServiceNotActive when it is stopped,
  // kErrorServiceCannotAcceptControl while it is starting or stopping, or the
  // error of the request.
  bool Stop() const;

  // Starts the service and returns once it has taken up its work (start
  // pending or running). False with kErrorAccessDenied,
  // kErrorServiceAlreadyRunning when it is not stopped, kErrorFileNotFound
  // when its program is missing, or the error of the start.
  bool Start() const;

  const std::string& name() const { return name_; }

 private:
  friend class ServiceManager;
  Service(std::string name, ServiceAccess access) : name_(std::move(name)), access_(access) {}

  std::string name_;
  ServiceAccess access_;
};

class ServiceManager {
 public:
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  // Opens the manager of the local machine. Null with kErrorAccessDenied
  // when full access is asked by a process that is not an administrator.
  static std::unique_ptr<ServiceManager> Open(ServiceAccess access);

  // Opens a service. Null with kErrorServiceDoesNotExist for a service this
  // machine does not have (also the spooler when its program is missing),
  // kErrorAccessDenied for more access than the manager was opened with.
  std::unique_ptr<Service> OpenService(std::string_view name, ServiceAccess access) const;

 private:
  explicit ServiceManager(ServiceAccess access) : access_(access) {}
  ServiceAccess access_;
};

}  // namespace platform::install

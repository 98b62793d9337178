/*
 * Answers the service manager's calls by handing them to the spooler's own control functions.
 * Rights narrow step by step: Open demands an administrator for full access, OpenService gives no
 * more than the manager holds, and Stop and Start look just at the access kept in the handle. No
 * state is cached; each call asks the spooler afresh, so the state may change between a check and
 * the request after it.
 */
#include "platform/install/service_manager.h"

#include <unistd.h>

#include "platform/access/access.h"
#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/spooler/service_control.h"

namespace platform::install {
namespace {

namespace spl = platform::spooler;

ServiceState FromSpoolerState(spl::ServiceState state) {
  switch (state) {
    case spl::ServiceState::kStopped:
      return kServiceStopped;
    case spl::ServiceState::kStartPending:
      return kServiceStartPending;
    case spl::ServiceState::kStopPending:
      return kServiceStopPending;
    case spl::ServiceState::kRunning:
      return kServiceRunning;
  }
  // Reached by a value outside the four enumerators, which then counts as stopped.
  return kServiceStopped;
}

}  // namespace

bool Service::QueryState(ServiceState* state) const {
  if (!state) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  *state = FromSpoolerState(spl::QuerySpoolerService());
  return true;
}

bool Service::Stop() const {
  if (access_ != ServiceAccess::kAll) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  switch (spl::QuerySpoolerService()) {
    case spl::ServiceState::kStopped:
      SetLastError(kErrorServiceNotActive);
      return false;
    case spl::ServiceState::kStartPending:
    case spl::ServiceState::kStopPending:
      SetLastError(kErrorServiceCannotAcceptControl);
      return false;
    case spl::ServiceState::kRunning:
      break;
  }
  // The request only: the caller watches the pending state.
  return spl::StopSpoolerService(0);
}

bool Service::Start() const {
  if (access_ != ServiceAccess::kAll) {
    SetLastError(kErrorAccessDenied);
    return false;
  }
  // A service that is still stopping is refused here too, so a restart has to wait for kStopped
  // between Stop and Start.
  if (spl::QuerySpoolerService() != spl::ServiceState::kStopped) {
    SetLastError(kErrorServiceAlreadyRunning);
    return false;
  }
  return spl::StartSpoolerService();
}

std::unique_ptr<ServiceManager> ServiceManager::Open(ServiceAccess access) {
  if (access == ServiceAccess::kAll && !access::CurrentProcessIsAdministrator()) {
    SetLastError(kErrorAccessDenied);
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<ServiceManager>(new ServiceManager(access));
}

std::unique_ptr<Service> ServiceManager::OpenService(std::string_view name, ServiceAccess access) const {
  if (access == ServiceAccess::kAll && access_ != ServiceAccess::kAll) {
    SetLastError(kErrorAccessDenied);
    return nullptr;
  }
  // access() tests with the real user id, so a program this user may not execute hides the service
  // just as a missing one does.
  if (!EqualsIgnoreCase(name, kSpoolerServiceName) || ::access(spl::SpoolerServiceProgram().c_str(), X_OK) != 0) {
    SetLastError(kErrorServiceDoesNotExist);
    return nullptr;
  }
  // The handle carries the constant's spelling: opening "SPOOLER" gives a service whose name() is
  // "Spooler".
  return std::unique_ptr<Service>(new Service(std::string(kSpoolerServiceName), access));
}

}  // namespace platform::install

/*
 * Moves a service to running or stopped through one function, Control, which both public calls
 * share and which differs by direction just in the wanted and the pending state.
 */
#include "platform/install/service_restart.h"

#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/install/service_manager.h"

namespace platform::install {
namespace {

bool Control(std::string_view name, bool start, const ServiceWait& given_wait) {
  // Calling an empty std::function throws, so the real sleep takes its place.
  const ServiceWait wait = given_wait ? given_wait : ServiceWait([](uint32_t ms) { platform::Sleep(ms); });
  const ServiceState wanted = start ? kServiceRunning : kServiceStopped;
  const ServiceState pending = start ? kServiceStartPending : kServiceStopPending;
  auto manager = ServiceManager::Open(ServiceAccess::kAll);
  if (!manager) return false;
  auto service = manager->OpenService(name, ServiceAccess::kAll);
  if (!service) return false;
  ServiceState state{};
  if (!service->QueryState(&state)) return false;
  if (state == wanted) return true;
  const ServiceState before = state;
  if (!(start ? service->Start() : service->Stop())) return false;
  wait(500);
  // The service takes up an accepted request in its own time: a state that
  // has not moved yet counts as pending too.
  uint32_t waited = 0;
  // The time counted is what was asked of `wait`, not a clock: 60 rounds of 1000 reach the limit,
  // and the state is read once more after the last.
  while (service->QueryState(&state) && (state == pending || state == before) && waited < kServicePendingLimitMs) {
    wait(1000);
    waited += 1000;
  }
  wait(500);
  if (state == wanted) return true;
  // A stop that finds the service start pending, neither `before` nor `pending`, gives the second
  // error.
  platform::SetLastError(state == pending || state == before ? kErrorServiceRequestTimeout
                                                             : kErrorServiceCannotAcceptControl);
  return false;
}

}  // namespace

bool StopServiceAndWait(std::string_view name, const ServiceWait& wait) { return Control(name, false, wait); }
bool StartServiceAndWait(std::string_view name, const ServiceWait& wait) { return Control(name, true, wait); }

}  // namespace platform::install

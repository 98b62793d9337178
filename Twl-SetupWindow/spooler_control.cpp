/*
 * Brings the print spooler to the wanted state and reports one error number. Both public calls run
 * the same routine: it opens the service manager and then the spooler, sends a command unless the
 * wanted state already holds, polls while the state is pending, and closes again. The machine's
 * calls keep the manager and the service between these steps, so the service calls need both opens
 * to have succeeded. The error is read before closing and waiting and set again at the end, since
 * those steps may change it.
 */
#include "Twl-SetupWindow/spooler_control.h"

#include "platform/core/last_error.h"
#include "platform/core/tick.h"
#include "platform/install/service_manager.h"

namespace twl::setup {
namespace {

namespace pi = platform::install;

class MachineCalls final : public ServiceCalls {
 public:
  bool OpenManager() override {
    manager_ = pi::ServiceManager::Open(pi::ServiceAccess::kAll);
    return manager_ != nullptr;
  }
  bool OpenSpooler() override {
    service_ = manager_->OpenService(pi::kSpoolerServiceName, pi::ServiceAccess::kAll);
    return service_ != nullptr;
  }
  std::optional<uint32_t> QueryState() override {
    pi::ServiceState state{};
    if (!service_->QueryState(&state)) return std::nullopt;
    return state;
  }
  bool SendStop() override { return service_->Stop(); }
  bool SendStart() override { return service_->Start(); }
  void Close() override {
    // The service goes before the manager it was opened from.
    service_.reset();
    manager_.reset();
  }

 private:
  std::unique_ptr<pi::ServiceManager> manager_;
  std::unique_ptr<pi::Service> service_;
};

}  // namespace

std::unique_ptr<ServiceCalls> MachineServiceCalls() { return std::make_unique<MachineCalls>(); }

ServiceSpoolerControl::ServiceSpoolerControl(std::unique_ptr<ServiceCalls> calls, WaitFunction wait)
    : calls_(std::move(calls)),
      wait_(wait ? std::move(wait) : WaitFunction([](uint32_t ms) { platform::Sleep(ms); })) {}

uint32_t ServiceSpoolerControl::StopSpooler() { return Control(false); }

uint32_t ServiceSpoolerControl::StartSpooler() { return Control(true); }

uint32_t ServiceSpoolerControl::Control(bool start) {
  const uint32_t wanted = start ? pi::kServiceRunning : pi::kServiceStopped;
  const uint32_t pending = start ? pi::kServiceStartPending : pi::kServiceStopPending;
  uint32_t result = 0;
  if (!calls_->OpenManager()) {
    result = platform::GetLastError();
  } else {
    // When the spooler cannot be opened, the result stays 0, so a machine without one counts as
    // success.
    if (calls_->OpenSpooler()) {
      // An unreadable first state does not end the attempt; the command is still sent.
      std::optional<uint32_t> state = calls_->QueryState();
      if (state && *state == wanted) {
        result = 0;
      } else if (!(start ? calls_->SendStart() : calls_->SendStop())) {
        result = platform::GetLastError();
      } else {
        wait_(500);
        const uint32_t began = platform::TickCount();
        bool timed_out = false;
        for (;;) {
          const std::optional<uint32_t> now = calls_->QueryState();
          // A failed query leaves the last reading in place. That is never the wanted state, so
          // the attempt ends as a failure below.
          if (!now) break;
          state = now;
          if (*state != pending) break;
          // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFF00 to 0x100 is
          // 512 ms.
          if (platform::TickCount() - began >= kPendingLimitMs) {
            timed_out = true;
            break;
          }
          wait_(1000);
        }
        wait_(500);
        if (state && *state == wanted) {
          result = 0;
        } else if (timed_out) {
          result = pi::kErrorServiceRequestTimeout;
        } else {
          // A spooler that is not where it should be is a failure even when
          // no call left an error behind.
          result = platform::GetLastError();
          if (result == 0) result = platform::kErrorGenFailure;
        }
      }
    }
    calls_->Close();
  }
  wait_(500);
  platform::SetLastError(result);
  return result;
}

}  // namespace twl::setup

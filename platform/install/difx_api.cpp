// The framework library's exports; the driver store does the work.
#include "platform/install/difx_api.h"

#include <mutex>
#include <string>

#include "platform/install/driver_store.h"

namespace {

namespace pi = platform::install;

// Guards the callback and its context as one pair, so that a new callback is never called with the
// old context.
std::mutex callback_mutex;
DifxLogCallback log_callback = nullptr;
void* log_context = nullptr;

// Forwards the store's events to the callback set when they happen.
void Forward(pi::PackageEvent kind, uint32_t error, const std::string& text) {
  // The pair is copied under the lock and called after its release. A callback may therefore set
  // another callback without blocking on this mutex, which is not recursive.
  DifxLogCallback callback;
  void* context;
  {
    std::lock_guard<std::mutex> lock(callback_mutex);
    callback = log_callback;
    context = log_context;
  }
  // The cast passes the number through unchanged, so both event enums must keep the same values.
  if (callback) callback(static_cast<DifxLogEvent>(kind), error, text.c_str(), context);
}

// Building a std::string from a null pointer is undefined, hence the test.
std::string Text(const char* text) { return text ? text : ""; }

pi::InstallerRecord Record(const DifxInstallerInfo& info) {
  return pi::InstallerRecord{Text(info.application_id), Text(info.display_name), Text(info.product_name),
                             Text(info.manufacturer)};
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) uint32_t DriverPackageInstallA(const char* inf_path, uint32_t flags,
                                                                      const DifxInstallerInfo* installer,
                                                                      int32_t* need_reboot) {
  bool reboot = false;
  // Lives until the store call returns, since the store gets a pointer to it. A null installer
  // stays null, so no application is counted.
  const pi::InstallerRecord record = installer ? Record(*installer) : pi::InstallerRecord{};
  const uint32_t result =
      pi::InstallDriverPackage(Text(inf_path), flags, installer ? &record : nullptr, &reboot, Forward);
  // Written on failure too, so the caller always finds 0 or 1 there.
  if (need_reboot) *need_reboot = reboot ? 1 : 0;
  return result;
}

__attribute__((visibility("default"))) uint32_t DriverPackageUninstallA(const char* inf_path, uint32_t flags,
                                                                        const DifxInstallerInfo* installer,
                                                                        int32_t* need_reboot) {
  bool reboot = false;
  const pi::InstallerRecord record = installer ? Record(*installer) : pi::InstallerRecord{};
  // Takes the same path as the install, with the store's uninstall behind it.
  const uint32_t result =
      pi::UninstallDriverPackage(Text(inf_path), flags, installer ? &record : nullptr, &reboot, Forward);
  if (need_reboot) *need_reboot = reboot ? 1 : 0;
  return result;
}

__attribute__((visibility("default"))) void DIFXAPISetLogCallbackA(DifxLogCallback callback, void* context) {
  // Waits at most for another thread's copy of the pair, not for a running callback.
  std::lock_guard<std::mutex> lock(callback_mutex);
  log_callback = callback;
  log_context = context;
}

}  // extern "C"

// Printer handles: what a caller holds between opening a printer (or the
// local print server) and closing it, and the access it was granted. Every
// printer function of the spooler takes one.
//
// Use access reads a printer's information and data, spools jobs and manages
// the caller's own jobs. Full access also changes the printer (information,
// printer data, purge, deletion) and is granted only to the machine's
// administrators (platform/access) and to the owner of the machine root, to
// whom the installation belongs; anyone else asking for it gets access
// denied, as the system's spooler answers. The same holds wherever this
// library says "administrators only".
//
// Handles are checked on every call: a handle that was never opened or is
// already closed fails with kErrorInvalidHandle instead of touching freed
// memory. A handle may be used from several threads at once; closing it while
// another thread still uses it is safe (that call finishes on its own copy).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace platform::spooler {

enum class PrinterAccess {
  kUse,   // read, print, manage the caller's own jobs
  kFull,  // also change and delete the printer; administrators only
};

struct PrinterHandleRecord;
using PrinterHandle = PrinterHandleRecord*;

// Opens the printer of that name (compared without regard to case) or, for a
// null or empty name, the local print server (forms, drivers, the driver
// directory). Null with the last error: kErrorInvalidPrinterName for a printer
// that does not exist, kErrorAccessDenied when full access is asked by a
// process that is not an administrator, kErrorServiceNotActive on a thread
// whose ScopedStopCheck sees its stop, or a registry error.
PrinterHandle OpenPrinter(const char* name, PrinterAccess access);

// Closes the handle. A document still being spooled on it is abandoned: its
// job is deleted, as it could never be completed. False with
// kErrorInvalidHandle for a handle that is not open.
bool ClosePrinter(PrinterHandle handle);

// Lets the spooler service end a job thread's wait inside a monitor when the
// service stops. A language monitor waits for its port in StartDocPort (while
// another owner, such as a program's channel, holds it), opening the job's
// printer before each try and giving up at once when that fails. While a
// ScopedStopCheck lives on a thread, OpenPrinter on that thread fails with
// kErrorServiceNotActive once `stopping` is true (set from any thread), so
// such a wait ends at the stop instead of running its course. Handles open
// already keep working; other threads are not concerned. Not copyable;
// checks of one thread nest. `stopping` must outlive the check.
class ScopedStopCheck {
 public:
  explicit ScopedStopCheck(const std::atomic<bool>& stopping);
  ~ScopedStopCheck();
  ScopedStopCheck(const ScopedStopCheck&) = delete;
  ScopedStopCheck& operator=(const ScopedStopCheck&) = delete;

  // Whether a check of this thread sees its stop.
  static bool StoppingOnThisThread();

 private:
  const std::atomic<bool>& stopping_;
  const ScopedStopCheck* outer_;
};

// Owns one open handle and closes it at the end of its scope.
class ScopedPrinter {
 public:
  ScopedPrinter() = default;
  explicit ScopedPrinter(PrinterHandle handle) : handle_(handle) {}
  ScopedPrinter(const char* name, PrinterAccess access) : handle_(OpenPrinter(name, access)) {}
  ~ScopedPrinter() { reset(); }
  ScopedPrinter(ScopedPrinter&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  ScopedPrinter& operator=(ScopedPrinter&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  ScopedPrinter(const ScopedPrinter&) = delete;
  ScopedPrinter& operator=(const ScopedPrinter&) = delete;

  PrinterHandle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void reset(PrinterHandle handle = nullptr) {
    if (handle_) ClosePrinter(handle_);
    handle_ = handle;
  }

 private:
  PrinterHandle handle_ = nullptr;
};

}  // namespace platform::spooler

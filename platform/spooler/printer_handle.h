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
// process that is not an administrator, or a registry error.
PrinterHandle OpenPrinter(const char* name, PrinterAccess access);

// Closes the handle. A document still being spooled on it is abandoned: its
// job is deleted, as it could never be completed. False with
// kErrorInvalidHandle for a handle that is not open.
bool ClosePrinter(PrinterHandle handle);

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

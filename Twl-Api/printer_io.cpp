#include "Twl-Api/printer_io.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "Twl-Api/handle_table.h"
#include "Twl-Api/printer_enumeration.h"
#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "platform/core/last_error.h"
#include "platform/core/tick.h"

namespace twl::api {
namespace {

// Five NUL bytes wake a printer that sleeps; they print nothing.
constexpr std::array<uint8_t, 5> kWakeUpBytes{};
constexpr uint32_t kWakeUpTimeoutMs = 100;
constexpr uint32_t kWakeUpSettleMs = 10;

bool IsOpen(const PrinterIoHandle& io) { return io.session && io.session->is_open(); }

// Sends `bytes` in as many write requests as the monitor's pipe needs (it
// takes a request only once all of it fits in its buffer). The bytes the
// monitor reports written; nothing when a request was not confirmed.
std::optional<uint32_t> WriteAll(MonitorPipeSession& session, std::span<const uint8_t> bytes, uint32_t timeout_ms) {
  uint32_t total = 0;
  while (!bytes.empty()) {
    const auto piece = bytes.first(std::min<size_t>(bytes.size(), pipe::kMaxRequestPayload));
    const auto answer = session.Write(piece, timeout_ms);
    if (!answer || !answer->positive) return std::nullopt;
    const uint32_t written = std::min<uint32_t>(answer->count, static_cast<uint32_t>(piece.size()));
    total += written;
    // The monitor wrote less than it was given: what it says goes.
    if (written < piece.size()) break;
    bytes = bytes.subspan(piece.size());
  }
  return total;
}

void WakeUpPrinter(PrinterIoHandle& io) {
  if (io.flags & kApiOpenNoWakeUp) return;
  WriteAll(*io.session, kWakeUpBytes, kWakeUpTimeoutMs);
}

}  // namespace

PrinterIoHandle* FindIoHandle(void* handle) {
  if (handle == nullptr || !IoHandles().Contains(handle) ||
      static_cast<PrinterIoHandle*>(handle)->magic != PrinterIoHandle::kMagic) {
    platform::SetLastError(kApiErrorInvalidArgument);
    return nullptr;
  }
  return static_cast<PrinterIoHandle*>(handle);
}

}  // namespace twl::api

using twl::api::PrinterIoHandle;

extern "C" {

void* Twl_Api_Pio_PrinterOpen(const char* printer_name, uint32_t flags, uint32_t timeout_ms) {
  // A longer name would be cut to the name of some other printer.
  if (printer_name == nullptr || std::strlen(printer_name) > kApiMaxPrinterName) {
    platform::SetLastError(kApiErrorInvalidArgument);
    return nullptr;
  }
  auto io = std::unique_ptr<PrinterIoHandle>(new (std::nothrow) PrinterIoHandle);
  if (io) io->session.reset(new (std::nothrow) twl::api::MonitorPipeSession);
  if (!io || !io->session) {
    platform::SetLastError(kApiErrorNoMemory);
    return nullptr;
  }
  std::strcpy(io->printer_name, printer_name);
  io->flags = flags;

  // The check reads the printer's level-2 information, whose port names the
  // monitor's pipe: it is read once for both.
  std::string port_name;
  std::optional<std::string> known_port;
  switch (twl::api::ClassifyPrinter(printer_name, &port_name)) {
    case twl::api::PrinterKind::kProductLine:
      known_port = port_name;
      break;
    case twl::api::PrinterKind::kMissing:
      // A name the machine does not know stands for the first printer of the
      // product line, as it always has for applications that pass none.
      if (const auto first = twl::api::FirstProductLinePrinter(); first && first->size() <= kApiMaxPrinterName) {
        std::strcpy(io->printer_name, first->c_str());
      }
      break;
    case twl::api::PrinterKind::kForeign:
    case twl::api::PrinterKind::kUnreadable:
      // Named, and there: its bytes must not end up on another printer.
      platform::SetLastError(kApiErrorInvalidArgument);
      return nullptr;
  }

  if (!io->session->Open(io->printer_name, timeout_ms, known_port)) return nullptr;
  if (!twl::api::IoHandles().Add(io.get())) {
    platform::SetLastError(kApiErrorNoMemory);
    return nullptr;  // the session says goodbye to the monitor as it goes
  }
  if (!(flags & kApiOpenNoWakeUp)) {
    twl::api::WakeUpPrinter(*io);
    platform::Sleep(twl::api::kWakeUpSettleMs);
    io->session->ClearInput();
  }
  return io.release();
}

int Twl_Api_Pio_PrinterClose(void* handle) {
  PrinterIoHandle* io = twl::api::FindIoHandle(handle);
  if (io == nullptr) return 0;
  twl::api::IoHandles().Remove(io);
  if (twl::api::IsOpen(*io)) {
    twl::api::WakeUpPrinter(*io);
    io->session->Close();
  }
  io->magic = 0;
  delete io;
  return 1;
}

int Twl_Api_Pio_PrinterWrite(void* handle, const void* bytes, uint32_t count, uint32_t timeout_ms) {
  PrinterIoHandle* io = twl::api::FindIoHandle(handle);
  if (io == nullptr) return -1;
  if (!twl::api::IsOpen(*io) || bytes == nullptr || count > uint32_t{std::numeric_limits<int>::max()}) {
    platform::SetLastError(kApiErrorInvalidArgument);
    return -1;
  }
  if (count == 0) return 0;
  const auto written = twl::api::WriteAll(*io->session, {static_cast<const uint8_t*>(bytes), count}, timeout_ms);
  if (!written) {
    platform::SetLastError(kApiErrorWriteFailed);
    return 0;
  }
  return static_cast<int>(*written);
}

int Twl_Api_Pio_PrinterRead(void* handle, void* buffer, uint32_t count, uint32_t timeout_ms) {
  PrinterIoHandle* io = twl::api::FindIoHandle(handle);
  if (io == nullptr) return -1;
  if (!twl::api::IsOpen(*io) || buffer == nullptr) {
    platform::SetLastError(kApiErrorInvalidArgument);
    return -1;
  }
  if (count == 0) return 0;
  // What is copied must be countable in the result.
  count = std::min(count, uint32_t{std::numeric_limits<int>::max()});
  bool request_sent = false;
  const auto answer = io->session->Read({static_cast<uint8_t*>(buffer), count}, timeout_ms, request_sent);
  if (!request_sent) {
    platform::SetLastError(kApiErrorReadFailed);
    return -1;
  }
  // The answer's count may exceed what fitted; the caller gets what it holds.
  return answer && answer->positive ? static_cast<int>(answer->copied) : 0;
}

int Twl_Api_Pio_PrinterReadClear(void* handle) {
  PrinterIoHandle* io = twl::api::FindIoHandle(handle);
  if (io == nullptr) return 0;
  if (!twl::api::IsOpen(*io) || !io->session->ClearInput()) {
    platform::SetLastError(kApiErrorReadFailed);
    return 0;
  }
  return 1;
}

}  // extern "C"

#include "platform/portmon/port_monitor.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/core/last_error.h"
#include "platform/portmon/descriptor_transport.h"
#include "platform/portmon/line_hold.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/port_waits.h"
#include "platform/portmon/transport.h"

namespace platform::portmon {
namespace {

using spooler::Bool;
using spooler::CommTimeouts;
using spooler::PortHandle;

using ReconnectClock = std::chrono::steady_clock;

// A printer that is away is tried again at most this often: callers retry a
// failed write every millisecond, and each try need not be a connection.
constexpr Milliseconds kReconnectPause{200};
// A connection made again on the way to a read or a write waits for the
// printer about as long as the call itself may wait, within these bounds.
constexpr Milliseconds kShortestReconnectWait{100};

Bool Failed(uint32_t error) {
  SetLastError(error);
  return 0;
}

// One open port. Its transport is the connection to the printer; a
// connection that failed (a peer that closed, a device node that went away)
// is dropped, and the next call on the port connects again, as a serial line
// reaches a printer that was switched off and on. A serial line fails a call
// only when its device does (a USB adapter pulled out, a terminal whose other
// side closed): its device is opened again too, by the path the port names.
// The time-outs and the document flag belong to the port and outlive its
// connections.
struct Port {
  Port(TransportSpec port_spec, LineHold line_hold, std::shared_ptr<Transport> port_transport)
      : spec(std::move(port_spec)), line(std::move(line_hold)), transport(std::move(port_transport)) {}
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  CommTimeouts Timeouts() {
    std::lock_guard lock(mutex);
    return timeouts;
  }

  const TransportSpec spec;
  const LineHold line;  // the printer's line is this port's alone while it is open, across reconnections
  std::mutex mutex;  // guards the fields below
  std::shared_ptr<Transport> transport;  // null while the connection is lost
  ReconnectClock::time_point next_reconnect{};
  uint32_t reconnect_error = kErrorBrokenPipe;  // why the last attempt failed
  CommTimeouts timeouts = kDefaultPortTimeouts;
  bool document_open = false;
  bool reset_passed_on = false;  // the next transfer reports a reset asked beside the port
  std::mutex reconnect_mutex;  // one attempt at a time; never held with `mutex` while connecting
};

// Handles are never reused (see HandleTable). Never destroyed: the spooler's
// threads may still use ports while the process ends.
platform::HandleTable<Port, PortHandle>& Handles() {
  static auto* const table = new platform::HandleTable<Port, PortHandle>;
  return *table;
}

// Every port opened in this process, for a reset asked beside them.
struct OpenedPorts {
  std::mutex mutex;
  std::vector<std::weak_ptr<Port>> ports;  // under `mutex`; closed ones expire
};

OpenedPorts& Opened() {
  static auto* const opened = new OpenedPorts;
  return *opened;
}

void NoteOpened(const std::shared_ptr<Port>& port) {
  OpenedPorts& opened = Opened();
  std::lock_guard lock(opened.mutex);
  std::erase_if(opened.ports, [](const std::weak_ptr<Port>& each) { return each.expired(); });
  opened.ports.push_back(port);
}

// Whether two specs reach one printer: the device of a serial line, however
// it is named, or an address of a network printer as its line lock names it.
bool SameLine(const TransportSpec& a, const TransportSpec& b) {
  if (a.kind != b.kind) return false;
  if (a.kind != TransportKind::kSerial) {
    const std::vector<std::string> first = LineLockNames(a);
    const std::vector<std::string> second = LineLockNames(b);
    return std::any_of(first.begin(), first.end(), [&second](const std::string& name) {
      return std::find(second.begin(), second.end(), name) != second.end();
    });
  }
  struct stat first{};
  struct stat second{};
  if (::stat(a.path.c_str(), &first) == 0 && ::stat(b.path.c_str(), &second) == 0) {
    return first.st_rdev == second.st_rdev;
  }
  return a.path == b.path;
}

// A serial or network printer is reset in its own language only, which is
// not the port monitor's but its holder's: the ports of this process that
// hold the line are told so through their next transfer. False with
// kErrorNotSupported when none does.
bool PassResetToHolders(const TransportSpec& spec) {
  bool passed = false;
  OpenedPorts& opened = Opened();
  std::lock_guard lock(opened.mutex);
  for (const std::weak_ptr<Port>& each : opened.ports) {
    const std::shared_ptr<Port> port = each.lock();
    if (!port || !SameLine(port->spec, spec)) continue;
    std::lock_guard port_lock(port->mutex);
    port->reset_passed_on = true;
    passed = true;
  }
  return passed ? true : Fail(kErrorNotSupported);
}

// The port's next transfer after a reset passed on reports it, once.
bool TakeResetPassedOn(Port& port) {
  std::lock_guard lock(port.mutex);
  return std::exchange(port.reset_passed_on, false);
}

// Only a USB device and the simulated printer take a reset request.
bool HasResetRequest(TransportKind kind) {
  return kind == TransportKind::kUsb || kind == TransportKind::kSimulatedPrinter;
}

std::shared_ptr<Port> FindPort(PortHandle handle) {
  std::shared_ptr<Port> port = Handles().Find(handle);
  if (!port) SetLastError(kErrorInvalidHandle);
  return port;
}

std::unique_ptr<Transport> OpenTransport(const TransportSpec& spec, Milliseconds connect_wait) {
  switch (spec.kind) {
    case TransportKind::kSerial:
      return OpenSerialTransport(spec);
    case TransportKind::kUsb:
      return OpenUsbTransport(spec);
    case TransportKind::kTcp:
      return OpenTcpTransport(spec, connect_wait);
    case TransportKind::kSimulatedPrinter:
      return OpenSimulatedPrinterTransport(spec, connect_wait);
  }
  SetLastError(kErrorInvalidParameter);
  return nullptr;
}

// The port's connection, made again when the last one was lost. Null with the
// thread last error set when the printer cannot be reached now (the error of
// the last attempt while the pause after it lasts).
std::shared_ptr<Transport> ConnectionOf(Port& port, std::optional<Milliseconds> call_wait) {
  {
    std::lock_guard lock(port.mutex);
    if (port.transport) return port.transport;
  }
  std::lock_guard attempt(port.reconnect_mutex);
  {
    std::lock_guard lock(port.mutex);
    if (port.transport) return port.transport;  // another call made it meanwhile
    if (ReconnectClock::now() < port.next_reconnect) {
      SetLastError(port.reconnect_error);
      return nullptr;
    }
  }
  const Milliseconds connect_wait = std::clamp(call_wait.value_or(kConnectWait), kShortestReconnectWait, kConnectWait);
  std::unique_ptr<Transport> opened = OpenTransport(port.spec, connect_wait);
  const uint32_t error = GetLastError();
  std::lock_guard lock(port.mutex);
  if (!opened) {
    port.reconnect_error = error;
    port.next_reconnect = ReconnectClock::now() + kReconnectPause;
    SetLastError(error);
    return nullptr;
  }
  port.transport = std::move(opened);
  return port.transport;
}

// A call on `failed` found the printer gone (or the device failing): the
// connection is dropped, and the next call connects again at once.
void ConnectionFailed(Port& port, const std::shared_ptr<Transport>& failed) {
  const uint32_t error = GetLastError();
  {
    std::lock_guard lock(port.mutex);
    if (port.transport == failed) {
      port.transport.reset();
      port.next_reconnect = {};
    }
  }
  SetLastError(error);
}

Bool OpenPort(const char* port_name, PortHandle* out_port) {
  if (!out_port) return Failed(kErrorInvalidParameter);
  *out_port = nullptr;
  if (!port_name || !*port_name) return Failed(kErrorInvalidParameter);
  const std::optional<std::string> spec_text = GetPortTransport(port_name);
  if (!spec_text) return 0;
  const std::optional<TransportSpec> spec = ParseTransportSpec(*spec_text);
  if (!spec) return Failed(kErrorInvalidData);
  std::optional<LineHold> line = HoldLine(*spec);
  if (!line) return 0;
  std::unique_ptr<Transport> transport = OpenTransport(*spec, kConnectWait);
  if (!transport) return 0;
  const auto port = std::make_shared<Port>(*spec, std::move(*line), std::move(transport));
  NoteOpened(port);
  *out_port = Handles().Add(port);
  return 1;
}

Bool StartDocPort(PortHandle handle, const char* /*printer_name*/, uint32_t /*job_id*/, uint32_t /*level*/,
                  const void* /*doc_info*/) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  std::lock_guard lock(port->mutex);
  port->document_open = true;
  return 1;
}

Bool EndDocPort(PortHandle handle) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  std::lock_guard lock(port->mutex);
  port->document_open = false;
  return 1;
}

Bool WritePort(PortHandle handle, const uint8_t* bytes, uint32_t count, uint32_t* out_written) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  if (!out_written || (count != 0 && !bytes)) return Failed(kErrorInvalidParameter);
  *out_written = 0;
  if (TakeResetPassedOn(*port)) return Failed(kErrorBusReset);
  const WriteWait wait = WriteWaitFor(port->Timeouts(), count);
  const std::shared_ptr<Transport> transport = ConnectionOf(*port, wait.total);
  if (!transport) return 0;
  size_t written = 0;
  const bool ok = transport->Write({bytes, count}, wait, &written);
  if (!ok) ConnectionFailed(*port, transport);
  *out_written = static_cast<uint32_t>(written);
  return ok ? 1 : 0;
}

Bool ReadPort(PortHandle handle, uint8_t* buffer, uint32_t count, uint32_t* out_read) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  if (!out_read || (count != 0 && !buffer)) return Failed(kErrorInvalidParameter);
  *out_read = 0;
  if (TakeResetPassedOn(*port)) return Failed(kErrorBusReset);
  const ReadWait wait = ReadWaitFor(port->Timeouts(), count);
  const std::shared_ptr<Transport> transport = ConnectionOf(*port, wait.total);
  if (!transport) return 0;
  size_t read = 0;
  const bool ok = transport->Read({buffer, count}, wait, &read);
  if (!ok) ConnectionFailed(*port, transport);
  *out_read = static_cast<uint32_t>(read);
  return ok ? 1 : 0;
}

Bool WaitPortReadable(PortHandle handle, uint32_t timeout_ms) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  const auto start = ReconnectClock::now();
  const Milliseconds wait(timeout_ms);
  const std::shared_ptr<Transport> transport = ConnectionOf(*port, wait);
  if (!transport) {
    // Nothing can come from a printer that is away: the wait is slept, so a
    // caller that waits and reads in turns does not spin.
    const auto left = std::chrono::ceil<Milliseconds>(start + wait - ReconnectClock::now()).count();
    if (left > 0) std::this_thread::sleep_for(Milliseconds(left));
    return Failed(kErrorTimeout);
  }
  const auto used = std::chrono::floor<Milliseconds>(ReconnectClock::now() - start);
  if (transport->WaitReadable(std::max(wait - used, Milliseconds(0)))) return 1;
  return Failed(kErrorTimeout);
}

Bool ClosePort(PortHandle handle) {
  // The transport closes when the last call still using it returns.
  return Handles().Remove(handle) ? 1 : Failed(kErrorInvalidHandle);
}

Bool SetPortTimeOuts(PortHandle handle, const CommTimeouts* timeouts, uint32_t /*reserved*/) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  if (!timeouts) return Failed(kErrorInvalidParameter);
  std::lock_guard lock(port->mutex);
  port->timeouts = *timeouts;
  return 1;
}

Bool GetPrinterDataFromPort(PortHandle handle, uint32_t control_id, const char* /*value_name*/, const uint8_t* in,
                            uint32_t in_size, uint8_t* /*out*/, uint32_t /*out_size*/, uint32_t* out_returned) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  if (out_returned) *out_returned = 0;
  if (control_id != spooler::kControlSetInformation) return Failed(kErrorNotSupported);
  if (!in || in_size != 1) return Failed(kErrorInvalidParameter);
  if (in[0] != spooler::kParallelInit) return Failed(kErrorNotSupported);
  // Told apart from a printer out of reach: the caller resets such a printer its own way.
  if (!HasResetRequest(port->spec.kind)) return Failed(kErrorNotSupported);
  const std::shared_ptr<Transport> transport = ConnectionOf(*port, std::nullopt);
  if (!transport) return 0;
  if (transport->Reset()) return 1;
  // Only a device node carries the request itself; a failing one is gone.
  // (A simulated printer's request goes its own way and says nothing about
  // the connection.)
  const uint32_t error = GetLastError();
  if (port->spec.kind == TransportKind::kUsb && (error == kErrorBrokenPipe || error == kErrorGenFailure)) {
    ConnectionFailed(*port, transport);
  }
  return 0;
}

constexpr spooler::PortMonitorTable kLocalPortMonitor = {
    .size = sizeof(spooler::PortMonitorTable),
    .OpenPort = &OpenPort,
    .StartDocPort = &StartDocPort,
    .WritePort = &WritePort,
    .ReadPort = &ReadPort,
    .EndDocPort = &EndDocPort,
    .ClosePort = &ClosePort,
    .SetPortTimeOuts = &SetPortTimeOuts,
    .GetPrinterDataFromPort = &GetPrinterDataFromPort,
    .WaitPortReadable = &WaitPortReadable,
};

}  // namespace

const spooler::PortMonitorTable* LocalPortMonitor() { return &kLocalPortMonitor; }

bool ResetPrinterAtPort(const char* port_name) {
  if (!port_name || !*port_name) return Fail(kErrorInvalidParameter);
  const std::optional<std::string> spec_text = GetPortTransport(port_name);
  if (!spec_text) return false;
  const std::optional<TransportSpec> spec = ParseTransportSpec(*spec_text);
  if (!spec) return Fail(kErrorInvalidData);
  switch (spec->kind) {
    case TransportKind::kSimulatedPrinter: return ResetSimulatedPrinter(*spec);
    case TransportKind::kUsb: {
      const std::unique_ptr<Transport> device = OpenUsbTransport(*spec);
      return device && device->Reset();
    }
    case TransportKind::kSerial:
    case TransportKind::kTcp: return PassResetToHolders(*spec);
  }
  return Fail(kErrorNotSupported);
}

}  // namespace platform::portmon

#include "platform/portmon/port_monitor.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/core/last_error.h"
#include "platform/portmon/port_table.h"
#include "platform/portmon/port_waits.h"
#include "platform/portmon/transport.h"

namespace platform::portmon {
namespace {

using spooler::Bool;
using spooler::CommTimeouts;
using spooler::PortHandle;

Bool Failed(uint32_t error) {
  SetLastError(error);
  return 0;
}

// One open port. The transport is fixed for the port's life; the time-outs
// and the document flag change under the mutex.
struct Port {
  explicit Port(std::unique_ptr<Transport> port_transport) : transport(std::move(port_transport)) {}
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  CommTimeouts Timeouts() {
    std::lock_guard lock(mutex);
    return timeouts;
  }

  const std::unique_ptr<Transport> transport;
  std::mutex mutex;
  CommTimeouts timeouts = kDefaultPortTimeouts;
  bool document_open = false;
};

// Handles are numbers that are never reused, so a stale or made-up handle
// finds nothing instead of freed memory. A call holds its port alive while it
// runs, even across a ClosePort on another thread.
class HandleTable {
 public:
  PortHandle Add(std::shared_ptr<Port> port) {
    std::lock_guard lock(mutex_);
    const uintptr_t id = next_id_++;
    ports_.emplace(id, std::move(port));
    return reinterpret_cast<PortHandle>(id);
  }

  std::shared_ptr<Port> Find(PortHandle handle) {
    std::lock_guard lock(mutex_);
    const auto it = ports_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == ports_.end()) return nullptr;
    return it->second;
  }

  std::shared_ptr<Port> Remove(PortHandle handle) {
    std::lock_guard lock(mutex_);
    const auto it = ports_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == ports_.end()) return nullptr;
    std::shared_ptr<Port> port = std::move(it->second);
    ports_.erase(it);
    return port;
  }

 private:
  std::mutex mutex_;
  uintptr_t next_id_ = 1;
  std::unordered_map<uintptr_t, std::shared_ptr<Port>> ports_;
};

// Never destroyed: the spooler's threads may still use ports while the
// process ends.
HandleTable& Handles() {
  static HandleTable* const table = new HandleTable;
  return *table;
}

std::shared_ptr<Port> FindPort(PortHandle handle) {
  std::shared_ptr<Port> port = Handles().Find(handle);
  if (!port) SetLastError(kErrorInvalidHandle);
  return port;
}

std::unique_ptr<Transport> OpenTransport(const TransportSpec& spec) {
  switch (spec.kind) {
    case TransportKind::kSerial:
      return OpenSerialTransport(spec);
    case TransportKind::kUsb:
      return OpenUsbTransport(spec);
    case TransportKind::kTcp:
      return OpenTcpTransport(spec);
    case TransportKind::kSimulatedPrinter:
      return OpenSimulatedPrinterTransport(spec);
  }
  SetLastError(kErrorInvalidParameter);
  return nullptr;
}

Bool OpenPort(const char* port_name, PortHandle* out_port) {
  if (!out_port) return Failed(kErrorInvalidParameter);
  *out_port = nullptr;
  if (!port_name || !*port_name) return Failed(kErrorInvalidParameter);
  const std::optional<std::string> spec_text = GetPortTransport(port_name);
  if (!spec_text) return 0;
  const std::optional<TransportSpec> spec = ParseTransportSpec(*spec_text);
  if (!spec) return Failed(kErrorInvalidData);
  std::unique_ptr<Transport> transport = OpenTransport(*spec);
  if (!transport) return 0;
  *out_port = Handles().Add(std::make_shared<Port>(std::move(transport)));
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
  size_t written = 0;
  const bool ok = port->transport->Write({bytes, count}, WriteWaitFor(port->Timeouts(), count), &written);
  *out_written = static_cast<uint32_t>(written);
  return ok ? 1 : 0;
}

Bool ReadPort(PortHandle handle, uint8_t* buffer, uint32_t count, uint32_t* out_read) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  if (!out_read || (count != 0 && !buffer)) return Failed(kErrorInvalidParameter);
  *out_read = 0;
  size_t read = 0;
  const bool ok = port->transport->Read({buffer, count}, ReadWaitFor(port->Timeouts(), count), &read);
  *out_read = static_cast<uint32_t>(read);
  return ok ? 1 : 0;
}

Bool WaitPortReadable(PortHandle handle, uint32_t timeout_ms) {
  const std::shared_ptr<Port> port = FindPort(handle);
  if (!port) return 0;
  if (port->transport->WaitReadable(Milliseconds(timeout_ms))) return 1;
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
  return port->transport->Reset() ? 1 : 0;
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

}  // namespace platform::portmon

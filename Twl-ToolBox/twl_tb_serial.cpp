/*
 * Gives C callers serial ports through opaque handles. Open stores the port in a process-wide
 * handle table, and the configure, timeout, read and write calls look it up there first, failing
 * with an invalid-handle error when it is not found. The lookup yields a shared reference, so a
 * close on another thread removes the handle at once but cannot destroy the port under a running
 * call. Line settings and timeouts are changed by taking the port's present values and overwriting
 * fields.
 */
#include "Twl-ToolBox/twl_tb_serial.h"

#include <cstddef>
#include <memory>
#include <new>
#include <string>

#include "Twl-ToolBox/serial_port_names.h"
#include "platform/core/handle_table.h"
#include "platform/core/last_error.h"
#include "platform/serial/serial_port.h"

namespace {

using platform::serial::SerialPort;

// The system's prefix of device names.
constexpr char kDeviceNameSpace[] = "//./";
// Counts travel as 16 bits, as they always have.
constexpr uint32_t kCountMask = 0xFFFF;

// Never destroyed: another thread may still use a port while the process ends.
platform::HandleTable<SerialPort>& Handles() {
  // The static pointer is initialized once, even when several threads make the first call
  // together.
  static auto* const handles = new platform::HandleTable<SerialPort>(0x5E0001);
  return *handles;
}

// The caller must keep the returned pointer for its whole operation, because that reference is
// what holds the port open after a close.
std::shared_ptr<SerialPort> FindPort(void* handle) {
  std::shared_ptr<SerialPort> port = Handles().Find(handle);
  if (!port) platform::SetLastError(platform::kErrorInvalidHandle);
  return port;
}

}  // namespace

extern "C" {

int Twl_Tb_IsSerialPortAvail(uint32_t number) {
  for (const std::string& name : platform::serial::ListSerialDevices()) {
    if (twl::tb::IsSerialPortName(name, number)) return 1;
  }
  return 0;
}

void* Twl_Tb_SerialPortOpen(const char* port_name) {
  if (port_name == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return TWL_TB_INVALID_HANDLE_VALUE;
  }
  try {
    // Callers pass the bare name: "COM3" is opened as "//./COM3".
    std::unique_ptr<SerialPort> port = SerialPort::Open(std::string(kDeviceNameSpace) + port_name);
    if (!port) return TWL_TB_INVALID_HANDLE_VALUE;
    // The table takes over the port; from here on it is reached only through the handle.
    return Handles().Add(std::move(port));
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return TWL_TB_INVALID_HANDLE_VALUE;
  }
}

void Twl_Tb_SerialPortClose(void* handle) {
  // The port closes when the last call still using it returns.
  if (handle != nullptr) Handles().Remove(handle);
}

int Twl_Tb_SerialPortConfigure(void* handle, uint32_t baud_rate, uint8_t byte_size, uint32_t parity_check,
                               uint8_t parity, uint8_t stop_bits) {
  const std::shared_ptr<SerialPort> port = FindPort(handle);
  if (!port) return 0;
  // Everything the call does not name stays as the port has it.
  platform::serial::LineSettings settings = port->GetLineSettings();
  settings.baud_rate = baud_rate;
  settings.byte_size = byte_size;
  settings.parity = parity;
  settings.stop_bits = stop_bits;
  // Only bit 0 counts: 3 turns the check on, 2 leaves it off.
  settings.parity_check = (parity_check & 1) != 0;
  settings.abort_on_error = true;
  settings.cts_output_flow = false;
  settings.dsr_output_flow = false;
  settings.dtr_on = false;
  settings.dsr_sensitivity = false;
  settings.xon_xoff_output = false;
  settings.xon_xoff_input = false;
  settings.null_stripping = false;
  settings.rts_on = false;
  return port->SetLineSettings(settings) ? 1 : 0;
}

int Twl_Tb_SerialPortSetTimeouts(void* handle, uint32_t read_interval, uint32_t read_multiplier,
                                 uint32_t read_constant, uint32_t write_multiplier, uint32_t write_constant) {
  const std::shared_ptr<SerialPort> port = FindPort(handle);
  if (!port) return 0;
  platform::serial::CommTimeouts timeouts = port->timeouts();
  timeouts.read_interval = read_interval;
  timeouts.read_total_multiplier = read_multiplier;
  timeouts.read_total_constant = read_constant;
  timeouts.write_total_multiplier = write_multiplier;
  timeouts.write_total_constant = write_constant;
  port->SetTimeouts(timeouts);
  return 1;
}

uint32_t Twl_Tb_SerialPortRead(void* handle, void* buffer, uint32_t count) {
  const std::shared_ptr<SerialPort> port = FindPort(handle);
  if (!port) return 0;
  // Only the low 16 bits survive, so a request for 70000 bytes becomes 4464. Callers must go by
  // the returned count, not the one they asked for.
  count &= kCountMask;
  if (buffer == nullptr && count != 0) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  uint32_t read = 0;
  // A failed read returns 0 whatever the port had counted, so 0 alone does not tell a failure from
  // a read that brought no bytes.
  if (!port->Read({static_cast<uint8_t*>(buffer), count}, &read)) return 0;
  return read;
}

uint32_t Twl_Tb_SerialPortWrite(void* handle, const void* bytes, uint32_t count) {
  const std::shared_ptr<SerialPort> port = FindPort(handle);
  if (!port) return 0;
  // Same 16-bit limit as in the read: longer data has to be sent in pieces of at most 65535 bytes,
  // advancing by the count returned.
  count &= kCountMask;
  if (bytes == nullptr && count != 0) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return 0;
  }
  uint32_t written = 0;
  if (!port->Write({static_cast<const uint8_t*>(bytes), count}, &written)) return 0;
  return written;
}

}  // extern "C"

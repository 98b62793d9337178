// The one interface behind which each kind of port's transport lives (serial
// line, USB printer-class device, raw TCP, simulated printer socket): open,
// write and read with a time-out, the printer-class reset request, close.
// Internal to the port monitor.
//
// A transport is used by the thread that holds its port; a read and a write
// may overlap on two threads, nothing else may. It is closed by destroying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/portmon/port_waits.h"
#include "platform/portmon/transport_spec.h"

namespace platform::portmon {

class Transport {
 public:
  virtual ~Transport() = default;

  // Writes within the wait. True with *written = bytes.size(), or fewer when
  // the wait ended first (0 included). False with the thread last error set
  // when the device or peer is gone or fails; *written still counts what
  // went out before.
  virtual bool Write(std::span<const uint8_t> bytes, const WriteWait& wait, size_t* written) = 0;

  // Reads what arrives within the wait, up to buffer.size() bytes. True with
  // *read (0 included); false with the thread last error set when the device
  // or peer is gone or fails before anything arrived.
  virtual bool Read(std::span<uint8_t> buffer, const ReadWait& wait, size_t* read) = 0;

  // Sleeps until bytes wait to be read, at most `wait`. True when they do;
  // false after the whole wait without them (a device or peer that is gone
  // included: the next Read reports that).
  virtual bool WaitReadable(Milliseconds wait) = 0;

  // Asks the printer to reset as a printer-class device would. False with
  // kErrorNotSupported for transports that have no such request.
  virtual bool Reset() = 0;
};

// How long a connection to a network or simulated printer may take to be
// answered when a port is opened.
inline constexpr Milliseconds kConnectWait{5000};

// Each opens its transport, or returns null with the thread last error set.
// The connections wait up to `connect_wait` for the printer to answer.
std::unique_ptr<Transport> OpenSerialTransport(const TransportSpec& spec);
std::unique_ptr<Transport> OpenUsbTransport(const TransportSpec& spec);
std::unique_ptr<Transport> OpenTcpTransport(const TransportSpec& spec, Milliseconds connect_wait);
std::unique_ptr<Transport> OpenSimulatedPrinterTransport(const TransportSpec& spec, Milliseconds connect_wait);

// A simulated printer's reset goes through its control socket alone, without
// a connection to its host socket.
bool ResetSimulatedPrinter(const TransportSpec& spec);

}  // namespace platform::portmon

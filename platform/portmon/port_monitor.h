// The port monitor that owns every port of this machine. The spooler hands
// its table to the print monitor, which opens, writes, reads, times and
// resets ports through it. A port name is looked up in the machine's port
// table (platform/portmon/port_table.h) when the port is opened; each open
// port is a connection of its own to the transport.
//
// What the table's functions do:
// - OpenPort(name, out handle): opens the transport the port table names.
//   kErrorUnknownPort for a name without an entry, kErrorInvalidData for an
//   entry that does not parse, the transport's error when it cannot be
//   reached (kErrorFileNotFound for a missing device or socket, kErrorOpenFailed
//   for a refused connection, kErrorSemTimeout for one that never answered).
//   A printer's line has one holder at a time: kErrorAccessDenied while
//   another open port (of this process or another, under any port name bound
//   to the same device, socket or address) or a program's serial port has it
//   (platform/portmon/line_hold.h, platform/portmon/serial_line.h). The port
//   holds it until ClosePort, across reconnections.
// - StartDocPort / EndDocPort: mark a document open and closed; reads and
//   writes work either way.
// - WritePort / ReadPort: transfer within the port's time-outs (see
//   platform/portmon/port_waits.h for how they are counted). A write that the
//   time-out ends reports what went out and succeeds; a read succeeds with
//   what arrived, possibly nothing. A device or peer that is gone fails the
//   call with an error number (kErrorBrokenPipe for a peer that closed,
//   kErrorGenFailure for a failing device) and never blocks it. Until
//   SetPortTimeOuts is called a read returns what has arrived and a write
//   waits up to a minute.
//   A read on a USB, TCP or simulated printer's port ends as soon as bytes
//   have arrived; a serial port's read waits out its time-outs as they say.
// - Reconnection: a USB, TCP or simulated printer's port whose connection
//   failed (the printer restarted, dropped the host, was unplugged) connects
//   again at its next call, as a serial line reaches a printer that was
//   switched off and on; what was on its way to the old connection is lost
//   with it. While the printer stays away every call fails with the error of
//   the last attempt (kErrorFileNotFound, kErrorOpenFailed, ...), and attempts
//   are made at most every 200 ms.
// - WaitPortReadable: sleeps until bytes wait on the port, at most the given
//   time (kErrorTimeout when none came).
// - SetPortTimeOuts: the port's time-outs for the calls that follow.
// - GetPrinterDataFromPort: only the printer-class reset request (control id
//   kControlSetInformation with the single input byte kParallelInit), which
//   reaches USB and simulated printers; kErrorNotSupported for serial and
//   TCP ports (whether or not the printer can be reached) and for every
//   other request.
// - A reset asked beside the port (ResetPrinterAtPort) of a serial or TCP
//   printer, which the port monitor cannot make, is passed to the port: its
//   next WritePort or ReadPort fails once with kErrorBusReset and transfers
//   nothing (the link itself is whole), so that its holder resets the printer
//   in the printer's own language before its next byte.
// - ClosePort: closes the transport; the handle is invalid afterwards.
//
// Thread safety: every function may be called from any thread. Calls on
// different ports are independent; on one port, a read and a write may run at
// the same time. A handle that is closed or never was one fails with
// kErrorInvalidHandle; a call already running when its port is closed
// finishes against the transport, which closes after it.
#pragma once

#include <cstdint>

#include "platform/core/last_error.h"
#include "platform/spooler/monitor_interface.h"

namespace platform::portmon {

// The table, valid for the life of the process.
const spooler::PortMonitorTable* LocalPortMonitor();

// The error of a transfer that reports a reset passed on to the port (the
// system's "the I/O bus was reset").
using platform::kErrorBusReset;

// The reset of the printer behind the port `port_name`, asked beside whoever
// holds its line: the spooler resets a printer between jobs while the
// printer's language monitor keeps the port open. A USB or simulated printer
// gets the printer-class request (which carries no bytes of the line); a
// serial or TCP printer can only be reset in its own language, so the reset
// is passed to the ports of this process open on its line (see above), which
// make it before their next byte. False with the thread last error as
// GetPrinterDataFromPort gives it (a USB device that another handle has open
// may refuse a second one), or kErrorNotSupported for a serial or TCP
// printer whose line no port of this process holds.
bool ResetPrinterAtPort(const char* port_name);

}  // namespace platform::portmon

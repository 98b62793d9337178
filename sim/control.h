// The control interface of the simulated printer: one text line in, one text
// line out ("OK", "OK <status words>" or "ERROR <reason>"). It switches the
// printer's faults and the transport's misbehaviour for reliability tests:
//
//   paper-out on|off            paper-low on|off        cover open|closed
//   jam paper|cutter|presenter|off                      busy on|off
//   temperature <degrees C>     ambient temperature of the head, -40..150
//   silence <ms>                no answers for that long (0 ends it)
//   slow <bytes-per-read> <delay-ms> | slow off         the host's bytes are
//                               taken that many at a time, with that pause
//   wrong-id on|off             wrong-length on|off     answers carry a wrong head
//   disconnect                  drops the host's connection
//   unplug <ms>                 the line to the host is lost for that long
//                               (0 plugs it back): the host's bytes never
//                               reach the printer, its answers never leave
//   reset                       the port's printer-class reset request: the
//                               printer restarts as after its reset command,
//                               and what the host sent that it has not read
//                               yet is dropped with its receive buffer
//   exchange-refuse start|end <status> | exchange-refuse off
//                               every data-exchange start (or end) is answered
//                               with that status (1..255, decimal or 0x..)
//   status                      "OK" and key=value words of the whole state
//
// Not thread-safe; run it on the thread that feeds the printer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/printer.h"

namespace twl::sim {

// What the control interface asks of the transport that carries the host's bytes.
class TransportControl {
 public:
  virtual ~TransportControl() = default;
  // Drops the host's connection; false with `error` set when there is none.
  virtual bool Disconnect(std::string& error) = 0;
  // Takes at most `bytes_per_read` bytes a read and waits `delay_ms` before
  // the next; a `bytes_per_read` of 0 ends the slow reading.
  virtual void SetSlowReading(uint32_t bytes_per_read, uint32_t delay_ms) = 0;
  // Drops what the host has sent and the printer has not read yet; nothing
  // for a transport that hands the printer every byte at once.
  virtual void DropPendingInput() {}
  // Loses the line to the host for `milliseconds` from now (0 plugs it back):
  // what the host sends meanwhile is taken off the line and lost, and the
  // answers due meanwhile are lost; the connection itself stays. False with
  // `error` set for a transport without a line.
  virtual bool Unplug(uint32_t milliseconds, std::string& error) {
    (void)milliseconds;
    error = "this transport has no line to unplug";
    return false;
  }
  // key=value words about the transport, for the status line.
  virtual std::string Describe() const = 0;
};

// Longest control line taken; longer lines are refused whole.
inline constexpr size_t kMaxControlLine = 200;

std::string ExecuteControlLine(std::string_view line, Printer& printer, TransportControl& transport);

// The "status" answer without its "OK ": key=value words separated by blanks.
std::string StatusWords(const Printer& printer, const TransportControl& transport);

}  // namespace twl::sim

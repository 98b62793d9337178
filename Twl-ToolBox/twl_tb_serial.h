// Tool-box serial ports: direct access to the machine's serial ports by their
// device names ("COM1", bound to a device in the machine's port table), for
// other programs; the package's own modules reach their printers through the
// spooler's port instead.
//
// Every function may be called from any thread. On one handle a read and a
// write may run at the same time; the other calls want the handle to
// themselves, and a handle is not closed while a call on it runs.
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// The handle value that tells a failed open.
#define TWL_TB_INVALID_HANDLE_VALUE (reinterpret_cast<void*>(static_cast<intptr_t>(-1)))

// 1 when the machine lists a serial device "COM" + number (the name compared
// without regard to case); 0 otherwise and always for 0.
TWL_EXPORT int Twl_Tb_IsSerialPortAvail(uint32_t number);

// Opens the port of that name ("COM1", as "//./COM1") for reading and
// writing, not shared. Its handle, or TWL_TB_INVALID_HANDLE_VALUE with the
// thread last error (2 no such port, 5 the port is open elsewhere).
TWL_EXPORT void* Twl_Tb_SerialPortOpen(const char* port_name);

// Closes the port; null, the invalid handle value and unknown handles are
// ignored.
TWL_EXPORT void Twl_Tb_SerialPortClose(void* handle);

// Sets the baud rate, byte size (5..8), parity (0 none, 1 odd, 2 even, 3 mark,
// 4 space) and stop bits (0 one, 1 one and a half, 2 two), binary transfers,
// parity checking when bit 0 of `parity_check` is set and abort on error;
// clears hardware and software flow control, the DTR and RTS lines, DSR
// sensitivity and NUL stripping. Every other setting of the port stays.
// Nonzero on success; 0 (the port unchanged) for settings the line cannot take.
TWL_EXPORT int Twl_Tb_SerialPortConfigure(void* handle, uint32_t baud_rate, uint8_t byte_size, uint32_t parity_check,
                                          uint8_t parity, uint8_t stop_bits);

// Sets the port's five time-outs in milliseconds: the longest pause between
// two bytes of a read, and the total of a read and of a write as multiplier
// times the count plus constant. Nonzero on success.
TWL_EXPORT int Twl_Tb_SerialPortSetTimeouts(void* handle, uint32_t read_interval, uint32_t read_multiplier,
                                            uint32_t read_constant, uint32_t write_multiplier,
                                            uint32_t write_constant);

// Reads up to `count` bytes (only its low 16 bits count) within the
// time-outs; the number read, 0 on failure or when nothing came.
TWL_EXPORT uint32_t Twl_Tb_SerialPortRead(void* handle, void* buffer, uint32_t count);

// Writes `count` bytes (only its low 16 bits count) within the time-outs; the
// number written, 0 on failure.
TWL_EXPORT uint32_t Twl_Tb_SerialPortWrite(void* handle, const void* bytes, uint32_t count);

}  // extern "C"

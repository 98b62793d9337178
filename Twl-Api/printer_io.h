// The channel handle behind Twl_Api_Pio_*: the printer it was opened for,
// its open flags and its session with the print monitor. Exports that act on
// a channel (and the image printing, which writes through it) find the handle
// with FindIoHandle and then go through the Twl_Api_Pio_ functions.
//
// A handle belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "Twl-Api/monitor_pipe_session.h"
#include "Twl-Api/twl_api.h"

namespace twl::api {

struct PrinterIoHandle {
  static constexpr uint32_t kMagic = 0x948A72BF;

  PrinterIoHandle() = default;
  PrinterIoHandle(const PrinterIoHandle&) = delete;
  PrinterIoHandle& operator=(const PrinterIoHandle&) = delete;

  uint32_t magic = kMagic;
  char printer_name[kApiMaxPrinterName + 1] = {};  // the printer actually opened
  uint32_t flags = 0;                              // kApiOpen... bits
  std::unique_ptr<MonitorPipeSession> session;     // null while not open
};

// The live channel `handle` stands for; null with kApiErrorInvalidArgument
// for null, a pointer the library never handed out, or a closed channel.
PrinterIoHandle* FindIoHandle(void* handle);

}  // namespace twl::api

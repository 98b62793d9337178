// The spooler's information blocks as the tool box hands them out: read in
// the system's two steps into one of the library's memory blocks, which the
// caller frees with the block's free function. And the driver data file of a
// printer, from which the driver's INI file is found.
//
// Safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/spooler/printer_handle.h"

namespace twl::tb {

// One information call of the spooler: `call(buffer, size, &needed)`, false
// with kErrorInsufficientBuffer and `needed` set when the buffer is too small.
using InformationCall = std::function<bool(uint8_t* buffer, uint32_t size, uint32_t* needed)>;

// Asks `call` for the size it needs, allocates a block of that size and reads
// into it. The block (pointers inside point into it), or null with the thread
// last error: the call's own error (a call that fails for any reason but the
// buffer's size is not retried), kErrorNotEnoughMemory, or kErrorNoData when
// the call has nothing to give.
void* ReadInformationBlock(const InformationCall& call);

// The driver information of the printer of `level` in a new block, or null
// as ReadInformationBlock.
void* ReadDriverInformation(platform::spooler::PrinterHandle printer, uint32_t level);

// The printer's information of `level` in a new block, or null.
void* ReadPrinterInformation(platform::spooler::PrinterHandle printer, uint32_t level);

// The Windows-form path of the data file of the printer's driver (its
// information of level 6). Nothing when the information cannot be had or
// names no data file.
std::optional<std::string> DriverDataFileOf(platform::spooler::PrinterHandle printer);

}  // namespace twl::tb

/*
 * Fetches spooler information of unknown size into library blocks. ReadInformationBlock runs the
 * sequence of size query, allocation and read for any callable, and the driver and printer readers
 * merely wrap their spooler call for it.
 */
#include "Twl-ToolBox/spooler_information.h"

#include <memory>

#include "Twl-ToolBox/memory_block.h"
#include "platform/core/last_error.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printers.h"

namespace twl::tb {
namespace {

struct BlockDeleter {
  void operator()(void* block) const { FreeBlock(block); }
};
using Block = std::unique_ptr<void, BlockDeleter>;

// Another process may change the printer between the size query and the
// read; a few rounds settle that, an endless race does not hold the caller.
constexpr int kReadRounds = 4;

}  // namespace

void* ReadInformationBlock(const InformationCall& call) {
  uint32_t needed = 0;
  if (call(nullptr, 0, &needed)) {
    platform::SetLastError(platform::kErrorNoData);
    return nullptr;
  }
  for (int round = 0; round < kReadRounds; ++round) {
    // Looks at the error of the latest call, the size query at first and the failed read later, so
    // only a buffer that proved too small earns another round.
    if (platform::GetLastError() != platform::kErrorInsufficientBuffer || needed == 0) return nullptr;
    // Freed at the end of a failed round; a successful FreeBlock leaves the last error as the call
    // set it.
    Block block(AllocateBlock(needed));
    if (!block) return nullptr;
    // The call may overwrite `needed`: if 100 bytes were offered and 120 are wanted now, the next
    // round allocates 120.
    const uint32_t size = needed;
    if (call(static_cast<uint8_t*>(block.get()), size, &needed)) return block.release();
  }
  return nullptr;
}

void* ReadDriverInformation(platform::spooler::PrinterHandle printer, uint32_t level) {
  return ReadInformationBlock([printer, level](uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return platform::spooler::GetPrinterDriver(printer, nullptr, level, buffer, size, needed);
  });
}

void* ReadPrinterInformation(platform::spooler::PrinterHandle printer, uint32_t level) {
  return ReadInformationBlock([printer, level](uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return platform::spooler::GetPrinter(printer, level, buffer, size, needed);
  });
}

std::optional<std::string> DriverDataFileOf(platform::spooler::PrinterHandle printer) {
  const Block block(ReadDriverInformation(printer, 6));
  if (!block) return std::nullopt;
  const auto* info = static_cast<const platform::spooler::DriverInfo6*>(block.get());
  if (info->data_file == nullptr || *info->data_file == '\0') {
    platform::SetLastError(platform::kErrorFileNotFound);
    return std::nullopt;
  }
  // Copies the text out, as the block it points into is freed on return.
  return std::string(info->data_file);
}

}  // namespace twl::tb

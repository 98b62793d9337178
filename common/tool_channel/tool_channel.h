// How the upload and firmware patch tools reach a printer for one job of
// their progress dialogs: a channel of the printer access library opened by
// the printer's name (flags 0), or in tests a channel into a simulated
// printer. The data exchange and the firmware patch command run on it.
//
// Threads: an opener may be used from any thread; a channel belongs to the
// worker thread that opened it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/data_exchange/byte_channel.h"

namespace twl::tools {

// An open channel. Close ends it and says whether the printer's side
// confirmed it; a channel destroyed while still open is closed then.
class ToolChannel : public dx::ByteChannel {
 public:
  virtual bool Close() = 0;
};

class ChannelOpener {
 public:
  virtual ~ChannelOpener() = default;
  // A channel to `printer`, waiting up to `timeout_ms` for the port; null
  // when none opened.
  virtual std::unique_ptr<ToolChannel> Open(const std::string& printer, uint32_t timeout_ms) = 0;

 protected:
  ChannelOpener() = default;
  ChannelOpener(const ChannelOpener&) = delete;
  ChannelOpener& operator=(const ChannelOpener&) = delete;
};

// Twl_Api_Pio_PrinterOpen with flags 0, the way the tools open their jobs'
// channels.
class ApiChannelOpener final : public ChannelOpener {
 public:
  std::unique_ptr<ToolChannel> Open(const std::string& printer, uint32_t timeout_ms) override;
};

}  // namespace twl::tools

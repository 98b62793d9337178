/*
 * Opens a printer through the access library and wraps the handle in a channel that moves bytes
 * over that same handle. Once the channel is closed, transfers return 0 and clearing input returns
 * false without touching the handle.
 */
#include "toolkit/printer_link/printer_link.h"

#include "Twl-Api/twl_api.h"
#include "toolkit/data_exchange/api_byte_channel.h"

namespace twl::link {
namespace {

class ApiPrinterChannel final : public PrinterChannel {
 public:
  explicit ApiPrinterChannel(void* handle) : handle_(handle), bytes_(handle) {}
  ~ApiPrinterChannel() override { Close(); }

  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    return handle_ ? bytes_.Write(bytes, timeout_ms) : 0;
  }
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    return handle_ ? bytes_.Read(bytes, timeout_ms) : 0;
  }
  bool ClearInput() override { return handle_ && bytes_.ClearInput(); }
  bool Close() override {
    if (!handle_) return false;
    const bool closed = Twl_Api_Pio_PrinterClose(handle_) == 1;
    // Dropped even when the library reports a failed close, so the destructor does not hand over
    // the same handle twice.
    handle_ = nullptr;
    return closed;
  }

 private:
  void* handle_;
  dx::ApiByteChannel bytes_;
};

}  // namespace

std::unique_ptr<PrinterChannel> ApiPrinterLink::Open(const std::string& printer, uint32_t timeout_ms) {
  void* handle = Twl_Api_Pio_PrinterOpen(printer.c_str(), 0, timeout_ms);
  if (!handle) return nullptr;
  return std::make_unique<ApiPrinterChannel>(handle);
}

}  // namespace twl::link

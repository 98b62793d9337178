/*
 * Opens a printer by name through the access library and wraps the handle in a channel object,
 * which passes reads and writes on to a byte channel over the same handle. A printer that does not
 * open gives no object.
 */
#include "common/tool_channel/tool_channel.h"

#include "Twl-Api/twl_api.h"
#include "common/data_exchange/api_byte_channel.h"

namespace twl::tools {
namespace {

class ApiToolChannel final : public ToolChannel {
 public:
  explicit ApiToolChannel(void* handle) : handle_(handle), channel_(handle) {}
  ~ApiToolChannel() override { Close(); }

  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    return handle_ ? channel_.Write(bytes, timeout_ms) : 0;
  }
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    return handle_ ? channel_.Read(bytes, timeout_ms) : 0;
  }
  bool ClearInput() override { return handle_ && channel_.ClearInput(); }
  bool Close() override {
    if (!handle_) return false;
    void* handle = handle_;
    // Cleared before the close, so that a second Close, such as the destructor's, does not close
    // the handle again, and later reads and writes give 0.
    handle_ = nullptr;
    return Twl_Api_Pio_PrinterClose(handle) == 1;
  }

 private:
  void* handle_;
  dx::ApiByteChannel channel_;
};

}  // namespace

std::unique_ptr<ToolChannel> ApiChannelOpener::Open(const std::string& printer, uint32_t timeout_ms) {
  void* handle = Twl_Api_Pio_PrinterOpen(printer.c_str(), 0, timeout_ms);
  if (!handle) return nullptr;
  return std::make_unique<ApiToolChannel>(handle);
}

}  // namespace twl::tools

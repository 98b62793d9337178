#include "Twl-PrintTerminal/reset_job.h"

#include <memory>

#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "toolkit/printer_jobs/printer_job.h"
#include "toolkit/printer_link/printer_link.h"

namespace twl::pt {
namespace {

// One channel of the terminal's printer channels, as the shared jobs see it.
class TerminalChannel final : public link::PrinterChannel {
 public:
  TerminalChannel(PrinterChannels& channels, void* handle) : channels_(channels), handle_(handle) {}
  ~TerminalChannel() override { Close(); }

  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    const int written = handle_ ? channels_.Write(handle_, bytes, timeout_ms) : 0;
    return written > 0 ? static_cast<size_t>(written) : 0;
  }
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    const int read = handle_ ? channels_.Read(handle_, bytes, timeout_ms) : 0;
    return read > 0 ? static_cast<size_t>(read) : 0;
  }
  // The terminal's channels clear input only when they open.
  bool ClearInput() override { return false; }
  bool Close() override {
    if (!handle_) return false;
    const bool closed = channels_.Close(handle_);
    handle_ = nullptr;
    return closed;
  }

 private:
  PrinterChannels& channels_;
  void* handle_;
};

// Opens with flags 0, as every channel of the terminal but the poll's.
class TerminalLink final : public link::PrinterLink {
 public:
  explicit TerminalLink(PrinterChannels& channels) : channels_(channels) {}
  std::unique_ptr<link::PrinterChannel> Open(const std::string& printer, uint32_t timeout_ms) override {
    void* handle = channels_.Open(printer, 0, timeout_ms);
    if (!handle) return nullptr;
    return std::make_unique<TerminalChannel>(channels_, handle);
  }

 private:
  PrinterChannels& channels_;
};

// The worker the dialog starts: value 1 the printer name, value 2 the link.
uint32_t ResetWorker(DioContext* context) {
  jobs::RunPrinterJob(context, jobs::PrintTerminalResetJob(), *static_cast<link::PrinterLink*>(context->value2));
  return 0;
}

}  // namespace

bool ResetPrinterWithDialog(platform::ui::Window* owner, const std::string& printer, PrinterChannels& channels) {
  TerminalLink link(channels);
  return Twl_Tb2_DioDoDialogIo(owner, nullptr, ResetWorker, const_cast<char*>(printer.c_str()), &link, nullptr) ==
         1;
}

}  // namespace twl::pt

/*
 * Joins the two configuration jobs to the progress dialog and the printer access library. A Run
 * function puts the caller's bytes into a record on its own stack and hands it to the dialog with
 * the printer name. The thread procedure takes both out of the context, wraps them in a link and a
 * progress adapter, and runs the shared exchange on them. The outcome travels back as the dialog's
 * return value, where 1 alone means success.
 */
#include "toolkit/configuration_exchange/configuration_jobs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox2/twl_tb2_dio.h"
#include "toolkit/configuration_exchange/configuration_exchange.h"
#include "toolkit/data_exchange/api_byte_channel.h"
#include "platform/core/tick.h"

namespace twl::configuration {
namespace {

// The longest sleep between two looks at the stop flag, so a stop is noticed within about 50 ms.
constexpr uint32_t kStopPollMs = 50;

class DioProgress final : public ExchangeProgress {
 public:
  explicit DioProgress(DioContext* context) : context_(context) {}

  void Title(std::string_view text) override { Twl_Tb2_DioSetDlgTitle(context_, std::string(text).c_str()); }
  void PhaseText(int phase, std::string_view text) override {
    // The text is passed as an argument of "%s", so a percent sign in it is shown as it is. The
    // std::string adds the closing zero that a string_view lacks.
    Twl_Tb2_DioSetDlgPhaseTxt(context_, phase, "%s", std::string(text).c_str());
  }
  void PhaseActive(int phase) override { Twl_Tb2_DioSetDlgPhaseActive(context_, phase); }
  void PhaseDone(int phase) override { Twl_Tb2_DioSetDlgPhaseDone(context_, phase); }
  void Status(std::string_view text) override {
    Twl_Tb2_DioSetDlgStatusTxt(context_, "%s", std::string(text).c_str());
  }
  void Error(std::string_view text) override {
    Twl_Tb2_DioThreadHasError(context_, "%s", std::string(text).c_str());
  }
  void Completed() override { Twl_Tb2_DioThreadIsCompleted(context_); }
  void ReturnValue(int value) override { Twl_Tb2_DioSetDlgReturnVal(context_, value); }
  bool StopRequested() override { return context_->StopRequested(); }
  void Wait(uint32_t ms, bool until_stop) override {
    const uint32_t start = platform::TickCount();
    // The unsigned difference stays right when the tick counter wraps round to zero during the
    // wait.
    while (platform::TickCount() - start < ms) {
      if (until_stop && StopRequested()) return;
      platform::Sleep(std::min(kStopPollMs, ms - (platform::TickCount() - start)));
    }
  }
  void WaitForStop() override {
    while (!StopRequested()) platform::Sleep(kStopPollMs);
  }

 private:
  DioContext* context_;
};

class ApiLink final : public ConfigurationLink {
 public:
  explicit ApiLink(const char* printer) : printer_(printer) {}
  ~ApiLink() override { Close(); }

  dx::ByteChannel* Open() override {
    if (!printer_) return nullptr;
    handle_ = Twl_Api_Pio_PrinterOpen(printer_, 0, kExchangeTimeoutMs);
    if (!handle_) return nullptr;
    channel_.emplace(handle_);
    return &*channel_;
  }

  bool Close() override {
    if (!handle_) return true;
    // The channel was built on the handle, so it goes first. Clearing handle_ before the close
    // makes a second Close, such as the destructor's, return true without touching the printer
    // again.
    channel_.reset();
    void* handle = handle_;
    handle_ = nullptr;
    return Twl_Api_Pio_PrinterClose(handle) != 0;
  }

 private:
  const char* printer_;
  void* handle_ = nullptr;
  std::optional<dx::ApiByteChannel> channel_;
};

}  // namespace

uint32_t RequestConfigurationThread(DioContext* context) {
  {
    DioProgress progress(context);
    ApiLink link(static_cast<const char*>(context->value1));
    const auto* record = static_cast<const ConfigurationRequestRecord*>(context->value2);
    // Without a record the span is empty, and the job then reports an error before it opens the
    // link.
    const std::span<uint8_t> buffer = record ? std::span(record->buffer, record->length) : std::span<uint8_t>();
    RequestConfiguration(link, progress, buffer);
  }
  // The inner block has ended, so the link has closed its handle before the dialog learns that the
  // thread is done.
  context->SetFinished();
  return 0;
}

uint32_t SendConfigurationThread(DioContext* context) {
  {
    DioProgress progress(context);
    ApiLink link(static_cast<const char*>(context->value1));
    const auto* record = static_cast<const ConfigurationSendRecord*>(context->value2);
    const std::span<uint8_t> block = record ? std::span(record->block, record->length) : std::span<uint8_t>();
    SendConfiguration(link, progress, block, record && record->reset);
  }
  context->SetFinished();
  return 0;
}

bool RunConfigurationRequest(platform::ui::Window* parent, const char* printer, std::span<uint8_t> block) {
  // The job fills this copy, so a damaged or half-received answer never reaches the caller's
  // block.
  std::vector<uint8_t> buffer(block.size(), 0);
  ConfigurationRequestRecord record{buffer.data(), buffer.size()};
  if (Twl_Tb2_DioDoDialogIo(parent, nullptr, RequestConfigurationThread, const_cast<char*>(printer), &record,
                            nullptr) != 1) {
    return false;
  }
  std::ranges::copy(buffer, block.begin());
  return true;
}

bool RunConfigurationUpload(platform::ui::Window* parent, const char* printer, std::span<uint8_t> block, bool reset) {
  ConfigurationSendRecord record{block.data(), block.size(), reset};
  return Twl_Tb2_DioDoDialogIo(parent, nullptr, SendConfigurationThread, const_cast<char*>(printer), &record,
                               nullptr) == 1;
}

}  // namespace twl::configuration

/*
 * Passes the terminal's traffic to the access library over one channel that is opened on demand.
 * Each operation calls Open, which reuses or replaces the channel and notes the keep-open time,
 * does its work, and ends in AfterOperation, which closes the channel or leaves it for the next
 * call. No timer runs here, so a kept channel is closed by a later operation, by a change of
 * printer or by the destructor.
 */
#include "Twl-PrintTerminal/printer_link.h"

#include <array>
#include <climits>

#include "Twl-Api/twl_api.h"
#include "Twl-ToolBox/twl_tb_cmd.h"
#include "Twl-ToolBox/twl_tb_lt.h"
#include "toolkit/tool_dialogs/tool_dialog_helpers.h"
#include "platform/core/format.h"
#include "platform/core/last_error.h"

namespace twl::pt {
namespace {

// Open picks between these two by the keep-open time: sends, files and images may wait 5000 ms, a
// poll only 250 ms, because it recurs on the user-interface thread.
constexpr uint32_t kOpenTimeoutKeptMs = 5000;
constexpr uint32_t kOpenTimeoutBriefMs = 250;
constexpr uint32_t kSendTimeoutMs = 1000;
constexpr uint32_t kPollReadTimeoutMs = 100;
constexpr uint32_t kFileTimeoutMs = 10000;

}  // namespace

std::vector<std::string> ApiPrinterChannels::ListPrinters() { return twl::tools::ProductLinePrinters(); }

void* ApiPrinterChannels::Open(const std::string& printer, uint32_t flags, uint32_t timeout_ms) {
  return Twl_Api_Pio_PrinterOpen(printer.c_str(), flags, timeout_ms);
}

bool ApiPrinterChannels::Close(void* channel) { return Twl_Api_Pio_PrinterClose(channel) != 0; }

int ApiPrinterChannels::Write(void* channel, std::span<const uint8_t> bytes, uint32_t timeout_ms) {
  // The count comes back as an int, so a larger size could not be reported.
  if (bytes.size() > INT32_MAX) return -1;
  return Twl_Api_Pio_PrinterWrite(channel, bytes.data(), static_cast<uint32_t>(bytes.size()), timeout_ms);
}

int ApiPrinterChannels::Read(void* channel, std::span<uint8_t> buffer, uint32_t timeout_ms) {
  return Twl_Api_Pio_PrinterRead(channel, buffer.data(), static_cast<uint32_t>(buffer.size()), timeout_ms);
}

bool ApiPrinterChannels::PrintImage(void* channel, const std::string& path, uint32_t timeout_ms) {
  return Twl_Api_Pio_PrinterPrintImage(channel, path.c_str(), timeout_ms) != 0;
}

// The link keeps a reference to `channels` and closes through it in the destructor, so `channels`
// must outlive the link. Either callback may be empty; both are tested before use.
PrinterLink::PrinterLink(PrinterChannels& channels, SentCallback sent, ReceivedCallback received)
    : channels_(channels), sent_(std::move(sent)), received_(std::move(received)) {}

PrinterLink::~PrinterLink() { CloseChannel(); }

void PrinterLink::CloseChannel() {
  if (channel_ == nullptr) return;
  channels_.Close(channel_);
  channel_ = nullptr;
  printer_.clear();
}

// A channel already open to the same printer is reused as it is, so `wake` and the open timeout
// matter only for a new one. The keep-open time is replaced by each successful call: a poll passes
// 0 and thereby also closes a channel that a send had left open.
bool PrinterLink::Open(std::string_view printer, uint32_t keep_open_ms, bool wake) {
  if (channel_ != nullptr && printer_ != printer) CloseChannel();
  if (channel_ == nullptr) {
    printer_ = std::string(printer);
    channel_ = channels_.Open(printer_, wake ? 0 : kApiOpenNoWakeUp,
                              keep_open_ms != 0 ? kOpenTimeoutKeptMs : kOpenTimeoutBriefMs);
    if (channel_ == nullptr) {
      printer_.clear();
      return false;
    }
  }
  keep_open_ms_ = keep_open_ms;
  // Stamped before the work starts, so the operation's own duration counts: a write that takes
  // 3000 ms uses up the 2500 ms, and the channel closes right after it.
  if (keep_open_ms != 0) last_use_ = Twl_Tb_Lt_GetStampMs();
  return true;
}

void PrinterLink::AfterOperation() {
  if (channel_ != nullptr && (keep_open_ms_ == 0 || Twl_Tb_Lt_IsTimeOutMs(last_use_, keep_open_ms_) != 0)) {
    CloseChannel();
  }
}

bool PrinterLink::SendRaw(std::string_view printer, std::span<const uint8_t> bytes) {
  bool sent = false;
  if (Open(printer, kSendKeepOpenMs, false)) {
    const int written = channels_.Write(channel_, bytes, kSendTimeoutMs);
    // The sign is tested first, since -1 converted to size_t would be a huge count.
    sent = written >= 0 && static_cast<size_t>(written) == bytes.size();
    if (sent && sent_) sent_(bytes);
  }
  AfterOperation();
  return sent;
}

bool PrinterLink::SendCoded(std::string_view printer, std::string_view text) {
  if (text.empty()) return false;
  twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text.data(), static_cast<uint32_t>(text.size()));
  const uint8_t* raw = nullptr;
  uint32_t count = 0;
  bool sent = false;
  if (session != nullptr && Twl_Tb_Cmd_GetRaw(session, &raw, &count) != 0) {
    // `raw` comes from the session, so the session ends only after the send. A text that does not
    // compile opens no channel.
    sent = SendRaw(printer, std::span<const uint8_t>(raw, count));
  }
  Twl_Tb_Cmd_Exit(session);
  return sent;
}

// Reads until a read gives nothing or fails. With 40 bytes waiting, the callback gets 32 bytes
// with total 32, then 8 bytes with total 40.
void PrinterLink::Poll(std::string_view printer) {
  if (Open(printer, 0, false)) {
    std::array<uint8_t, kPollChunk> chunk{};
    size_t total = 0;
    for (;;) {
      const int n = channels_.Read(channel_, chunk, kPollReadTimeoutMs);
      if (n <= 0) break;
      // Keeps the span inside the array whatever count the library reports.
      const size_t got = static_cast<size_t>(n) > chunk.size() ? chunk.size() : static_cast<size_t>(n);
      total += got;
      if (received_) received_(std::span<const uint8_t>(chunk.data(), got), total);
    }
  }
  AfterOperation();
}

bool PrinterLink::PrintImage(std::string_view printer, const std::string& path, uint32_t* error) {
  bool printed = false;
  if (Open(printer, kSendKeepOpenMs, true)) printed = channels_.PrintImage(channel_, path, kFileTimeoutMs);
  // Taken before the channel's close can set another.
  if (!printed && error != nullptr) *error = platform::GetLastError();
  AfterOperation();
  return printed;
}

std::string ImageNotPrintedText(std::string_view path, uint32_t error) {
  const char* reason = nullptr;
  // Library and platform error numbers share this switch, so they must stay distinct to compile.
  // The message also carries the number, which still identifies errors that reach the default
  // text.
  switch (error) {
    case kApiErrorInvalidArgument:
      reason = "the picture cannot be rendered: image printing takes pictures of 24 or 32 bits a pixel";
      break;
    case kApiErrorOpenFailed: reason = "no channel to the printer could be opened"; break;
    case kApiErrorWriteFailed: reason = "the printer did not take the image data in time"; break;
    case kApiErrorNoMemory: reason = "out of memory, or the printer's information could not be read"; break;
    case platform::kErrorFileNotFound:
    case platform::kErrorPathNotFound: reason = "the file does not exist"; break;
    case platform::kErrorAccessDenied: reason = "the file cannot be read (access denied, or not a regular file)"; break;
    case platform::kErrorNotSupported: reason = "the file is not a picture of a format that can be decoded"; break;
    case platform::kErrorInvalidData: reason = "the picture is damaged"; break;
    case platform::kErrorFileTooLarge: reason = "the picture is too large to print"; break;
    case platform::kErrorNotEnoughMemory: reason = "out of memory"; break;
    default: reason = "the image could not be printed"; break;
  }
  // The precision bounds the path, as a string_view need not end in a zero.
  return platform::Format("The image\n%.*s\nwas not printed: %s (error 0x%08X).", static_cast<int>(path.size()),
                          path.data(), reason, error);
}

bool PrinterLink::SendFileBytes(std::string_view printer, std::span<const uint8_t> bytes) {
  bool sent = false;
  if (Open(printer, kSendKeepOpenMs, true)) {
    const int written = channels_.Write(channel_, bytes, kFileTimeoutMs);
    sent = written >= 0 && static_cast<size_t>(written) == bytes.size();
  }
  AfterOperation();
  return sent;
}

}  // namespace twl::pt

// Printer channels for the terminal's tests: a printer list, channels that
// open or refuse, and a printer that records what it is sent and hands back
// queued answers in the chunks the terminal asks for.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "Twl-PrintTerminal/printer_link.h"

namespace twl::pt::testing {

// Works through public fields: a test sets `printers`, `answers` and the two failure switches,
// acts, and then checks what was recorded. The channel handle is the address of `open_channels`,
// so it is non-null and the same for every open channel.
class FakeChannels final : public PrinterChannels {
 public:
  struct OpenCall {
    std::string printer;
    uint32_t flags;
    uint32_t timeout_ms;
  };

  std::vector<std::string> ListPrinters() override { return printers; }
  void* Open(const std::string& printer, uint32_t flags, uint32_t timeout_ms) override {
    // Recorded before the refusal, so a test sees the failed attempts too.
    opens.push_back({printer, flags, timeout_ms});
    if (refuse_open) return nullptr;
    ++open_channels;
    return &open_channels;
  }
  bool Close(void* channel) override {
    // Only the handle from Open lowers the count, while `closes` counts each call.
    if (channel == &open_channels) --open_channels;
    ++closes;
    return true;
  }
  int Write(void*, std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    write_timeouts.push_back(timeout_ms);
    written.insert(written.end(), bytes.begin(), bytes.end());
    writes.emplace_back(bytes.begin(), bytes.end());
    // A short write still records all the bytes and merely reports one fewer, 4 for 5.
    return short_write ? static_cast<int>(bytes.size()) - 1 : static_cast<int>(bytes.size());
  }
  // One read never crosses into the next answer: a queued 10 bytes read through a 4-byte buffer
  // come out as 4, 4 and 2. With nothing queued the result is 0.
  int Read(void*, std::span<uint8_t> buffer, uint32_t) override {
    ++reads;
    if (answers.empty()) return 0;
    std::vector<uint8_t>& next = answers.front();
    const size_t n = std::min(buffer.size(), next.size());
    std::copy_n(next.begin(), n, buffer.begin());
    next.erase(next.begin(), next.begin() + static_cast<long>(n));
    if (next.empty()) answers.pop_front();
    return static_cast<int>(n);
  }
  bool PrintImage(void*, const std::string& path, uint32_t) override {
    images.push_back(path);
    return true;
  }

  std::vector<std::string> printers = {"Trevalo M37 Counter", "Trevalo M24 Gate"};
  bool refuse_open = false;
  bool short_write = false;
  std::vector<OpenCall> opens;
  int open_channels = 0;
  int closes = 0;
  int reads = 0;
  std::vector<uint8_t> written;
  std::vector<std::vector<uint8_t>> writes;
  std::vector<uint32_t> write_timeouts;
  std::deque<std::vector<uint8_t>> answers;
  std::vector<std::string> images;
};

}  // namespace twl::pt::testing

// The print terminal's one connection to its printer. The link opens the
// access library's channel on demand and keeps it open for a short time after
// a send, so that a burst of commands shares one channel; a poll (keep-open
// 0) closes it afterwards. Every send of a command reports the bytes sent and
// every poll the bytes received, for the traffic log.
//
// PrinterChannels is what the link needs of the access library, so tests
// give it a channel of their own; ApiPrinterChannels is the library itself.
//
// Threads: a link belongs to the thread that uses it (the terminal's
// user-interface thread); its callbacks run on that thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twl::pt {

class PrinterChannels {
 public:
  virtual ~PrinterChannels() = default;
  // The printers of the product line, in the spooler's order.
  virtual std::vector<std::string> ListPrinters() = 0;
  // A channel, or null when it did not open.
  virtual void* Open(const std::string& printer, uint32_t flags, uint32_t timeout_ms) = 0;
  virtual bool Close(void* channel) = 0;
  // Bytes written (or read) as the access library reports them.
  virtual int Write(void* channel, std::span<const uint8_t> bytes, uint32_t timeout_ms) = 0;
  virtual int Read(void* channel, std::span<uint8_t> buffer, uint32_t timeout_ms) = 0;
  virtual bool PrintImage(void* channel, const std::string& path, uint32_t timeout_ms) = 0;
};

class ApiPrinterChannels final : public PrinterChannels {
 public:
  std::vector<std::string> ListPrinters() override;
  void* Open(const std::string& printer, uint32_t flags, uint32_t timeout_ms) override;
  bool Close(void* channel) override;
  int Write(void* channel, std::span<const uint8_t> bytes, uint32_t timeout_ms) override;
  int Read(void* channel, std::span<uint8_t> buffer, uint32_t timeout_ms) override;
  bool PrintImage(void* channel, const std::string& path, uint32_t timeout_ms) override;
};

// What the terminal tells the user when an image was not printed: the file,
// the reason in words and the access library's error number.
std::string ImageNotPrintedText(std::string_view path, uint32_t error);

// The keep-open time of sends, files and images.
inline constexpr uint32_t kSendKeepOpenMs = 2500;
inline constexpr size_t kPollChunk = 32;

class PrinterLink {
 public:
  using SentCallback = std::function<void(std::span<const uint8_t> bytes)>;
  // A chunk and the bytes received so far in this poll, the chunk included.
  using ReceivedCallback = std::function<void(std::span<const uint8_t> chunk, size_t total)>;

  PrinterLink(PrinterChannels& channels, SentCallback sent, ReceivedCallback received);
  // Closes an open channel.
  ~PrinterLink();
  PrinterLink(const PrinterLink&) = delete;
  PrinterLink& operator=(const PrinterLink&) = delete;

  // Each operation closes the channel afterwards unless it was opened with a
  // keep-open time that has not yet passed since its last use.
  // Writes the bytes (1000 ms); true and reported only when all were written.
  bool SendRaw(std::string_view printer, std::span<const uint8_t> bytes);
  // Compiles the coded text and sends its bytes; an empty text does nothing.
  bool SendCoded(std::string_view printer, std::string_view text);
  // Reads 32-byte chunks (100 ms each) while the printer has bytes.
  void Poll(std::string_view printer);
  // Prints the picture file (10000 ms); not logged. On failure `error`,
  // when given, receives the access library's last error of the failed step
  // (the channel's open or the image printing).
  bool PrintImage(std::string_view printer, const std::string& path, uint32_t* error = nullptr);
  // Writes the bytes of a print file (10000 ms) on a channel opened with
  // wake-up bytes; not reported. False when the channel does not open or
  // not all bytes were written.
  bool SendFileBytes(std::string_view printer, std::span<const uint8_t> bytes);
  // Opens the channel for a print file before the file is read, as the
  // terminal does, so a printer that cannot be reached is found first.
  bool OpenForFile(std::string_view printer) { return Open(printer, kSendKeepOpenMs, true); }
  // The keep-open rule on its own, for an operation that ended early.
  void AfterOperation();

  bool channel_open() const { return channel_ != nullptr; }

 private:
  bool Open(std::string_view printer, uint32_t keep_open_ms, bool wake);
  void CloseChannel();

  PrinterChannels& channels_;
  SentCallback sent_;
  ReceivedCallback received_;
  void* channel_ = nullptr;
  std::string printer_;
  uint32_t keep_open_ms_ = 0;
  uint32_t last_use_ = 0;
};

}  // namespace twl::pt

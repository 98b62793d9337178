// The client end of the print monitor's pipe of one port: opening it with
// retries, the requests of a channel (connect, disconnect, write, read, clear
// input), each with its own sequence number, and the wait for the answer
// that carries that number.
//
// A session belongs to one thread at a time; it is neither copyable nor
// movable (its pipe is its own).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/ipc/pipe.h"

namespace twl::api {

// Every wait for an answer lasts the request's own time-out plus this.
inline constexpr uint32_t kAnswerGraceMs = 2500;

class MonitorPipeSession {
 public:
  // What a request came back with.
  struct Answer {
    bool positive = false;  // status 6
    uint32_t count = 0;     // the answer's count field
    uint32_t copied = 0;    // data bytes copied into the caller's buffer
  };

  MonitorPipeSession() = default;
  ~MonitorPipeSession();
  MonitorPipeSession(const MonitorPipeSession&) = delete;
  MonitorPipeSession& operator=(const MonitorPipeSession&) = delete;

  // Opens the monitor's pipe of `printer_name`'s port and has the monitor
  // accept the connection: the pipe is tried until `timeout_ms` has passed
  // (at least once), then connect requests are sent until max(timeout_ms, 100)
  // ms have passed since the first try. True when connected; false with
  // kApiErrorNoMemory (the printer's information cannot be had) or
  // kApiErrorOpenFailed, the session then closed again. `port_name`, when
  // given, is the printer's port as its level-2 information was just read
  // (by the caller's check of the printer), which is then not read again.
  bool Open(const char* printer_name, uint32_t timeout_ms, const std::optional<std::string>& port_name = {});

  // Sends the disconnect request when the pipe is open, waits for its answer
  // (whatever it says), reads away what is left and closes the pipe. Safe to
  // call on a closed session.
  void Close();

  bool is_open() const { return pipe_ != nullptr; }
  const std::string& pipe_name() const { return pipe_name_; }

  // One write request: the head and `bytes` (at most
  // twl::pipe::kMaxRequestPayload), both of which must go out whole, then the
  // wait. Nothing when they did not go out or no answer came.
  std::optional<Answer> Write(std::span<const uint8_t> bytes, uint32_t timeout_ms);

  // One read request for `buffer.size()` bytes (the bytes waiting on the pipe
  // are read away first). Nothing with `request_sent` false when the request
  // did not go out whole; nothing with it true when no answer came.
  std::optional<Answer> Read(std::span<uint8_t> buffer, uint32_t timeout_ms, bool& request_sent);

  // The clear-input request (after reading away what waits). True on a
  // positive answer.
  bool ClearInput();

  uint32_t sequence() const { return sequence_; }

 private:
  // Sends a 28-byte request and waits `timeout_ms` (plus the grace) for its answer.
  std::optional<Answer> ShortRequest(uint32_t command, uint32_t timeout_ms);
  bool Send(std::span<const uint8_t> bytes, uint32_t wait_ms);
  // Waits for the answer of `sequence`: copies its data into `buffer`, reads
  // away whatever does not fit, and drains the pipe afterwards.
  std::optional<Answer> AwaitAnswer(uint32_t sequence, uint32_t timeout_ms, std::span<uint8_t> buffer);
  // Fills `buffer` from bytes already waiting on the pipe.
  bool ReadWaiting(std::span<uint8_t> buffer);
  // Reads and drops `count` bytes that are already waiting.
  bool Discard(uint32_t count);
  // Reads away everything waiting on the pipe.
  void Drain();

  std::string pipe_name_;
  std::unique_ptr<platform::ipc::PipeClient> pipe_;
  uint32_t sequence_ = 0;  // counted up before each request, so the first carries 1
  bool send_failed_ = false;  // the last short request did not go out
};

// The pipe of a printer's port as the monitor names it: nothing with
// kApiErrorNoMemory when the printer's information cannot be had.
std::optional<std::string> MonitorPipeNameOf(const char* printer_name);

}  // namespace twl::api

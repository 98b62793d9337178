// A stand-in for the print monitor's pipe server of one port, for tests of the
// access library's channel: a thread that serves the pipe's frames as the
// monitor does (the same frame checks, a connected client, a printer behind
// it that records what it is sent and has bytes to hand back), records every
// request, and lets a test script the answer to the next request of a command
// or refuse connections for a while.
//
// The test thread calls the public functions; the serving thread is the
// object's own.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/monitor_pipe/monitor_pipe_protocol.h"
#include "platform/ipc/pipe.h"

namespace twl::api::testing {

struct Request {
  pipe::RequestHead head;
  std::vector<uint8_t> head_bytes;  // the frame as it came, 28 or 36 bytes
  std::vector<uint8_t> payload;
};

// The bytes of an answer to `to`: the 32-byte head with the request's
// sequence (or `sequence` when given) and the data behind it.
std::vector<uint8_t> AnswerBytes(const Request& to, uint32_t status, uint32_t count,
                                 std::span<const uint8_t> data = {}, std::optional<uint32_t> sequence = {});

class FakeMonitor {
 public:
  // Writes what the monitor sends back for a request, in place of its own answer.
  using Reply = std::function<std::vector<uint8_t>(const Request&)>;

  explicit FakeMonitor(std::string_view pipe_name);
  ~FakeMonitor();
  FakeMonitor(const FakeMonitor&) = delete;
  FakeMonitor& operator=(const FakeMonitor&) = delete;

  bool listening() const { return server_ != nullptr; }

  // The next request of `command` gets `reply` (scripts of one command queue up).
  void ScriptNext(pipe::PipeCommand command, Reply reply);
  // The next `times` connect requests (all, for -1) are refused with status 15,
  // as while a print job holds the port.
  void RefuseConnects(int times);
  // Bytes the printer has sent and that wait to be read.
  void SetPrinterOutput(std::string_view bytes);

  std::vector<Request> Requests() const;
  std::vector<uint32_t> Commands() const;
  std::vector<uint8_t> PrinterReceived() const;
  bool client_connected() const { return connected_; }

 private:
  void Serve();
  void HandleFrame(const pipe::RequestHead& head, pipe::RequestCheck check);
  std::vector<uint8_t> HonestAnswer(const Request& request, pipe::RequestCheck check);
  void Send(std::span<const uint8_t> bytes);
  void DropEverything();

  std::unique_ptr<platform::ipc::PipeServer> server_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};

  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  std::map<uint32_t, std::deque<Reply>> scripts_;
  int refuse_connects_ = 0;
  std::vector<uint8_t> printer_received_;
  std::deque<uint8_t> printer_output_;

  std::thread thread_;
};

}  // namespace twl::api::testing

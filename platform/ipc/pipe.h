// Named pipes: a byte stream between one server and one client at a time,
// found by a name such as "\\.\pipe\TREVALO-PRINTMON-PORT-COM1:".
//
// A pipe is a Unix stream socket in the machine root's `pipes` folder (file
// name from PipeFileName()). The server has one instance: while a client holds
// it, every other client that opens the pipe is told "busy" (231) at once. The
// socket file admits only its owner, root and the configured pipe group
// (platform/access), and the server checks each connecting process's
// credentials against access::IsAllowedPeer() and turns away anyone else
// before reading a byte from it; such a client's open fails with 5.
//
// Error numbers (thread last error) on the I/O calls of both ends:
//   109  the other end is gone (closed, died, or the server let the client go)
//   230  server only: no client has connected
//   232  nothing to read and the time-out was 0
//   1460 the time-out passed
// Time-outs are real milliseconds (kInfinite waits without end); they are not
// governed by the replaceable tick counter.
//
// A PipeServer is driven by one thread at a time (one thread of the process,
// shared by all its servers, answers connecting clients and sleeps while none
// comes). A PipeClient belongs to one thread at a time. Neither is copyable;
// destroying one closes its end.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/thread.h"

namespace platform::ipc {

class PipeServer {
 public:
  // Creates the one instance of the named pipe and starts listening. Null with
  // the last error: 123 for an invalid name, 231 while another live server
  // has the name, 5 when the folder or socket cannot be made.
  static std::unique_ptr<PipeServer> Create(std::string_view pipe_name);
  ~PipeServer();
  PipeServer(const PipeServer&) = delete;
  PipeServer& operator=(const PipeServer&) = delete;

  // Never blocks. True when a client holds the instance (it connected just now
  // or earlier); false with 536 while none has come. A connecting client is
  // taken on by this call or by any I/O call below, whichever comes first.
  bool Connect();

  // Lets the client go (it sees 109 once it has read what was sent) and opens
  // the instance to the next client at once. Always true.
  bool Disconnect();

  // Copies up to buffer.size() waiting bytes without consuming them and tells
  // how many are waiting in all. Never blocks; true with 0 when none wait.
  // With an empty buffer it only counts: an end that is gone shows at the
  // next look with a buffer, or the next read.
  bool Peek(std::span<uint8_t> buffer, uint32_t& copied, uint32_t& available);

  // Reads what is waiting, up to buffer.size() bytes, waiting up to
  // `timeout_ms` for the first byte. True with read >= 1 (or 0 for an empty buffer).
  bool Read(std::span<uint8_t> buffer, uint32_t timeout_ms, uint32_t& read);

  // Writes all bytes, waiting up to `timeout_ms` for room. True when all were
  // written; otherwise `written` says how many went.
  bool Write(std::span<const uint8_t> bytes, uint32_t timeout_ms, uint32_t& written);

  // Waits up to `timeout_ms` until the client has read everything written.
  // True when it has (or is gone, and with it the data).
  bool Flush(uint32_t timeout_ms);

  // Sleeps until there is something to look at, at most `timeout_ms`:
  // without a client, one to take on; with one, bytes waiting to be read
  // (at once when some wait already) or the client's end closing. Returns
  // at once when a stop is asked on `stop` (may be null). True when woken by
  // one of these, false when the time passed. Never consumes anything.
  bool WaitForInput(uint32_t timeout_ms, const StopToken* stop);

  // Never blocks. True when a client holds the instance and its end has
  // closed (it ended, died, or closed its handle), whether or not bytes it
  // sent before are still waiting.
  bool ClientHungUp();

 private:
  struct Instance;
  explicit PipeServer(std::unique_ptr<Instance> instance);
  int ClientFd();
  std::unique_ptr<Instance> instance_;
};

class PipeClient {
 public:
  // Opens the named pipe. Null with the last error: 123 invalid name, 2 no
  // server, 231 the instance is taken (or the server did not answer within
  // 2 s), 5 refused (by the socket's file access, by the server's peer check,
  // or because the server runs as a user this machine does not trust).
  static std::unique_ptr<PipeClient> Open(std::string_view pipe_name);
  ~PipeClient();
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  // Sleeps until bytes wait to be read or the server's end is gone, at most
  // `timeout_ms`. True when one of them is so.
  bool WaitReadable(uint32_t timeout_ms);

  // As the server's calls of the same names.
  bool Peek(std::span<uint8_t> buffer, uint32_t& copied, uint32_t& available);
  bool Read(std::span<uint8_t> buffer, uint32_t timeout_ms, uint32_t& read);
  bool Write(std::span<const uint8_t> bytes, uint32_t timeout_ms, uint32_t& written);
  bool Flush(uint32_t timeout_ms);

 private:
  explicit PipeClient(int fd);
  int fd_;
};

// Lets a client that found a pipe missing or busy sleep until trying again is
// worth it: until a server of the name appears or lets its client go. Made
// before the first try, so that a change in between is not missed. Belongs to
// one thread; not copyable.
class PipeWatch {
 public:
  // Never fails: without the system's file notification a Wait just sleeps.
  explicit PipeWatch(std::string_view pipe_name);
  ~PipeWatch();
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;

  // Sleeps `timeout_ms`, or less once the pipe changed since the watch was
  // made or last waited on.
  void Wait(uint32_t timeout_ms);

 private:
  int notify_fd_ = -1;
  std::string file_;
};

// Waits up to `timeout_ms` (0: look once) until the pipe's instance is free.
// True when it was free at the moment of looking (another client may still
// take it first). False with 2 when no server has the name, 121 when the
// time-out passed, or the error of PipeClient::Open().
bool WaitForPipe(std::string_view pipe_name, uint32_t timeout_ms);

}  // namespace platform::ipc

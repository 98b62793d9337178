// The pipe server of a port record (its `ApiManager`): it lends the port to
// one application at a time through the monitor's pipe of the port. A client
// opens the pipe and sends request frames (connect, write, read, clear input,
// reset, disconnect); the server takes the port as the pipe client while a
// client is connected, carries out each request through the input/output
// manager and answers it. A client that goes away, or stays silent for 30 s,
// loses the port; when it had written to the printer, its write stops and the
// printer is reset in-band behind its data before anyone else's byte, so that
// half a ticket of it never prints with the next job. A clean disconnect
// clears the port's hold mark; a lost client leaves it set. The server's state shows in the state
// record's pipe flags.
//
// One thread per server polls the pipe; it never blocks on the pipe and takes
// the port only by the manager's try-lock. Start and Stop are the port
// record's and must not race with each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Twl-PrintMon/io_manager.h"
#include "Twl-PrintMon/log_manager.h"
#include "Twl-PrintMon/print_monitor.h"
#include "platform/core/thread.h"

namespace twl::pm {

// A new pipe is made at most this often (also the delay of the first one).
inline constexpr uint32_t kPipeCreateIntervalMs = 500;
// A connected client that sends nothing this long loses the pipe and the port.
inline constexpr uint32_t kPipeClientSilenceMs = 30000;
// How long the rest of a frame that has begun to arrive is waited for (for a
// payload of n bytes, at least 10 * n ms), before what came is read away.
inline constexpr uint32_t kIncompleteFrameWaitMs = 1000;
// How long Stop waits for the server thread.
inline constexpr uint32_t kPipeServerStopWaitMs = 5000;

class ApiManager final : public PortService {
 public:
  // The server of the pipe of `port_name`, lending the port of `io` for
  // `printer_name`. Both managers are shared with the server thread, which
  // keeps them alive should it outlive Stop.
  ApiManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log, std::string_view printer_name,
             std::string_view port_name);
  // Stops the server thread if it runs.
  ~ApiManager() override;
  ApiManager(const ApiManager&) = delete;
  ApiManager& operator=(const ApiManager&) = delete;

  // Starts the server thread; true when it runs. The pipe appears
  // kPipeCreateIntervalMs after the start.
  bool Start() override;

  // Sets the stop flag and waits up to kPipeServerStopWaitMs for the thread;
  // a thread that does not end in time is abandoned. A client still
  // connected loses its pipe, and the port goes back to the monitor.
  void Stop() override;

  // The pipe's name, as clients open it.
  const std::string& pipe_name() const;

  // What the server thread works on; internal.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  platform::Thread thread_;
};

// The builder of a record's pipe server, for PrintMonitor::Options.
std::unique_ptr<PortService> MakeApiManager(PortRecord& record);

}  // namespace twl::pm

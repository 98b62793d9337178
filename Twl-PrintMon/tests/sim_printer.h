// A printer-sim process for the monitor's tests, on a Unix socket in the
// test's machine root (or a TCP listener on the loopback address, or a
// pseudo-terminal), with its control socket. Every wait is bounded; the
// process is ended (and killed if need be) when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace twl::pm::testing {

// How the host reaches the printer.
enum class SimRoad { kSocket, kTcp, kPty };

class SimPrinter {
 public:
  SimPrinter() = default;
  ~SimPrinter();
  SimPrinter(const SimPrinter&) = delete;
  SimPrinter& operator=(const SimPrinter&) = delete;

  // Starts `program` as an M37 printer (of the QZ edition unless `edition`
  // says "first") with its files in `folder`, on `road`; true once it is
  // ready. Started again, a printer on TCP listens on its port of before.
  bool Start(const std::string& program, const std::filesystem::path& folder, const std::string& model = "M37",
             const std::string& edition = "qz", SimRoad road = SimRoad::kSocket);

  // Kills the process at once (as a power cut would) and waits for its end;
  // Start again with the same folder brings the same printer back.
  void Kill();

  // One control line; the answer line, or nullopt when none came in time.
  std::optional<std::string> Control(const std::string& line);

  // The key=value words of the "status" answer.
  std::map<std::string, std::string> Status();
  // One counter of the status, -1 when missing.
  long Counter(const std::string& key);

  // The height in dot rows of every ticket the printer kept, in the order it
  // printed them (its pictures are numbered), read from each PNG's header.
  std::vector<uint32_t> TicketRows() const;

  const std::filesystem::path& socket_path() const { return socket_path_; }
  const std::filesystem::path& output_folder() const { return output_; }
  // The transport a port is set to for this printer: "sim:PATH",
  // "tcp:127.0.0.1:PORT" or "serial:PTY".
  const std::string& port_transport() const { return port_transport_; }

 private:
  pid_t pid_ = -1;
  std::string port_transport_;
  std::string tcp_port_ = "0";
  std::filesystem::path socket_path_;
  std::filesystem::path control_path_;
  std::filesystem::path output_;
};

}  // namespace twl::pm::testing

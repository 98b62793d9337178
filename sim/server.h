// Serves one simulated printer to the outside: the host's byte stream on a Unix
// stream socket or a TCP listener (one host at a time; the next one waits in
// the listen queue and is served after a disconnect, or once the bytes that a
// host sent before it hung up have all been taken) or on a pseudo-terminal,
// the control interface on a second Unix socket (owner only, peer checked),
// and a log of every byte received. The two listeners differ in their
// listening socket only; a host connection is handled alike on both. The line
// to the host can be unplugged for a while: what either side sends meanwhile
// is lost, and the host's writes still succeed, as on a pulled cable.
// One thread, nothing blocks: every descriptor is non-blocking and answers
// for a host that does not read are bounded. SIGTERM and SIGINT end Run()
// cleanly (state saved, sockets removed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/control.h"
#include "sim/printer.h"

namespace twl::sim {

// Where the host reaches the printer.
enum class HostLink { kUnixSocket, kTcp, kPty };

// A TCP address to listen on: a host name or address (an IPv6 address without
// its brackets) and a port, 0 for any free one.
struct TcpAddress {
  std::string host;
  uint16_t port = 0;
};

// "HOST:PORT" or "[IPv6]:PORT", the port 0..65535; nothing, with `error` set,
// for any other text.
std::optional<TcpAddress> ParseTcpAddress(std::string_view text, std::string& error);
// The address as ParseTcpAddress reads it (an IPv6 address in brackets).
std::string FormatTcpAddress(const TcpAddress& address);

struct ServerOptions {
  HostLink link = HostLink::kUnixSocket;
  std::filesystem::path socket_path;  // kUnixSocket
  TcpAddress tcp_address;             // kTcp
  std::filesystem::path control_path;
  std::optional<std::filesystem::path> byte_log_path;
};

// Answers queued for a host that does not read them; beyond this the host is
// dropped, as a printer whose buffer overflows would stop talking.
inline constexpr size_t kMaxPendingAnswers = 1 << 20;
inline constexpr size_t kMaxControlClients = 8;

class Server final : public TransportControl {
 public:
  Server(Printer& printer, ServerOptions options);
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the log, the sockets or the pseudo-terminal and the signal watch.
  // Returns false with `error` set when any of them cannot be had.
  bool Open(std::string& error);
  // Where hosts reach the printer, once open: the socket path, the TCP
  // address with the port really listened on, or the pseudo-terminal's slave.
  std::string HostAddress() const;
  // Serves until SIGTERM or SIGINT; returns the process exit status.
  int Run();

  bool Disconnect(std::string& error) override;
  void SetSlowReading(uint32_t bytes_per_read, uint32_t delay_ms) override;
  void DropPendingInput() override;
  bool Unplug(uint32_t milliseconds, std::string& error) override;
  std::string Describe() const override;

 private:
  struct ControlClient {
    int fd = -1;
    std::string input;
    std::string output;
    bool discarding = false;  // inside a line that was too long
  };

  bool OpenHostSocket(std::string& error);
  bool OpenTcpListener(std::string& error);
  bool OpenPty(std::string& error);
  // A host that connects (socket or TCP), as opposed to the pseudo-terminal's
  // line that is always there.
  bool ConnectedHosts() const { return options_.link != HostLink::kPty; }
  bool Unplugged() const;
  bool OpenControlSocket(std::string& error);
  void AcceptHost();
  void ReadHost();
  // While unplugged: what the host sends is read as it comes, so its writes
  // go on succeeding, and lost on the line.
  void LoseLineInput();
  // The host has closed its end: what it sent before is still taken, at the
  // link's pace, and the answers to it go nowhere.
  void HostHungUp();
  // Lets a printer whose fault has cleared go on with the bytes it holds.
  void ResumePrinting();
  void QueueAnswers(const std::vector<uint8_t>& answers);
  void FlushHost();
  void CloseHost(const char* why);
  void AcceptControl();
  void ReadControl(ControlClient& client);
  void FlushControl(ControlClient& client);
  void LogBytes(const uint8_t* bytes, size_t count);
  bool ReadingPaused(int& wait_ms) const;

  Printer& printer_;
  ServerOptions options_;
  int signal_fd_ = -1;
  int host_listen_fd_ = -1;
  int host_fd_ = -1;  // connected host or pty master
  bool host_hung_up_ = false;  // host_fd_ is only read to its end
  int pty_slave_fd_ = -1;
  int control_listen_fd_ = -1;
  int log_fd_ = -1;
  bool log_failed_ = false;
  std::string pty_path_;
  uint16_t tcp_port_ = 0;  // the port listened on
  std::vector<uint8_t> host_output_;
  std::vector<ControlClient> control_clients_;
  uint32_t slow_bytes_ = 0;
  uint32_t slow_delay_ms_ = 0;
  uint32_t next_read_tick_ = 0;
  uint64_t connections_ = 0;
  uint64_t disconnects_ = 0;
  bool unplugged_ = false;
  uint32_t unplugged_until_ = 0;
  uint64_t line_lost_bytes_ = 0;         // sent by the host while unplugged
  uint64_t line_lost_answer_bytes_ = 0;  // answers due while unplugged
};

}  // namespace twl::sim

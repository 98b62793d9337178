// Test helper: a pseudo-terminal pair standing for a serial line and the
// device at its far end. The slave side is the line a port opens; the test
// holds the master side. Every wait is bounded. Not thread-safe, except that
// one thread may write the master while another reads the port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <termios.h>

namespace platform::serial::testing {

class PseudoTerminal {
 public:
  PseudoTerminal();  // check ok() before use
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ok() const { return master_ >= 0; }
  const std::string& slave_path() const { return slave_path_; }

  // The slave's line settings as the master reads them.
  termios LineSettings() const;
  // Writes every byte to the line (blocking).
  bool Send(const std::vector<uint8_t>& bytes);
  // Reads `count` bytes that the port wrote, waiting up to `timeout_ms`;
  // fewer when the time ran out.
  std::vector<uint8_t> Receive(size_t count, int timeout_ms = 10000);

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace platform::serial::testing

// Fuzz target of the simulator's control lines. The input is cut into lines at
// '\n', as the control socket does, and each line is run against one printer.
// Every answer must be one line of printable ASCII ("OK", "OK <words>" or
// "ERROR <reason>"), so a client reading line by line never falls out of step
// and no request byte reaches the answer unfiltered; a "status" answer must be
// key=value words; and what reaches the transport must lie in the ranges the
// commands accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/tick.h"
#include "sim/control.h"
#include "sim/printer.h"
#include "sim/tests/sim_test_support.h"

namespace {
using twl::sim::kMaxControlLine;

void Check(bool condition) {
  if (!condition) std::abort();
}

class RecordingTransport final : public twl::sim::TransportControl {
 public:
  bool Disconnect(std::string& error) override {
    if (!connected_) {
      error = "no host is connected";
      return false;
    }
    connected_ = false;
    return true;
  }
  void SetSlowReading(uint32_t bytes_per_read, uint32_t delay_ms) override {
    if (bytes_per_read == 0) {
      Check(delay_ms == 0);
    } else {
      Check(bytes_per_read <= 65536 && delay_ms <= 60'000);
    }
  }
  std::string Describe() const override { return connected_ ? "host=connected" : "host=none"; }

 private:
  bool connected_ = true;
};

void CheckAnswer(std::string_view line, const std::string& answer) {
  Check(answer == "OK" || answer.starts_with("OK ") || answer.starts_with("ERROR "));
  Check(answer.size() <= 4096);
  for (const unsigned char c : answer) Check(c >= 0x20 && c <= 0x7E);
  if (line.size() > kMaxControlLine) Check(answer.starts_with("ERROR "));
  if (answer.starts_with("OK ")) {
    // Only "status" answers with words, and they are all key=value.
    std::string_view words = std::string_view(answer).substr(3);
    while (!words.empty()) {
      const size_t blank = words.find(' ');
      const std::string_view word = words.substr(0, blank);
      const size_t equals = word.find('=');
      Check(equals != std::string_view::npos && equals > 0 && equals + 1 < word.size());
      words.remove_prefix(blank == std::string_view::npos ? words.size() : blank + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::FakeTickCounter clock(1000);
  twl::sim::test_support::MemoryTicketOutput tickets;
  const twl::sim::PrinterKind kind;
  twl::sim::Printer printer(kind, twl::sim::FactoryState(kind), tickets, [](const twl::sim::PrinterState&) {
    return true;
  });
  RecordingTransport transport;

  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    CheckAnswer(line, twl::sim::ExecuteControlLine(line, printer, transport));
    // Time moves between lines, so a silence can end.
    clock.Advance(static_cast<uint32_t>(line.size()) * 1000);
  }
  return 0;
}

/*
 * Hands out channels that lead straight into one simulated printer owned by the opener, and
 * records what passes through them. A channel keeps a reference to the opener and takes its mutex
 * for each operation, so the byte record, the channel count and the printer change together. The
 * opener must outlive its channels.
 */
#include "toolkit/testing/simulated_printer_opener.h"

#include "sim/printer_state.h"

namespace twl::tools::testing {

class SimulatedPrinterOpener::Channel final : public link::PrinterChannel {
 public:
  // Takes no lock: Open() constructs the channel with the mutex already held, and the mutex is not
  // recursive.
  Channel(SimulatedPrinterOpener& owner, std::optional<uint64_t> limit) : owner_(owner), channel_(owner.printer_) {
    channel_.LimitWrites(limit);
  }
  ~Channel() override { Close(); }

  size_t Write(std::span<const uint8_t> bytes, uint32_t timeout_ms) override {
    std::lock_guard lock(owner_.mutex_);
    if (closed_) return 0;
    const size_t taken = channel_.Write(bytes, timeout_ms);
    // Records what the printer took, not what was offered, so a channel cut short by its limit
    // leaves just the accepted part.
    owner_.written_.insert(owner_.written_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(taken));
    return taken;
  }
  size_t Read(std::span<uint8_t> bytes, uint32_t timeout_ms) override {
    std::lock_guard lock(owner_.mutex_);
    return closed_ ? 0 : channel_.Read(bytes, timeout_ms);
  }
  bool ClearInput() override {
    std::lock_guard lock(owner_.mutex_);
    return !closed_ && channel_.ClearInput();
  }
  bool Close() override {
    std::lock_guard lock(owner_.mutex_);
    // Makes closing repeatable: the destructor closes again after an explicit Close(), and the
    // channel must be counted down once.
    if (closed_) return false;
    closed_ = true;
    --owner_.open_channels_;
    return true;
  }

 private:
  SimulatedPrinterOpener& owner_;
  sim::InProcessChannel channel_;
  bool closed_ = false;
};

SimulatedPrinterOpener::SimulatedPrinterOpener()
    : printer_(kind_, sim::FactoryState(kind_), tickets_, [](const sim::PrinterState&) { return true; }) {}

SimulatedPrinterOpener::~SimulatedPrinterOpener() = default;

std::unique_ptr<link::PrinterChannel> SimulatedPrinterOpener::Open(const std::string& printer, uint32_t) {
  std::lock_guard lock(mutex_);
  // Noted before the failure check, so refused attempts are listed as well.
  opened_.push_back(printer);
  if (fail_opens_) return nullptr;
  ++open_channels_;
  return std::make_unique<Channel>(*this, write_limit_);
}

std::string SimulatedPrinterOpener::Control(std::string_view line) {
  // A caller that holds printer_mutex() must let go of it first, or this lock never succeeds.
  std::lock_guard lock(mutex_);
  return sim::ExecuteControlLine(line, printer_, transport_);
}

std::vector<uint8_t> SimulatedPrinterOpener::Written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::vector<std::string> SimulatedPrinterOpener::printers_opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

int SimulatedPrinterOpener::open_channels() const {
  std::lock_guard lock(mutex_);
  return open_channels_;
}

}  // namespace twl::tools::testing

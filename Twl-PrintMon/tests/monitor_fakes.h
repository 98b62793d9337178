// Fakes for the print monitor's tests: a spooler that records what the
// monitor asks of it, and a port monitor whose ports are scripted in memory.
// A fake port may move the replaced tick counter on every call, which is how
// the tests let time-outs of seconds pass without sleeping.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Twl-PrintMon/hold_mark.h"
#include "Twl-PrintMon/spooler_access.h"
#include "common/driver_settings.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/core/tick.h"
#include "platform/spooler/monitor_interface.h"

namespace twl::pm::testing {

using Bytes = std::vector<uint8_t>;

class FakeSpooler final : public SpoolerAccess {
 public:
  struct Write {
    std::string printer;
    std::string value;
    Bytes data;
  };
  struct JobCall {
    uint32_t job_id;
    JobControl control;
  };
  struct StatusText {
    uint32_t job_id;
    std::string text;
  };

  PrinterHandle OpenPrinter(std::string_view printer_name) override {
    std::function<void(int)> hook;
    {
      std::lock_guard lock(mutex);
      ++opens;
      hook = on_open;
    }
    if (hook) hook(opens);
    std::lock_guard lock(mutex);
    if (clock != nullptr && advance_per_open != 0) clock->Advance(advance_per_open);
    if (refuse_open) return nullptr;
    last_opened = std::string(printer_name);
    ++open_handles;
    return reinterpret_cast<PrinterHandle>(static_cast<uintptr_t>(0x1000 + opens));
  }
  void ClosePrinter(PrinterHandle printer) override {
    std::lock_guard lock(mutex);
    if (printer != nullptr) --open_handles;
  }
  bool SetJob(PrinterHandle printer, uint32_t job_id, JobControl control) override {
    std::lock_guard lock(mutex);
    if (printer == nullptr) return false;
    jobs.push_back({job_id, control});
    return true;
  }
  bool SetJobStatusText(PrinterHandle printer, uint32_t job_id, std::string_view text) override {
    std::lock_guard lock(mutex);
    if (printer == nullptr) return false;
    status_texts.push_back({job_id, std::string(text)});
    return true;
  }
  bool JobDeleted(PrinterHandle, uint32_t job_id) override {
    std::lock_guard lock(mutex);
    return deleted_jobs.contains(job_id);
  }
  bool ServiceStopping() override { return stopping.load(); }
  bool ClearQueue(std::string_view printer_name) override {
    std::lock_guard lock(mutex);
    purges.emplace_back(printer_name);
    return true;
  }
  void ClearStatusWord(std::string_view printer_name) override {
    std::lock_guard lock(mutex);
    status_clears.emplace_back(printer_name);
  }
  bool PrinterUsesPort(std::string_view printer_name, std::string_view port_name) override {
    std::lock_guard lock(mutex);
    const auto now = ports_now.find(std::string(printer_name));
    return now == ports_now.end() || now->second == port_name;
  }
  bool ReadSettings(std::string_view, DriverSettings& out) override {
    std::lock_guard lock(mutex);
    if (!settings_readable) return false;
    out = settings;
    return true;
  }
  bool WritePrinterData(std::string_view printer_name, std::string_view value_name,
                        std::span<const uint8_t> data) override {
    std::lock_guard lock(mutex);
    writes.push_back({std::string(printer_name), std::string(value_name), Bytes(data.begin(), data.end())});
    return true;
  }
  bool DeletePrinterData(std::string_view printer_name, std::string_view value_name) override {
    std::lock_guard lock(mutex);
    deletes.push_back({std::string(printer_name), std::string(value_name), {}});
    return true;
  }

  size_t WriteCount() {
    std::lock_guard lock(mutex);
    return writes.size();
  }
  Bytes LastWrite(std::string_view value) {
    std::lock_guard lock(mutex);
    for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
      if (it->value == value) return it->data;
    }
    return {};
  }

  std::mutex mutex;
  platform::FakeTickCounter* clock = nullptr;
  uint32_t advance_per_open = 0;
  std::function<void(int)> on_open;  // called with the number of the open, before it is made
  bool refuse_open = false;
  bool settings_readable = true;
  // The port a printer prints to now, "" once it is deleted; a printer not
  // named here stays on every port it is opened on.
  std::map<std::string, std::string> ports_now;
  DriverSettings settings{};
  int opens = 0;
  int open_handles = 0;
  std::string last_opened;
  std::vector<JobCall> jobs;
  std::vector<StatusText> status_texts;
  std::set<uint32_t> deleted_jobs;  // jobs a user deleted
  std::atomic<bool> stopping{false};  // the service stops
  std::vector<std::string> purges;
  std::vector<std::string> status_clears;
  std::vector<Write> writes;
  std::vector<Write> deletes;
};

// One scripted port. The static table below dispatches to the port named in
// OpenPort; the port's handle is the FakePort itself.
class FakePort {
 public:
  explicit FakePort(std::string port_name) : name(std::move(port_name)) {
    std::lock_guard lock(RegistryMutex());
    Registry()[name] = this;
  }
  ~FakePort() {
    std::lock_guard lock(RegistryMutex());
    Registry().erase(name);
  }
  FakePort(const FakePort&) = delete;
  FakePort& operator=(const FakePort&) = delete;

  // Bytes the printer "sends", handed out by ReadPort.
  void Send(const Bytes& bytes) {
    std::lock_guard lock(mutex);
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
  }
  Bytes Received() {
    std::lock_guard lock(mutex);
    return received;
  }

  static const platform::spooler::PortMonitorTable& Table() {
    static const platform::spooler::PortMonitorTable table{
        sizeof(platform::spooler::PortMonitorTable),
        &DoOpenPort,
        &DoStartDocPort,
        &DoWritePort,
        &DoReadPort,
        &DoEndDocPort,
        &DoClosePort,
        &DoSetPortTimeOuts,
        &DoGetPrinterDataFromPort};
    return table;
  }
  // The same with this platform's readiness wait, which tells whether the
  // printer has sent anything (it waits for nothing).
  static const platform::spooler::PortMonitorTable& TableWithWait() {
    static const platform::spooler::PortMonitorTable table = [] {
      platform::spooler::PortMonitorTable with = Table();
      with.WaitPortReadable = &DoWaitPortReadable;
      return with;
    }();
    return table;
  }

  std::string name;
  std::mutex mutex;
  platform::FakeTickCounter* clock = nullptr;
  // Behaviour.
  bool refuse_open = false;
  bool refuse_start_doc = false;
  bool vanished = false;             // every write and read fails, as a lost link's
  bool vanish_when_drained = false;  // the link is lost once what the printer sent has been read
  bool reset_refused = false;        // the reset request fails (the printer cannot be reached)
  bool reset_request_unsupported = false;  // a serial line's or network printer's port: no reset request
  uint32_t accept_per_write = 0xFFFFFFFF;  // bytes taken by one WritePort
  uint32_t advance_per_write = 0;    // ticks each WritePort lets pass
  uint32_t advance_per_read = 0;     // ticks each ReadPort lets pass
  uint32_t deliver_per_read = 0xFFFFFFFF;  // bytes one ReadPort hands out at most
  bool endless_talk = false;         // ReadPort always returns bytes
  // The printer's answer to the bytes of one WritePort call, queued for
  // ReadPort (runs under the port's mutex).
  std::function<Bytes(const Bytes&)> respond;
  // Called at each reset request that the port takes (under the port's mutex).
  std::function<void()> on_reset;
  // Record.
  int opens = 0;
  int closes = 0;
  int start_docs = 0;
  int end_docs = 0;
  int timeout_sets = 0;
  int resets = 0;
  std::vector<size_t> reset_at;  // bytes received when each reset was made
  int write_calls = 0;
  int read_calls = 0;
  std::vector<uint32_t> read_asks;
  std::vector<uint32_t> write_asks;
  std::vector<platform::spooler::CommTimeouts> write_timeouts;  // in force at each WritePort
  platform::spooler::CommTimeouts timeouts{};                    // the last ones set
  int readiness_looks = 0;
  std::vector<uint32_t> start_doc_levels;
  std::vector<std::string> start_doc_printers;
  bool open = false;
  Bytes received;
  std::deque<uint8_t> incoming;

 private:
  static std::map<std::string, FakePort*>& Registry() {
    static std::map<std::string, FakePort*> registry;
    return registry;
  }
  static std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
  }
  static FakePort* Of(void* port) { return static_cast<FakePort*>(port); }

  static int32_t DoOpenPort(const char* port_name, platform::spooler::PortHandle* out) {
    FakePort* port = nullptr;
    {
      std::lock_guard lock(RegistryMutex());
      const auto it = Registry().find(port_name);
      if (it != Registry().end()) port = it->second;
    }
    if (port == nullptr) return 0;
    std::lock_guard lock(port->mutex);
    if (port->refuse_open) return 0;
    ++port->opens;
    port->open = true;
    *out = port;
    return 1;
  }
  static int32_t DoStartDocPort(platform::spooler::PortHandle handle, const char* printer, uint32_t, uint32_t level,
                                const void*) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    if (port->refuse_start_doc) return 0;
    ++port->start_docs;
    port->start_doc_levels.push_back(level);
    port->start_doc_printers.emplace_back(printer);
    return 1;
  }
  static int32_t DoWritePort(platform::spooler::PortHandle handle, const uint8_t* bytes, uint32_t count,
                             uint32_t* written) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    ++port->write_calls;
    port->write_asks.push_back(count);
    port->write_timeouts.push_back(port->timeouts);
    if (port->clock != nullptr && port->advance_per_write != 0) port->clock->Advance(port->advance_per_write);
    *written = 0;
    if (port->vanished) {
      platform::SetLastError(platform::kErrorBrokenPipe);
      return 0;
    }
    const uint32_t n = std::min(count, port->accept_per_write);
    port->received.insert(port->received.end(), bytes, bytes + n);
    if (port->respond) {
      const Bytes answer = port->respond(Bytes(bytes, bytes + n));
      port->incoming.insert(port->incoming.end(), answer.begin(), answer.end());
    }
    *written = n;
    return 1;
  }
  static int32_t DoReadPort(platform::spooler::PortHandle handle, uint8_t* buffer, uint32_t count, uint32_t* read) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    ++port->read_calls;
    port->read_asks.push_back(count);
    if (port->clock != nullptr && port->advance_per_read != 0) port->clock->Advance(port->advance_per_read);
    *read = 0;
    if (port->vanished) {
      platform::SetLastError(platform::kErrorBrokenPipe);
      return 0;
    }
    if (port->endless_talk) {
      std::memset(buffer, 0x55, count);
      *read = count;
      return 1;
    }
    uint32_t n = 0;
    while (n < count && n < port->deliver_per_read && !port->incoming.empty()) {
      buffer[n++] = port->incoming.front();
      port->incoming.pop_front();
    }
    *read = n;
    if (n > 0 && port->incoming.empty() && std::exchange(port->vanish_when_drained, false)) port->vanished = true;
    return 1;
  }
  static int32_t DoEndDocPort(platform::spooler::PortHandle handle) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    ++port->end_docs;
    return 1;
  }
  static int32_t DoClosePort(platform::spooler::PortHandle handle) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    ++port->closes;
    port->open = false;
    return 1;
  }
  static int32_t DoSetPortTimeOuts(platform::spooler::PortHandle handle,
                                   const platform::spooler::CommTimeouts* timeouts, uint32_t) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    ++port->timeout_sets;
    port->timeouts = *timeouts;
    return 1;
  }
  // Nothing arrives while it waits: the time passes on the clock.
  static int32_t DoWaitPortReadable(platform::spooler::PortHandle handle, uint32_t timeout_ms) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    ++port->readiness_looks;
    if (port->endless_talk || (!port->incoming.empty() && !port->vanished)) return 1;
    if (port->clock != nullptr) port->clock->Advance(timeout_ms);
    return 0;
  }
  static int32_t DoGetPrinterDataFromPort(platform::spooler::PortHandle handle, uint32_t control_id, const char*,
                                          const uint8_t* in, uint32_t in_size, uint8_t*, uint32_t, uint32_t*) {
    FakePort* port = Of(handle);
    std::lock_guard lock(port->mutex);
    if (port->reset_request_unsupported) {
      platform::SetLastError(platform::kErrorNotSupported);
      return 0;
    }
    if (port->reset_refused) {
      platform::SetLastError(platform::kErrorFileNotFound);
      return 0;
    }
    if (control_id == platform::spooler::kControlSetInformation && in_size == 1 &&
        in[0] == platform::spooler::kParallelInit) {
      ++port->resets;
      port->reset_at.push_back(port->received.size());
      if (port->on_reset) port->on_reset();
    }
    return 1;
  }
};

// Whether the port's hold mark is in the machine root, as the next start of
// the monitor would find it.
inline bool HoldMarkLeft(std::string_view port_name) {
  return std::filesystem::exists(platform::MachineFolderPath(platform::MachineFolder::kHoldMarks) /
                                 HoldMarkFileName(port_name));
}

}  // namespace twl::pm::testing

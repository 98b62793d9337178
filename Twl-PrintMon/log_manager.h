// The log manager of a port record: it keeps the port log file (when the
// settings ask for one) and the monitor state record `PrintMonInfo`, which it
// publishes as printer data at every change so that tools in other processes
// can watch the port (SpoolerAccess::PublishPrinterData: in memory the
// machine's processes share, so a change costs no registry write). Every
// manager of the record reports through it.
//
// Thread-safe: every call runs under the manager's own lock, so lines never
// mix and each published record is one consistent snapshot. Begin and End are
// the owner's and must not race with each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Twl-PrintMon/log_format.h"
#include "Twl-PrintMon/spooler_access.h"
#include "common/driver_settings.h"
#include "common/print_mon_info.h"
#include "platform/core/critical_section.h"

namespace twl::pm {

// The machine's local time now; replaceable so tests get fixed stamps.
using LocalClock = std::function<LocalTime()>;
LocalTime SystemLocalTime();

// The folder the port logs go to: the settings' `DataLoggingDirectory` when
// it names an existing folder (a Windows-form path under the machine root, or
// an absolute path), else the service's own log folder in the machine root,
// created when missing. Nullopt when neither can be had.
std::optional<std::filesystem::path> ResolveLogFolder(std::string_view configured_directory);

// The service's own log folder: Windows/System32/LogFiles/Twl_PrintMon in the
// machine root. Does not touch the disk.
std::filesystem::path DefaultLogFolder();

// Deletes the port logs in `folder` (regular files with names LogFileName
// makes; links and other files are left alone) last written more than
// `retention_days` days before `now`. 0 days keeps every log. Returns the
// number deleted.
size_t DeleteExpiredLogs(const std::filesystem::path& folder, uint32_t retention_days,
                         std::filesystem::file_time_type now);

class LogManager {
 public:
  // `spooler` receives the published state record (may be null: the record is
  // then kept in memory only). `clock` stamps the log lines and names files.
  explicit LogManager(SpoolerAccess* spooler, LocalClock clock = SystemLocalTime);
  ~LogManager();
  LogManager(const LogManager&) = delete;
  LogManager& operator=(const LogManager&) = delete;

  // Sets the initial state record, opens the log file when `settings` enable
  // logging (after deleting expired logs), and publishes the record.
  void Begin(std::string_view printer_name, std::string_view port_name, const DriverSettings& settings);

  // Closes the log file, resets the state record to its initial state and
  // publishes it once more. Afterwards the manager is silent: later reports
  // change the kept record only, so a record torn down never overwrites what
  // a newer record of the same printer publishes.
  void End();

  // Whether a log file is open, so that a caller makes the texts of its
  // traffic lines only when they are written.
  bool LogsTraffic() const;
  // One text line (traffic lines are always written while a file is open).
  // A change of the local date first begins a new file.
  void TrafficLine(std::string_view writer, std::string_view text);
  // The dump of a block; nothing when no file is open.
  void Dump(std::span<const uint8_t> bytes, char mark);

  // Setters of the state record. One whose value equals the current one
  // changes nothing and writes nothing; otherwise the field (and its tick,
  // where it has one, and the tick of the last change) is stored, the record
  // published and, unless the settings ask for traffic only, the state line
  // logged. Flag setters set (`on`) or clear the given bits.
  void SetIoEvent(uint32_t event);
  void SetIoFlags(uint32_t bits, bool on);
  void SetLockOwner(uint32_t owner);
  void SetApiFlags(uint32_t bits, bool on);
  void SetPmpCall(uint32_t call);
  void SetPmpFlags(uint32_t bits, bool on);
  void SetPrintEvent(uint32_t event);
  void SetPrintFlags(uint32_t bits, bool on);
  void SetDatFlags(uint32_t bits, bool on);
  // The totals always change, so each count publishes the record.
  void CountPrinted();
  void CountWriteFailure();
  void CountCancelled();

  // A copy of the current state record.
  PrintMonInfo Snapshot() const;
  // The path of the open log file, if any.
  std::optional<std::filesystem::path> LogFilePath() const;

 private:
  struct State {
    uint32_t last_change_tick = 0;
    uint32_t lock_owner = 0;
    uint32_t lock_owner_tick = 0;
    uint32_t io_flags = 0;
    uint32_t io_event = 0;
    uint32_t io_event_tick = 0;
    uint32_t api_flags = 0;
    uint32_t pmp_flags = 0;
    uint32_t pmp_call = 0;
    uint32_t pmp_call_tick = 0;
    uint32_t print_flags = 0;
    uint32_t print_event = 0;
    uint32_t print_event_tick = 0;
    uint32_t documents_printed = 0;
    uint32_t write_failures = 0;
    uint32_t documents_cancelled = 0;
    uint32_t dat_flags = 0;
  };

  void ResetState();
  PrintMonInfo Encode() const;
  void Publish();
  void OpenLogFile();
  void CloseLogFile();
  void WriteLine(std::string_view writer, std::string_view text);
  // Whether state lines are written: a file is open and the settings ask for
  // more than the traffic. Their texts are made only then.
  bool LogsStates() const;
  void StateLine(std::string_view writer, std::string_view text);
  // Stores a code field; false when it was already that value.
  bool SetCode(uint32_t& field, uint32_t* tick, uint32_t value);
  bool SetBits(uint32_t& field, uint32_t bits, bool on);
  void Changed();

  SpoolerAccess* spooler_;
  LocalClock clock_;
  mutable platform::CriticalSection section_;
  std::string printer_name_;
  std::string port_name_;
  DriverSettings settings_{};
  State state_;
  bool publishing_ = false;
  std::FILE* file_ = nullptr;
  std::filesystem::path file_path_;
  LocalTime file_date_;
};

}  // namespace twl::pm

/*
 * Keeps one state record and at most one open log file per LogManager and feeds both from the
 * reports it gets. Setters store and publish a real change through SetCode or SetBits and then log
 * a state line; the counters go straight to Changed, and traffic lines and dumps touch the file
 * only. Apart from construction and destruction, public calls take section_, and the private
 * helpers rely on it being held. Before Begin and after End nothing is published and no file is
 * open. The free functions choose the log folder and clear it of old logs.
 */
#include "Twl-PrintMon/log_manager.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include "Twl-ToolBox/twl_tb_lt.h"
#include "platform/core/format.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"

namespace twl::pm {
namespace fs = std::filesystem;

LocalTime SystemLocalTime() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  // localtime_r fills the caller's own struct, so threads do not share a result buffer as with
  // localtime.
  localtime_r(&seconds, &parts);
  const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
  auto millisecond = std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count();
  // Should to_time_t round up, the difference is negative; 0 keeps the stamp at three digits.
  if (millisecond < 0 || millisecond > 999) millisecond = 0;
  // tm counts years from 1900 and months from 0, LocalTime from year 0 and month 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
          static_cast<int>(millisecond)};
}

fs::path DefaultLogFolder() {
  return platform::MachineFolderPath(platform::MachineFolder::kSystem32) / "LogFiles" / "Twl_PrintMon";
}

// A configured folder is used only if it exists and is never created; just the default folder is.
// "D:\Logs" is translated to a machine path, "/var/log/x" is taken as it stands, and "logs" leaves
// `folder` empty and ends at the default. The error_code overloads keep file system failures from
// throwing.
std::optional<fs::path> ResolveLogFolder(std::string_view configured_directory) {
  std::error_code error;
  if (!configured_directory.empty()) {
    std::optional<fs::path> folder;
    if (configured_directory.front() == '/') {
      folder = fs::path(configured_directory);
    } else if (configured_directory.front() == '\\' ||
               (configured_directory.size() >= 2 && configured_directory[1] == ':')) {
      folder = platform::WindowsPathToMachinePath(configured_directory);
    }
    // A relative folder would depend on the service's working directory: the
    // default is the only sound choice then.
    if (folder && fs::is_directory(*folder, error)) return folder;
  }
  const fs::path folder = DefaultLogFolder();
  // Port traffic is print data: the service's own folder admits its user and
  // group only.
  if (fs::create_directories(folder, error)) {
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace, error);
  }
  // Decides by what is there now, so a folder that already existed, for which the call above
  // returns false, still counts.
  if (!fs::is_directory(folder, error)) return std::nullopt;
  return folder;
}

size_t DeleteExpiredLogs(const fs::path& folder, uint32_t retention_days, fs::file_time_type now) {
  if (retention_days == 0) return 0;
  // Widened first, because from 49711 days on the seconds no longer fit into 32 bits.
  const auto keep_for = std::chrono::seconds(static_cast<int64_t>(retention_days) * 86400);
  size_t deleted = 0;
  std::error_code error;
  // A folder that cannot be read sets `error` and ends the loop; the logs deleted so far still
  // count.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    if (!IsLogFileName(path.filename().string())) continue;
    std::error_code status_error;
    // Only the logs themselves: a link of that name may point anywhere.
    if (!fs::is_regular_file(fs::symlink_status(path, status_error))) continue;
    const fs::file_time_type written = fs::last_write_time(path, status_error);
    // A log exactly as old as the limit stays: with 7 days, one written 604800 seconds ago is
    // kept. A file whose time cannot be read is kept too.
    if (status_error || now - written <= keep_for) continue;
    // Failure to delete one log is not counted and does not stop the others.
    if (fs::remove(path, status_error)) ++deleted;
  }
  return deleted;
}

namespace {

// Creates a new file and never opens an existing one: no link is followed
// and nothing that is already there (another record's log, or a file planted
// under the name) is emptied.
std::FILE* CreateNewFile(const fs::path& path) { return std::fopen(path.c_str(), "wbx"); }

// Name with a number before the extension, for a second log begun within the
// same second (two printers on one port).
fs::path NumberedPath(const fs::path& folder, const std::string& name, int number) {
  if (number == 1) return folder / name;
  // The last dot is the one of the extension, even if the port name has dots: number 2 turns
  // "Twl_Pm_A.B_20240305_140709.log" into "Twl_Pm_A.B_20240305_140709_2.log". IsLogFileName
  // accepts the result, so such logs expire as well.
  const size_t dot = name.rfind('.');
  return folder / (name.substr(0, dot) + platform::Format("_%d", number) + name.substr(dot));
}

std::string DisplayPath(const fs::path& path) {
  // A path without a Windows form is shown as the machine path.
  if (std::optional<std::string> windows = platform::MachinePathToWindowsPath(path)) return *windows;
  return path.string();
}

}  // namespace

// publishing_ is still false, so construction sets the first ticks but sends nothing to the
// spooler.
LogManager::LogManager(SpoolerAccess* spooler, LocalClock clock) : spooler_(spooler), clock_(std::move(clock)) {
  ResetState();
}

LogManager::~LogManager() { CloseLogFile(); }

// Names and settings are stored first because OpenLogFile and Publish read them. A second Begin
// without End is possible: OpenLogFile closes the earlier file.
void LogManager::Begin(std::string_view printer_name, std::string_view port_name, const DriverSettings& settings) {
  platform::CriticalSectionLock lock(section_);
  printer_name_ = printer_name;
  port_name_ = port_name;
  settings_ = settings;
  ResetState();
  publishing_ = true;
  OpenLogFile();
  Publish();
}

void LogManager::End() {
  platform::CriticalSectionLock lock(section_);
  CloseLogFile();
  ResetState();
  // Must run before publishing_ is cleared, or the reset record would not go out.
  Publish();
  publishing_ = false;
}

void LogManager::ResetState() {
  // Read once, so the ticks set here are equal.
  const uint32_t now = Twl_Tb_Lt_GetStampMs();
  state_ = State{};
  state_.last_change_tick = now;
  state_.lock_owner_tick = now;
  state_.io_event_tick = now;
  state_.pmp_call_tick = now;
}

PrintMonInfo LogManager::Encode() const {
  // Starts from an empty value, so a field not assigned below holds no stray content. The caller
  // must hold section_ for the fields to belong together.
  PrintMonInfo info{};
  info.Size = kPrintMonInfoSize;
  info.Version = kPrintMonInfoVersion;
  info.LastChangeTick = state_.last_change_tick;
  info.LockOwner = state_.lock_owner;
  info.LockOwnerTick = state_.lock_owner_tick;
  info.IoFlags = state_.io_flags;
  info.IoEvent = state_.io_event;
  info.IoEventTick = state_.io_event_tick;
  info.ApiFlags = state_.api_flags;
  info.PmpFlags = state_.pmp_flags;
  info.PmpCall = state_.pmp_call;
  info.PmpCallTick = state_.pmp_call_tick;
  info.PrintFlags = state_.print_flags;
  info.PrintEvent = state_.print_event;
  info.PrintEventTick = state_.print_event_tick;
  info.DocumentsPrinted = state_.documents_printed;
  info.WriteFailures = state_.write_failures;
  info.DocumentsCancelled = state_.documents_cancelled;
  info.DatFlags = state_.dat_flags;
  return info;
}

void LogManager::Publish() {
  // Setters still change state_ when this returns early, so Snapshot stays current without a
  // spooler or after End.
  if (!publishing_ || spooler_ == nullptr) return;
  const PrintMonInfo info = Encode();
  // A value that cannot be written is simply older; the next change tries again.
  spooler_->PublishPrinterData(printer_name_, kPrintMonInfoValueName,
                               std::span(reinterpret_cast<const uint8_t*>(&info), sizeof(info)));
}

// Called by Begin and, when the date changes, by WriteLine. The old file is closed first, so an
// early return leaves no file open and the log methods then write nothing.
void LogManager::OpenLogFile() {
  CloseLogFile();
  if (settings_.DataLogging == 0) return;
  char configured[kLoggingDirectoryCapacity];
  std::memcpy(configured, settings_.DataLoggingDirectory, sizeof(configured));
  // Ends the text even if the settings field is filled to its last byte; without this, reading it
  // would run past the buffer.
  configured[sizeof(configured) - 1] = '\0';
  const std::optional<fs::path> folder = ResolveLogFolder(configured);
  if (!folder) return;
  // Uses the file system's clock rather than clock_, since the ages are compared with file times.
  // It runs at each opening, so a port in use for days also clears old logs.
  DeleteExpiredLogs(*folder, settings_.MaxLoggingTime, fs::file_time_type::clock::now());

  const LocalTime now = clock_();
  const std::string name = LogFileName(port_name_, now);
  // Tries the plain name, then "_2" up to "_99". Only a name already taken leads to the next
  // number; another error, such as a missing write permission, would meet each number alike and
  // ends the search.
  for (int number = 1; number <= 99 && file_ == nullptr; ++number) {
    const fs::path path = NumberedPath(*folder, name, number);
    // Cleared so that an EEXIST left from an earlier call is not taken for this one's result.
    errno = 0;
    file_ = CreateNewFile(path);
    if (file_ != nullptr) {
      file_path_ = path;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (file_ == nullptr) return;
  // The same moment serves the file name, the date check in WriteLine and the first line, so they
  // agree even around midnight.
  file_date_ = now;
  const std::string line = FormatLogLine(now, kWriterLog, "LOG-FILE " + DisplayPath(file_path_));
  std::fwrite(line.data(), 1, line.size(), file_);
  // Flushed after each write, so other processes can read the line at once and it is not lost in
  // the buffer if the service dies.
  std::fflush(file_);
}

void LogManager::CloseLogFile() {
  // fclose must not get a null pointer. Clearing file_ makes a repeated call harmless, as when the
  // destructor follows End.
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  file_path_.clear();
}

void LogManager::WriteLine(std::string_view writer, std::string_view text) {
  if (file_ == nullptr) return;
  LocalTime now = clock_();
  // Any other date starts a new file, also an earlier one after the clock was set back. If the new
  // file cannot be opened, this line is dropped and logging stays off until the next Begin.
  if (!now.SameDate(file_date_)) {
    OpenLogFile();
    if (file_ == nullptr) return;
    // Read again so that this line is not stamped earlier than the LOG-FILE line just written.
    now = clock_();
  }
  const std::string line = FormatLogLine(now, writer, text);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

// Takes no lock of its own; the setters and counters call it with section_ held.
bool LogManager::LogsStates() const { return file_ != nullptr && settings_.DataLoggingIoOnly == 0; }

void LogManager::StateLine(std::string_view writer, std::string_view text) {
  if (!LogsStates()) return;
  WriteLine(writer, text);
}

bool LogManager::LogsTraffic() const {
  platform::CriticalSectionLock lock(section_);
  // The answer may be outdated once the lock is released, so TrafficLine and Dump test file_
  // again.
  return file_ != nullptr;
}

void LogManager::TrafficLine(std::string_view writer, std::string_view text) {
  platform::CriticalSectionLock lock(section_);
  WriteLine(writer, text);
}

void LogManager::Dump(std::span<const uint8_t> bytes, char mark) {
  platform::CriticalSectionLock lock(section_);
  if (file_ == nullptr || bytes.empty()) return;
  // The date is not checked here: a dump goes to the file that is open, and only the next text
  // line moves on to a new day's file. MaxDataSize is the limit in KB, with 0 for none.
  const std::string dump = FormatHexDump(bytes, mark, settings_.MaxDataSize);
  std::fwrite(dump.data(), 1, dump.size(), file_);
  std::fflush(file_);
}

bool LogManager::SetCode(uint32_t& field, uint32_t* tick, uint32_t value) {
  // Returning false for an equal value also keeps the setters from logging a repeated line.
  if (field == value) return false;
  field = value;
  // Field and tick are stored before Changed publishes, so the record that goes out already holds
  // both.
  if (tick != nullptr) *tick = Twl_Tb_Lt_GetStampMs();
  Changed();
  return true;
}

bool LogManager::SetBits(uint32_t& field, uint32_t bits, bool on) {
  // Builds the whole new value and lets SetCode compare it: 5 with bit 2 set gives 7, 7 with bit 1
  // cleared gives 6, and setting a bit already set changes nothing. Flags pass no tick, so only
  // last_change_tick moves.
  return SetCode(field, nullptr, on ? field | bits : field & ~bits);
}

void LogManager::Changed() {
  state_.last_change_tick = Twl_Tb_Lt_GetStampMs();
  Publish();
}

void LogManager::SetIoEvent(uint32_t event) {
  platform::CriticalSectionLock lock(section_);
  // SetCode must stand first: && skips its right side, so with LogsStates in front the state would
  // not change while no log is open.
  if (SetCode(state_.io_event, &state_.io_event_tick, event) && LogsStates()) StateLine(kWriterIo, IoEventText(event));
}

void LogManager::SetIoFlags(uint32_t bits, bool on) {
  platform::CriticalSectionLock lock(section_);
  // The line shows the complete flag word after the change, not just the bits passed in.
  if (SetBits(state_.io_flags, bits, on) && LogsStates()) StateLine(kWriterIo, IoFlagsText(state_.io_flags));
}

void LogManager::SetLockOwner(uint32_t owner) {
  platform::CriticalSectionLock lock(section_);
  // Lock changes appear under the I/O writer; there is no writer name for the lock itself.
  if (SetCode(state_.lock_owner, &state_.lock_owner_tick, owner) && LogsStates()) StateLine(kWriterIo, LockOwnerText(owner));
}

void LogManager::SetApiFlags(uint32_t bits, bool on) {
  platform::CriticalSectionLock lock(section_);
  if (SetBits(state_.api_flags, bits, on) && LogsStates()) StateLine(kWriterApi, ApiFlagsText(state_.api_flags));
}

void LogManager::SetPmpCall(uint32_t call) {
  platform::CriticalSectionLock lock(section_);
  if (SetCode(state_.pmp_call, &state_.pmp_call_tick, call) && LogsStates()) StateLine(kWriterPmp, PmpCallText(call));
}

void LogManager::SetPmpFlags(uint32_t bits, bool on) {
  platform::CriticalSectionLock lock(section_);
  if (SetBits(state_.pmp_flags, bits, on) && LogsStates()) StateLine(kWriterPmp, PmpFlagsText(state_.pmp_flags));
}

void LogManager::SetPrintEvent(uint32_t event) {
  platform::CriticalSectionLock lock(section_);
  if (SetCode(state_.print_event, &state_.print_event_tick, event) && LogsStates()) StateLine(kWriterPrint, PrintEventText(event));
}

void LogManager::SetPrintFlags(uint32_t bits, bool on) {
  platform::CriticalSectionLock lock(section_);
  if (SetBits(state_.print_flags, bits, on) && LogsStates()) StateLine(kWriterPrint, PrintFlagsText(state_.print_flags));
}

void LogManager::SetDatFlags(uint32_t bits, bool on) {
  platform::CriticalSectionLock lock(section_);
  if (SetBits(state_.dat_flags, bits, on) && LogsStates()) StateLine(kWriterDat, DatFlagsText(state_.dat_flags));
}

void LogManager::CountPrinted() {
  platform::CriticalSectionLock lock(section_);
  ++state_.documents_printed;
  // Called directly, as a total has no equal value to skip. The record is published before the
  // line is logged, as with the setters.
  Changed();
  if (LogsStates()) StateLine(kWriterPrint, PrintedTotalText(state_.documents_printed));
}

void LogManager::CountWriteFailure() {
  platform::CriticalSectionLock lock(section_);
  ++state_.write_failures;
  Changed();
  if (LogsStates()) StateLine(kWriterPrint, WriteFailureTotalText(state_.write_failures));
}

void LogManager::CountCancelled() {
  platform::CriticalSectionLock lock(section_);
  ++state_.documents_cancelled;
  Changed();
  if (LogsStates()) StateLine(kWriterPrint, CancelledTotalText(state_.documents_cancelled));
}

PrintMonInfo LogManager::Snapshot() const {
  platform::CriticalSectionLock lock(section_);
  // Built by the same Encode that Publish uses, so it matches the last published record while
  // publishing is on; after End it also shows later reports.
  return Encode();
}

std::optional<fs::path> LogManager::LogFilePath() const {
  platform::CriticalSectionLock lock(section_);
  if (file_ == nullptr) return std::nullopt;
  // Returns a copy made under the lock, so a change of file afterwards does not alter it.
  return file_path_;
}

}  // namespace twl::pm

// The print monitor: the language monitor that the spooler opens for each
// port of a printer of the product line. It keeps one port record per pair
// of printer and port, each with the managers that share the port (input and
// output with the port lock, plug-in, log and state record, and the places of
// the pipe server and the status inquiry), and carries print jobs to the
// port: page ends found across writes, timed writes, and the cancelling of a
// job that cannot be written.
//
// A job counts as printed only when the printer says so: at its end the
// monitor asks the printer's status behind it. A ticket the printer reports
// lost is printed again whole (the job is restarted, at most
// kMaxTicketReprints times, after a reset of the printer); a job whose link
// to the printer was lost in its middle, or whose fate the printer leaves
// open, is not printed again and ends deleted. A printer that does not answer
// is reset in-band behind the job and asked again, so that a ticket it holds
// cut is reported lost rather than finished by the next job's data. Every job
// that did not print gets a status text in the queue, a line in the port log
// and a count of a cancelled document in the state record.
//
// A stopped printer is a pause, never a loss: a printer stopped by a fault a
// person mends (out of paper, an open cover, a jam; its status answer before
// the job's data or behind it says so) reads nothing more, so its silence is
// no sign of a cut ticket. The job waits for its answer however long the
// fault stands, and the queue shows why; the wait ends with the answer, the
// job's deletion, or the service's stop (the job stays queued then and its
// printer is asked at the next start). A printer that answers nothing at all
// even after the in-band reset, its link whole, is waited for the same way:
// a fault arose after its answer before the job, or its line was pulled.
//
// The entry points may be called from several spooler threads at once; the
// four job calls of one port record come from one job thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "Twl-PrintMon/io_manager.h"
#include "Twl-PrintMon/log_manager.h"
#include "Twl-PrintMon/page_end_scanner.h"
#include "Twl-PrintMon/plugin_manager.h"
#include "Twl-PrintMon/spooler_access.h"
#include "common/driver_settings.h"
#include "common/printer_command_language.h"
#include "common/ticket_fate/ticket_fate.h"
#include "platform/core/critical_section.h"
#include "platform/spooler/monitor_interface.h"

namespace twl::pm {

// Job road constants.
inline constexpr uint32_t kJobLockWaitMs = 15000;      // StartDocPort tries the port this long
inline constexpr uint32_t kJobLockRetryMs = 10;
inline constexpr uint32_t kJobWriteTimeoutMs = 30000;  // one write of job data
inline constexpr uint32_t kCancelWithoutPluginMs = 60000;
// At the end of a job the printer's status is asked every kFateAskIntervalMs,
// until it answers without a fault, for at most kFateWaitMs (ticket_fate.h).
static_assert(kFateWaitMs == kJobWriteTimeoutMs, "the printer may need a write's time for what is on its way");
// A job whose ticket the printer lost is printed again at most this often.
inline constexpr uint32_t kMaxTicketReprints = 3;

// A service of a port record that runs its own thread (the pipe server and
// the status inquiry take these places).
class PortService {
 public:
  virtual ~PortService() = default;
  // True when the service's thread runs.
  virtual bool Start() = 0;
  // Asks the thread to stop and waits a bounded time for it.
  virtual void Stop() = 0;
};

struct PortRecord;

// The monitor of one process: its port list and entry points.
class PrintMonitor {
 public:
  struct Options {
    // The spooler's side; must outlive the monitor.
    SpoolerAccess* spooler = nullptr;
    // Absolute path of the plug-in library; a missing file means no plug-in.
    std::filesystem::path plugin_path;
    LocalClock clock = SystemLocalTime;
    PluginManager::Options plugin;
    // The pause at the end of a document, which gives the port monitor time
    // to pass the last bytes on before the next document starts.
    uint32_t end_document_pause_ms = 100;
    // How the end of a job asks the printer for its ticket's fate. Without
    // asking (for tests of the rest of the road) a job counts as printed
    // unless a lost link cut it.
    bool ask_ticket_fate = true;
    uint32_t fate_ask_interval_ms = kFateAskIntervalMs;
    uint32_t fate_wait_ms = kFateWaitMs;
    uint32_t fate_after_reset_ms = kFateAfterResetMs;
    // Builders of the pipe server and the status inquiry of a record; a
    // record without them has none.
    std::function<std::unique_ptr<PortService>(PortRecord&)> make_pipe_server;
    std::function<std::unique_ptr<PortService>(PortRecord&)> make_status_inquiry;
  };

  explicit PrintMonitor(Options options);
  // Tears every record down.
  ~PrintMonitor();
  PrintMonitor(const PrintMonitor&) = delete;
  PrintMonitor& operator=(const PrintMonitor&) = delete;

  // The spooler's entry points. Failures return false with the thread last
  // error set, as the spooler expects.
  bool OpenPortEx(const char* port_name, const char* printer_name, platform::spooler::MonitorHandle* out_handle,
                  const platform::spooler::PortMonitorTable* port_monitor);
  // Keeps the record while its printer prints to the port; tears it down
  // (its port, threads and state record let go) once the printer was deleted
  // or moved to another port.
  bool ClosePort(platform::spooler::MonitorHandle handle);
  bool StartDocPort(platform::spooler::MonitorHandle handle, const char* printer_name, uint32_t job_id,
                    uint32_t level, const void* document_info);
  bool WritePort(platform::spooler::MonitorHandle handle, const uint8_t* bytes, uint32_t count, uint32_t* written);
  bool ReadPort(platform::spooler::MonitorHandle handle, uint8_t* buffer, uint32_t count, uint32_t* read);
  bool EndDocPort(platform::spooler::MonitorHandle handle);

  // The record behind a handle (for tests and the record's services), or null.
  std::shared_ptr<PortRecord> Find(platform::spooler::MonitorHandle handle) const;
  // Number of records in the port list.
  size_t RecordCount() const;

 private:
  std::shared_ptr<PortRecord> Build(std::string_view printer_name, std::string_view port_name,
                                    const platform::spooler::PortMonitorTable& port_monitor);
  void TearDown(const std::shared_ptr<PortRecord>& record);
  bool WriteJobBytes(PortRecord& record, std::span<const uint8_t> bytes, uint32_t* written);
  void ApplyCancelRule(PortRecord& record);
  struct TicketFate;
  void LearnStopBeforeJob(PortRecord& record);
  TicketFate LearnTicketFate(PortRecord& record);
  void ShowStop(PortRecord& record, const std::string& fault);
  void EndUnprinted(PortRecord& record, const TicketFate& fate);
  void EndUndecided(PortRecord& record, const TicketFate& fate);

  Options options_;
  mutable platform::CriticalSection list_section_;
  // Newest first, as the spooler's records are searched.
  std::vector<std::shared_ptr<PortRecord>> list_;
  // Every record a handle may still name: the listed ones, and a torn-down
  // one whose document is still open until that document ends.
  std::map<uintptr_t, std::shared_ptr<PortRecord>> handles_;
  uintptr_t next_id_ = 1;
};

// One record per pair of printer and port.
struct PortRecord {
  uintptr_t id = 0;
  std::string port_name;
  std::string printer_name;
  DriverSettings settings{};
  std::shared_ptr<LogManager> log;
  std::shared_ptr<IoManager> io;
  std::unique_ptr<PluginManager> plugin;
  std::unique_ptr<PortService> pipe_server;
  std::unique_ptr<PortService> status_inquiry;

  // Job state; the job calls run one at a time under job_section.
  platform::CriticalSection job_section;
  bool document_open = false;
  PrinterHandle job_printer = nullptr;
  uint32_t job_id = 0;
  bool cancelled = false;
  bool cut = false;  // the link to the printer was lost after the job had written
  PageEndScanner page_ends;
  bool page_open = false;
  uint32_t page_tick = 0;
  bool retired = false;  // torn down; only its open document may still end
  // The job last restarted for a lost ticket, and how often; its status text
  // stays until it prints.
  uint32_t reprinted_job_id = 0;
  uint32_t reprints = 0;
  // What stopped the printer when the job began (its status answer before
  // the job's data): empty when nothing did, or it did not answer.
  std::string stop_before_job;
  // The head of the answer that marks the job's status inquiry before its
  // data, while that inquiry is owed its answers: the printer answers in
  // the order it was asked, so what comes before them is owed to earlier
  // holders (a channel client that gave up waiting for a stopped printer
  // asked behind its ticket as the job does) and never the job's.
  std::optional<pcl::AnswerHeader> status_before_job_owed;
  // The job's queue shows a stop it waits for.
  bool waiting_shown = false;
  // Markers of the job's status inquiries before its data whose answers
  // have not come (see InquireRecords).
  uint16_t markers_owed = 0;
};

}  // namespace twl::pm

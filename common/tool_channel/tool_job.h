// The tools' jobs in the second tool box's progress dialog: a worker's side
// of the dialog (texts, phases, the stop flag, the waits that end early on a
// stop), and the simple printer jobs (information printout, reset, firmware
// patch) as data: open a channel (phase 0), write the action's bytes with
// their pauses (phase 1), close (phase 2), report completion; a stop request
// between phases cancels. A tool's job differs from another's only in its
// table entry.
//
// Threads: everything here runs on the progress dialog's worker thread and
// reaches the dialog only through the context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/dio_context.h"
#include "common/tool_channel/tool_channel.h"

namespace twl::tools {

// Pauses the worker; the platform's Sleep unless a test gives another.
using PauseFunction = std::function<void(uint32_t milliseconds)>;

// The worker's side of the progress dialog.
class WorkerDialog {
 public:
  WorkerDialog(DioContext* context, PauseFunction pause);

  void Title(const std::string& title);
  void PhaseText(int phase, const std::string& text);
  void PhaseActive(int phase);
  void PhaseProgress(int phase, int per_mille);
  void PhaseDone(int phase);
  void Status(const std::string& text);
  void Error(const std::string& text);
  void ReturnValue(int32_t value);
  void Completed();
  bool StopRequested() const;
  // Waits `milliseconds` in steps of 50 ms, ending early on a stop request;
  // true when it ended early.
  bool WaitOrStop(uint32_t milliseconds);
  // Waits until the dialog asks the worker to stop (the user closed it).
  void WaitForStop();
  void Pause(uint32_t milliseconds) const;
  // The last access to the context.
  void Finished();

 private:
  DioContext* context_;
  PauseFunction pause_;
};

// One step of a job's action: bytes written whole within a time-out, or a
// pause (no bytes).
struct JobStep {
  std::vector<uint8_t> bytes;
  uint32_t milliseconds = 0;
};
JobStep WriteStep(std::vector<uint8_t> bytes, uint32_t timeout_ms);
JobStep PauseStep(uint32_t milliseconds);

struct PrinterJob {
  std::string title;
  // Phase 1: its name, the text while it runs, the status, the text when
  // done and the error when a write falls short.
  std::string action_phase;
  std::string action_running;
  std::string action_status;
  std::string action_done;
  std::string action_error;
  std::vector<JobStep> steps;
  uint32_t open_timeout_ms = 5000;
  // Drops what the printer sent before the job's bytes.
  bool clear_input_after_open = false;
  // A pause after the channel is closed, before phase 2 is done (0: none).
  uint32_t pause_after_close_ms = 0;
  std::string completed_status;
  // How long the completion stays before the dialog is told (ends early on
  // a stop request).
  uint32_t completed_wait_ms = 1000;
  std::string cancelled_status;
  uint32_t cancelled_wait_ms = 1000;
};

// What a job's worker receives as the context's value 2 (value 1 is the
// printer's name, a NUL-terminated text).
struct PrinterJobRequest {
  const PrinterJob* job = nullptr;
  ChannelOpener* opener = nullptr;
  PauseFunction pause;  // empty: the platform's Sleep
};

// The worker procedure of a PrinterJobRequest: return value 1 on success,
// else 2; sets the finished flag as its last access.
uint32_t PrinterJobThread(DioContext* context);

// The shared texts of the opening and closing phases.
inline constexpr const char* kOpenPhase = "Open connection to printer";
inline constexpr const char* kClosePhase = "Close connection to printer";
inline constexpr const char* kOpening = "Opening connection to printer ....";
inline constexpr const char* kOpeningStatus = "\nOPENING CONNECTION TO PRINTER";
inline constexpr const char* kOpened = "Connection to printer opened";
inline constexpr const char* kOpenError = "ERROR\nCOULD NOT OPEN CONNECTION TO PRINTER";
inline constexpr const char* kClosing = "Closing connection to printer ....";
inline constexpr const char* kClosingStatus = "\nCLOSING CONNECTION TO PRINTER";
inline constexpr const char* kClosed = "Connection to printer closed";
inline constexpr const char* kCloseError = "ERROR\nCOULD NOT CLOSE CONNECTION TO PRINTER";

}  // namespace twl::tools

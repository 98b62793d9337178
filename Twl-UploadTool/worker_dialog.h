// The upload worker's side of the second tool box's progress dialog: texts,
// phases, the stop flag, and the waits that end early on a stop, with pauses
// that a test may replace.
//
// Threads: everything here runs on the progress dialog's worker thread and
// reaches the dialog only through the context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/dio_context.h"

namespace twl::upload_tool {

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

// The texts of the opening and closing phases.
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

}  // namespace twl::upload_tool

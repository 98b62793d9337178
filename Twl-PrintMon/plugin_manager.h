// The plug-in manager of a port record: it loads the plug-in library, binds
// its entry points by name (each one optional), starts the plug-in for the
// port, wraps every call to it and runs the service thread that lends the
// port to the plug-in's service routine at its interval.
//
// Thread-safe: every plug-in call of one manager runs under the manager's
// lock, so the plug-in never sees two calls of one port at once. Start and
// Stop are the port record's and must not race with each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Twl-PrintMon/io_manager.h"
#include "Twl-PrintMon/log_manager.h"
#include "platform/core/thread.h"

namespace twl::pm {

// Returned by the manager's operations when the plug-in lacks the entry point.
inline constexpr int kNoEntryPoint = -1;

// Limits of the service interval, in milliseconds.
inline constexpr uint32_t kMinServiceIntervalSecondsForm = 5000;
inline constexpr uint32_t kMinServiceIntervalMillisecondsForm = 500;
inline constexpr uint32_t kMaxServiceInterval = 1800000;

// The interval a plug-in asked for, as used: seconds from the first start
// function, milliseconds from the second.
uint32_t ServiceIntervalFromSeconds(uint32_t seconds);
uint32_t ServiceIntervalFromMilliseconds(uint32_t milliseconds);

class PluginManager {
 public:
  struct Options {
    uint32_t service_pause_ms = 500;  // between two looks of the service thread
    uint32_t stop_wait_ms = 5000;     // how long Stop waits for the thread and for a running call
  };

  PluginManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log);
  PluginManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log, Options options);
  // Stops the manager if Start was called.
  ~PluginManager();
  PluginManager(const PluginManager&) = delete;
  PluginManager& operator=(const PluginManager&) = delete;

  // Loads the plug-in from `library_path` (an absolute path; a missing or
  // unloadable file leaves every entry point absent), starts it, and starts
  // the service thread. True when the thread runs, with or without a plug-in.
  bool Start(std::string_view printer_name, std::string_view port_name, const std::filesystem::path& library_path);

  // Stops the service thread (waiting up to stop_wait_ms), ends the plug-in
  // and unloads it. When a plug-in call is still running after the wait, the
  // plug-in is neither ended nor unloaded: it stays loaded for the life of
  // the process rather than be pulled from under that call.
  void Stop();

  // The job road's calls; each returns kNoEntryPoint when the plug-in lacks
  // the entry point. The document start calls both start functions when both
  // exist and returns the last answer; the cancel question answers nonzero to
  // cancel.
  int StartDocument(std::string_view printer_name, uint32_t job_id, uint32_t level, const void* document_info,
                    void* job_printer_handle);
  int StartPage();
  int EndPage();
  int CancelQuestion(uint32_t seconds);
  int EndDocument();

  bool HasPlugin() const;
  uint32_t ServiceIntervalMs() const;

  // What the service thread and the plug-in's port functions share (the
  // plug-in's monitor context); internal.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
  Options options_;
  platform::Thread thread_;
  bool started_ = false;
};

}  // namespace twl::pm

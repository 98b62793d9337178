// The print-monitor plug-in behind its exported entry points: the plug-in
// handle of one port, its settings, the job record it keeps of the current
// print job, the cancel decision, and the status, information and sensor
// queries it makes at its service call, all stored as printer data.
//
// The functions take the environment they run in (printer data, sleeping),
// so tests drive them with fakes. One handle is called by one thread at a
// time (the monitor serialises the calls of a port); handles of different
// ports are independent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/pmp_records.h"
#include "common/print_mon_plugin.h"

namespace twl::pmp {

// Every entry point rejects a handle that does not begin with this word.
inline constexpr uint32_t kHandleMagic = 0x056923FA;

// Settings as the plug-in uses them.
inline constexpr uint16_t kDefaultServiceInterval = 30;    // seconds
inline constexpr uint16_t kMinServiceInterval = 5;
inline constexpr uint16_t kMinCancelTimeout = 30;          // seconds
inline constexpr uint16_t kMaxCancelTimeout = 1800;
inline constexpr uint16_t kDefaultDelayBeforeInquiry = 50;  // milliseconds
inline constexpr uint16_t kDefaultDelayBeforeRead = 150;
inline constexpr uint16_t kDefaultDelayAfterAnswer = 50;
inline constexpr uint16_t kMaxDelay = 1000;

// Port time-outs of the wake-up and the queries.
inline constexpr uint32_t kWakeUpWriteTimeoutMs = 5000;
inline constexpr uint32_t kWakeUpPauseMs = 250;
inline constexpr uint32_t kInquiryWriteTimeoutMs = 1000;
inline constexpr uint32_t kQueryTimeoutMs = 300;
inline constexpr uint32_t kFirstEndQueryTimeoutMs = 15000;
// Reading away what the printer sent unasked stops after this many bytes, so
// a printer that never stops talking cannot keep the plug-in in its call.
inline constexpr uint32_t kMaxDiscardBytes = 4096;

// The printer data the plug-in reads and writes: binary values under the
// printer-data key `TREVALO-DRIVER`. Safe from any thread.
class PrinterDataStore {
 public:
  virtual ~PrinterDataStore() = default;
  // Reads the value into `buffer`: its size when it fits (a shorter value
  // fills only its own length), nullopt when the printer or the value cannot
  // be read, the value is not binary, or it is larger than the buffer.
  virtual std::optional<size_t> Read(std::string_view printer_name, std::string_view value_name,
                                     std::span<uint8_t> buffer) = 0;
  // Writes the value; false when the printer cannot be opened or the value
  // not stored.
  virtual bool Write(std::string_view printer_name, std::string_view value_name,
                     std::span<const uint8_t> data) = 0;
};

struct Environment {
  PrinterDataStore* store = nullptr;
  std::function<void(uint32_t ms)> sleep;
  std::function<uint32_t()> tick;
};

// The plug-in's handle of one port.
struct PluginHandle {
  uint32_t magic = kHandleMagic;
  std::string port_name;
  std::string printer_name;
  std::optional<std::string> job_printer_name;
  PmpSettings settings{};  // as used: the cancel time-out clamped
  void* monitor_context = nullptr;
  TwlPmpWriteFunction write = nullptr;
  TwlPmpReadFunction read = nullptr;
  int32_t job_id = -1;
};

// The entry points' logic; the same contracts as the exports.
PluginHandle* StartMonitor(const Environment& env, const char* port_name, const char* printer_name,
                           void* monitor_context, uint32_t* interval_seconds, TwlPmpWriteFunction write,
                           TwlPmpReadFunction read);
int EndMonitor(PluginHandle* handle);
int StartDocument(const Environment& env, PluginHandle* handle, const char* printer_name, uint32_t job_id);
int StartPage(PluginHandle* handle);
int EndPage(const Environment& env, PluginHandle* handle);
int CancelDocument(const Environment& env, PluginHandle* handle, uint32_t seconds);
int EndDocument(const Environment& env, PluginHandle* handle);
int ServiceRoutine(const Environment& env, PluginHandle* handle);

// True for a handle this plug-in made and has not ended.
bool IsValid(const void* handle);

// The settings as stored: defaults for an unusable record, the interval and
// the delays brought into range (the cancel time-out is kept as stored).
PmpSettings NormalizeSettings(std::optional<PmpSettings> stored);

}  // namespace twl::pmp

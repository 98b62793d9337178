// The function tables through which the spooler service, a language monitor
// (the package's print monitor) and a port monitor (the owner of a port's
// transport) meet. Plain C layout: the print monitor is a separate module
// loaded by `spoolsv`, and the tables cross that boundary as raw pointers.
//
// Text arguments are UTF-8. A function returns 1 for success and 0 for
// failure with the thread last error set (platform/core/last_error.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::spooler {

using Bool = int32_t;        // 1 success, 0 failure
using PortHandle = void*;    // a port monitor's handle of one open port
using MonitorHandle = void*; // a language monitor's handle of one opened port

// Document information of level 1, as the spooler passes it with a job.
struct DocInfo1 {
  const char* document_name;
  const char* output_file;  // may be null
  const char* datatype;     // may be null ("RAW")
};

// Port time-outs in milliseconds, as set by SetPortTimeOuts.
struct CommTimeouts {
  uint32_t read_interval;
  uint32_t read_total_multiplier;
  uint32_t read_total_constant;
  uint32_t write_total_multiplier;
  uint32_t write_total_constant;
};
static_assert(sizeof(CommTimeouts) == 20);

// What a port monitor offers for one kind of port. Every entry may be null;
// a caller checks the entries it needs.
struct PortMonitorTable {
  uint32_t size;  // sizeof(PortMonitorTable)
  Bool (*OpenPort)(const char* port_name, PortHandle* out_port);
  Bool (*StartDocPort)(PortHandle port, const char* printer_name, uint32_t job_id, uint32_t level,
                       const void* doc_info);
  Bool (*WritePort)(PortHandle port, const uint8_t* bytes, uint32_t count, uint32_t* out_written);
  Bool (*ReadPort)(PortHandle port, uint8_t* buffer, uint32_t count, uint32_t* out_read);
  Bool (*EndDocPort)(PortHandle port);
  Bool (*ClosePort)(PortHandle port);
  Bool (*SetPortTimeOuts)(PortHandle port, const CommTimeouts* timeouts, uint32_t reserved);
  // A device request on the port; the printer-class reset request is control id
  // kControlSetInformation with the one input byte kParallelInit.
  Bool (*GetPrinterDataFromPort)(PortHandle port, uint32_t control_id, const char* value_name,
                                 const uint8_t* in, uint32_t in_size, uint8_t* out, uint32_t out_size,
                                 uint32_t* out_returned);
  // This platform's own addition, for a caller that would otherwise sleep
  // and read again: waits up to `timeout_ms` until bytes wait to be read on
  // the port. 1 when they do (the next read returns at once); 0 once the time
  // has passed without them, also when the device or peer is gone (the time
  // is then slept, so a caller that loops never spins). Null in tables that
  // do not offer it; a caller then sleeps instead.
  Bool (*WaitPortReadable)(PortHandle port, uint32_t timeout_ms);
};

inline constexpr uint32_t kControlSetInformation = 0x160008;
inline constexpr uint8_t kParallelInit = 0x01;

// The table a language monitor returns from InitializePrintMonitor: seventeen
// entries in the spooler's order; the entries a monitor does not offer are null.
struct LanguageMonitorTable {
  void* EnumPorts;
  void* OpenPort;
  Bool (*OpenPortEx)(const char* port_name, const char* printer_name, MonitorHandle* out_handle,
                     const PortMonitorTable* port_monitor);
  Bool (*StartDocPort)(MonitorHandle handle, const char* printer_name, uint32_t job_id, uint32_t level,
                       const void* doc_info);
  Bool (*WritePort)(MonitorHandle handle, const uint8_t* bytes, uint32_t count, uint32_t* out_written);
  Bool (*ReadPort)(MonitorHandle handle, uint8_t* buffer, uint32_t count, uint32_t* out_read);
  Bool (*EndDocPort)(MonitorHandle handle);
  Bool (*ClosePort)(MonitorHandle handle);
  void* AddPort;
  void* AddPortEx;
  void* ConfigurePort;
  void* DeletePort;
  void* GetPrinterDataFromPort;
  void* SetPortTimeOuts;
  void* XcvOpenPort;
  void* XcvDataPort;
  void* XcvClosePort;
};
static_assert(sizeof(void*) != 8 || sizeof(LanguageMonitorTable) == 136);

// What InitializePrintMonitor returns: the table's size and the table.
struct LanguageMonitor {
  uint32_t size;  // sizeof(LanguageMonitorTable)
  LanguageMonitorTable table;
};

// The entry point a language monitor module exports:
//   extern "C" LanguageMonitor* InitializePrintMonitor();
using InitializePrintMonitorFn = LanguageMonitor* (*)();
inline constexpr const char* kInitializePrintMonitorName = "InitializePrintMonitor";

}  // namespace platform::spooler

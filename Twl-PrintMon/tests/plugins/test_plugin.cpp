/*
 * Records the calls a monitor makes to its plug-in and answers them with values the test has set.
 * Calls, answers and results share one control block per loaded module, which the test reaches
 * through TestPlugin_Control. A start function stores the context and the port functions, and the
 * later document and service calls write to the port through them, so a start call has to come
 * first. TEST_PLUGIN_ENTRIES sets how much is exported: below 1 only the control function, at 1 a
 * few entry points, from 2 on all of them.
 */
#include "Twl-PrintMon/tests/plugins/test_plugin.h"

#include <chrono>
#include <thread>

// C linkage keeps the names unmangled so that dlsym finds them, and default visibility exports
// them even from a build that hides symbols.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

TestPluginControl& Control() {
  static TestPluginControl control;
  return control;
}

// Only the address counts, as a handle that Valid can recognise; the value is never read.
int handle_token = 0;

// A module built without entry points uses neither helper, which would otherwise draw a warning.
[[maybe_unused]] void* Handle() { return Control().null_handle ? nullptr : &handle_token; }

[[maybe_unused]] bool Valid(void* handle) { return handle == &handle_token; }

}  // namespace

TEST_EXPORT TestPluginControl* TestPlugin_Control() { return &Control(); }

#if TEST_PLUGIN_ENTRIES >= 1
TEST_EXPORT void* Twl_Pmp_StartMonitor(const char* port, const char* printer, void* context, uint32_t* interval,
                                       TwlPmpWriteFunction write, TwlPmpReadFunction read) {
  TestPluginControl& c = Control();
  c.Record(std::string("StartMonitor ") + port + " " + printer);
  c.monitor_context = context;
  c.write = write;
  c.read = read;
  *interval = c.interval_seconds;
  return Handle();
}

TEST_EXPORT int Twl_Pmp_EndPage(void* handle) {
  Control().Record(Valid(handle) ? "EndPage" : "EndPage bad handle");
  return 1;
}

TEST_EXPORT int Twl_Pmp_CancelDocument(void* handle, uint32_t seconds) {
  TestPluginControl& c = Control();
  c.Record(Valid(handle) ? "CancelDocument" : "CancelDocument bad handle");
  // Taken only after Record has returned: Record locks the same mutex, which is not recursive.
  std::lock_guard lock(c.mutex);
  c.cancel_seconds.push_back(seconds);
  return c.cancel_answer;
}
#endif

#if TEST_PLUGIN_ENTRIES >= 2
TEST_EXPORT void* Twl_Pmp_StartMonitor2(const char* port, const char* printer, void* context, uint32_t* interval,
                                        TwlPmpWriteFunction write, TwlPmpReadFunction read) {
  TestPluginControl& c = Control();
  c.Record(std::string("StartMonitor2 ") + port + " " + printer);
  c.monitor_context = context;
  c.write = write;
  c.read = read;
  *interval = c.interval_milliseconds;
  return Handle();
}

TEST_EXPORT int Twl_Pmp_EndMonitor(void* handle) {
  Control().Record(Valid(handle) ? "EndMonitor" : "EndMonitor bad handle");
  return 1;
}

TEST_EXPORT int Twl_Pmp_StartDocument(void* handle, const char* printer, uint32_t job_id, uint32_t level,
                                      const void* info) {
  TestPluginControl& c = Control();
  c.Record(std::string("StartDocument ") + printer + " " + std::to_string(job_id));
  c.start_document_level = level;
  c.start_document_info = info;
  uint32_t done = 0;
  const uint8_t byte = 0;
  // Tried with a timeout of 0. A result of -1 means that no write function was given.
  c.job_call_write_result = c.write != nullptr ? c.write(c.monitor_context, &byte, 1, &done, 0) : -1;
  (void)handle;
  return 1;
}

TEST_EXPORT int Twl_Pmp_StartDocument2(void* handle, const char* printer, uint32_t job_id, uint32_t, const void*,
                                       void* job_printer) {
  TestPluginControl& c = Control();
  c.Record(std::string("StartDocument2 ") + printer + " " + std::to_string(job_id));
  c.start_document2_job_printer = job_printer;
  (void)handle;
  return 1;
}

TEST_EXPORT int Twl_Pmp_EndDocument(void* handle) {
  Control().Record(Valid(handle) ? "EndDocument" : "EndDocument bad handle");
  return 1;
}

TEST_EXPORT int Twl_Pmp_StartPage(void* handle) {
  Control().Record(Valid(handle) ? "StartPage" : "StartPage bad handle");
  return 1;
}

TEST_EXPORT int Twl_Pmp_ServiceRoutine(void* handle) {
  TestPluginControl& c = Control();
  // Set first and cleared last, so a test that sees it fall can rely on the write result and the
  // count.
  c.in_service = true;
  c.Record(Valid(handle) ? "ServiceRoutine" : "ServiceRoutine bad handle");
  if (!c.service_write.empty() && c.write != nullptr) {
    uint32_t done = 0;
    c.service_write_result = c.write(c.monitor_context, c.service_write.data(),
                                     static_cast<uint32_t>(c.service_write.size()), &done, 1000);
  }
  // hold_service is read again on each turn, so clearing it lets the routine go on after about a
  // millisecond. The bound ends the wait even if the test never clears it.
  for (int waited = 0; c.hold_service && waited < 20000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ++c.service_calls;
  c.in_service = false;
  return c.service_answer;
}
#endif

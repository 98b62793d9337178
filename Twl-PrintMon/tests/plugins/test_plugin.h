// A plug-in for the monitor's tests: built as several modules that export
// none, some or all of the entry points (TEST_PLUGIN_ENTRIES), each
// recording its calls and answering as the test tells it through
// TestPlugin_Control, which the test resolves in the same loaded module.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/print_mon_plugin.h"

struct TestPluginControl {
  // Answers.
  uint32_t interval_seconds = 0;      // from Twl_Pmp_StartMonitor
  uint32_t interval_milliseconds = 0; // from Twl_Pmp_StartMonitor2
  bool null_handle = false;           // the start functions give no handle
  int cancel_answer = 0;
  int service_answer = 1;
  // The service routine writes these bytes through the monitor's port.
  std::vector<uint8_t> service_write;
  // While set, the service routine waits (at most 20 s) before it returns.
  std::atomic<bool> hold_service{false};

  // What happened.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<uint32_t> cancel_seconds;
  std::atomic<int> service_calls{0};
  std::atomic<bool> in_service{false};
  int service_write_result = -1;
  int job_call_write_result = -1;  // a port write tried from a document call
  void* start_document2_job_printer = nullptr;
  uint32_t start_document_level = 0;
  const void* start_document_info = nullptr;
  void* monitor_context = nullptr;
  TwlPmpWriteFunction write = nullptr;
  TwlPmpReadFunction read = nullptr;

  void Record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
  void Reset() {
    std::lock_guard lock(mutex);
    calls.clear();
    cancel_seconds.clear();
    service_calls = 0;
    interval_seconds = interval_milliseconds = 0;
    null_handle = false;
    cancel_answer = 0;
    service_answer = 1;
    service_write.clear();
    hold_service = false;
    service_write_result = job_call_write_result = -1;
    start_document2_job_printer = nullptr;
  }
};

using TestPluginControlFunction = TestPluginControl* (*)();

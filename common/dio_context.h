// The worker context of the second tool box's progress dialog: the record a
// dialog tool's worker thread receives when the tool runs a job through
// Twl_Tb2_DioDoDialogIo. The worker reads the three caller values and polls
// `stop`; it reports through the Twl_Tb2_Dio functions (never by touching the
// dialog), may set `return_value`, and sets `finished` as its very last access
// to the context.
//
// Threads: shared by the tool's user-interface thread (the dialog) and the
// worker thread. The flags and the return value are atomics: each is written
// by one thread and polled by the other, and the release store of `finished`
// makes everything the worker wrote before it visible to the dialog.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

class CTwl_Tb2DlgIo;
struct DioContext;

// The worker procedure: a thread start routine that receives the context.
// Its result is not looked at; the context's return value is what counts.
using DioWorkerProc = uint32_t (*)(DioContext* context);

struct DioContext {
  // The worker procedure.
  DioWorkerProc worker = nullptr;
  // The progress dialog; every Twl_Tb2_Dio function does nothing while it is
  // null.
  CTwl_Tb2DlgIo* dialog = nullptr;
  // The caller's values: the printer name in every tool, the job's data in
  // the tools that need it, and one that no tool uses.
  void* value1 = nullptr;
  void* value2 = nullptr;
  void* value3 = nullptr;
  // Highest phase number whose text has been set, plus one; 0 at the start.
  // Only the worker's calls touch it.
  uint32_t number_of_phases = 0;
  // The worker thread (the dialog's own object) and its kernel id; cleared
  // when the dialog ends.
  void* thread = nullptr;
  uint32_t thread_id = 0;
  // Set by the dialog once closing has been asked for; the worker polls it.
  std::atomic<uint8_t> stop{1};
  // Set by the worker as its very last access to the context.
  std::atomic<uint8_t> finished{1};
  // What Twl_Tb2_DioDoDialogIo returns; 2 unless the worker sets another.
  std::atomic<int32_t> return_value{2};

  bool StopRequested() const { return stop.load(std::memory_order_acquire) != 0; }
  void SetFinished() { finished.store(1, std::memory_order_release); }
};

static_assert(std::atomic<uint8_t>::is_always_lock_free && std::atomic<int32_t>::is_always_lock_free,
              "the context's flags must be plain lock-free bytes and words");
static_assert(sizeof(std::atomic<uint8_t>) == 1 && sizeof(std::atomic<int32_t>) == 4);
static_assert(std::is_standard_layout_v<DioContext>);

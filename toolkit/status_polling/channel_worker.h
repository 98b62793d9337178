// The channel step of a polling tick: open a channel to the printer for a
// moment, start the pending printouts, inquire the due blocks, close. On the
// user-interface thread this could block a tick for seconds while a printer
// is silent, so the step runs on a worker thread of its own: a tick hands
// over one job when none is under way, and a later tick takes its result and
// applies it in the place of the channel step, so the effects keep their
// order (records read, then channel outcome, then redraw). The inline mode
// runs the job at once, for tests on a fake clock.
//
// Threads: Submit, busy and Take belong to one thread (the tool's
// user-interface thread); the job runs on the worker thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/printer_link/printer_link.h"
#include "toolkit/status_polling/block_polling.h"

namespace twl::polling {

// How long a tick tries to open its channel.
inline constexpr uint32_t kTickChannelOpenTimeoutMs = 10;

struct ChannelJob {
  std::string printer;
  // What the pending printouts send (empty: none pending).
  std::function<void(dx::ByteChannel&)> printouts;
  std::vector<BlockInquiry> blocks;
};

struct ChannelResult {
  bool opened = false;
  std::vector<BlockOutcome> blocks;
};

// Opens, runs the printouts, then the inquiries in order, and closes.
ChannelResult RunChannelJob(link::PrinterLink& link, const ChannelJob& job);

class ChannelWorker {
 public:
  enum class Mode { kInline, kThread };
  ChannelWorker(link::PrinterLink& link, Mode mode);
  // Waits for a job under way (its exchanges are bounded by their time-outs).
  ~ChannelWorker();
  ChannelWorker(const ChannelWorker&) = delete;
  ChannelWorker& operator=(const ChannelWorker&) = delete;

  // A job was handed over and its result not yet taken.
  bool busy() const { return handed_over_; }
  // Hands over a job; ignored while busy.
  void Submit(ChannelJob job);
  // The result of the job handed over, once it is done.
  std::optional<ChannelResult> Take();

 private:
  void Loop();

  link::PrinterLink& link_;
  const Mode mode_;
  bool handed_over_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<ChannelJob> job_;
  std::optional<ChannelResult> result_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace twl::polling

/*
 * Runs one channel job at a time and hands its result back through a single slot. handed_over_ is
 * touched only by the submitting thread and needs no lock; job_, result_ and stop_ cross threads
 * under mu_. Take must collect a result before Submit accepts another job.
 */
#include "toolkit/status_polling/channel_worker.h"

namespace twl::polling {

ChannelResult RunChannelJob(link::PrinterLink& link, const ChannelJob& job) {
  ChannelResult result;
  std::unique_ptr<link::PrinterChannel> channel = link.Open(job.printer, kTickChannelOpenTimeoutMs);
  // opened stays false here, which tells a failed open from a job without blocks.
  if (!channel) return result;
  result.opened = true;
  if (job.printouts) job.printouts(*channel);
  for (const BlockInquiry& inquiry : job.blocks) result.blocks.push_back(RunInquiry(*channel, inquiry));
  channel->Close();
  return result;
}

ChannelWorker::ChannelWorker(link::PrinterLink& link, Mode mode) : link_(link), mode_(mode) {
  if (mode_ == Mode::kThread) thread_ = std::thread([this] { Loop(); });
}

ChannelWorker::~ChannelWorker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ChannelWorker::Submit(ChannelJob job) {
  if (handed_over_) return;
  handed_over_ = true;
  if (mode_ == Mode::kInline) {
    result_ = RunChannelJob(link_, job);
    return;
  }
  {
    std::lock_guard lock(mu_);
    job_ = std::move(job);
  }
  cv_.notify_all();
}

std::optional<ChannelResult> ChannelWorker::Take() {
  std::optional<ChannelResult> taken;
  {
    std::lock_guard lock(mu_);
    taken.swap(result_);
  }
  if (taken) handed_over_ = false;
  return taken;
}

void ChannelWorker::Loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || job_.has_value(); });
    // Tested before the job, so one that has not begun is dropped at shutdown.
    if (stop_) return;
    const ChannelJob job = std::move(*job_);
    job_.reset();
    // Released while the job runs, so Take returns empty at once instead of waiting for the
    // printer.
    lock.unlock();
    ChannelResult result = RunChannelJob(link_, job);
    lock.lock();
    result_ = std::move(result);
  }
}

}  // namespace twl::polling

// The status inquiry of a port record: a thread that collects the tools'
// request events and, while nobody else holds the port, fetches every
// requested answer with one record inquiry and stores each, stamped with the
// machine's tick, as printer data where the tool box's `Dat` readers find it.
// It is the only writer of those values.
//
// Requests from any number of processes merge into one pending set; an
// inquiry goes out at most every 500 ms, and requests that are not served
// within 10 s are dropped (a tool that keeps polling asks again). Answers the
// port still owes an earlier holder (a channel client, or an inquiry of ours
// given up while its answers waited behind a ticket) are told from the
// inquiry's own by a marker (marked_answers.h) and never stored.
//
// Thread-safety: a DataInquiry belongs to one thread (the service's, or a
// test's). A DataInquiryManager's Start and Stop are the port record's and
// must not race with each other.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "Twl-PrintMon/io_manager.h"
#include "Twl-PrintMon/log_manager.h"
#include "Twl-PrintMon/print_monitor.h"
#include "Twl-PrintMon/spooler_access.h"
#include "common/data_response.h"
#include "platform/core/thread.h"
#include "platform/ipc/event.h"

namespace twl::pm {

inline constexpr uint32_t kInquiryPollMs = 100;          // the thread looks at the events this often
inline constexpr uint32_t kInquirySpacingMs = 500;       // at most one inquiry this often
inline constexpr uint32_t kRequestDropMs = 10000;        // requests older than this are dropped
inline constexpr uint32_t kInquiryWriteTimeoutMs = 100;  // the three inquiry bytes
inline constexpr uint32_t kAnswerHeadTimeoutMs = 250;    // the four head bytes of one answer
inline constexpr uint32_t kAnswerDataTimeoutMs = 100;    // the data bytes of one answer
inline constexpr uint32_t kInquiryStopWaitMs = 5000;

// Deletes the printer's seven stored answers, so that no answer of an earlier
// record survives into a new one. Values that are not there are no failure.
void DeleteStoredAnswers(SpoolerAccess& spooler, std::string_view printer_name);

// One record inquiry of the records `bits` by `owner`, who holds the port:
// behind a marker inquiry, whose markers of earlier inquiries still owed their
// answers are kept in `markers_owed` (the asker's own); stores every answer
// that arrives whole and correct behind the marker's, as the status inquiry
// stores them, and hands each to `answered` when given. Returns the bits
// served; `marker`, when given, gets the record that marked the inquiry (its
// answers, when they come late, begin behind that record's answer). The
// print job asks this way before its data, so that what stops the printer
// then is known to it and to the tools alike.
using AnswerSink = std::function<void(const DataResponseKind& kind, std::span<const uint8_t> data)>;
uint16_t InquireRecords(IoManager& io, LockOwner owner, SpoolerAccess& spooler, const std::string& printer_name,
                        uint16_t bits, uint16_t& markers_owed, const AnswerSink& answered = {},
                        DataResponseKind* marker = nullptr);

// The work of the service thread, one pass at a time.
class DataInquiry {
 public:
  // Creates the printer's seven request events (clear). An event that cannot
  // be created (a name the platform refuses, or one taken with other rights)
  // never fires; the others work. The managers and the spooler must outlive
  // the object.
  DataInquiry(IoManager& io, LogManager& log, SpoolerAccess& spooler, std::string printer_name);
  // Closes the events.
  ~DataInquiry();
  DataInquiry(const DataInquiry&) = delete;
  DataInquiry& operator=(const DataInquiry&) = delete;

  // One pass after the thread's pause: adds the bit of every set event to the
  // pending set (resetting the event); when requests are pending, 500 ms have
  // passed since the last inquiry and the port can be had as the status
  // inquiry (one try), sends one record inquiry for all of them, behind a
  // marker inquiry, and stores the answers that arrive whole and correct
  // directly behind the marker's answer, in bit order up to the first that
  // does not; then drops the pending set once it is empty or older than 10 s.
  void Pass();

  // While nothing is pending, sleeps until a request event is set or a stop
  // is asked on `stop`; at once otherwise. A pass after an idle time finds
  // the same state as after passes every kInquiryPollMs: the 10-s window of
  // a request begins when it came.
  void AwaitRequest(const platform::StopToken& stop);

  // The request bits not served yet.
  uint16_t Pending() const { return pending_; }
  // How many of the seven events exist.
  size_t EventCount() const;

 private:
  IoManager& io_;
  LogManager& log_;
  SpoolerAccess& spooler_;
  std::string printer_name_;
  std::unique_ptr<platform::ipc::NamedEvent> events_[7];
  uint16_t pending_ = 0;
  // Markers of our inquiries whose answers have not come (they may still).
  uint16_t markers_owed_ = 0;
  bool inquired_ = false;
  uint32_t last_inquiry_tick_ = 0;
  uint32_t last_empty_tick_;
};

// The service of a port record: the thread that runs DataInquiry passes.
class DataInquiryManager final : public PortService {
 public:
  struct Options {
    uint32_t poll_ms = kInquiryPollMs;
    uint32_t stop_wait_ms = kInquiryStopWaitMs;
  };

  // The spooler must outlive the manager and its thread.
  DataInquiryManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log, SpoolerAccess& spooler,
                     std::string printer_name, Options options);
  // Stops the thread if it runs.
  ~DataInquiryManager() override;

  // Deletes the stored answers of the printer, then starts the thread. True
  // when it runs; false when it runs already or no thread could be made.
  bool Start() override;

  // Asks the thread to stop and waits up to stop_wait_ms for it; a thread
  // that does not end in time is abandoned with everything it uses kept alive.
  void Stop() override;

 private:
  std::shared_ptr<IoManager> io_;
  std::shared_ptr<LogManager> log_;
  SpoolerAccess& spooler_;
  std::string printer_name_;
  Options options_;
  platform::Thread thread_;
  bool started_ = false;
};

// The builder of a record's status inquiry, for PrintMonitor::Options.
std::function<std::unique_ptr<PortService>(PortRecord&)> StatusInquiryBuilder(
    SpoolerAccess& spooler, DataInquiryManager::Options options = {});

}  // namespace twl::pm

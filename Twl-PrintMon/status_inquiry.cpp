#include "Twl-PrintMon/status_inquiry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "common/data_response.h"
#include "common/print_mon_info.h"
#include "common/printer_command_language.h"
#include "common/ticket_fate/marked_answers.h"
#include "platform/core/tick.h"

namespace twl::pm {
namespace {

static_assert(std::size(kDataResponseKinds) == 7);

// Answers owed to others are passed over up to this many bytes (the answers
// to every record at once are under 500) before the inquiry is given up.
constexpr size_t kMaxAnswerBytesPassedOver = 2048;

// Records that may mark an inquiry's answers, smallest answer first: they
// come whole in a few dozen milliseconds even on a slow line.
constexpr uint16_t kMarkerRecords[] = {pcl::kRecordPresenter, pcl::kRecordSensors, pcl::kRecordLifeCycle,
                                       pcl::kRecordRecordedData};

// The marker for an inquiry whose first requested record is `first`: one
// that orders after it, or the record itself (no inquiry answers a record
// twice), which is all the last record has. The status answer never marks,
// and the presenter answer never marks a status answer: presenter then status
// is the end-of-job inquiry's own pair, which an answer given up on here must
// never pass for. A marker of an earlier inquiry of ours whose answers never
// came (`owed`) is not used again while another is free, so its late answers
// cannot pass for this inquiry's.
uint16_t NextMarker(uint16_t first, uint16_t& owed) {
  std::array<uint16_t, std::size(kMarkerRecords) + 1> candidates{};
  size_t count = 0;
  for (const uint16_t record : kMarkerRecords) {
    if (record > first && !(first == pcl::kRecordStatus && record == pcl::kRecordPresenter)) {
      candidates[count++] = record;
    }
  }
  if (std::find(std::begin(kMarkerRecords), std::end(kMarkerRecords), first) != std::end(kMarkerRecords)) {
    candidates[count++] = first;
  }
  for (size_t i = 0; i < count; ++i) {
    if ((owed & candidates[i]) == 0) return candidates[i];
  }
  // All are owed: they are taken again in turn, the longest owed first.
  for (size_t i = 0; i < count; ++i) owed &= static_cast<uint16_t>(~candidates[i]);
  return candidates[0];
}

// Reads until `seen` holds `size` bytes, within the time-out; false when
// fewer came (what came is kept).
bool ReadUpTo(IoManager& io, LockOwner owner, std::vector<uint8_t>& seen, size_t size, uint32_t timeout_ms) {
  const size_t had = seen.size();
  if (had >= size) return true;
  seen.resize(size);
  uint32_t read = 0;
  io.Read(owner, std::span(seen).subspan(had), &read, timeout_ms);
  seen.resize(had + read);
  return seen.size() == size;
}

}  // namespace

void DeleteStoredAnswers(SpoolerAccess& spooler, std::string_view printer_name) {
  for (const DataResponseKind& kind : kDataResponseKinds) {
    spooler.DeletePrinterData(printer_name, DataResponseValueName(kind));
  }
}

DataInquiry::DataInquiry(IoManager& io, LogManager& log, SpoolerAccess& spooler, std::string printer_name)
    : io_(io),
      log_(log),
      spooler_(spooler),
      printer_name_(std::move(printer_name)),
      // The 10-s window of a request that is already waiting when the service
      // starts begins now, not at tick 0 (which would drop it at its first pass).
      last_empty_tick_(platform::TickCount()) {
  for (size_t i = 0; i < std::size(kDataResponseKinds); ++i) {
    // Manual reset, clear. The platform's events admit the owner and the
    // machine's allowed group only, never every user.
    events_[i] = platform::ipc::NamedEvent::Create(
        DataRequestEventName(printer_name_, kDataResponseKinds[i].request_bit), false);
  }
}

DataInquiry::~DataInquiry() = default;

size_t DataInquiry::EventCount() const {
  size_t count = 0;
  for (const auto& event : events_) count += event != nullptr;
  return count;
}

void DataInquiry::Pass() {
  for (size_t i = 0; i < std::size(kDataResponseKinds); ++i) {
    platform::ipc::NamedEvent* event = events_[i].get();
    if (event != nullptr && event->Wait(0) == platform::ipc::WaitResult::kSignaled) {
      event->Reset();
      pending_ |= kDataResponseKinds[i].request_bit;
    }
  }

  const uint32_t now = platform::TickCount();
  if (pending_ != 0 && (!inquired_ || now - last_inquiry_tick_ >= kInquirySpacingMs) &&
      io_.Lock(kLockOwnerStatusInquiry, printer_name_, 0, 0, nullptr)) {
    log_.SetDatFlags(kDatFlagInquiryInProgress, true);
    inquired_ = true;
    last_inquiry_tick_ = now;
    const uint16_t served =
        InquireRecords(io_, kLockOwnerStatusInquiry, spooler_, printer_name_, pending_, markers_owed_);
    io_.Unlock(kLockOwnerStatusInquiry);
    pending_ &= static_cast<uint16_t>(~served);
  }

  const uint32_t after = platform::TickCount();
  if (pending_ == 0 || after - last_empty_tick_ > kRequestDropMs) {
    last_empty_tick_ = after;
    pending_ = 0;
  }
  log_.SetDatFlags(kDatFlagInquiryInProgress, false);
}

void DataInquiry::AwaitRequest(const platform::StopToken& stop) {
  if (pending_ != 0) return;
  platform::ipc::NamedEvent* events[std::size(kDataResponseKinds)];
  for (size_t i = 0; i < std::size(events); ++i) events[i] = events_[i].get();
  platform::ipc::WaitForAnyEvent(events, platform::ipc::kInfinite, &stop, nullptr);
  last_empty_tick_ = platform::TickCount();
}

uint16_t InquireRecords(IoManager& io, LockOwner owner, SpoolerAccess& spooler, const std::string& printer_name,
                        uint16_t bits, uint16_t& markers_owed, const AnswerSink& answered,
                        DataResponseKind* marker_used) {
  // Whatever the printer said unasked (or the rest of an answer an earlier
  // inquiry gave up on) must not be taken for this inquiry's answers.
  io.Drain(owner, 0);
  const auto first = std::find_if(std::begin(kDataResponseKinds), std::end(kDataResponseKinds),
                                  [bits](const DataResponseKind& kind) { return (bits & kind.request_bit) != 0; });
  if (first == std::end(kDataResponseKinds)) return 0;
  const DataResponseKind marker = *DataResponseKindOfBit(NextMarker(first->request_bit, markers_owed));
  if (marker_used != nullptr) *marker_used = marker;
  const std::array<uint8_t, 6> inquiry{pcl::kGs, pcl::kRecordInquiry, static_cast<uint8_t>(marker.request_bit),
                                       pcl::kGs, pcl::kRecordInquiry, static_cast<uint8_t>(bits)};
  uint32_t written = 0;
  io.Write(owner, inquiry, &written, kInquiryWriteTimeoutMs);
  if (written >= inquiry.size() / 2) markers_owed |= marker.request_bit;
  if (written != inquiry.size()) return 0;

  // Answers still owed to earlier holders come first; this inquiry's begin
  // directly behind its marker's answer.
  const pcl::AnswerHeader marker_head = pcl::MakeAnswerHeader(marker.answer_id, marker.length);
  const pcl::AnswerHeader first_head = pcl::MakeAnswerHeader(first->answer_id, first->length);
  std::vector<uint8_t> seen;
  std::optional<size_t> head_at;
  while (!(head_at = FindAnswerBehindMarker(seen, marker_head, first_head))) {
    if (seen.size() > kMaxAnswerBytesPassedOver) return 0;
    const size_t wanted = seen.size() + std::max<size_t>(BytesBeforeMarkedAnswer(seen, marker_head, first_head, 0), 1);
    if (!ReadUpTo(io, owner, seen, wanted, kAnswerHeadTimeoutMs)) return 0;
  }
  // Everything the printer owed before the marker's answer has come with it.
  markers_owed = 0;
  // The printer took both inquiries whole, as commands of their own, behind
  // every byte before them: nothing of this hold is left half in it.
  io.EndedWhole(owner);

  // The printer answers in ascending bit order, so the first answer that is
  // missing or wrong leaves nothing after it that could be trusted.
  uint16_t served = 0;
  for (const DataResponseKind& kind : kDataResponseKinds) {
    if ((bits & kind.request_bit) == 0) continue;
    const size_t data_at = *head_at + sizeof(pcl::AnswerHeader);
    if (!ReadUpTo(io, owner, seen, data_at, kAnswerHeadTimeoutMs)) break;
    const pcl::AnswerHeader expected = pcl::MakeAnswerHeader(kind.answer_id, kind.length);
    if (std::memcmp(seen.data() + *head_at, &expected, sizeof expected) != 0) break;
    if (!ReadUpTo(io, owner, seen, data_at + kind.length, kAnswerDataTimeoutMs)) break;
    std::vector<uint8_t> value(kDataResponseStampSize + kind.length);
    const uint32_t stamp = platform::TickCount();
    for (size_t i = 0; i < kDataResponseStampSize; ++i) value[i] = static_cast<uint8_t>(stamp >> (8 * i));
    std::memcpy(value.data() + kDataResponseStampSize, seen.data() + data_at, kind.length);
    // Tools read the answers a few times a second while the monitor renews
    // them: they are published, as the state record is, not committed. A
    // value that cannot be stored is lost; the next request stores it anew.
    spooler.PublishPrinterData(printer_name, DataResponseValueName(kind), value);
    if (answered) answered(kind, std::span(value).subspan(kDataResponseStampSize));
    served |= kind.request_bit;
    head_at = data_at + kind.length;
  }
  return served;
}

DataInquiryManager::DataInquiryManager(std::shared_ptr<IoManager> io, std::shared_ptr<LogManager> log,
                                       SpoolerAccess& spooler, std::string printer_name, Options options)
    : io_(std::move(io)),
      log_(std::move(log)),
      spooler_(spooler),
      printer_name_(std::move(printer_name)),
      options_(options) {}

DataInquiryManager::~DataInquiryManager() { Stop(); }

bool DataInquiryManager::Start() {
  if (started_) return false;
  DeleteStoredAnswers(spooler_, printer_name_);
  // The thread holds its own references, so a thread that has to be
  // abandoned at the stop never meets freed managers.
  std::shared_ptr<IoManager> io = io_;
  std::shared_ptr<LogManager> log = log_;
  SpoolerAccess* spooler = &spooler_;
  const std::string printer_name = printer_name_;
  const uint32_t poll_ms = options_.poll_ms;
  started_ = thread_.Start([io, log, spooler, printer_name, poll_ms](const platform::StopToken& stop) {
    log->SetDatFlags(kDatFlagServiceRunning, true);
    {
      DataInquiry inquiry(*io, *log, *spooler, printer_name);
      for (;;) {
        // Idle, the thread sleeps until a tool asks; then the pause lets the
        // requests of the same moment come together, to be served by one
        // inquiry.
        inquiry.AwaitRequest(stop);
        if (stop.PauseUnlessStopped(poll_ms)) break;
        inquiry.Pass();
      }
    }
    log->SetDatFlags(kDatFlagServiceRunning, false);
  });
  return started_;
}

void DataInquiryManager::Stop() {
  if (!started_) return;
  started_ = false;
  thread_.StopAndJoin(options_.stop_wait_ms);
}

std::function<std::unique_ptr<PortService>(PortRecord&)> StatusInquiryBuilder(SpoolerAccess& spooler,
                                                                             DataInquiryManager::Options options) {
  return [&spooler, options](PortRecord& record) -> std::unique_ptr<PortService> {
    return std::make_unique<DataInquiryManager>(record.io, record.log, spooler, record.printer_name, options);
  };
}

}  // namespace twl::pm

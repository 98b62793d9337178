/*
 * Reads stored copies of the printer's answers and keeps a buffer and last stamp for each, with
 * the fresh ones flagged in valid_. ReadRecords rebuilds the flags for one tab; UpdateConnected
 * then judges the latest status stamp and may clear them all, so it belongs after the read.
 */
#include "toolkit/status_polling/record_polling.h"

#include <algorithm>

#include "common/little_endian.h"
#include "common/printer_answer_records.h"
#include "common/printer_command_language.h"

namespace twl::polling {

// Status must stand before the presenter record, whose condition looks at the status read earlier
// in the same pass.
const std::array<RecordRule, 6> kDiagnosticRecords = {{
    {kValidStatus, pcl::kLengthStatus, 5000, kEveryTab},
    {kValidInformation, pcl::kLengthInformation, 5000, kEveryTab},
    {kValidSensors, pcl::kLengthSensors, 5000, Tabs({2})},
    {kValidFlash, pcl::kLengthFlash, 5000, Tabs({3})},
    {kValidPresenter, pcl::kLengthPresenter, 10000, Tabs({4}), kStatusPresenterAvailable},
    {kValidRecordedData, pcl::kLengthRecordedData, 5000, Tabs({5, 9})},
}};

namespace {

// The age of a stamp at `now`. The monitor may store a copy between the
// moment the tick took `now` and the read, so a stamp a little ahead of
// `now` is a fresh one, not one from 49 days ago.
uint32_t AgeAt(uint32_t now, uint32_t stamp) {
  // Unsigned subtraction survives the counter's wrap: now 5 and stamp 0xFFFFFFFB give 10. With now
  // 1000 and stamp 1010 the result is -10, taken as age 0.
  const auto age = static_cast<int32_t>(now - stamp);
  return age < 0 ? 0 : static_cast<uint32_t>(age);
}

}  // namespace

RecordPoller::RecordPoller(std::span<const RecordRule> rules) {
  for (const RecordRule& rule : rules) records_.push_back({rule, std::vector<uint8_t>(rule.length), std::nullopt});
}

// With the stamps gone, received turns false and the next successful read counts as new.
void RecordPoller::ForgetStatus() {
  status_stamp_.reset();
  connected_ = false;
  valid_ = 0;
  for (Held& held : records_) {
    held.stamp.reset();
    std::fill(held.buffer.begin(), held.buffer.end(), uint8_t{0});
  }
}

// Returns true when a stamp differs from the last one held, even if the record is too old to be
// valid. Records skipped in this pass keep their buffer and stamp but lose their flag.
bool RecordPoller::ReadRecords(StoredRecords& source, const std::string& printer, int tab, uint32_t now) {
  valid_ = 0;
  bool new_stamp = false;
  for (Held& held : records_) {
    const RecordRule& rule = held.rule;
    // The range test comes before the shift, which is undefined from 32 up. A tab outside 0 to 31
    // still gets the records meant for every tab.
    if (rule.tabs != kEveryTab && (tab < 0 || tab > 31 || (rule.tabs & (1u << tab)) == 0)) continue;
    if (rule.needs_status_bits && (!valid(kValidStatus) || (status_bits() & rule.needs_status_bits) == 0)) continue;
    const std::optional<uint32_t> stamp = source.Read(printer, rule.flag, held.buffer);
    if (!stamp) continue;
    if (held.stamp != stamp) new_stamp = true;
    held.stamp = stamp;
    // The limit itself still counts: with 5000, an age of 5000 is valid and 5001 is not.
    if (AgeAt(now, *stamp) <= rule.valid_ms) valid_ |= rule.flag;
    if (rule.flag == kValidStatus) status_stamp_ = stamp;
  }
  return new_stamp;
}

bool RecordPoller::UpdateConnected(uint32_t now) {
  const bool connected = status_stamp_ && AgeAt(now, *status_stamp_) <= kConnectedWhileStatusAgeMs;
  // A lost connection also clears records that are still within their own age limit.
  if (!connected) valid_ = 0;
  const bool changed = connected != connected_;
  connected_ = connected;
  return changed;
}

std::span<const uint8_t> RecordPoller::data(RecordFlag record) const {
  const Held* held = Find(record);
  return held ? std::span<const uint8_t>(held->buffer) : std::span<const uint8_t>();
}

bool RecordPoller::received(RecordFlag record) const {
  const Held* held = Find(record);
  return held && held->stamp.has_value();
}

// Leaves valid_ alone. The result tells whether a copy has been held since the last ForgetStatus,
// so it can be true when this read brought nothing. As the stamp is taken here, ReadRecords will
// not report the same copy as new.
bool RecordPoller::Inquire(StoredRecords& source, const std::string& printer, RecordFlag record) {
  Held* held = Find(record);
  if (!held) return false;
  const std::optional<uint32_t> stamp = source.Read(printer, record, held->buffer);
  if (stamp) {
    held->stamp = stamp;
    if (record == kValidStatus) status_stamp_ = stamp;
  }
  return held->stamp.has_value();
}

uint8_t RecordPoller::printer_state() const {
  const std::span<const uint8_t> status = data(kValidStatus);
  // The exact size is required before the bytes are viewed as the structure; otherwise the state
  // reads as 0.
  return status.size() == sizeof(PrinterStatusResponse)
             ? reinterpret_cast<const PrinterStatusResponse*>(status.data())->printer_state
             : 0;
}

uint32_t RecordPoller::status_bits() const {
  const std::span<const uint8_t> status = data(kValidStatus);
  return status.size() == sizeof(PrinterStatusResponse)
             ? reinterpret_cast<const PrinterStatusResponse*>(status.data())->status_bits.value()
             : 0;
}

RecordPoller::Held* RecordPoller::Find(RecordFlag record) {
  for (Held& held : records_) {
    if (held.rule.flag == record) return &held;
  }
  return nullptr;
}

// Casting away const is sound because the other Find changes nothing and the result is const
// again.
const RecordPoller::Held* RecordPoller::Find(RecordFlag record) const {
  return const_cast<RecordPoller*>(this)->Find(record);
}

}  // namespace twl::polling

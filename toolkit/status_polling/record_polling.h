// The stored-records half of the diagnostic tools' 250 ms polling: each tick
// reads the records that the print monitor keeps for the printer (status and
// information always, the others by the page shown), holds a buffer and the
// stamp of the copy held per record, sets a record's valid flag for this tick
// when its copy is young enough, and decides whether the printer counts as
// connected (a status record at most 5000 ms old). The records, their ages and
// the pages that read them are data, so both diagnostic tools share this.
//
// Threads: one poller belongs to the user-interface thread of its tool.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace twl::polling {

inline constexpr uint32_t kPollPeriodMs = 250;
inline constexpr uint32_t kConnectedWhileStatusAgeMs = 5000;

// Valid flags of the records, one word per tick.
enum RecordFlag : uint32_t {
  kValidStatus = 0x01,
  kValidInformation = 0x02,
  kValidSensors = 0x04,
  kValidFlash = 0x08,
  kValidPresenter = 0x10,
  kValidRecordedData = 0x40,
};

inline constexpr uint32_t kEveryTab = 0xFFFFFFFF;
constexpr uint32_t Tabs(std::initializer_list<int> tabs) {
  uint32_t mask = 0;
  for (int tab : tabs) mask |= 1u << tab;
  return mask;
}

struct RecordRule {
  RecordFlag flag;
  uint8_t length;
  uint32_t valid_ms;  // valid while the stamp's age is at most this
  uint32_t tabs;      // bit per tab index on which it is read
  // Read only while the status record of this tick is valid and has these
  // status bits set (0: no condition).
  uint32_t needs_status_bits = 0;
};

// The records of the diagnostic tools (both editions number their record
// pages alike): status and information on every tab, sensors on 2, flash 3,
// presenter 4 (while the status says a presenter is fitted, valid for 10 s),
// recorded data 5 and 9.
extern const std::array<RecordRule, 6> kDiagnosticRecords;

// Where the stored records come from: the tool box's stored answers in the
// programs (stored_records.h), a table in the tests.
class StoredRecords {
 public:
  virtual ~StoredRecords() = default;
  // The stamp of the stored copy with its data in `buffer`, or nullopt when
  // there is none (`buffer` untouched).
  virtual std::optional<uint32_t> Read(const std::string& printer, RecordFlag record, std::span<uint8_t> buffer) = 0;
};

class RecordPoller {
 public:
  explicit RecordPoller(std::span<const RecordRule> rules);

  // At start and after a change of printer: no status stamp, disconnected,
  // and no copy of any record held (the last printer's are not this one's).
  void ForgetStatus();

  // Clears the valid flags, then reads status and information and the
  // records of `tab`. Returns true when any record came with a new stamp.
  bool ReadRecords(StoredRecords& source, const std::string& printer, int tab, uint32_t now);

  // Takes the connected state of `now` (status stamp at most 5000 ms old)
  // and returns whether it differs from the one held before; while
  // disconnected every valid flag is cleared.
  bool UpdateConnected(uint32_t now);
  bool connected() const { return connected_; }

  uint32_t valid_flags() const { return valid_; }
  bool valid(RecordFlag record) const { return (valid_ & record) != 0; }
  // The data of the copy held (zeros before the first); empty for a record
  // the rules do not name.
  std::span<const uint8_t> data(RecordFlag record) const;
  // Whether a copy of the record was read since the start or the last
  // change of printer, however old it is now.
  bool received(RecordFlag record) const;
  // Reads the stored copy of one record now, whatever page is shown (the
  // read also asks the monitor for a fresh one), leaving the valid flags as
  // they are. True when a copy is held afterwards.
  bool Inquire(StoredRecords& source, const std::string& printer, RecordFlag record);
  // The printer state byte of the status record held.
  uint8_t printer_state() const;
  uint32_t status_bits() const;

 private:
  struct Held {
    RecordRule rule;
    std::vector<uint8_t> buffer;
    std::optional<uint32_t> stamp;
  };
  Held* Find(RecordFlag record);
  const Held* Find(RecordFlag record) const;

  std::vector<Held> records_;
  std::optional<uint32_t> status_stamp_;
  uint32_t valid_ = 0;
  bool connected_ = false;
};

}  // namespace twl::polling

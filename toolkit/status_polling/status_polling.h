// One tick of the diagnostic tools' 250 ms polling, in the order the tools
// rely on: read the stored records, decide the connection, carry out the
// channel step (pending printouts, then the due blocks of the shown page),
// and tell the tool what changed so it brings its controls and pages up to
// date. The channel step runs on the channel worker (channel_worker.h); its
// outcome is applied by the tick after it is done, in the same place.
//
// Threads: the user-interface thread of the tool; the printouts' work runs on
// the worker thread, their settling back on this one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "toolkit/printer_link/printer_link.h"
#include "toolkit/status_polling/block_polling.h"
#include "toolkit/status_polling/channel_worker.h"
#include "toolkit/status_polling/record_polling.h"

namespace twl::polling {

// The tool's pending printouts as the tick hands them to the channel: what to
// send once the channel is open, and how the tool's requests settle once the
// tick knows whether it opened (on the user-interface thread).
struct PrintoutHandoff {
  std::function<void(dx::ByteChannel&)> work;  // empty: nothing pending
  std::function<void(bool opened)> settle;
};

struct TickOutcome {
  bool connected_changed = false;  // bring controls up to date, redraw
  bool new_stamp = false;          // a record came anew: redraw
  bool blocks_stored = false;      // a block inquiry ended: redraw
  bool printouts_handled = false;  // bring controls up to date
};

class StatusPolling {
 public:
  StatusPolling(std::span<const RecordRule> records, std::vector<BlockRule> blocks, StoredRecords& stored,
                link::PrinterLink& link, ChannelWorker::Mode mode);

  // At start and after a change of printer: no status stamp, disconnected,
  // no block valid.
  void ChangePrinter();

  // One tick for `printer` with page `tab` shown and `argument` (the ticket
  // index) selected. `take_printouts` is asked when a channel step starts.
  TickOutcome Tick(const std::string& printer, int tab, uint8_t argument, uint32_t now,
                   const std::function<PrintoutHandoff()>& take_printouts);

  // Reads the stored copy of one record for `printer` now (RecordPoller::
  // Inquire); true when a copy is held afterwards.
  bool InquireRecord(const std::string& printer, RecordFlag record) {
    return records_.Inquire(stored_, printer, record);
  }

  RecordPoller& records() { return records_; }
  const RecordPoller& records() const { return records_; }
  BlockPoller& blocks() { return blocks_; }
  const BlockPoller& blocks() const { return blocks_; }
  bool channel_step_under_way() const { return worker_.busy(); }

 private:
  struct UnderWay {
    std::string printer;
    std::function<void(bool)> settle;
    bool printouts = false;
  };
  void ApplyFinished(const std::string& printer, int tab, uint8_t argument, TickOutcome& outcome);

  StoredRecords& stored_;
  RecordPoller records_;
  BlockPoller blocks_;
  ChannelWorker worker_;
  std::optional<UnderWay> under_way_;
};

}  // namespace twl::polling

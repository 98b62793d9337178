/*
 * Carries one tick from the stored records through the connection state to the channel worker and
 * back. A step may outlast its tick, so what is needed at its end (printer, settle callback,
 * whether printouts went along) waits in under_way_. ApplyFinished picks it up there and stores
 * only the block answers that still fit what is shown.
 */
#include "toolkit/status_polling/status_polling.h"

namespace twl::polling {

StatusPolling::StatusPolling(std::span<const RecordRule> records, std::vector<BlockRule> blocks,
                             StoredRecords& stored, link::PrinterLink& link, ChannelWorker::Mode mode)
    : stored_(stored), records_(records), blocks_(std::move(blocks)), worker_(link, mode) {}

void StatusPolling::ChangePrinter() {
  records_.ForgetStatus();
  blocks_.Reset();
}

TickOutcome StatusPolling::Tick(const std::string& printer, int tab, uint8_t argument, uint32_t now,
                                const std::function<PrintoutHandoff()>& take_printouts) {
  TickOutcome outcome;
  outcome.new_stamp = records_.ReadRecords(stored_, printer, tab, now);
  outcome.connected_changed = records_.UpdateConnected(now);

  ApplyFinished(printer, tab, argument, outcome);
  if (!worker_.busy()) {
    PrintoutHandoff printouts = take_printouts ? take_printouts() : PrintoutHandoff{};
    // Set before Submit, because ApplyFinished dereferences it as soon as Take yields a result;
    // printouts.work must also be tested before the move below empties it.
    under_way_ = UnderWay{printer, std::move(printouts.settle), static_cast<bool>(printouts.work)};
    worker_.Submit({printer, std::move(printouts.work), blocks_.Due(tab, argument, now)});
    // A step already finished when Submit returns, as in inline mode, still counts for this tick.
    ApplyFinished(printer, tab, argument, outcome);
  }
  return outcome;
}

void StatusPolling::ApplyFinished(const std::string& printer, int tab, uint8_t argument, TickOutcome& outcome) {
  std::optional<ChannelResult> result = worker_.Take();
  if (!result) return;
  const UnderWay step = std::move(*under_way_);
  under_way_.reset();
  // Called for a channel that stayed closed too, so the tool can keep its requests.
  if (step.settle) step.settle(result->opened);
  if (!result->opened) return;
  outcome.printouts_handled = outcome.printouts_handled || step.printouts;
  blocks_.ClearOtherTabs(tab);
  // A block asked for before the printer, the page or the ticket changed
  // would show another's data: such outcomes are dropped.
  if (step.printer != printer) return;
  for (const BlockOutcome& block : result->blocks) {
    const BlockRule& rule = blocks_.rules()[block.index];
    if (rule.tab != tab || (rule.takes_argument && block.argument != argument)) continue;
    blocks_.Store(block);
    outcome.blocks_stored = true;
  }
}

}  // namespace twl::polling

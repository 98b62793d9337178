// The block half of the diagnostic tools' polling: the blocks that a page
// shows are inquired over the tick's channel, each no more often than its
// interval, and each keeps the data and valid flag of its last inquiry. The
// blocks, their pages, intervals and exchanges are data, so the QZ tool and
// the first-edition tool (another request format, fewer blocks) share this.
//
// Threads: a poller belongs to the user-interface thread of its tool; the
// exchanges it hands out run on whichever thread holds the channel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "common/data_exchange/byte_channel.h"

namespace twl::polling {

// Asks for one block into `buffer`; `argument` is the page's selection (the
// ticket index), ignored by blocks that take none.
using BlockExchange = std::function<bool(dx::ByteChannel& channel, std::span<uint8_t> buffer, uint8_t argument)>;

struct BlockRule {
  uint8_t answer_id;  // names the block
  uint8_t length;
  int tab;  // the page that shows it
  // Inquired when at least this long has passed since its last inquiry.
  uint32_t min_interval_ms;
  bool takes_argument = false;
  BlockExchange exchange;
};

// The QZ diagnostic tool's blocks: mark test result on tab 7 (more than
// 500 ms apart), sensor current adjustment and sampling on tab 8, memory on
// 10, recording areas on 11, recorded ticket on 12 (1000 ms apart).
std::vector<BlockRule> QzDiagnosticBlocks();

// One inquiry the tick's channel is to make, self-contained so that another
// thread can carry it out.
struct BlockInquiry {
  size_t index;  // into the rules
  uint8_t argument;
  uint8_t length;
  BlockExchange exchange;
};
// Its outcome, stamped after the attempt.
struct BlockOutcome {
  size_t index;
  uint8_t argument;
  bool ok;
  std::vector<uint8_t> data;
  uint32_t stamp;
};

// Runs one inquiry on `channel`; the stamp is the tick count after the attempt.
BlockOutcome RunInquiry(dx::ByteChannel& channel, const BlockInquiry& inquiry);

class BlockPoller {
 public:
  explicit BlockPoller(std::vector<BlockRule> rules);

  // The blocks of `tab` whose interval has passed at `now`.
  std::vector<BlockInquiry> Due(int tab, uint8_t argument, uint32_t now) const;
  // Keeps an outcome: its data, its valid flag and its inquiry stamp.
  void Store(const BlockOutcome& outcome);
  // Clears the valid flags of the blocks that belong to other tabs than `tab`.
  void ClearOtherTabs(int tab);
  // Marks one block not valid (a change of tab, a moved ticket trackbar).
  void Invalidate(uint8_t answer_id);
  // Forgets every block: not valid, never inquired.
  void Reset();

  bool valid(uint8_t answer_id) const;
  // The data of the last successful inquiry; empty while not valid.
  std::span<const uint8_t> data(uint8_t answer_id) const;
  const std::vector<BlockRule>& rules() const { return rules_; }
  // The page of a block by its index into the rules.
  int tab_of(size_t index) const { return index < rules_.size() ? rules_[index].tab : -1; }

 private:
  struct Held {
    std::vector<uint8_t> data;
    bool valid = false;
    std::optional<uint32_t> stamp;
  };
  const Held* Find(uint8_t answer_id) const;

  std::vector<BlockRule> rules_;
  std::vector<Held> held_;
};

}  // namespace twl::polling

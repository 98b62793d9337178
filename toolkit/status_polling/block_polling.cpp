/*
 * Decides which blocks a page needs now, runs their exchanges and keeps the outcomes. Due hands
 * out self-contained inquiries, RunInquiry carries one out on a channel without touching the
 * poller, and Store files the outcome by rule index. rules_ and held_ run in parallel, so an index
 * means the same block in both.
 */
#include "toolkit/status_polling/block_polling.h"

#include "toolkit/answers/block_exchange.h"
#include "common/block_answer_records.h"
#include "common/printer_command_language.h"
#include "platform/core/tick.h"

namespace twl::polling {
namespace {

BlockExchange QzBlock(uint32_t mask, uint8_t answer_id) {
  return [mask, answer_id](dx::ByteChannel& channel, std::span<uint8_t> buffer, uint8_t) {
    return answers::InquireBlock(channel, buffer, mask, answer_id);
  };
}

}  // namespace

// Due lets a block through once the elapsed time reaches the interval, so 501 means more than 500
// ms.
std::vector<BlockRule> QzDiagnosticBlocks() {
  return {
      {pcl::kAnswerMarkTest, pcl::kLengthMarkTest, 7, 501, false, QzBlock(kBlockMarkTest, pcl::kAnswerMarkTest)},
      {pcl::kAnswerSensorInfo, pcl::kLengthSensorInfo, 8, 1000, false,
       QzBlock(kBlockSensorInfo, pcl::kAnswerSensorInfo)},
      {pcl::kAnswerSensorAdjustment, pcl::kLengthSensorAdjustment, 8, 1000, false,
       QzBlock(kBlockSensorAdjustment, pcl::kAnswerSensorAdjustment)},
      {pcl::kAnswerMemoryInfo, pcl::kLengthMemoryInfo, 10, 1000, false,
       QzBlock(kBlockMemoryInfo, pcl::kAnswerMemoryInfo)},
      {pcl::kAnswerRecordingInfo, pcl::kLengthRecordingInfo, 11, 1000, false,
       QzBlock(kBlockRecordingInfo, pcl::kAnswerRecordingInfo)},
      {pcl::kAnswerTicketRecord, pcl::kLengthTicketRecord, 12, 1000, true,
       [](dx::ByteChannel& channel, std::span<uint8_t> buffer, uint8_t index) {
         // The size is tested first because first with a fixed count needs a buffer at least that
         // long.
         return buffer.size() == pcl::kLengthTicketRecord &&
                answers::InquireTicketRecord(channel, index, buffer.first<pcl::kLengthTicketRecord>());
       }},
  };
}

BlockPoller::BlockPoller(std::vector<BlockRule> rules) : rules_(std::move(rules)), held_(rules_.size()) {}

// With an interval of 1000 and a stamp of 5000, a block is skipped at 5999 and due at 6000; a
// block without a stamp is due at once. Nothing is marked here, so a second call before Store
// returns the same blocks again.
std::vector<BlockInquiry> BlockPoller::Due(int tab, uint8_t argument, uint32_t now) const {
  std::vector<BlockInquiry> due;
  for (size_t i = 0; i < rules_.size(); ++i) {
    if (rules_[i].tab != tab) continue;
    const std::optional<uint32_t>& stamp = held_[i].stamp;
    // A stamp taken by the channel's thread after this tick's time counts as now.
    if (stamp && (static_cast<int32_t>(now - *stamp) < 0 || now - *stamp < rules_[i].min_interval_ms)) continue;
    due.push_back({i, rules_[i].takes_argument ? argument : uint8_t{0}, rules_[i].length, rules_[i].exchange});
  }
  return due;
}

BlockOutcome RunInquiry(dx::ByteChannel& channel, const BlockInquiry& inquiry) {
  std::vector<uint8_t> buffer(inquiry.length);
  // A rule without an exchange counts as a failed attempt.
  const bool ok = inquiry.exchange && inquiry.exchange(channel, buffer, inquiry.argument);
  return {inquiry.index, inquiry.argument, ok, std::move(buffer), platform::TickCount()};
}

void BlockPoller::Store(const BlockOutcome& outcome) {
  if (outcome.index >= held_.size()) return;
  Held& held = held_[outcome.index];
  // A failure drops the old data but still takes the stamp, so a silent printer is not asked again
  // before the interval has passed.
  held.valid = outcome.ok;
  held.data = outcome.ok ? outcome.data : std::vector<uint8_t>();
  held.stamp = outcome.stamp;
}

// Only the flags go; the stamps stay, so a cleared block still waits out its interval before Due
// offers it again.
void BlockPoller::ClearOtherTabs(int tab) {
  for (size_t i = 0; i < rules_.size(); ++i) {
    if (rules_[i].tab != tab) held_[i].valid = false;
  }
}

void BlockPoller::Invalidate(uint8_t answer_id) {
  for (size_t i = 0; i < rules_.size(); ++i) {
    if (rules_[i].answer_id == answer_id) held_[i].valid = false;
  }
}

// Without stamps, the next Due returns all blocks of its tab.
void BlockPoller::Reset() {
  for (Held& held : held_) held = Held{};
}

bool BlockPoller::valid(uint8_t answer_id) const {
  const Held* held = Find(answer_id);
  return held && held->valid;
}

// The span points into the held data, so do not keep it across a Store for this block or a Reset.
std::span<const uint8_t> BlockPoller::data(uint8_t answer_id) const {
  const Held* held = Find(answer_id);
  return held && held->valid ? std::span<const uint8_t>(held->data) : std::span<const uint8_t>();
}

const BlockPoller::Held* BlockPoller::Find(uint8_t answer_id) const {
  for (size_t i = 0; i < rules_.size(); ++i) {
    if (rules_[i].answer_id == answer_id) return &held_[i];
  }
  return nullptr;
}

}  // namespace twl::polling

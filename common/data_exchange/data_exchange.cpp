/*
 * Runs one upload over a byte channel as a strict sequence: optional input clearing, start request
 * and answer, data packets, end request and answer. A short-lived Exchange object holds the
 * channel, settings, hooks and two byte counters, and its Run method drives the steps. Each step
 * reports failure to Run, which returns at once, so a later step relies on the earlier ones having
 * succeeded. Results are built in one place, which adds the count of data bytes written so far.
 */
#include "common/data_exchange/data_exchange.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "common/checksum.h"
#include "common/data_exchange/data_exchange_commands.h"
#include "platform/core/tick.h"

namespace twl::dx {
namespace {

// The service tool lets a printer finish whatever it was sending before it
// throws the input away, and gives it the same time to settle afterwards.
constexpr uint32_t kSettleAroundClearMs = 100;

// A batch never grows by more than one packet past the threshold.
constexpr size_t kMaxBatchBytes = kBatchThreshold + kPacketHeadBytes + kMaxPacketData;

// Good for one Run: the counters start at 0 and are not reset. It keeps references to the channel,
// settings and hooks, so these must outlive it.
class Exchange {
 public:
  Exchange(ByteChannel& channel, const DataExchangeSettings& settings, const DataExchangeHooks& hooks)
      : channel_(channel), settings_(settings), hooks_(hooks) {}

  DataExchangeResult Run(uint16_t content_mask, std::span<const uint8_t> data) {
    // Checked before anything touches the channel; it also makes the later narrowing of the size
    // to 32 bits lossless.
    if (data.size() > std::numeric_limits<uint32_t>::max()) return Fail(DataExchangeFailure::kDataTooLarge);
    if (settings_.clear_input_first) {
      Pause(kSettleAroundClearMs);
      channel_.ClearInput();
      Pause(kSettleAroundClearMs);
    }
    if (!Begin(DataExchangeStep::kStart)) return Fail(DataExchangeFailure::kCancelled);
    if (const std::optional<DataExchangeResult> failed = Start(content_mask, static_cast<uint32_t>(data.size()))) {
      return *failed;
    }
    // With empty data the packet loop does nothing, yet the step is still announced and the end
    // request still goes out.
    if (!Begin(DataExchangeStep::kPackets)) return Fail(DataExchangeFailure::kCancelled);
    const DataExchangeFailure sent =
        settings_.mode == PacketMode::kBatched ? SendBatched(data) : SendOnePacketPerWrite(data);
    if (sent != DataExchangeFailure::kNone) return Fail(sent);
    if (!Begin(DataExchangeStep::kEnd)) return Fail(DataExchangeFailure::kCancelled);
    // The checksum covers the data bytes alone, not the packet heads, so it is the same in both
    // packet modes.
    return End(Crc16X25(data));
  }

 private:
  // Also builds the successful result, with kNone, so that success and failure alike report
  // written_.
  DataExchangeResult Fail(DataExchangeFailure failure, uint8_t status = 0) const {
    return {failure, status, written_};
  }

  bool StopRequested() const { return hooks_.stop_requested && hooks_.stop_requested(); }

  // Tells the caller about the step unless it asked to stop before it.
  bool Begin(DataExchangeStep step) const {
    if (StopRequested()) return false;
    if (hooks_.step_begins) hooks_.step_begins(step);
    return true;
  }

  void Pause(uint32_t milliseconds) const {
    if (hooks_.pause) {
      hooks_.pause(milliseconds);
    } else {
      platform::Sleep(milliseconds);
    }
  }

  bool WriteAll(std::span<const uint8_t> bytes, uint32_t timeout_ms) {
    return channel_.Write(bytes, timeout_ms) == bytes.size();
  }

  // The status byte of an answer 1B FF `id` 01 s; nothing when the answer
  // does not come whole in time or its head is another.
  std::optional<uint8_t> ReadStatus(uint8_t id, uint32_t head_timeout_ms, uint32_t status_timeout_ms) {
    std::array<uint8_t, kAnswerHeadBytes> head{};
    if (channel_.Read(head, head_timeout_ms) != head.size()) return std::nullopt;
    if (head != std::array<uint8_t, kAnswerHeadBytes>{pcl::kEsc, pcl::kFamilyExchange, id, kStatusLength}) {
      return std::nullopt;
    }
    std::array<uint8_t, 1> status{};
    if (channel_.Read(status, status_timeout_ms) != status.size()) return std::nullopt;
    return status[0];
  }

  std::optional<DataExchangeResult> Start(uint16_t content_mask, uint32_t size) {
    const std::array<uint8_t, 4> head = {pcl::kEsc, pcl::kFamilyExchange, kStartRequest, kStartRequestLength};
    // Zero-filled, which leaves the mode field at offset 0 as the 0 it must be.
    std::array<uint8_t, kStartRequestLength> payload{};
    payload[kStartContentMaskOffset] = static_cast<uint8_t>(content_mask);
    payload[kStartContentMaskOffset + 1] = static_cast<uint8_t>(content_mask >> 8);
    // Lowest byte first: a size of 600 (0x258) goes out as 58 02 00 00.
    for (size_t i = 0; i < 4; ++i) payload[kStartSizeOffset + i] = static_cast<uint8_t>(size >> (8 * i));
    // The payload is not written when the head falls short.
    if (!WriteAll(head, settings_.start_write_ms) || !WriteAll(payload, settings_.start_write_ms)) {
      return Fail(DataExchangeFailure::kStartNotSent);
    }
    const std::optional<uint8_t> status = ReadStatus(kStartAnswer, settings_.start_answer_ms, settings_.start_answer_ms);
    if (!status) return Fail(DataExchangeFailure::kNoStartAnswer);
    if (*status != kStatusAccepted) return Fail(DataExchangeFailure::kStartRefused, *status);
    // An empty optional means the printer accepted; Run goes on only then.
    return std::nullopt;
  }

  // The length must be 1 to 255 to fit its byte; both senders cap packets at kMaxPacketData and
  // make none for empty data.
  static std::array<uint8_t, kPacketHeadBytes> PacketHead(size_t length) {
    return {pcl::kEsc, pcl::kFamilyExchange, kDataPacket, static_cast<uint8_t>(length)};
  }

  void Progress(size_t total) const {
    if (hooks_.progress) hooks_.progress(handed_over_, total);
  }

  DataExchangeFailure SendBatched(std::span<const uint8_t> data) {
    std::vector<uint8_t> batch;
    batch.reserve(kMaxBatchBytes);
    // Data bytes waiting in the batch, without heads; they count as written only once the whole
    // batch is.
    size_t data_in_batch = 0;
    for (size_t offset = 0; offset < data.size();) {
      // A stop here drops the packets gathered but not yet written. With 300 data bytes, stopping
      // before the second packet leaves 255 handed over and 0 written.
      if (StopRequested()) return DataExchangeFailure::kCancelled;
      const std::span<const uint8_t> packet = data.subspan(offset, std::min(kMaxPacketData, data.size() - offset));
      const std::array<uint8_t, kPacketHeadBytes> head = PacketHead(packet.size());
      batch.insert(batch.end(), head.begin(), head.end());
      batch.insert(batch.end(), packet.begin(), packet.end());
      offset += packet.size();
      data_in_batch += packet.size();
      // The offset has already moved past this packet, so the second test catches the last one and
      // flushes a partly filled batch. Full packets take 259 bytes each: 19 make 4921, below the
      // threshold, and the 20th makes 5180, so that write carries 5100 data bytes.
      if (batch.size() > kBatchThreshold || offset == data.size()) {
        if (!WriteAll(batch, settings_.batch_write_ms)) return DataExchangeFailure::kPacketsNotSent;
        batch.clear();
        written_ += data_in_batch;
        data_in_batch = 0;
      }
      // Counted after any write, so a packet whose batch failed is not reported as progress.
      handed_over_ += packet.size();
      Progress(data.size());
    }
    return DataExchangeFailure::kNone;
  }

  DataExchangeFailure SendOnePacketPerWrite(std::span<const uint8_t> data) {
    for (size_t offset = 0; offset < data.size();) {
      if (StopRequested()) return DataExchangeFailure::kCancelled;
      const std::span<const uint8_t> packet = data.subspan(offset, std::min(kMaxPacketData, data.size() - offset));
      if (!WriteAll(PacketHead(packet.size()), settings_.packet_write_ms) ||
          !WriteAll(packet, settings_.packet_write_ms)) {
        return DataExchangeFailure::kPacketsNotSent;
      }
      offset += packet.size();
      written_ += packet.size();
      handed_over_ += packet.size();
      Progress(data.size());
      // Follows the last packet too, so the end request also comes after a pause.
      Pause(settings_.packet_pause_ms);
    }
    return DataExchangeFailure::kNone;
  }

  DataExchangeResult End(uint16_t checksum) {
    const std::array<uint8_t, 4> head = {pcl::kEsc, pcl::kFamilyExchange, kEndRequest, kEndRequestLength};
    // Low byte first, like the other fields of the exchange.
    const std::array<uint8_t, kEndRequestLength> payload = {static_cast<uint8_t>(checksum),
                                                            static_cast<uint8_t>(checksum >> 8)};
    if (!WriteAll(head, settings_.end_write_ms) || !WriteAll(payload, settings_.end_write_ms)) {
      return Fail(DataExchangeFailure::kEndNotSent);
    }
    const std::optional<uint8_t> status =
        ReadStatus(kEndAnswer, settings_.end_answer_head_ms, settings_.end_answer_status_ms);
    if (!status) return Fail(DataExchangeFailure::kNoEndAnswer);
    if (*status != kStatusAccepted) return Fail(DataExchangeFailure::kEndRefused, *status);
    return Fail(DataExchangeFailure::kNone);
  }

  ByteChannel& channel_;
  const DataExchangeSettings& settings_;
  const DataExchangeHooks& hooks_;
  uint64_t handed_over_ = 0;  // data bytes appended to a batch or written
  uint64_t written_ = 0;      // data bytes in complete writes
};

}  // namespace

DataExchangeSettings UploadToolExchangeSettings(bool one_packet_per_write) {
  DataExchangeSettings settings;
  settings.mode = one_packet_per_write ? PacketMode::kOnePacketPerWrite : PacketMode::kBatched;
  return settings;
}

DataExchangeSettings ServiceToolExchangeSettings(bool one_packet_per_write) {
  DataExchangeSettings settings;
  settings.mode = one_packet_per_write ? PacketMode::kOnePacketPerWrite : PacketMode::kBatched;
  settings.clear_input_first = true;
  settings.batch_write_ms = 10000;
  settings.packet_pause_ms = 10;
  settings.end_answer_head_ms = 60000;
  return settings;
}

DataExchangeResult UploadDataExchange(ByteChannel& channel, uint16_t content_mask, std::span<const uint8_t> data,
                                      const DataExchangeSettings& settings, const DataExchangeHooks& hooks) {
  // The temporary lives until Run returns, so the referenced settings and hooks need to last only
  // for this call.
  return Exchange(channel, settings, hooks).Run(content_mask, data);
}

}  // namespace twl::dx

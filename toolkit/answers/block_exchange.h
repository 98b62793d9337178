// The exchanges through which a tool asks the printer itself, over a byte
// channel of its own: the block inquiry (one block per request), the recorded
// ticket inquiry, the record inquiry with one bit, and the paper-mark test.
// Each first discards what the printer sent and nobody read, so an answer
// left over from an earlier exchange is never taken for this one's.
//
// Threads: the channel belongs to the calling thread for the exchange; the
// functions keep no state of their own.
#pragma once

#include <cstdint>
#include <span>

#include "common/data_exchange/byte_channel.h"

namespace twl::answers {

// Time-outs of the exchanges, in milliseconds.
inline constexpr uint32_t kInquiryWriteTimeoutMs = 500;
inline constexpr uint32_t kAnswerHeadTimeoutMs = 1000;
inline constexpr uint32_t kAnswerDataTimeoutMs = 1000;
inline constexpr uint32_t kMarkTestWriteTimeoutMs = 10000;

// The block inquiry for `mask` with up to four argument bytes (further ones
// are not sent). True exactly when the request went out whole, the answer
// head is 1B FF `answer_id` and the low 8 bits of `buffer`'s length, and all
// `buffer.size()` data bytes came; `buffer` may hold part of a block after a
// failure. False at once, with nothing sent, for an empty buffer.
bool InquireBlock(dx::ByteChannel& channel, std::span<uint8_t> buffer, uint32_t mask, uint8_t answer_id,
                  std::span<const uint8_t> arguments = {});

// The same for a printer of the first edition, whose request carries a
// 16-bit block code.
bool InquireFirstEditionBlock(dx::ByteChannel& channel, std::span<uint8_t> buffer, uint16_t code,
                              uint8_t answer_id, std::span<const uint8_t> arguments = {});

// The recorded ticket at `index` (0 newest .. 24 oldest) into its 80 bytes.
bool InquireTicketRecord(dx::ByteChannel& channel, uint8_t index, std::span<uint8_t, 80> buffer);

// The record inquiry 1D 61 `bit` for one record, read as InquireBlock reads.
bool InquireRecord(dx::ByteChannel& channel, std::span<uint8_t> buffer, uint8_t bit, uint8_t answer_id);

// Writes the paper-mark test command (density clamped to -100..100); true
// when all ten bytes were written. The printer sends no answer: the result is
// read afterwards as the mark test block.
bool SendPaperMarkTest(dx::ByteChannel& channel, uint8_t form_count_setting, uint16_t speed, int32_t density);

}  // namespace twl::answers

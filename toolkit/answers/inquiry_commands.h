// The requests a tool sends for the printer's records and blocks, and the
// check of the answer head that comes back: the block inquiry (1B F2 0D), the
// record inquiry with one bit (1D 61 m) and the paper-mark test (1B F2 07),
// built byte for byte; the channel that carries them is the caller's.
// Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/block_answer_records.h"
#include "common/printer_command_language.h"

namespace twl::answers {

// 1B F2 0D n, the mask most significant byte first, then the arguments:
// 8 to 12 bytes. At most four argument bytes are sent; further ones are
// ignored.
std::vector<uint8_t> BlockInquiryRequest(uint32_t mask, std::span<const uint8_t> arguments = {});

// The first edition's block inquiry: 1B F2 0D n, the 16-bit block code least
// significant byte first, then the arguments: 6 to 10 bytes.
std::vector<uint8_t> FirstEditionBlockInquiryRequest(uint16_t code, std::span<const uint8_t> arguments = {});

// The block inquiry for the recorded ticket at `index` (0 newest .. 24 oldest).
std::vector<uint8_t> TicketRecordRequest(uint8_t index);

// 1D 61 m: the record inquiry for the records whose bits are set in `bits`.
std::array<uint8_t, 3> RecordInquiryRequest(uint8_t bits);

// The paper-mark test command, 10 bytes: form count setting (0..9 for one to
// ten forms, sent as given), speed in mm/s, density clamped to -100..100.
std::array<uint8_t, kPaperMarkTestBytes> PaperMarkTestCommand(uint8_t form_count_setting, uint16_t speed,
                                                              int32_t density);

// The data of an answer that begins `bytes`: present only when the four head
// bytes are exactly 1B FF `id` `length` and all `length` data bytes follow.
// Bytes after the answer are left alone (the next answer of an inquiry of
// several records begins there).
std::optional<std::span<const uint8_t>> AnswerData(std::span<const uint8_t> bytes, uint8_t id, uint8_t length);

}  // namespace twl::answers

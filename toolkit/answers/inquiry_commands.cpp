/*
 * Builds the byte sequences of the inquiries and the mark test command, and picks the data out of
 * a received answer. The builders only return bytes; sending them is left to the caller. Block
 * requests share one layout: a four-byte head ending in a length, then the block selector, then
 * optional arguments.
 */
#include "toolkit/answers/inquiry_commands.h"

#include <algorithm>

namespace twl::answers {

std::vector<uint8_t> BlockInquiryRequest(uint32_t mask, std::span<const uint8_t> arguments) {
  const size_t argument_count = std::min(arguments.size(), kBlockInquiryMaxArguments);
  std::vector<uint8_t> request(kBlockInquiryHeadBytes + kBlockInquiryMaskBytes + argument_count);
  request[0] = pcl::kEsc;
  request[1] = pcl::kFamilyPrinterControl;
  request[2] = pcl::kCtlBlockInquiry;
  // Counts only what follows the head, so one argument after the mask gives 5.
  request[3] = static_cast<uint8_t>(kBlockInquiryMaskBytes + argument_count);
  // Most significant byte first: 0x00020000 goes out as 00 02 00 00.
  for (size_t i = 0; i < kBlockInquiryMaskBytes; ++i) request[4 + i] = static_cast<uint8_t>(mask >> (24 - 8 * i));
  for (size_t i = 0; i < argument_count; ++i) request[8 + i] = arguments[i];
  return request;
}

std::vector<uint8_t> FirstEditionBlockInquiryRequest(uint16_t code, std::span<const uint8_t> arguments) {
  constexpr size_t kCodeBytes = 2;
  const size_t argument_count = std::min(arguments.size(), kBlockInquiryMaxArguments);
  std::vector<uint8_t> request(kBlockInquiryHeadBytes + kCodeBytes + argument_count);
  request[0] = pcl::kEsc;
  request[1] = pcl::kFamilyPrinterControl;
  request[2] = pcl::kCtlBlockInquiry;
  request[3] = static_cast<uint8_t>(kCodeBytes + argument_count);
  // Low byte first, the reverse of the mask above: 0x1234 goes out as 34 12.
  request[4] = static_cast<uint8_t>(code);
  request[5] = static_cast<uint8_t>(code >> 8);
  for (size_t i = 0; i < argument_count; ++i) request[6 + i] = arguments[i];
  return request;
}

std::vector<uint8_t> TicketRecordRequest(uint8_t index) {
  const uint8_t argument[] = {index};
  return BlockInquiryRequest(kBlockTicketRecord, argument);
}

std::array<uint8_t, 3> RecordInquiryRequest(uint8_t bits) { return {pcl::kGs, pcl::kRecordInquiry, bits}; }

std::array<uint8_t, kPaperMarkTestBytes> PaperMarkTestCommand(uint8_t form_count_setting, uint16_t speed,
                                                              int32_t density) {
  // Must precede the narrowing to one byte, where 300 would turn into 44 instead of the limit.
  const int32_t clamped = std::clamp(density, pcl::kDensityMin, pcl::kDensityMax);
  return {pcl::kEsc,
          pcl::kFamilyPrinterControl,
          pcl::kCtlMarkTest,
          kPaperMarkTestLength,
          kPaperMarkTestSelector[0],
          kPaperMarkTestSelector[1],
          form_count_setting,
          static_cast<uint8_t>(speed >> 8),
          static_cast<uint8_t>(speed),
          static_cast<uint8_t>(static_cast<int8_t>(clamped))};
}

std::optional<std::span<const uint8_t>> AnswerData(std::span<const uint8_t> bytes, uint8_t id, uint8_t length) {
  constexpr size_t kHead = sizeof(pcl::AnswerHeader);
  if (bytes.size() < kHead) return std::nullopt;
  if (bytes[0] != pcl::kEsc || bytes[1] != pcl::kFamilyExchange || bytes[2] != id || bytes[3] != length) {
    return std::nullopt;
  }
  // The size check above keeps this subtraction from wrapping. Bytes beyond the stated length are
  // tolerated and left out; the result is a view into the caller's bytes, not a copy.
  if (bytes.size() - kHead < length) return std::nullopt;
  return bytes.subspan(kHead, length);
}

}  // namespace twl::answers

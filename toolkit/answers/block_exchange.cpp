/*
 * Runs one request and answer at a time over a byte channel and reports success as a plain bool.
 * The inquiry functions differ only in how the request is built; after clearing old input they
 * hand it to Exchange, which writes it, checks the answer head and then reads the data into the
 * caller's buffer. The mark test only writes.
 */
#include "toolkit/answers/block_exchange.h"

#include <array>
#include <vector>

#include "toolkit/answers/inquiry_commands.h"
#include "common/printer_command_language.h"

namespace twl::answers {
namespace {

// Request out, head in, data in: the shared half of the block and record
// inquiries. The channel's input has been cleared by the caller.
bool Exchange(dx::ByteChannel& channel, std::span<const uint8_t> request, std::span<uint8_t> buffer,
              uint8_t answer_id) {
  if (channel.Write(request, kInquiryWriteTimeoutMs) != request.size()) return false;
  std::array<uint8_t, sizeof(pcl::AnswerHeader)> head{};
  if (channel.Read(head, kAnswerHeadTimeoutMs) != head.size()) return false;
  // A head that does not match ends the exchange with its data still unread; the clearing at the
  // start of the next one removes it. The length is compared as one byte, so a 300-byte buffer
  // expects 44.
  if (head[0] != pcl::kEsc || head[1] != pcl::kFamilyExchange || head[2] != answer_id ||
      head[3] != static_cast<uint8_t>(buffer.size())) {
    return false;
  }
  return channel.Read(buffer, kAnswerDataTimeoutMs) == buffer.size();
}

}  // namespace

bool InquireBlock(dx::ByteChannel& channel, std::span<uint8_t> buffer, uint32_t mask, uint8_t answer_id,
                  std::span<const uint8_t> arguments) {
  if (buffer.empty()) return false;
  // Has to come before the request goes out; clearing afterwards could throw away the start of the
  // new answer.
  channel.ClearInput();
  const std::vector<uint8_t> request = BlockInquiryRequest(mask, arguments);
  return Exchange(channel, request, buffer, answer_id);
}

bool InquireFirstEditionBlock(dx::ByteChannel& channel, std::span<uint8_t> buffer, uint16_t code,
                              uint8_t answer_id, std::span<const uint8_t> arguments) {
  if (buffer.empty()) return false;
  channel.ClearInput();
  const std::vector<uint8_t> request = FirstEditionBlockInquiryRequest(code, arguments);
  return Exchange(channel, request, buffer, answer_id);
}

bool InquireTicketRecord(dx::ByteChannel& channel, uint8_t index, std::span<uint8_t, 80> buffer) {
  // Ties the fixed span size in the signature to the protocol's constant, so a change to one alone
  // does not compile.
  static_assert(pcl::kLengthTicketRecord == 80);
  const uint8_t argument[] = {index};
  return InquireBlock(channel, buffer, kBlockTicketRecord, pcl::kAnswerTicketRecord, argument);
}

bool InquireRecord(dx::ByteChannel& channel, std::span<uint8_t> buffer, uint8_t bit, uint8_t answer_id) {
  if (buffer.empty()) return false;
  channel.ClearInput();
  const std::array<uint8_t, 3> request = RecordInquiryRequest(bit);
  return Exchange(channel, request, buffer, answer_id);
}

bool SendPaperMarkTest(dx::ByteChannel& channel, uint8_t form_count_setting, uint16_t speed, int32_t density) {
  channel.ClearInput();
  const auto command = PaperMarkTestCommand(form_count_setting, speed, density);
  return channel.Write(command, kMarkTestWriteTimeoutMs) == command.size();
}

}  // namespace twl::answers

/*
 * Pins the pipe protocol down by example: the exact bytes of built frames, what the head parsers
 * give back, and the verdict on good and bad heads. Everything runs on frames in memory, so no
 * pipe or server is needed. Most expected values are written out as numbers, so a change to the
 * wire layout fails here.
 */
#include "common/monitor_pipe/monitor_pipe_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace twl::pipe {
namespace {

// Copies an object's raw memory, so padding inside a frame struct would show up as extra or
// shifted bytes in a comparison.
std::vector<uint8_t> Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  return {p, p + size};
}

TEST(MonitorPipeFrames, RequestAndResponseAreByteExact) {
  PipeRequestFrame frame;
  const auto request = BuildRequest(frame, PipeCommand::kWrite, 0x1122334455667788ull, 3, 5, 5, 20000);
  // Little-endian fields: magic at 0, frame length at 4, caller id at 8, command at 16, payload
  // length at 20, sequence at 24, count at 28, time-out at 32. The time-out 20000 is 0x4E20, so it
  // goes out as 20 4E 00 00.
  const std::vector<uint8_t> expected_request = {
      0x55, 0xAA, 0, 0, 36, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 3, 0, 0, 0,
      5,    0,    0, 0, 3,  0, 0, 0, 5,    0,    0,    0,    0x20, 0x4E, 0,    0};
  EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.end()), expected_request);

  PipeRequestFrame short_frame;
  // A connect carries no count or time-out, so its frame ends at offset 28.
  EXPECT_EQ(BuildRequest(short_frame, PipeCommand::kConnect, 1, 1).size(), 28u);

  const PipeResponseFrame response = BuildResponse(0xFFFFFFFFFFFFFFFEull, kStatusDone, 9, 4, 4);
  const std::vector<uint8_t> expected_response = {0x55, 0xAA, 0, 0, 32, 0, 0, 0, 0xFE, 0xFF, 0xFF,
                                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0, 4, 0,
                                                  0,    0,    9,    0,    0,    0, 4, 0, 0, 0};
  EXPECT_EQ(Bytes(&response, sizeof(response)), expected_response);
  const auto parsed = ParseResponseHead(expected_response);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->caller_id.value(), 0xFFFFFFFFFFFFFFFEull);
  EXPECT_EQ(parsed->sequence.value(), 9u);
  // One byte short of the 32-byte response must give none, not a partly filled head.
  EXPECT_FALSE(ParseResponseHead(std::span(expected_response).first(31)));
}

TEST(MonitorPipeFrames, ParsedHeadRoundTripsAndShortInputGivesNone) {
  PipeRequestFrame frame;
  const auto bytes = BuildRequest(frame, PipeCommand::kRead, 42, 7, 0, 100, 90000);
  const auto head = ParseRequestHead(bytes);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->caller_id, 42u);
  EXPECT_EQ(head->command, 4u);
  EXPECT_EQ(head->sequence, 7u);
  EXPECT_EQ(head->count, 100u);
  EXPECT_EQ(head->timeout_ms, 90000u);
  // 36 bytes of frame plus 0 of payload; the 100 bytes asked for do not count towards the request.
  EXPECT_EQ(RequestTotalLength(*head), 36u);
  EXPECT_FALSE(ParseRequestHead(bytes.first(27)));
  // A long head cut after 28 bytes keeps no count it has not seen.
  const auto cut = ParseRequestHead(bytes.first(28));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->count, 0u);
}

// The sum has to be made in 64 bits. In 32 bits, a frame length of 36 with a payload length of
// 0xFFFFFFFC would come out as 32 and pass for a small request.
TEST(MonitorPipeFrames, HostileLengthsCannotWrapTheTotal) {
  RequestHead head;
  head.frame_length = 0xFFFFFFFF;
  head.payload_length = 0xFFFFFFFF;
  EXPECT_EQ(RequestTotalLength(head), 0x1FFFFFFFEull);
}

struct CheckCase {
  const char* name;
  uint32_t magic;
  uint32_t frame_length;
  uint32_t command;
  uint32_t payload_length;
  uint32_t count;
  bool connected;
  RequestCheck expected;
};

TEST(MonitorPipeFrames, CheckTable) {
  // A wrong magic gives kDiscard. A frame length other than 28 or 36, or a payload above
  // kMaxRequestPayload, gives kRefuseAndDrain. The kRefuse rows have a usable length and a small
  // payload but break a rule of the command: wrong frame size for it, count unlike the payload,
  // unwanted payload, unknown code, or no connect yet.
  const CheckCase cases[] = {
      {"connect", kFrameMagic, 28, 1, 0, 0, false, RequestCheck::kServe},
      {"second connect", kFrameMagic, 28, 1, 0, 0, true, RequestCheck::kServe},
      {"bad magic", 0xAA56, 28, 1, 0, 0, true, RequestCheck::kDiscard},
      {"byte-swapped magic", 0x55AA0000, 28, 1, 0, 0, true, RequestCheck::kDiscard},
      {"disconnect before connect", kFrameMagic, 28, 2, 0, 0, false, RequestCheck::kRefuse},
      {"read before connect", kFrameMagic, 36, 4, 0, 10, false, RequestCheck::kRefuse},
      {"disconnect", kFrameMagic, 28, 2, 0, 0, true, RequestCheck::kServe},
      {"write", kFrameMagic, 36, 3, 10, 10, true, RequestCheck::kServe},
      {"write in a 28-byte frame", kFrameMagic, 28, 3, 10, 10, true, RequestCheck::kRefuse},
      {"read in a 28-byte frame", kFrameMagic, 28, 4, 0, 0, true, RequestCheck::kRefuse},
      {"connect in a 36-byte frame", kFrameMagic, 36, 1, 0, 0, true, RequestCheck::kRefuse},
      {"write count above payload", kFrameMagic, 36, 3, 10, 11, true, RequestCheck::kRefuse},
      {"write count below payload", kFrameMagic, 36, 3, 10, 9, true, RequestCheck::kRefuse},
      {"read with payload", kFrameMagic, 36, 4, 1, 10, true, RequestCheck::kRefuse},
      {"reset with payload", kFrameMagic, 28, 5, 4, 0, true, RequestCheck::kRefuse},
      {"reset", kFrameMagic, 28, 5, 0, 0, true, RequestCheck::kServe},
      {"clear input", kFrameMagic, 28, 7, 0, 0, true, RequestCheck::kServe},
      {"command 0", kFrameMagic, 28, 0, 0, 0, true, RequestCheck::kRefuse},
      {"command 6", kFrameMagic, 28, 6, 0, 0, true, RequestCheck::kRefuse},
      {"command 8", kFrameMagic, 28, 8, 0, 0, true, RequestCheck::kRefuse},
      {"frame length 32", kFrameMagic, 32, 1, 0, 0, true, RequestCheck::kRefuseAndDrain},
      {"frame length huge", kFrameMagic, 0xFFFFFFF0, 1, 0, 0, true, RequestCheck::kRefuseAndDrain},
      {"largest write", kFrameMagic, 36, 3, kMaxRequestPayload, kMaxRequestPayload, true, RequestCheck::kServe},
      {"write above the pipe buffer", kFrameMagic, 36, 3, kMaxRequestPayload + 1, kMaxRequestPayload + 1, true,
       RequestCheck::kRefuseAndDrain},
  };
  for (const CheckCase& c : cases) {
    RequestHead head;
    head.magic = c.magic;
    head.frame_length = c.frame_length;
    head.command = c.command;
    head.payload_length = c.payload_length;
    head.count = c.count;
    EXPECT_EQ(CheckRequest(head, c.connected), c.expected) << c.name;
  }
}

TEST(MonitorPipeFrames, ReadCountsAreClampedTo4096) {
  // 0 does not mean an empty read: it is taken as the full 4096, just as 5000 is cut to it.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 4096}, {1, 1}, {4095, 4095}, {4096, 4096}, {5000, 4096}};
  for (const auto& [asked, taken] : cases) EXPECT_EQ(ClampReadCount(asked), taken) << asked;
}

// The colon itself stays in the name and what follows is dropped, so "COM2:9600,n,8,1" and "COM2:"
// lead to the same pipe. Without a colon the whole port name is used.
TEST(MonitorPipeFrames, PipeNameEndsAtThePortNamesFirstColon) {
  const std::pair<const char*, const char*> cases[] = {
      {"COM1:", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM1:"},
      {"USB001", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-USB001"},
      {"IP_10.0.0.5:9100", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-IP_10.0.0.5:"},
      {"COM2:9600,n,8,1", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM2:"},
      {"", "\\\\.\\pipe\\TREVALO-PRINTMON-PORT-"},
  };
  for (const auto& [port, pipe_name] : cases) EXPECT_EQ(PipeNameForPort(port), pipe_name) << port;
}

}  // namespace
}  // namespace twl::pipe

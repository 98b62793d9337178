#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/monitor_pipe/monitor_pipe_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace twl::pipe;
  const auto head = ParseRequestHead(std::span(data, size));
  if (!head) return 0;
  for (bool connected : {false, true}) {
    if (CheckRequest(*head, connected) != RequestCheck::kServe) continue;
    // What the server reads for a served frame must fit in its pipe buffer.
    if (RequestTotalLength(*head) > kPipeBufferSize) std::abort();
    if (head->frame_length != RequestLengthOf(head->command)) std::abort();
    if (!connected && head->command != static_cast<uint32_t>(PipeCommand::kConnect)) std::abort();
  }
  return 0;
}

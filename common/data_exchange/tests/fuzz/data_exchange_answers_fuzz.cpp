// Input: a control byte (packet mode, which write to cut and how short), a
// byte that sets the data length, then the bytes the printer answers. The
// exchange must end, succeed only on two accepting answers, and stop at its
// first failure: every operation before the last was complete.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/data_exchange/data_exchange.h"
#include "common/data_exchange/tests/scripted_channel.h"

namespace {

using namespace twl::dx;

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = input[0];
  const size_t length = size_t{input[1]} * 23;
  testing::ScriptedChannel channel;
  channel.answers.assign(input + 2, input + size);
  if (control & 0x80) channel.ShortenWrite((control >> 3) & 0x0F, control & 0x07);

  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7);
  DataExchangeHooks hooks;
  hooks.pause = [](uint32_t) {};
  const DataExchangeResult result =
      UploadDataExchange(channel, 0x0001, data, UploadToolExchangeSettings((control & 0x40) != 0), hooks);

  const uint8_t accepted[] = {0x1B, 0xFF, 0x21, 0x01, 0x00, 0x1B, 0xFF, 0x25, 0x01, 0x00};
  if (result.ok()) {
    Require(channel.answers.size() >= sizeof accepted &&
            std::equal(std::begin(accepted), std::end(accepted), channel.answers.begin()));
    Require(result.data_bytes_sent == length);
  }
  Require(result.data_bytes_sent <= length);
  Require(!channel.log.empty());
  for (size_t i = 0; i + 1 < channel.log.size(); ++i) {
    if (channel.log[i].kind != testing::Operation::kPause) Require(channel.log[i].complete());
  }
  return 0;
}

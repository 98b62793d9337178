// Fuzzes the decoders of the block answers with arbitrary bytes and lengths,
// and the answer-head check with arbitrary streams. Checks what must hold for
// any input: a block is valid exactly when the data has its length (and, for
// a ticket, a ticket number), a refused block shows "N/A", and an accepted
// answer's data lies inside the stream right after its head.
#include <cstddef>
#include <cstdint>

#include "toolkit/answers/answer_texts.h"
#include "toolkit/answers/block_decoders.h"
#include "toolkit/answers/inquiry_commands.h"
#include "toolkit/answers/tests/fuzz/fuzz_input.h"

using namespace twl::answers;
using namespace twl::answers::fuzzing;

namespace {

constexpr size_t kLengths[] = {57, 101, 57, 105, 69, 80, 0};

void WalkAnswers(std::span<const uint8_t> stream) {
  // Reads answers back to back as an inquiry of several records does, each
  // expected with the id and length its own head announces.
  while (stream.size() >= 4) {
    const auto data = AnswerData(stream, stream[2], stream[3]);
    if (!data) {
      Check(stream[0] != 0x1B || stream[1] != 0xFF || stream.size() - 4 < stream[3]);
      return;
    }
    Check(data->data() == stream.data() + 4 && data->size() == stream[3]);
    stream = stream.subspan(4 + data->size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const FuzzInput input = ReadInput(bytes, size, std::size(kLengths), kLengths);
  const std::span<const uint8_t> data = input.data;
  const bool whole = data.size() == kLengths[input.selector];
  switch (input.selector) {
    case 0: {
      const DecodedMarkTest d = DecodeMarkTest(data);
      Check(d.valid() == whole);
      Check(whole || d.print_status == kNotAvailable);
      for (const std::string* t : {&d.print_counter, &d.print_length, &d.page_length, &d.paper_mark_offset,
                                   &d.sensor_threshold, &d.highest_sensor_reading}) {
        CheckText(*t);
      }
      break;
    }
    case 1: {
      const DecodedSensorInfo d = DecodeSensorInfo(data);
      Check(d.valid() == whole);
      Check(!d.paper_entry.configuration.empty() && !d.presenter_exit.measured_voltage.empty());
      break;
    }
    case 2: {
      const DecodedSensorAdjustment d = DecodeSensorAdjustment(data);
      Check(d.valid() == whole);
      for (const std::string& t : d.paper_entry_samples) Check(!t.empty());
      break;
    }
    case 3: {
      const DecodedMemoryInfo d = DecodeMemoryInfo(data);
      Check(d.valid() == whole);
      for (const MemoryUsageRow& row : d.rows) CheckText(row.text);
      break;
    }
    case 4: {
      const DecodedRecordingInfo d = DecodeRecordingInfo(data);
      Check(d.valid() == whole);
      for (const std::string& t : d.areas) CheckText(t);
      break;
    }
    case 5: {
      const DecodedTicketRecord d = DecodeTicketRecord(data);
      Check(d.block.has_value() == whole);
      Check(d.valid() == (whole && d.block->ticket_number.value() != 0));
      for (const std::string* t : {&d.print_speed, &d.black_dots, &d.head_powering_time, &d.ticket_status}) {
        CheckText(*t);
        Check(t->find("nan") == std::string::npos && t->find("inf") == std::string::npos);
      }
      break;
    }
    case 6:
      WalkAnswers(data);
      break;
  }
  return 0;
}

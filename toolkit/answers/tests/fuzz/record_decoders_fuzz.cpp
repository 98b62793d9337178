// Fuzzes the decoders of the seven records with arbitrary bytes and lengths.
// Checks what must hold for any input: a record is valid exactly when the data
// has its length, a refused record shows its placeholders, and no text carries
// a NUL byte (every text field ends inside its width).
#include <cstddef>
#include <cstdint>

#include "toolkit/answers/answer_texts.h"
#include "toolkit/answers/record_decoders.h"
#include "toolkit/answers/tests/fuzz/fuzz_input.h"

using namespace twl::answers;
using namespace twl::answers::fuzzing;

namespace {

// Indexed by the selector, so the order must match the cases of the switch below. ReadInput uses
// the same table to cut or pad: a first byte of 0x80 is 128, 128 % 7 is 2, so the data becomes 35
// bytes and goes to DecodeSensors.
constexpr size_t kLengths[] = {14, 109, 35, 163, 26, 39, 63};

// Takes pointers, so a braced list of fields does not copy the strings.
void Texts(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts) CheckText(*text);
}

}  // namespace

// A broken rule makes Check abort the process, which is what the fuzzer reports. An input of size
// 0 is not skipped: it goes to case 0 with no data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const FuzzInput input = ReadInput(bytes, size, std::size(kLengths), kLengths);
  const std::span<const uint8_t> data = input.data;
  // Taken from the data itself, because input that was not padded can have the right length too.
  const bool whole = data.size() == kLengths[input.selector];
  switch (input.selector) {
    case 0: {
      const DecodedStatus d = DecodeStatus(data);
      Check(d.valid() == whole);
      Check(whole || d.status_bits == kInvalid);
      Texts({&d.status_bits, &d.state_number, &d.state, &d.error, &d.job_id, &d.head_temperature, &d.board_voltage});
      // Counts the lit labels, as each adds 0 or 1. An error belongs to one kind at the most,
      // whatever the bytes say.
      size_t kinds = 0;
      for (const LitLabel& label : d.error_kinds) kinds += label.lit;
      Check(kinds <= 1);
      break;
    }
    case 1: {
      const DecodedInformation d = DecodeInformation(data);
      Check(d.valid() == whole);
      Check(whole || d.part_number == kInvalid);
      // These limits apply to the placeholder texts of a refused record as well.
      Check(d.part_number.size() <= 17 && d.firmware_version.size() <= 11 && d.firmware_build_date.size() <= 13);
      Texts({&d.protocol_revision, &d.part_number, &d.serial_number, &d.manufacturing_date, &d.configuration_code,
             &d.sensor_code, &d.feature_code, &d.firmware_part_number, &d.firmware_version, &d.firmware_build_date,
             &d.firmware_patch_code});
      break;
    }
    case 2: {
      const DecodedSensors d = DecodeSensors(data);
      Check(d.valid() == whole);
      Check(whole || d.analog_inputs == kInvalid);
      for (const SensorRow& row : d.sensors) {
        Texts({&row.value, &row.kind, &row.reading, &row.voltage});
        // A refused record must still fill every cell of the table with some text.
        Check(!row.value.empty() && !row.kind.empty() && !row.reading.empty() && !row.voltage.empty());
      }
      break;
    }
    case 3: {
      const DecodedFlash d = DecodeFlash(data);
      Check(d.valid() == whole);
      for (const FlashAreaRow& row : d.areas) {
        Texts({&row.information, &row.checksum, &row.status});
        Check(row.information.size() <= 21 && !row.information.empty());
      }
      break;
    }
    case 4: {
      // The flag is taken from the data so that the fuzzer reaches both values. The empty case is
      // tested first because indexing an empty span is undefined. Validity must follow the length
      // alone, whatever the flag is.
      const bool available = data.empty() ? false : (data[0] & 1);
      const DecodedPresenter d = DecodePresenter(data, available);
      Check(d.valid() == whole);
      Texts({&d.type, &d.status_bits, &d.state_number, &d.state, &d.pages_loaded, &d.pages_processed,
             &d.pages_ejected, &d.pages_rejected});
      break;
    }
    case 5: {
      const DecodedLifeCycle d = DecodeLifeCycle(data);
      Check(d.valid() == whole);
      // This record and the next use kUndefined as their placeholder, where the earlier cases
      // check for kInvalid.
      Check(whole || d.time_powered == kUndefined);
      Texts({&d.time_powered, &d.distance_stepped, &d.paper_loads});
      break;
    }
    case 6: {
      const DecodedRecordedData d = DecodeRecordedData(data);
      Check(d.valid() == whole);
      Check(whole || d.paper_transported == kUndefined);
      Texts({&d.time_powered, &d.distance_burned_below_0c, &d.paper_transported});
      break;
    }
  }
  return 0;
}

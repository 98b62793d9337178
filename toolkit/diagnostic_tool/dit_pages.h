// What the thirteen pages show, as plain data: for the records and blocks
// held (each an empty span while not valid), the text and enabled state of
// every value control and the lit state of every label, by control id. The
// main dialog writes these into its pages; the tests read them directly.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace twl::dit {

// The data behind the pages; a span is empty while its record or block is
// not valid.
struct PageData {
  std::span<const uint8_t> status, information, sensors, flash, presenter, recorded_data;
  bool presenter_available = false;
  std::span<const uint8_t> mark_test, sensor_info, sensor_adjustment, memory, recording, ticket;
};

struct ControlValue {
  int id;
  std::string text;
  bool enabled;
};
struct LabelLight {
  int id;
  bool lit;
};
struct PageView {
  std::vector<ControlValue> values;
  std::vector<LabelLight> labels;
};

// The view of page `tab` (0..12); empty for another index.
PageView ViewOfPage(int tab, const PageData& data);

}  // namespace twl::dit

// The texts of the lit labels of a decoded answer, in label order, so that a
// decoder test can compare which labels light up against a list.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "toolkit/answers/record_decoders.h"

namespace twl::answers::testing {

template <size_t N>
std::vector<std::string> LitTexts(const std::array<LitLabel, N>& labels) {
  std::vector<std::string> lit;
  for (const LitLabel& label : labels) {
    if (label.lit) lit.emplace_back(label.text);
  }
  return lit;
}

}  // namespace twl::answers::testing

// Print job data as the rendering plug-in writes it for one page of an M37:
// density, speed, dot lines, the page end (ten NULs and a form feed) and the
// end of print with its cut.
#pragma once

#include <cstdint>
#include <vector>

#include "common/printer_command_language.h"

namespace twl::pm::testing {

inline std::vector<uint8_t> TicketPage(int dot_lines, uint8_t cut = pcl::kCutFull, size_t row_bytes = 80) {
  using namespace pcl;
  std::vector<uint8_t> page = {kEsc, kFamilyPrintControl, kPcDensity, 1, 0,
                               kEsc, kFamilyPrintControl, kPcSpeed,   1, 130, 0};
  for (int line = 0; line < dot_lines; ++line) {
    page.insert(page.end(), {kEsc, kFamilyPrintControl, kPcDotLine, static_cast<uint8_t>(row_bytes)});
    for (size_t i = 0; i < row_bytes; ++i) page.push_back(static_cast<uint8_t>(line % 2 == 0 ? 0xF0 : 0x0F));
  }
  page.insert(page.end(), 10, kNul);
  page.push_back(kFormFeed);
  page.insert(page.end(), {kEsc, kFamilyPrintControl, kPcEndOfPrint, 1, cut});
  return page;
}

}  // namespace twl::pm::testing

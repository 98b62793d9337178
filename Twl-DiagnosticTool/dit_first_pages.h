// What the first-edition tool's ten pages show: the QZ tool's page views
// (dit_pages.h) with this edition's own texts. Its placeholders stand in
// angle brackets ("<INVALID>", "<UNDEFINED>", "<N/A>", "<UNKNOWN>"), the
// partial-cut labels are lit by one two-bit value, the flash page has its
// own rows, and the mark test's print status is read as one value.
//
// Pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/diagnostic_tool/dit_pages.h"

namespace twl::dit::first {

inline constexpr size_t kPageCount = 10;

// Flash Memory: information, checksum and status of the first edition's six
// areas.
inline constexpr std::array<std::string_view, 6> kFlashRowNames = {"Firmware", "Font #1",   "Logo",
                                                                   "Font #2",  "Wide Font", "Images"};
inline constexpr std::array<std::array<int, 3>, 6> kFlashRowIds = {{
    {1112, 1115, 1113},
    {1116, 1118, 1117},
    {1119, 1121, 1120},
    {1122, 1124, 1123},
    {1125, 1127, 1126},
    {1128, 1130, 1129},
}};

// "INVALID", "UNDEFINED", "N/A" and "UNKNOWN" in angle brackets; any other
// text as it stands.
std::string Bracketed(std::string_view text);

// A flash area's status: 0 "UNDEFINED" (without brackets), 1 "CORRECT",
// 2 "CRC-ERROR", 3 "TYPE-ERROR", 4 "SIZE-ERROR", above "<UNDEFINED>".
std::string FlashStatusText(uint8_t status);

// The mark test's print status, the whole value compared: 1 "PRINT BUSY",
// 2 "PRINT COMPLETED", 3 "PRINT FAILED", else "UNDEFINED"; "<N/A>" while the
// block is not valid (empty).
std::string MarkTestPrintStatusText(std::span<const uint8_t> mark_test_block);

// The view of page `tab` (0..9); empty for another index.
PageView ViewOfPage(int tab, const PageData& data);

}  // namespace twl::dit::first

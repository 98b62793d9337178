// Prints lines of text as dot rows, with the printer's small built-in 5 x 7
// font drawn twice as large: used for the information printout. Upper-case
// letters, digits, blank and . : - + / % # = ( ) , _ are drawn; any other
// character prints as a small box. Plain functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/ticket.h"

namespace twl::sim {

// Width in dots one character takes (glyph and gap).
inline constexpr uint32_t kTextAdvanceDots = 12;

// A ticket of `lines`, left margin 16 dots, with a blank band above and below.
// Characters that do not fit the head's width are dropped.
TicketImage RenderTextPrintout(uint32_t width_dots, const std::vector<std::string>& lines);

}  // namespace twl::sim

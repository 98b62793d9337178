/*
 * Turns lines of text into a ticket image from top to bottom, because an image can only grow by
 * appending rows. For each of a line's seven glyph rows, RenderTextPrintout walks through all its
 * characters, looks up their patterns with GlyphOf and collects the dots with SetDot in one row
 * buffer. That buffer is appended twice, which doubles the height. The font tables are constant
 * and nothing is kept between calls.
 */
#include "sim/text_printout.h"

#include <array>
#include <cctype>
#include <string_view>

namespace twl::sim {
namespace {

// Each pattern must be exactly five characters wide, since the renderer reads five columns without
// checking the length.
struct Glyph {
  char character;
  std::array<std::string_view, 7> rows;  // '#' = dot, five columns
};

// The printer's own font, drawn by hand for this simulator.
constexpr Glyph kGlyphs[] = {
    {' ', {"     ", "     ", "     ", "     ", "     ", "     ", "     "}},
    {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
    {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
    {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
    {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
    {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
    {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
    {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
    {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
    {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
    {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
    {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
    {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
    {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
    {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
    {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
    {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
    {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
    {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
    {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
    {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
    {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
    {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
    {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
    {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
    {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
    {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
    {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
    {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
    {',', {"     ", "     ", "     ", "     ", " ##  ", "  #  ", " #   "}},
    {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
    {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
    {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
    {'/', {"     ", "    #", "   # ", "  #  ", " #   ", "#    ", "     "}},
    {'%', {"##   ", "##  #", "   # ", "  #  ", " #   ", "#  ##", "   ##"}},
    {'#', {" # # ", " # # ", "#####", " # # ", "#####", " # # ", " # # "}},
    {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
    {'(', {"   # ", "  #  ", " #   ", " #   ", " #   ", "  #  ", "   # "}},
    {')', {" #   ", "  #  ", "   # ", "   # ", "   # ", "  #  ", " #   "}},
    {'_', {"     ", "     ", "     ", "     ", "     ", "     ", "#####"}},
};
// Kept outside the table, so its '?' is not used for matching. A question mark in the text gets
// this box simply because the table has no entry for it.
constexpr Glyph kUnknownGlyph = {'?', {"#####", "#   #", "#   #", "#   #", "#   #", "#   #", "#####"}};

// The result refers to constant data, so it stays valid after the call.
const Glyph& GlyphOf(char character) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which bytes above 0x7F become where char is signed. Each such byte gets its own box,
  // so a two-byte UTF-8 letter prints two.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == upper) return glyph;
  }
  return kUnknownGlyph;
}

// Applies in both directions, giving glyphs of 10 by 14 dots. kTextAdvanceDots is a separate fixed
// 12, so a scale of 3 would make 15-dot glyphs overlap unless the advance grows as well.
constexpr uint32_t kScale = 2;
constexpr uint32_t kMarginDots = 16;
// 14 glyph rows and 6 blank ones make 20 rows per line; with the two bands, three lines give 24 +
// 3 * 20 + 24 = 108 rows.
constexpr uint32_t kLineRows = 7 * kScale + 6;  // glyph plus line gap
constexpr uint32_t kBandRows = 24;

// The leftmost dot is the highest bit: x = 19 falls in byte 2 with mask 0x80 >> 3 = 0x10. Dots
// beyond the row are ignored.
void SetDot(std::vector<uint8_t>& row, uint32_t x) {
  if (x / 8 < row.size()) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

}  // namespace

TicketImage RenderTextPrintout(uint32_t width_dots, const std::vector<std::string>& lines) {
  TicketImage image(width_dots);
  const std::vector<uint8_t> blank(image.row_bytes(), 0);
  for (uint32_t i = 0; i < kBandRows; ++i) image.AddRow(blank);
  for (const std::string& line : lines) {
    for (uint32_t glyph_row = 0; glyph_row < 7; ++glyph_row) {
      std::vector<uint8_t> row(image.row_bytes(), 0);
      uint32_t x = kMarginDots;
      for (char character : line) {
        // Only the glyph has to fit, not the gap after it. At a width of 60 dots characters start
        // at 16, 28 and 40; the next would need 52 + 10 = 62, so the rest of the line is dropped.
        // The test gives the same result in all seven glyph rows, so no character is cut in half.
        if (x + 5 * kScale > width_dots) break;
        const std::string_view pattern = GlyphOf(character).rows[glyph_row];
        for (uint32_t column = 0; column < 5; ++column) {
          if (pattern[column] != '#') continue;
          // Column 3 of the first character, for example, becomes dots 22 and 23.
          for (uint32_t s = 0; s < kScale; ++s) SetDot(row, x + column * kScale + s);
        }
        x += kTextAdvanceDots;
      }
      for (uint32_t s = 0; s < kScale; ++s) image.AddRow(row);
    }
    // Added after the last line too, so 30 blank rows end the ticket. An empty line yields 20
    // blank rows.
    for (uint32_t i = 7 * kScale; i < kLineRows; ++i) image.AddRow(blank);
  }
  for (uint32_t i = 0; i < kBandRows; ++i) image.AddRow(blank);
  return image;
}

}  // namespace twl::sim

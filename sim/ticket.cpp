/*
 * Collects a ticket's dot rows in one contiguous buffer and stores finished tickets as PNG files.
 * AddRow brings each row to the same byte width, which lets Row find it by multiplication and Keep
 * hand the whole buffer to the PNG writer unchanged.
 */
#include "sim/ticket.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/core/last_error.h"
#include "platform/imaging/png_writer.h"

namespace twl::sim {

// Rounds up to whole bytes: 60 dots take 8 bytes, leaving 4 spare bits.
TicketImage::TicketImage(uint32_t width_dots) : width_dots_(width_dots), row_bytes_((width_dots + 7) / 8) {}

void TicketImage::AddRow(std::span<const uint8_t> row) {
  const size_t start = dots_.size();
  dots_.resize(start + row_bytes_, 0);
  // Taken after the resize, which may move the buffer; for the same reason the row passed in must
  // not view this image's own dots.
  const std::span<uint8_t> target(dots_.data() + start, row_bytes_);
  const size_t kept = std::min(row.size(), row_bytes_);
  std::copy_n(row.begin(), kept, target.begin());
  bool clipped = std::any_of(row.begin() + static_cast<std::ptrdiff_t>(kept), row.end(), [](uint8_t b) { return b != 0; });
  // Dots past the head width inside the last byte do not exist either.
  if (const uint32_t spare = static_cast<uint32_t>(row_bytes_ * 8 - width_dots_); spare > 0 && kept == row_bytes_) {
    // With 4 spare bits the mask is 0xF0. Stray dots are looked for before they are erased.
    const uint8_t mask = static_cast<uint8_t>(0xFF << spare);
    clipped = clipped || (target.back() & ~mask) != 0;
    target.back() &= mask;
  }
  if (clipped) ++clipped_rows_;
  // Counted after clipping, so a row with dots only beyond the head is clipped but not burned.
  if (std::any_of(target.begin(), target.end(), [](uint8_t b) { return b != 0; })) ++burned_rows_;
  ++rows_;
}

void TicketImage::Clear() {
  dots_.clear();
  rows_ = 0;
  clipped_rows_ = 0;
  burned_rows_ = 0;
}

// The index must be below rows(); subspan does not check it.
std::span<const uint8_t> TicketImage::Row(uint32_t index) const {
  return std::span(dots_).subspan(static_cast<size_t>(index) * row_bytes_, row_bytes_);
}

PngTicketFolder::PngTicketFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string PngTicketFolder::FileNameOf(uint32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "ticket-%06u.png", number);
  return name;
}

std::optional<uint32_t> PngTicketFolder::Keep(const TicketImage& image, const TicketDetails& details,
                                              std::string& error) {
  // Tickets of an earlier run may share the folder: move past them instead of
  // overwriting what somebody may still want to look at.
  uint32_t number = details.number;
  // If exists fails it returns false instead of throwing, which ends the search and leaves the
  // error to the write below.
  std::error_code ec;
  while (std::filesystem::exists(folder_ / FileNameOf(number), ec)) ++number;
  const platform::imaging::PngText text[] = {
      {"Printer", std::string(details.printer)},
      {"Origin", std::string(details.origin)},
      {"Density", std::to_string(details.density)},
      {"Speed", std::to_string(details.speed)},
      {"Cut", std::to_string(details.cut)},
  };
  const platform::imaging::PngPicture picture{image.width_dots(), image.rows(), platform::imaging::PngPixels::kDots1,
                                              image.row_bytes(), image.dots()};
  const std::filesystem::path path = folder_ / FileNameOf(number);
  if (!platform::imaging::WritePng(path, picture, text)) {
    error = "cannot write " + path.string() + " (error " + std::to_string(platform::GetLastError()) + ")";
    return std::nullopt;
  }
  return number;
}

}  // namespace twl::sim

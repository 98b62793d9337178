// A printed ticket: the dot rows the head burned between two ends of print,
// one bit per dot, most significant bit leftmost, 1 = black, each row exactly
// the head's width. And the place tickets go when they are done.
// Not thread-safe; one printer owns its tickets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twl::sim {

class TicketImage {
 public:
  explicit TicketImage(uint32_t width_dots);

  // Appends one dot row: a shorter row is padded white, a longer one loses the
  // dots beyond the head (and counts as clipped).
  void AddRow(std::span<const uint8_t> row);
  void Clear();

  uint32_t width_dots() const { return width_dots_; }
  size_t row_bytes() const { return row_bytes_; }
  uint32_t rows() const { return rows_; }
  uint32_t clipped_rows() const { return clipped_rows_; }
  // Rows with at least one black dot.
  uint32_t burned_rows() const { return burned_rows_; }
  std::span<const uint8_t> Row(uint32_t index) const;
  std::span<const uint8_t> dots() const { return dots_; }

  bool SameDots(const TicketImage& other) const {
    return width_dots_ == other.width_dots_ && rows_ == other.rows_ && dots_ == other.dots_;
  }

 private:
  uint32_t width_dots_;
  size_t row_bytes_;
  uint32_t rows_ = 0;
  uint32_t clipped_rows_ = 0;
  uint32_t burned_rows_ = 0;
  std::vector<uint8_t> dots_;
};

// What a finished ticket carries besides its dots.
struct TicketDetails {
  uint32_t number = 0;  // running number the printer gives it
  std::string_view printer;  // e.g. "M37 qz"
  std::string_view origin;   // "print" or "information printout"
  int8_t density = 0;        // % at the end of the ticket
  uint16_t speed = 0;        // mm/s at the end of the ticket
  uint8_t cut = 0;           // cut value of its end of print
};

// Where finished tickets go. Implementations decide how they are kept.
class TicketOutput {
 public:
  virtual ~TicketOutput() = default;
  // Keeps `image` (which has at least one row). Returns the number the ticket
  // was kept under (`details.number` or, when that is taken, a later one), or
  // nothing with `error` set when it could not be kept.
  virtual std::optional<uint32_t> Keep(const TicketImage& image, const TicketDetails& details, std::string& error) = 0;
};

// Keeps each ticket as "ticket-NNNNNN.png" (one pixel per dot) in a folder;
// never overwrites an earlier ticket.
class PngTicketFolder final : public TicketOutput {
 public:
  explicit PngTicketFolder(std::filesystem::path folder);
  PngTicketFolder(const PngTicketFolder&) = delete;
  PngTicketFolder& operator=(const PngTicketFolder&) = delete;

  std::optional<uint32_t> Keep(const TicketImage& image, const TicketDetails& details, std::string& error) override;

  static std::string FileNameOf(uint32_t number);

 private:
  std::filesystem::path folder_;
};

}  // namespace twl::sim

// What the upload tool shows of an upload file: its check, contents, build
// moment in local time and information text, and the text of the file
// button. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace twl::upload_tool {

inline constexpr const char* kInvalid = "<INVALID>";

struct UploadFileFields {
  bool valid = false;
  std::string status;     // "VALIDATED" or "<INVALID>"
  std::string contents;   // names of the header's content mask
  std::string generated;  // "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d LT"
  std::string info;       // the information text, "UNDEFINED" when empty
};

// The fields of a loaded file (nothing: no file loaded, every field invalid).
UploadFileFields FileFields(const std::optional<std::vector<uint8_t>>& file);

// The build moment (yyyymmdd, hhmmss in UTC) in the machine's local time;
// "<INVALID>" for a date or time that names no moment.
std::string GeneratedText(uint32_t build_date, uint32_t build_time);

// The file button: "SELECTED UPLOAD FILE" with a stored path, then a line
// feed and the path between 0xAB and 0xBB (a path of 100 characters or more
// as "..." and its last 80); "SELECT UPLOAD FILE" without.
std::string UploadButtonText(const std::string& initial_text, const std::string& path);

}  // namespace twl::upload_tool

/*
 * Turns a loaded upload file and its stored path into the texts the dialog shows. FileFields runs
 * the file check and, once it passes, hands the header's build date and time to GeneratedText for
 * conversion to local time. UploadButtonText works from the path alone, without looking at the
 * file.
 */
#include "Twl-UploadTool/upload_file_view.h"

#include <cstdio>
#include <ctime>

#include "common/upload_file/upload_content.h"
#include "common/upload_file/upload_file_reader.h"

namespace twl::upload_tool {
namespace {

// The file button shows long paths by their end, where the file name is.
constexpr size_t kLongPath = 100;
constexpr size_t kShownTail = 80;

}  // namespace

std::string GeneratedText(uint32_t build_date, uint32_t build_time) {
  std::tm utc{};
  // tm counts years from 1900 and months from 0, so 20240315 gives tm_year 124, tm_mon 2 and
  // tm_mday 15. A month of 00 becomes -1, which the range test refuses.
  utc.tm_year = static_cast<int>(build_date / 10000) - 1900;
  utc.tm_mon = static_cast<int>(build_date / 100 % 100) - 1;
  utc.tm_mday = static_cast<int>(build_date % 100);
  utc.tm_hour = static_cast<int>(build_time / 10000);
  utc.tm_min = static_cast<int>(build_time / 100 % 100);
  utc.tm_sec = static_cast<int>(build_time % 100);
  if (utc.tm_mon < 0 || utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 ||
      utc.tm_min > 59 || utc.tm_sec > 60 || build_date / 10000 < 1601 || build_date / 10000 > 30827) {
    return kInvalid;
  }
  // timegm takes the fields as UTC; the machine's time zone comes in only with localtime_r.
  const time_t moment = timegm(&utc);
  std::tm local{};
  if (moment == static_cast<time_t>(-1) || localtime_r(&moment, &local) == nullptr) return kInvalid;
  char text[64];
  std::snprintf(text, sizeof text, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d LT", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

UploadFileFields FileFields(const std::optional<std::vector<uint8_t>>& file) {
  // Starting from invalid texts gives a missing file and a failed check the same result;
  // check.info is read only after valid().
  UploadFileFields fields{false, kInvalid, kInvalid, kInvalid, kInvalid};
  if (!file) return fields;
  const upload::UploadFileCheckResult check = upload::CheckUploadFile(*file);
  if (!check.valid()) return fields;
  fields.valid = true;
  fields.status = "VALIDATED";
  fields.contents = upload::ContentNames(check.info->content_mask);
  fields.generated = GeneratedText(check.info->build_date, check.info->build_time);
  // The reader stops at the NUL or at the end of the 257-byte field, so a
  // text without a terminator still stays within its field.
  fields.info = check.info->information_text.empty() ? "UNDEFINED" : check.info->information_text;
  return fields;
}

std::string UploadButtonText(const std::string& initial_text, const std::string& path) {
  if (path.empty()) return "SELECT " + initial_text;
  std::string text = "SELECTED " + initial_text + "\n\xAB";
  // A path of 99 characters is shown whole; one of 120 becomes "..." and its last 80, 83 in all.
  text += path.size() >= kLongPath ? "..." + path.substr(path.size() - kShownTail) : path;
  text += "\xBB";
  return text;
}

}  // namespace twl::upload_tool

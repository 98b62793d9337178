#include "Twl-PrintMon/hold_mark.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/core/ascii_case.h"

namespace twl::pm {
namespace fs = std::filesystem;

std::string HoldMarkFileName(std::string_view port_name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name;
  for (const char c : port_name) {
    const char upper = platform::AsciiToUpper(c);
    const bool plain = (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9') || upper == '-' || upper == '_';
    if (plain) {
      name.push_back(upper);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      name += {'%', kHex[byte >> 4], kHex[byte & 0x0F]};
    }
  }
  // An empty port name still has a file of its own, apart from every other.
  return name.empty() ? "%" : name;
}

HoldMark::HoldMark(fs::path folder, std::string_view port_name)
    : folder_(std::move(folder)), path_(folder_ / HoldMarkFileName(port_name)), port_name_(port_name) {}

bool HoldMark::Load() {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path_, error);
  // A mark that cannot be looked at may be there: a needless reset of the
  // printer costs nothing, a missed one glues two tickets.
  set_ = error ? error != std::errc::no_such_file_or_directory : fs::exists(status);
  return set_;
}

bool HoldMark::Set() {
  if (set_) return true;
  std::error_code error;
  fs::create_directories(folder_, error);
  // Only a new file: an existing one (the mark already there) is left as it
  // is, and no link planted in its place is followed.
  std::FILE* file = std::fopen(path_.c_str(), "wbx");
  if (file == nullptr) {
    set_ = errno == EEXIST;
    return set_;
  }
  // For a person who looks: which port the escaped name stands for. The
  // file is the mark, whatever of the text could be written.
  std::fprintf(file, "%s\n", port_name_.c_str());
  std::fclose(file);
  set_ = true;
  return true;
}

bool HoldMark::Clear() {
  if (!set_) return true;
  std::error_code error;
  fs::remove(path_, error);
  set_ = static_cast<bool>(error);
  return !set_;
}

}  // namespace twl::pm

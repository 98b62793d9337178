// A program's own profile: the INI file named after the program in which a
// dialog program keeps its state between runs, with text, number and binary
// entries, as the dialog programs' class library offers them.
//
// The file is "<program>.INI" in the machine root's Windows folder (a program
// that sets no registry key keeps its profile there). Binary entries use the
// structure form of structure_encoding.h (hex pairs and a checksum pair), so
// an entry that was damaged or cut reads as absent instead of as wrong bytes;
// the entry's length is the length the text carries, and callers compare it
// with the length they expect.
//
// A ProgramProfile only names a file; every call goes to the disk through the
// profile functions, so several objects (and processes) for one program see
// each other's writes. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

class ProgramProfile {
 public:
  // The profile of the program named `program_name` (e.g. "Twl-CommandTool").
  static ProgramProfile ForProgram(std::string_view program_name);

  // A profile kept in `file` (a bare name goes to the Windows folder).
  explicit ProgramProfile(std::filesystem::path file);

  const std::filesystem::path& path() const { return path_; }

  // The value, or `default_value` when the entry is absent.
  std::string GetString(std::string_view section, std::string_view key, std::string_view default_value = {}) const;

  // The value as a number (see GetPrivateProfileInt), or `default_value`.
  int32_t GetInt(std::string_view section, std::string_view key, int32_t default_value) const;

  // The bytes of a binary entry; nullopt when it is absent or damaged.
  std::optional<std::vector<uint8_t>> GetBinary(std::string_view section, std::string_view key) const;

  // Writers: true when the profile holds the value afterwards; false (thread
  // last error set) otherwise, as WriteProfileString.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInt(std::string_view section, std::string_view key, int32_t value);  // written as "%d"
  bool WriteBinary(std::string_view section, std::string_view key, std::span<const uint8_t> data);

  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

 private:
  std::filesystem::path path_;
};

}  // namespace platform::profile

// The version record of a module: its release, version and beta letters,
// parsed from the FileVersion text of the module's version block, and the
// texts of the block's string table (ModuleName, ModuleDate, ProductVersion,
// ...). Programs show these in titles, banners and about boxes; the
// user-interface plug-in compares releases of installed modules with them.
//
// The tool-box library exports this as the `Lv` family; the setup program
// compiles these sources in. Texts are code page 1252 bytes as stored.
// Functions keep no state and are safe from any thread; a record is read-only
// once made and may be read from several threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/version/version_reader.h"

namespace twl {

struct VersionRecord {
  platform::version::VersionBlock version_block;  // the module's whole version block
  char version_text[6];                           // "b.cc": "2.04"
  char release_text[4];                           // "a": "8"
  uint32_t beta_flag;                             // 1 when the fourth part is not "0"
  char beta_letters[4];                           // a beta's digits as letters ("2" -> "b"), else the digits
};

// The texts of a FileVersion "a.b.c.d" (any non-digits separate the parts).
struct FileVersionTexts {
  std::string release;       // 1 to 3 digits
  std::string version;       // 1 or 2 digits, '.', the third part with at least two digits; at most 5 characters
  std::string beta_letters;  // 1 to 3 characters
  bool beta = false;
};

// Parses a FileVersion text. Nothing when a part is missing or too long: a
// release of four digits, a second part of three, a version text that would
// pass five characters, a fourth part of four digits.
std::optional<FileVersionTexts> ParseFileVersion(std::string_view text);

// The record of a version block, or null when the block's string table has no
// FileVersion that parses. Throws std::bad_alloc when memory runs out.
std::unique_ptr<VersionRecord> MakeVersionRecord(platform::version::VersionBlock block);

// The record of the module file at `path`; null when the file cannot be read
// or carries no version block, and as MakeVersionRecord. Throws std::bad_alloc.
std::unique_ptr<VersionRecord> ReadVersionRecord(const std::filesystem::path& path);

// The value of `key` in the block's string table of the neutral language and
// code page 1252 (compared exactly); null when the key is absent or the block
// has texts of another language or code page. Lives as long as the record.
const char* FindVersionString(const VersionRecord& record, std::string_view key);

// What every program shows: "R" + release + "-V" + version, then the beta
// letters for a beta; 8.2.4.0 gives "R8-V2.04".
std::string ComposeReleaseText(const VersionRecord& record);

}  // namespace twl

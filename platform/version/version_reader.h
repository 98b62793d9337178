// Reading a module's version block (version_block.h) from its file, without
// loading the module: the ELF section table is parsed and the `.twl_version`
// section is decoded. Every file is treated as outside input: each offset and
// size is checked against the file before it is used, and anything malformed
// gives no block rather than a partial one.
//
// Only 64-bit little-endian ELF files are read, the only modules built here.
// The functions keep no state; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/version/version_block.h"

namespace platform::version {

// One text of the block, as stored: code page 1252 bytes, no 0x00 inside.
struct VersionString {
  std::string key;
  std::string value;
};

struct VersionBlock {
  FourPartVersion file_version{};
  FourPartVersion product_version{};
  uint16_t language = 0;
  uint16_t code_page = 0;
  std::vector<VersionString> strings;  // in stored order

  // The value of `key` (compared exactly, case and all); the first one when a
  // crafted block repeats a key. Nothing when the key is absent. The view
  // lives as long as this block is neither changed nor destroyed.
  std::optional<std::string_view> FindString(std::string_view key) const;
};

// The block of the module file at `path`. Nothing for a path that cannot be
// opened or is not a regular file (a pipe or device is never read), a file
// that is not 64-bit little-endian ELF, a file that is truncated or whose
// section table is inconsistent, a file without the version section or with
// two of them, and a section that does not hold exactly one well-formed block
// (followed by nothing but zero bytes).
std::optional<VersionBlock> ReadVersionBlock(const std::filesystem::path& path);

// The same for a whole module file already in memory.
std::optional<VersionBlock> ReadVersionBlockFromImage(std::span<const uint8_t> image);

// Decodes the content of a version section: one block, then only zero bytes.
// Nothing when the block is malformed in any way, of another format, or over
// kMaxVersionBlockSize.
std::optional<VersionBlock> ParseVersionBlock(std::span<const uint8_t> section);

}  // namespace platform::version

// INI profile functions: the driver's INI file, the tools' data files and the
// programs' own profiles are read and written through these, with the
// behaviour the package relies on from the system it was written for:
//
//  - Section and key names compare without regard to case. A value read is
//    trimmed of blanks and tabs and loses one pair of enclosing double or
//    single quotes ("\"abc\"" and "'abc'" read as abc).
//  - A missing file, section or key reads as the caller's default.
//  - Writing creates the file, the section and the key as needed; a write
//    changes only its own line, so other sections, keys, comments and blank
//    lines keep their text and order. Lines are written with CR LF; files
//    with LF line ends read as well.
//  - Every change is atomic and locked (see profile_file.h): two processes
//    writing different keys of one file both keep their key.
//  - The text is code page 1252 bytes, never converted.
//
// File names: a name without any folder ("Twl-CommandTool.INI") means that
// file in the machine root's Windows folder, where programs without a
// registry key keep their profiles; any other path is used as it is (a
// relative one from the current folder). Paths are Linux paths.
//
// What is refused (false, thread last error kErrorInvalidParameter): a null
// or empty section or key where one is needed, and names or values that
// would not read back as written: a line break anywhere, a ']' in a section
// name, a '=' in a key or a key beginning with '[' or ';'. A line break in a
// value would otherwise split the entry and plant the rest as a line of its
// own, so the value is refused rather than stored damaged.
//
// All functions are safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// ---- The system's call forms, for the package's exported functions ---------

// Copies the value of `key` in `section` of `file` into `buffer` of `size`
// bytes, always NUL-terminated (when size > 0), and returns the number of
// bytes copied without the NUL. Absent file, section or key: the default
// (null means empty) without its trailing blanks, and the thread last error
// kErrorFileNotFound.
//   Lists: a null `section` gives the section names, a null `key` the key
//   names of `section`, each NUL-terminated, with one more NUL after the last
//   (an empty list is two NULs). The count excludes that final NUL.
//   Truncation: a value that does not fit is cut to size - 1 bytes and the
//   result is size - 1 (so a value of exactly size - 1 bytes cannot be told
//   from a cut one); a list that does not fit is cut after size - 2 bytes,
//   followed by two NULs, and the result is size - 2. A null buffer or a
//   size of 0 gives 0.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* default_value, char* buffer,
                                 uint32_t size, const char* file);

// The section names of `file` as the list form above.
uint32_t GetPrivateProfileSectionNames(char* buffer, uint32_t size, const char* file);

// The value of `key` read as a number: blanks, an optional sign, then "0x"
// or "0X" and hex digits, or decimal digits; reading stops at the first
// other character, and a value with no digits there reads as 0. Decimal
// values beyond the 32-bit range stop at its ends; hex values keep their
// low 32 bits (0xFFFFFFFF reads as -1, the same bits the system's unsigned
// result carries). An absent or empty value gives `default_value`.
int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t default_value, const char* file);

// Sets `key` of `section` to `value`. A null `value` deletes the key; a null
// `key` deletes the whole section. Deleting what does not exist succeeds.
// Returns false (last error set as in UpdateProfileFile, or
// kErrorInvalidParameter, see above) when the file is left unchanged.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Reads the structure entry `key` into `data` (`size` bytes). False, and
// `data` untouched, when the entry is absent (kErrorFileNotFound), when its
// stored length is not `size` or its checksum is wrong (kErrorInvalidData).
bool GetPrivateProfileStruct(const char* section, const char* key, void* data, uint32_t size, const char* file);

// Writes `size` bytes of `data` as the structure entry `key` (see
// structure_encoding.h). Null `data` deletes the key, a null `key` the section.
bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, uint32_t size,
                               const char* file);

// ---- The same for the platform's own C++ callers ---------------------------

// Where `file` lives: a bare file name goes to the Windows folder.
std::filesystem::path ResolveProfilePath(const std::filesystem::path& file);

// The value as GetPrivateProfileString reads it, or nullopt when the file,
// the section or the key is absent (so a caller can tell "absent" from
// "empty"); the last error then says which failure it was.
std::optional<std::string> ReadProfileString(const std::filesystem::path& file, std::string_view section,
                                             std::string_view key);

// Names in file order, each once; empty when the file or section is absent.
std::vector<std::string> ReadProfileSectionNames(const std::filesystem::path& file);
std::vector<std::string> ReadProfileKeyNames(const std::filesystem::path& file, std::string_view section);

// A stored value read as GetPrivateProfileInt reads it.
int32_t ParseProfileInt(std::string_view text, int32_t default_value);

// Writing and deleting as WritePrivateProfileString does.
bool WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value);
bool DeleteProfileKey(const std::filesystem::path& file, std::string_view section, std::string_view key);
bool DeleteProfileSection(const std::filesystem::path& file, std::string_view section);

// The structure form, as GetPrivateProfileStruct and WritePrivateProfileStruct.
bool ReadProfileStruct(const std::filesystem::path& file, std::string_view section, std::string_view key,
                       std::span<uint8_t> data);
bool WriteProfileStruct(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::span<const uint8_t> data);

}  // namespace platform::profile

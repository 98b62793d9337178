// Where named objects live on disk: maps a pipe name ("\\.\pipe\...") or a
// global object name ("Global\...", the names of events and mutexes) to the
// name of one file inside the machine root's `pipes`, `events` or `locks`
// folder.
//
// The result is always a single, harmless path component: letters, digits,
// '-' and '_' stand for themselves, every other byte is written as "%XX", and a
// name whose spelling would be longer than kMaxObjectFileName is cut and ends
// with '~' and a 64-bit hash of the whole name. So no name, however hostile
// ("..\..\x", '/', NUL bytes, thousands of characters), reaches outside its
// folder, and a socket path stays within the socket address limit.
//
// Pipe names compare without regard to ASCII case, as the system's pipe names
// do; global names are case-sensitive. "Global\" and "Local\" prefixes are
// dropped: a machine root is one name space.
// Safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ipc {

inline constexpr size_t kMaxObjectFileName = 48;

// The file name of a pipe "\\.\pipe\<name>" (prefix in any case, <name> not
// empty). Nothing, with last error 123 (invalid name), for other names,
// including pipes on other machines.
std::optional<std::string> PipeFileName(std::string_view pipe_name);

// The file name of an event or mutex name (with or without a "Global\" or
// "Local\" prefix). Nothing, with last error 123, when the name is empty.
std::optional<std::string> GlobalObjectFileName(std::string_view object_name);

}  // namespace platform::ipc

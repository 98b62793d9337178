// Key paths and names of the registry: splitting a path into key names,
// checking names, and the case folding under which names compare. Pure
// functions, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// The key names of a path joined by '\'. An empty path gives no names; one
// trailing '\' is allowed. std::nullopt for an empty name inside the path, a
// leading '\', or a name that IsValidKeyName refuses.
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path);

// 1 to kMaxKeyNameLength bytes, no NUL, no '\'.
bool IsValidKeyName(std::string_view name);

// Up to kMaxValueNameLength bytes, no NUL (the empty name is the default value).
bool IsValidValueName(std::string_view name);

// The name with every code page 1252 letter in upper case, which is the form
// names are compared and ordered in.
std::string FoldCase(std::string_view name);

}  // namespace platform::registry

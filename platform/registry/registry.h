// The machine's registry: two hives (the local machine's, shared by every
// user, and the calling user's own), each a tree of keys that hold typed
// values. Every process of one installation sees the same registry, kept in
// database files of the machine root (below); a value that a call
// reported as written survives a crash or kill of the writer, and a power
// loss may lose only the last moments (the disk is not synced per value;
// Key::Flush does that for a caller that needs it).
//
// Values are raw bytes as the system stores them, tagged with the system's
// type numbers. Strings are single-byte code page 1252 text whose size counts
// the terminating NUL, as the narrow-character functions of the system store
// them. Key and value names compare without regard to case (code page 1252
// letters) and keep the case they were created with.
//
// Failures return false (or an empty handle / std::nullopt) and set the thread
// last error to a system error number: kErrorFileNotFound for a missing key or
// value, kErrorMoreData for a caller buffer that is too small,
// kErrorNoMoreItems past the last item of an enumeration, kErrorAccessDenied
// for a write through a key opened for reading or a registry the process may
// not write, kErrorKeyHasChildren for deleting a key that still has subkeys,
// kErrorKeyDeleted for a handle whose key was deleted meanwhile,
// kErrorInvalidParameter for a bad name or path, kErrorBusy when another
// process kept the registry locked for longer than a few seconds,
// kErrorBadDb when a database file is damaged or is not a registry database
// (it is then left as it is, never made anew), kErrorAccessDenied also when
// the user's own folder is someone else's or open to other users.
//
// Where it lives: the machine's tree in `registry.db` of the machine root,
// readable and writable by the installation's owner and its configured pipe
// group only (by the owner alone without one); each user's tree in
// `users/<uid>/registry.db`, a file of that user's alone (0600) in a folder of
// theirs alone (0700).
//
// Thread safety: every function may be called from any thread, and one Key
// may be used by several threads at once (only moving or assigning it needs
// the caller's exclusion). A process uses one database connection per machine
// root; a child made with fork() opens its own on first use. Forking while
// another thread is inside a registry call is not supported.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// The registry's own error numbers that the core's table does not carry.
inline constexpr uint32_t kErrorKeyDeleted = 1018;

enum class Hive {
  kLocalMachine,  // HKEY_LOCAL_MACHINE: one tree for the whole machine
  kCurrentUser,   // HKEY_CURRENT_USER: the tree of the calling process's effective user
};

// The system's value type numbers. Any other number may be stored as well.
enum ValueType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
};

// What a handle may do. kRead queries and enumerates; kAll also sets and
// deletes values and creates and deletes subkeys.
enum class Access { kRead, kAll };

// Longest key name (one path component) and value name, in bytes.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;

struct Value {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

struct NamedValue {
  std::string name;  // as first set
  Value value;
};

// What Key::GetDword and Key::GetString make of a value: the little-endian
// number of a kRegDword value of 4 bytes; the text of a kRegSz or
// kRegExpandSz value up to its first NUL. Nothing (kErrorInvalidData) for
// other types or sizes.
std::optional<uint32_t> DwordOf(const Value& value);
std::optional<std::string> StringOf(const Value& value);

struct KeyInfo {
  uint32_t subkey_count = 0;
  uint32_t max_subkey_name_length = 0;  // bytes, without a NUL
  uint32_t value_count = 0;
  uint32_t max_value_name_length = 0;   // bytes, without a NUL
  uint32_t max_value_data_size = 0;     // bytes
};

class Database;

// One line for a failed registry call's error that names the file behind it
// (the damaged database, the user's folder that is not theirs), for programs
// to show; the thread's last such file is meant.
std::string DescribeError(uint32_t error);

// Whether a failed registry call's error is about the registry's file (damaged,
// refused by access rights, not to be opened), which DescribeError names.
bool IsFileError(uint32_t error);

// A stamp of the machine's tree (HKEY_LOCAL_MACHINE) that differs from an
// earlier one of this process whenever something was committed to it in
// between, by any process, this one included: one cheap look for a watcher
// that would otherwise read a whole part of the tree again to find out.
// Nothing, with the last error, when the registry cannot be read.
std::optional<uint64_t> MachineChangeStamp();

// An open key. Paths are key names joined by '\'; a trailing '\' is allowed,
// an empty path names the key itself, an empty name inside a path is refused.
// A default-constructed or failed handle is empty (false); every call on it
// fails with kErrorInvalidHandle.
class Key {
 public:
  Key();
  ~Key();
  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  explicit operator bool() const { return database_ != nullptr; }
  Access access() const { return access_; }

  // Opens an existing key of the hive (the empty path opens the hive's root)
  // in the current machine root's registry. kErrorFileNotFound when any key
  // of the path is missing; kErrorAccessDenied for kAll when the registry is
  // read-only to this process.
  static Key Open(Hive hive, std::string_view path, Access access = Access::kRead);

  // Opens the key, creating every missing key of the path. `created` (may be
  // null) tells whether the last key was made by this call.
  static Key Create(Hive hive, std::string_view path, Access access = Access::kAll, bool* created = nullptr);

  // The same below this key. Creating needs a handle with kAll.
  Key OpenSubkey(std::string_view path, Access access = Access::kRead) const;
  Key CreateSubkey(std::string_view path, Access access = Access::kAll, bool* created = nullptr) const;

  // Deletes the subkey at `path` (not empty) with its values. Refused with
  // kErrorKeyHasChildren while it has subkeys. Needs kAll.
  bool DeleteSubkey(std::string_view path) const;

  // Deletes the subkey at `path` with all its subkeys and values. An empty
  // path deletes everything below this key and its values but keeps the key.
  // Needs kAll.
  bool DeleteTree(std::string_view path) const;

  // Stores the bytes under the name (the empty name is the key's default
  // value), replacing any value of that name whatever its type. Needs kAll.
  bool SetValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) const;
  // Shorthands that build the stored bytes: the text and one NUL; the
  // little-endian 32-bit number; each text with its NUL and a closing NUL.
  bool SetString(std::string_view name, std::string_view text, uint32_t type = kRegSz) const;
  bool SetDword(std::string_view name, uint32_t number) const;
  bool SetMultiString(std::string_view name, const std::vector<std::string>& texts) const;

  // Reads a value the way the system's query function does. `type` (may be
  // null) gets the type. `size` gets the value's size in bytes; when `data`
  // is null that is all (a size query). Otherwise *size is the buffer's
  // capacity on entry: a value that does not fit fails with kErrorMoreData
  // and the needed size in *size, leaving the buffer untouched. `size` may be
  // null only when `data` is null too.
  bool QueryValue(std::string_view name, uint32_t* type, uint8_t* data, uint32_t* size) const;

  // The whole value, or std::nullopt on failure.
  std::optional<Value> GetValue(std::string_view name) const;
  // A kRegDword value of 4 bytes; other types or sizes fail with kErrorInvalidData.
  std::optional<uint32_t> GetDword(std::string_view name) const;
  // A kRegSz or kRegExpandSz value up to its first NUL; other types fail with
  // kErrorInvalidData.
  std::optional<std::string> GetString(std::string_view name) const;

  // Puts everything written to the registry so far on the disk, so that it
  // survives a power loss too. False with kErrorCantWrite when the disk
  // refuses. Any access.
  bool Flush() const;

  // Every value of the key as one moment had them, in the order they were
  // first set: one read where reading them one by one takes as many.
  std::optional<std::vector<NamedValue>> GetValues() const;

  // kErrorFileNotFound when there is no value of that name. Needs kAll.
  bool DeleteValue(std::string_view name) const;

  // The name of the subkey at `index`, subkeys ordered by their names
  // compared without regard to case; kErrorNoMoreItems past the last one.
  bool EnumSubkey(uint32_t index, std::string* name) const;
  // The value at `index`, values in the order they were first set;
  // kErrorNoMoreItems past the last one. `value` may be null.
  bool EnumValue(uint32_t index, std::string* name, Value* value) const;
  // The value whose name comes next after `after` in the order names compare
  // in (without regard to case, as subkeys are enumerated): the first value
  // for an empty `after` (the default value, whose name is empty, is never
  // next). One look however many values the key holds, so a key of many
  // values is read in name order from a place on, one value at a time, at
  // the cost of a short one; values set or deleted meanwhile are seen from
  // `after` on. kErrorNoMoreItems past the last one. `value` may be null.
  bool EnumValueAfter(std::string_view after, std::string* name, Value* value) const;

  std::optional<KeyInfo> QueryInfo() const;
  // The number of values of the key (QueryInfo's value_count), read from the
  // key's index of value names alone: a key of many values is counted without
  // reading one of them.
  std::optional<uint32_t> CountValues() const;

 private:
  Key(std::shared_ptr<Database> database, int64_t id, Access access);

  std::shared_ptr<Database> database_;
  int64_t id_ = 0;
  Access access_ = Access::kRead;
};

}  // namespace platform::registry

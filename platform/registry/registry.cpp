/*
 * Gives callers key handles over the registry's SQLite databases: a handle pairs a shared database
 * with the row id of one key, and its operations run as SQL on the tables keys and vals. Opening
 * or creating starts at the hive's root row, steps down the path one name at a time and returns a
 * new handle for the key reached. A handle stores no path, so each transaction on the tables first
 * checks that its row still exists and does its work in that same transaction. Names are matched
 * by their folded form and reported as first written. Failures leave their code in the thread's
 * last error and come back as false, std::nullopt or an empty Key.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <limits>
#include <string>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/registry/database.h"
#include "platform/registry/key_names.h"

namespace platform::registry {
namespace {

// Returning false lets a transaction body end with "condition || Fail(code)": the code is set only
// when the condition does not hold, and the false makes Run roll back.
bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

bool FailSql(int rc) { return Fail(ErrorFromSqlite(rc)); }

// The counterpart of Fail for functions that return an optional.
std::nullopt_t Nothing(uint32_t error) {
  SetLastError(error);
  return std::nullopt;
}

// The root key of a hive in its database. The current user's tree lives in
// that user's own database, so each user of the machine has one and no other
// user can read it.
std::string RootName(Hive hive) { return hive == Hive::kLocalMachine ? kMachineRootName : kUserRootName; }

// May be null, with the last error already set by Database, so callers pass the failure on without
// setting a code of their own.
std::shared_ptr<Database> DatabaseOf(Hive hive) {
  return hive == Hive::kLocalMachine ? Database::ForMachineRoot() : Database::ForCurrentUser();
}

// The value a statement selecting (name, type, data) finds first;
// kErrorNoMoreItems when it finds none. `value` may be null.
bool TakeNamedValue(Statement& statement, std::string* name, Value* value) {
  // Int and Bytes read the row the statement stands on, so the name and data are copied out here,
  // before the statement is reset at the end of the caller's body.
  const int rc = statement.Step();
  if (rc == SQLITE_DONE) return Fail(kErrorNoMoreItems);
  if (rc != SQLITE_ROW) return FailSql(rc);
  *name = statement.Bytes(0);
  if (value) {
    value->type = static_cast<uint32_t>(statement.Int(1));
    const std::string_view bytes = statement.Bytes(2);
    value->data.assign(bytes.begin(), bytes.end());
  }
  return true;
}

// False with kErrorKeyDeleted when the key behind a handle is gone.
bool KeyAlive(Transaction& transaction, int64_t id) {
  // Callers run this in the transaction that does their work, so no other process can delete the
  // key between the check and the work.
  Statement statement = transaction.Prepare("SELECT 1 FROM keys WHERE id = ?1");
  const int rc = statement.Bind(1, id).Step();
  if (rc == SQLITE_ROW) return true;
  return rc == SQLITE_DONE ? Fail(kErrorKeyDeleted) : FailSql(rc);
}

// Follows `names` down from `start` as far as the keys exist: *id is the
// last key reached and *found the number of names that matched.
bool Walk(Transaction& transaction, int64_t start, const std::vector<std::string_view>& names, int64_t* id,
          size_t* found) {
  *id = start;
  *found = 0;
  // Running out of matches is not a failure: the result is true and the caller compares *found
  // with names.size(). For A\B\C where only A exists, *found is 1 and *id is A's row, which is
  // where CreateSubkey goes on inserting. With no names, *id stays at start.
  for (std::string_view name : names) {
    // Declared inside the loop so that each turn gives the statement back before the next one
    // prepares the same literal.
    Statement statement = transaction.Prepare("SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    const std::string folded = FoldCase(name);
    const int rc = statement.Bind(1, *id).Bind(2, folded).Step();
    if (rc == SQLITE_DONE) return true;
    if (rc != SQLITE_ROW) return FailSql(rc);
    *id = statement.Int(0);
    ++*found;
  }
  return true;
}

// Both spellings are stored: name as the caller wrote it, for listing, and folded for lookup and
// order. The parent is taken by value, so a caller may pass the same variable as parent and as the
// target of id, as CreateSubkey does.
bool InsertKey(Transaction& transaction, int64_t parent, std::string_view name, int64_t* id) {
  Statement statement = transaction.Prepare("INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)");
  const std::string folded = FoldCase(name);
  const int rc = statement.Bind(1, parent).Bind(2, name).Bind(3, folded).Step();
  if (rc != SQLITE_DONE) return FailSql(rc);
  *id = transaction.LastInsertId();
  return true;
}

// The id of the hive's root key, made on first use of the hive.
bool RootId(Database& database, Hive hive, int64_t* id) {
  // The root names are plain capitals already, so the same text serves as name and as folded form
  // without a call to FoldCase.
  const std::string name = RootName(hive);
  auto find = [&](Transaction& transaction) {
    Statement statement = transaction.Prepare("SELECT id FROM keys WHERE parent IS NULL AND folded = ?1");
    const int rc = statement.Bind(1, name).Step();
    if (rc == SQLITE_ROW) {
      *id = statement.Int(0);
      return true;
    }
    return rc == SQLITE_DONE ? Fail(kErrorFileNotFound) : FailSql(rc);
  };
  // Looked up in a read transaction first, so that opening a hive which already has its root does
  // not need the write lock.
  if (database.Run(false, find)) return true;
  // Only a missing root leads on to the insert; other errors are passed on as they are. On a
  // read-only database the missing root stays kErrorFileNotFound, as for a key that does not
  // exist.
  if (GetLastError() != kErrorFileNotFound || database.read_only()) return false;
  return database.Run(true, [&](Transaction& transaction) {
    Statement statement =
        transaction.Prepare("INSERT INTO keys(parent, name, folded) VALUES(NULL, ?1, ?1) ON CONFLICT DO NOTHING");
    if (const int rc = statement.Bind(1, name).Step(); rc != SQLITE_DONE) return FailSql(rc);
    // The id is read back instead of taken from LastInsertId, which does not name the row when the
    // conflict clause has skipped the insert. This is a different literal from the insert still in
    // scope, so both statements may be alive together.
    return find(transaction);
  });
}

bool ValidValueName(std::string_view name) { return IsValidValueName(name) || Fail(kErrorInvalidParameter); }

Key NoKey(uint32_t error) {
  SetLastError(error);
  return Key();
}

}  // namespace

Key::Key() = default;
Key::~Key() = default;
// Moving takes the database pointer along, so the moved-from handle is left without one and its
// methods fail with kErrorInvalidHandle, like those of a default Key.
Key::Key(Key&& other) noexcept = default;
Key& Key::operator=(Key&& other) noexcept = default;

// The shared pointer keeps the database alive as long as the handle. A handle opened before the
// machine root changes therefore goes on working with the database it was opened in.
Key::Key(std::shared_ptr<Database> database, int64_t id, Access access)
    : database_(std::move(database)), id_(id), access_(access) {}

Key Key::Open(Hive hive, std::string_view path, Access access) {
  std::shared_ptr<Database> database = DatabaseOf(hive);
  int64_t root = 0;
  if (!database || !RootId(*database, hive, &root)) return Key();
  // The root handle is a temporary with full access; the access asked for is checked in OpenSubkey
  // and carried by the handle it returns.
  return Key(std::move(database), root, Access::kAll).OpenSubkey(path, access);
}

Key Key::Create(Hive hive, std::string_view path, Access access, bool* created) {
  std::shared_ptr<Database> database = DatabaseOf(hive);
  int64_t root = 0;
  if (!database) return Key();
  // Checked before RootId, which would report a missing root in a read-only database as
  // kErrorFileNotFound instead of kErrorAccessDenied.
  if (database->read_only()) return NoKey(kErrorAccessDenied);
  if (!RootId(*database, hive, &root)) return Key();
  return Key(std::move(database), root, Access::kAll).CreateSubkey(path, access, created);
}

// The wanted access is compared with what the database permits, not with this handle's own access.
// An empty path gives no names, so the walk ends at once and the result is a second handle to the
// same key.
Key Key::OpenSubkey(std::string_view path, Access access) const {
  if (!database_) return NoKey(kErrorInvalidHandle);
  const auto names = SplitKeyPath(path);
  if (!names) return NoKey(kErrorInvalidParameter);
  if (access == Access::kAll && database_->read_only()) return NoKey(kErrorAccessDenied);
  int64_t id = 0;
  const bool ok = database_->Run(false, [&](Transaction& transaction) {
    size_t found = 0;
    if (!KeyAlive(transaction, id_) || !Walk(transaction, id_, *names, &id, &found)) return false;
    // A partial match is an error here: asking for A\B when only A exists finds 1 of 2 names.
    return found == names->size() || Fail(kErrorFileNotFound);
  });
  return ok ? Key(database_, id, access) : Key();
}

// Needs write access on this handle even when the whole path turns out to exist. The missing keys
// are inserted in one transaction, so a failure halfway leaves none of them behind.
Key Key::CreateSubkey(std::string_view path, Access access, bool* created) const {
  if (!database_) return NoKey(kErrorInvalidHandle);
  if (access_ != Access::kAll || database_->read_only()) return NoKey(kErrorAccessDenied);
  const auto names = SplitKeyPath(path);
  if (!names) return NoKey(kErrorInvalidParameter);
  int64_t id = 0;
  bool made = false;
  const bool ok = database_->Run(true, [&](Transaction& transaction) {
    size_t found = 0;
    // Reset inside the body, next to the walk that sets id afresh, so that the answer describes
    // this run of the body alone.
    made = false;
    if (!KeyAlive(transaction, id_) || !Walk(transaction, id_, *names, &id, &found)) return false;
    for (size_t i = found; i < names->size(); ++i) {
      // The id serves as parent and result: each new key becomes the parent of the next, and after
      // the last turn it is the key the path names.
      if (!InsertKey(transaction, id, (*names)[i], &id)) return false;
      made = true;
    }
    return true;
  });
  if (!ok) return Key();
  // Written only after the commit; on failure the caller's variable keeps its value. It is true
  // when at least one key of the path was made, not only the last.
  if (created) *created = made;
  return Key(database_, id, access);
}

bool Key::DeleteSubkey(std::string_view path) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (access_ != Access::kAll) return Fail(kErrorAccessDenied);
  const auto names = SplitKeyPath(path);
  // An empty path would mean the handle's own key, which this method does not delete.
  if (!names || names->empty()) return Fail(kErrorInvalidParameter);
  return database_->Run(true, [&](Transaction& transaction) {
    int64_t id = 0;
    size_t found = 0;
    if (!KeyAlive(transaction, id_) || !Walk(transaction, id_, *names, &id, &found)) return false;
    if (found != names->size()) return Fail(kErrorFileNotFound);
    {
      // The block ends this query before the deletes begin. The check and the deletes share one
      // write transaction, so no process can add a child in between.
      Statement children = transaction.Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
      const int rc = children.Bind(1, id).Step();
      if (rc == SQLITE_ROW) return Fail(kErrorKeyHasChildren);
      if (rc != SQLITE_DONE) return FailSql(rc);
    }
    // The values go with the key; the last error for a key with children was returned above, so no
    // subkeys are left pointing at the deleted row.
    Statement values = transaction.Prepare("DELETE FROM vals WHERE key = ?1");
    if (const int rc = values.Bind(1, id).Step(); rc != SQLITE_DONE) return FailSql(rc);
    Statement key = transaction.Prepare("DELETE FROM keys WHERE id = ?1");
    if (const int rc = key.Bind(1, id).Step(); rc != SQLITE_DONE) return FailSql(rc);
    return true;
  });
}

// Unlike DeleteSubkey it takes children along and accepts an empty path, which empties the
// handle's key of values and subkeys.
bool Key::DeleteTree(std::string_view path) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (access_ != Access::kAll) return Fail(kErrorAccessDenied);
  const auto names = SplitKeyPath(path);
  if (!names) return Fail(kErrorInvalidParameter);
  return database_->Run(true, [&](Transaction& transaction) {
    int64_t id = 0;
    size_t found = 0;
    if (!KeyAlive(transaction, id_) || !Walk(transaction, id_, *names, &id, &found)) return false;
    if (found != names->size()) return Fail(kErrorFileNotFound);
    // The recursive query starts at the key itself and adds the children of each key found. It
    // follows the parent column of keys, so the values must be deleted first: once the key rows
    // are gone, the tree that leads to their values can no longer be found.
    Statement values = transaction.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM vals WHERE key IN tree");
    if (const int rc = values.Bind(1, id).Step(); rc != SQLITE_DONE) return FailSql(rc);
    // With an empty path the key itself stays.
    Statement keys = transaction.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM keys WHERE id IN tree AND (?2 OR id <> ?1)");
    // With a path, ?2 is 1 and the condition holds for the whole tree. With an empty path it is 0,
    // so id <> ?1 spares the starting key. The braces make the number an int64_t, which selects
    // the integer Bind.
    const int rc = keys.Bind(1, id).Bind(2, int64_t{names->empty() ? 0 : 1}).Step();
    return rc == SQLITE_DONE || FailSql(rc);
  });
}

// Inserts or overwrites in one statement, so a value is never seen missing while it is being
// replaced. An overwrite changes type and data only, so the row keeps its id and with it its place
// in GetValues and EnumValue.
bool Key::SetValue(std::string_view name, uint32_t type, std::span<const uint8_t> data) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (access_ != Access::kAll) return Fail(kErrorAccessDenied);
  if (!ValidValueName(name)) return false;
  // QueryValue and QueryInfo report sizes in 32 bits, so larger data is refused rather than stored
  // with a size they could not express.
  if (data.size() > std::numeric_limits<uint32_t>::max()) return Fail(kErrorInvalidParameter);
  const std::string folded = FoldCase(name);
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  return database_->Run(true, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    // The name keeps the case it was first set with, as the key names do.
    Statement statement = transaction.Prepare(
        "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    const int rc = statement.Bind(1, id_).Bind(2, name).Bind(3, folded).Bind(4, int64_t{type}).Bind(5, bytes).Step();
    return rc == SQLITE_DONE || FailSql(rc);
  });
}

bool Key::SetString(std::string_view name, std::string_view text, uint32_t type) const {
  // The terminating NUL is part of the stored data and of its size: "ab" is stored as 3 bytes.
  // StringOf cuts it off again.
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return SetValue(name, type, bytes);
}

bool Key::SetDword(std::string_view name, uint32_t number) const {
  // Lowest byte first whatever the byte order of the machine: 0x12345678 is stored as 78 56 34 12.
  // DwordOf reads the same order.
  const uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                            static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
  return SetValue(name, kRegDword, bytes);
}

bool Key::SetMultiString(std::string_view name, const std::vector<std::string>& texts) const {
  std::vector<uint8_t> bytes;
  for (const std::string& text : texts) {
    // An empty text or a NUL inside one would end the list early on reading.
    if (text.empty() || text.find('\0') != std::string::npos) return Fail(kErrorInvalidParameter);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
  }
  // The list ends with an extra NUL after the last text's own: {"ab", "c"} gives the 6 bytes a b
  // NUL c NUL NUL. An empty list is a single NUL.
  bytes.push_back(0);
  return SetValue(name, kRegMultiSz, bytes);
}

// With data null and size given it reports the size needed, so a caller can ask first and then
// fetch; another process may change the value between the two calls. With both null it tells only
// whether the value exists and, if asked, its type.
bool Key::QueryValue(std::string_view name, uint32_t* type, uint8_t* data, uint32_t* size) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (data && !size) return Fail(kErrorInvalidParameter);
  if (!ValidValueName(name)) return false;
  const std::string folded = FoldCase(name);
  return database_->Run(false, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    Statement statement = transaction.Prepare("SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
    const int rc = statement.Bind(1, id_).Bind(2, folded).Step();
    if (rc == SQLITE_DONE) return Fail(kErrorFileNotFound);
    if (rc != SQLITE_ROW) return FailSql(rc);
    const std::string_view bytes = statement.Bytes(1);
    const auto needed = static_cast<uint32_t>(bytes.size());
    if (type) *type = static_cast<uint32_t>(statement.Int(0));
    if (data) {
      // For a 4-byte value and *size of 2, *size becomes 4 and the buffer is left untouched. The
      // type has been written by then, so it is valid with kErrorMoreData too.
      if (*size < needed) {
        *size = needed;
        return Fail(kErrorMoreData);
      }
      // The view of an empty value may have a null pointer, which memcpy must not be given even
      // for 0 bytes.
      if (needed) std::memcpy(data, bytes.data(), needed);
    }
    if (size) *size = needed;
    return true;
  });
}

std::optional<Value> Key::GetValue(std::string_view name) const {
  if (!database_) return Nothing(kErrorInvalidHandle);
  if (!ValidValueName(name)) return std::nullopt;
  const std::string folded = FoldCase(name);
  Value value;
  const bool ok = database_->Run(false, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    Statement statement = transaction.Prepare("SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2");
    const int rc = statement.Bind(1, id_).Bind(2, folded).Step();
    if (rc == SQLITE_DONE) return Fail(kErrorFileNotFound);
    if (rc != SQLITE_ROW) return FailSql(rc);
    value.type = static_cast<uint32_t>(statement.Int(0));
    const std::string_view bytes = statement.Bytes(1);
    // Copied within the body, since the view points into memory of the statement, which is reset
    // when the body ends.
    value.data.assign(bytes.begin(), bytes.end());
    return true;
  });
  if (!ok) return std::nullopt;
  return value;
}

std::optional<uint32_t> DwordOf(const Value& value) {
  // Both the type and the exact length are required, since SetValue stores whatever bytes it is
  // given under a type without checking that they fit it.
  if (value.type != kRegDword || value.data.size() != 4) return Nothing(kErrorInvalidData);
  const auto& d = value.data;
  // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return uint32_t{d[0]} | uint32_t{d[1]} << 8 | uint32_t{d[2]} << 16 | uint32_t{d[3]} << 24;
}

std::optional<std::string> StringOf(const Value& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz) return Nothing(kErrorInvalidData);
  std::string text(value.data.begin(), value.data.end());
  // Stops at the first NUL, so text with a NUL inside reads back shortened. Data stored without a
  // terminator is taken whole.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

std::optional<uint32_t> Key::GetDword(std::string_view name) const {
  const std::optional<Value> value = GetValue(name);
  if (!value) return std::nullopt;
  return DwordOf(*value);
}

std::optional<std::string> Key::GetString(std::string_view name) const {
  const std::optional<Value> value = GetValue(name);
  if (!value) return std::nullopt;
  return StringOf(*value);
}

std::optional<std::vector<NamedValue>> Key::GetValues() const {
  if (!database_) return Nothing(kErrorInvalidHandle);
  std::vector<NamedValue> values;
  const bool ok = database_->Run(false, [&](Transaction& transaction) {
    // Cleared inside the body so that the list holds the rows of this run alone. Reading them in
    // one transaction gives a consistent picture, which a series of EnumValue calls does not.
    values.clear();
    if (!KeyAlive(transaction, id_)) return false;
    Statement statement = transaction.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id");
    statement.Bind(1, id_);
    for (;;) {
      const int rc = statement.Step();
      if (rc == SQLITE_DONE) return true;
      if (rc != SQLITE_ROW) return FailSql(rc);
      NamedValue& named = values.emplace_back();
      named.name = statement.Bytes(0);
      named.value.type = static_cast<uint32_t>(statement.Int(1));
      const std::string_view bytes = statement.Bytes(2);
      named.value.data.assign(bytes.begin(), bytes.end());
    }
  });
  if (!ok) return std::nullopt;
  return values;
}

bool Key::Flush() const {
  if (!database_) return Fail(kErrorInvalidHandle);
  return database_->SyncToDisk();
}

bool Key::DeleteValue(std::string_view name) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (access_ != Access::kAll) return Fail(kErrorAccessDenied);
  if (!ValidValueName(name)) return false;
  const std::string folded = FoldCase(name);
  return database_->Run(true, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    Statement statement = transaction.Prepare("DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    if (const int rc = statement.Bind(1, id_).Bind(2, folded).Step(); rc != SQLITE_DONE) return FailSql(rc);
    // Deleting nothing is no error to SQLite, so the count of rows removed is what tells a missing
    // value from a deleted one.
    return transaction.Changes() > 0 || Fail(kErrorFileNotFound);
  });
}

// Each call is a transaction of its own and the index counts from the start of the folded order,
// so changes between calls shift it. With A, B and C, deleting A after reading index 0 makes index
// 1 give C and passes over B.
bool Key::EnumSubkey(uint32_t index, std::string* name) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (!name) return Fail(kErrorInvalidParameter);
  return database_->Run(false, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    Statement statement = transaction.Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT 1 OFFSET ?2");
    const int rc = statement.Bind(1, id_).Bind(2, int64_t{index}).Step();
    if (rc == SQLITE_DONE) return Fail(kErrorNoMoreItems);
    if (rc != SQLITE_ROW) return FailSql(rc);
    *name = statement.Bytes(0);
    return true;
  });
}

bool Key::EnumValue(uint32_t index, std::string* name, Value* value) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (!name) return Fail(kErrorInvalidParameter);
  return database_->Run(false, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    Statement statement =
        transaction.Prepare("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    // The index counts in row id order, the order of GetValues, and not by name as EnumValueAfter
    // does.
    return TakeNamedValue(statement.Bind(1, id_).Bind(2, int64_t{index}), name, value);
  });
}

// The position is a name, not a count, so deleting the value just returned does not make the next
// call skip one. The order is that of the folded bytes, and the name in after need not exist.
bool Key::EnumValueAfter(std::string_view after, std::string* name, Value* value) const {
  if (!database_) return Fail(kErrorInvalidHandle);
  if (!name) return Fail(kErrorInvalidParameter);
  // The comparison is strict: with an empty after, the search starts behind the default value,
  // whose empty name sorts first, so that value is not returned here.
  const std::string folded = FoldCase(after);
  return database_->Run(false, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    // The key's values by folded name are an index of the table: one step.
    Statement statement = transaction.Prepare(
        "SELECT name, type, data FROM vals WHERE key = ?1 AND folded > ?2 ORDER BY folded LIMIT 1");
    return TakeNamedValue(statement.Bind(1, id_).Bind(2, folded), name, value);
  });
}

std::optional<KeyInfo> Key::QueryInfo() const {
  if (!database_) return Nothing(kErrorInvalidHandle);
  KeyInfo info;
  const bool ok = database_->Run(false, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    // An aggregate gives one row even for a key without children, so anything but SQLITE_ROW is an
    // error. The maximum over no rows is NULL, which coalesce turns into 0. Names are bound as
    // blobs, so length counts bytes.
    Statement keys = transaction.Prepare("SELECT count(*), coalesce(max(length(name)), 0) FROM keys WHERE parent = ?1");
    if (const int rc = keys.Bind(1, id_).Step(); rc != SQLITE_ROW) return FailSql(rc);
    info.subkey_count = static_cast<uint32_t>(keys.Int(0));
    info.max_subkey_name_length = static_cast<uint32_t>(keys.Int(1));
    // Run in the same transaction as the query above, so the counts of subkeys and values belong
    // to one state of the key.
    Statement values = transaction.Prepare(
        "SELECT count(*), coalesce(max(length(name)), 0), coalesce(max(length(data)), 0) FROM vals WHERE key = ?1");
    if (const int rc = values.Bind(1, id_).Step(); rc != SQLITE_ROW) return FailSql(rc);
    info.value_count = static_cast<uint32_t>(values.Int(0));
    info.max_value_name_length = static_cast<uint32_t>(values.Int(1));
    info.max_value_data_size = static_cast<uint32_t>(values.Int(2));
    return true;
  });
  if (!ok) return std::nullopt;
  return info;
}

std::optional<uint32_t> Key::CountValues() const {
  if (!database_) return Nothing(kErrorInvalidHandle);
  uint32_t count = 0;
  const bool ok = database_->Run(false, [&](Transaction& transaction) {
    if (!KeyAlive(transaction, id_)) return false;
    Statement statement = transaction.Prepare("SELECT count(*) FROM vals WHERE key = ?1");
    if (const int rc = statement.Bind(1, id_).Step(); rc != SQLITE_ROW) return FailSql(rc);
    count = static_cast<uint32_t>(statement.Int(0));
    return true;
  });
  if (!ok) return std::nullopt;
  return count;
}

bool IsFileError(uint32_t error) {
  return error == kErrorBadDb || error == kErrorAccessDenied || error == kErrorCantOpen;
}

// Meant for comparing with an earlier stamp: a different number means something changed in the
// machine's database, though not which key. std::nullopt says nothing about whether there was a
// change.
std::optional<uint64_t> MachineChangeStamp() {
  const std::shared_ptr<Database> database = Database::ForMachineRoot();
  uint64_t stamp = 0;
  if (!database || !database->ChangeStamp(&stamp)) return std::nullopt;
  return stamp;
}

std::string DescribeError(uint32_t error) {
  // The remembered path belongs to the calling thread, so this has to be called on the thread
  // where the failure happened, before another file failure replaces it. Without a remembered path
  // the machine's own database is named.
  const std::filesystem::path& file = LastFailedFile();
  const std::filesystem::path shown = file.empty() ? std::filesystem::path(MachineRoot() / "registry.db") : file;
  switch (error) {
    case kErrorBadDb: return "the registry database " + shown.string() + " is damaged or is not a registry database";
    case kErrorAccessDenied:
      // This code covers two cases, told apart by the last part of the remembered path: one ending
      // in registry.db is a database file, while one ending in, say, 1000 is a user's folder that
      // was refused.
      if (!file.empty() && file.filename() != "registry.db") {
        return "the registry folder " + file.string() + " is not the user's own, or is open to other users";
      }
      return "access to the registry " + shown.string() + " is denied by its owner and mode";
    case kErrorCantOpen: return "the registry database " + shown.string() + " cannot be opened";
    default: return "the registry " + shown.string() + " cannot be used (error " + std::to_string(error) + ")";
  }
}

}  // namespace platform::registry

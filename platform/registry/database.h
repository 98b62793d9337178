// The registry's stores: per machine root, one SQLite database of the machine
// shared by every process of the installation, and one database per user
// under users/<uid>, which only that user can reach. Internal to the registry
// facility.
//
// A database file is made whole or not at all (built under another name and
// linked into place), so a file that exists and does not read as a registry
// database is damage: opening it fails with kErrorBadDb and nothing is made
// over it.
//
// A process keeps one connection per database file, made on first use and
// guarded by a mutex, so a Database may be used from any thread; all work runs
// in transactions under that mutex. The connection uses write-ahead logging
// (readers and one writer at a time across processes, nothing committed is
// lost when a process dies; the disk is synced at checkpoints and on
// request, not at every commit) and waits a few seconds for another process's
// lock before giving up with kErrorBusy.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>

namespace platform::registry {

// The root keys of the hives, one per database.
inline constexpr const char* kMachineRootName = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kUserRootName = "HKEY_CURRENT_USER";

// How long a statement waits for another connection's lock.
inline constexpr int kBusyTimeoutMs = 5000;

// The system error number for an SQLite result code.
uint32_t ErrorFromSqlite(int rc);

// The root key name of a user's tree as the machine's database kept it
// before each user had a database of their own.
std::string LegacyUserRootName(uint32_t uid);

// Remembers, for this thread, the file behind the last failure that is about
// a file itself (kErrorBadDb, a user folder that is not the user's own).
void RememberFailedFile(const std::filesystem::path& path);
const std::filesystem::path& LastFailedFile();

// One prepared statement borrowed from the connection's cache for the length
// of a transaction step; reset and unbound when it goes out of scope. Text
// and blob parameters are bound as blobs, copied by SQLite.
class Statement {
 public:
  Statement(sqlite3_stmt* statement, int prepare_result);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t number);
  Statement& Bind(int index, std::string_view bytes);
  // SQLITE_ROW, SQLITE_DONE or an error code (also the prepare failure).
  int Step();
  int64_t Int(int column) const;
  std::string_view Bytes(int column) const;

 private:
  sqlite3_stmt* statement_;
  int result_;
};

class Database;

// The handle a transaction body works through.
class Transaction {
 public:
  explicit Transaction(Database& database) : database_(database) {}
  // `sql` must be a string literal: its address keys the statement cache, so
  // only one Statement of the same literal may be alive at a time.
  Statement Prepare(const char* sql);
  int64_t LastInsertId() const;
  int Changes() const;

 private:
  Database& database_;
};

class Database {
 public:
  // The database of the current machine root (re-read on every call); opened
  // and cached on first use, replaced when the machine root changes. Null on
  // failure with the thread last error set.
  static std::shared_ptr<Database> ForMachineRoot();
  // The calling process's effective user's own database in the current
  // machine root, the same way. Its folder must be the user's and closed to
  // everyone else (kErrorAccessDenied otherwise). A user's tree that an
  // earlier release kept in the machine's database is moved here when the
  // user's database is made.
  static std::shared_ptr<Database> ForCurrentUser();

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // True when this process may only read the file.
  bool read_only() const { return read_only_.load(std::memory_order_acquire); }

  // Runs `body` in one transaction: committed when it returns true, rolled
  // back when it returns false (having set the thread last error). A write
  // transaction takes the write lock at its start, since upgrading a read
  // transaction fails at once under write-ahead logging instead of waiting.
  // Returns whether the transaction committed; never call it from a body.
  bool Run(bool write, const std::function<bool(Transaction&)>& body);

  // Puts everything committed so far (by any process) on the disk, so that
  // it survives a power loss. False with the last error (kErrorCantWrite)
  // when a file cannot be synced.
  bool SyncToDisk();

  // A stamp that differs from an earlier one whenever a change was committed
  // in between, by another process (the file's data version) or by this one
  // (its own count). False with the last error when the file cannot be read.
  bool ChangeStamp(uint64_t* stamp);

 private:
  friend class Transaction;
  Database(std::filesystem::path path, bool per_user) : path_(std::move(path)), per_user_(per_user) {}

  bool Connect();    // opens connection_ for path_; sets the last error on failure
  bool MakeFile();   // builds a new database at path_ unless one is there
  void Abandon();    // forgets a connection inherited across fork() without closing it
  void Close();

  const std::filesystem::path path_;
  const bool per_user_;
  // The machine's database, while a user's database is still to be made from
  // what it holds of that user.
  std::shared_ptr<Database> legacy_source_;
  std::mutex mutex_;
  sqlite3* connection_ = nullptr;
  pid_t owner_ = 0;  // the process that opened connection_
  std::atomic<bool> read_only_{false};
  uint32_t own_commits_ = 0;  // write transactions committed through connection_; under mutex_
  std::unordered_map<const char*, sqlite3_stmt*> statements_;  // keyed by the SQL literal
};

}  // namespace platform::registry

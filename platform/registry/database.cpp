#include "platform/registry/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"

namespace platform::registry {
namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;

// Keys form one table linked by parent; a hive's root is a key without a
// parent. Names are stored as given and compared through their folded form.
// Ids are never reused, so a handle of a deleted key can never reach a newer
// key that happened to get the same id.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id),
  name BLOB NOT NULL,
  folded BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, folded);
CREATE UNIQUE INDEX IF NOT EXISTS roots_by_name ON keys(folded) WHERE parent IS NULL;
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name BLOB NOT NULL,
  folded BLOB NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
)sql";

int Exec(sqlite3* connection, const char* sql) { return sqlite3_exec(connection, sql, nullptr, nullptr, nullptr); }

// Connections a fork() child inherited. Closing them in the child could
// disturb the parent's locks and log, so they stay open and reachable.
std::vector<sqlite3*>& AbandonedConnections() {
  static auto* abandoned = new std::vector<sqlite3*>;
  return *abandoned;
}

int UserVersion(sqlite3* connection, int* version) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(connection, "PRAGMA user_version", -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      *version = sqlite3_column_int(statement, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return rc;
}

// Creates the tables of a new database inside one write transaction, so two
// processes that meet a fresh file at once cannot both build it.
int EnsureSchema(sqlite3* connection, bool read_only) {
  int version = 0;
  int rc = UserVersion(connection, &version);
  if (rc != SQLITE_OK) return rc;
  if (version == kSchemaVersion) return SQLITE_OK;
  if (version > kSchemaVersion || read_only) return SQLITE_CANTOPEN;
  if ((rc = Exec(connection, "BEGIN IMMEDIATE")) != SQLITE_OK) return rc;
  rc = UserVersion(connection, &version);
  if (rc == SQLITE_OK && version == 0) {
    rc = Exec(connection, kSchema);
    if (rc == SQLITE_OK) rc = Exec(connection, "PRAGMA user_version = 1");
  } else if (rc == SQLITE_OK && version != kSchemaVersion) {
    rc = SQLITE_CANTOPEN;
  }
  if (rc == SQLITE_OK) rc = Exec(connection, "COMMIT");
  if (rc != SQLITE_OK) Exec(connection, "ROLLBACK");
  return rc;
}

// The machine's registry is for the installation's owner and its group only.
// SQLite gives its log and shared-memory files the mode of the database file,
// so a database made here with that mode before SQLite opens it keeps all
// three closed to other users. An existing file is left as it is: it is never
// made anew over whatever it holds.
constexpr mode_t kDatabaseMode = 0660;

bool CreateDatabaseFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kDatabaseMode);
  if (fd < 0) return errno == EEXIST;
  // The umask may have taken the group's bits away.
  const bool ok = ::fchmod(fd, kDatabaseMode) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

uint32_t ErrorFromSqlite(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return kErrorSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return kErrorBusy;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH: return kErrorAccessDenied;
    case SQLITE_NOMEM: return kErrorNotEnoughMemory;
    case SQLITE_FULL:
    case SQLITE_IOERR: return kErrorCantWrite;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return kErrorCantRead;
    case SQLITE_CANTOPEN: return kErrorCantOpen;
    case SQLITE_TOOBIG: return kErrorInvalidParameter;
    default: return kErrorGenFailure;
  }
}

// ---- Statement ----

Statement::Statement(sqlite3_stmt* statement, int prepare_result) : statement_(statement), result_(prepare_result) {}

Statement::~Statement() {
  if (statement_) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
}

Statement& Statement::Bind(int index, int64_t number) {
  if (result_ == SQLITE_OK) result_ = sqlite3_bind_int64(statement_, index, number);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view bytes) {
  // A null pointer would bind SQL NULL; an empty name or value is a blob of
  // length 0.
  static const char kEmpty = 0;
  if (result_ == SQLITE_OK) {
    result_ = sqlite3_bind_blob64(statement_, index, bytes.empty() ? &kEmpty : bytes.data(), bytes.size(),
                                  SQLITE_TRANSIENT);
  }
  return *this;
}

int Statement::Step() {
  if (result_ != SQLITE_OK) return result_;
  return sqlite3_step(statement_);
}

int64_t Statement::Int(int column) const { return sqlite3_column_int64(statement_, column); }

std::string_view Statement::Bytes(int column) const {
  const void* bytes = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  if (!bytes || size <= 0) return {};
  return {static_cast<const char*>(bytes), static_cast<size_t>(size)};
}

// ---- Transaction ----

Statement Transaction::Prepare(const char* sql) {
  auto& cache = database_.statements_;
  if (auto it = cache.find(sql); it != cache.end()) return Statement(it->second, SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v3(database_.connection_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return Statement(nullptr, rc);
  }
  cache.emplace(sql, statement);
  return Statement(statement, SQLITE_OK);
}

int64_t Transaction::LastInsertId() const { return sqlite3_last_insert_rowid(database_.connection_); }

int Transaction::Changes() const { return sqlite3_changes(database_.connection_); }

// ---- Database ----

std::shared_ptr<Database> Database::ForMachineRoot() {
  static std::mutex cache_mutex;
  static std::shared_ptr<Database> cached;

  fs::path path = MachineRoot() / "registry.db";
  std::lock_guard lock(cache_mutex);
  if (cached && cached->path() == path) return cached;
  std::shared_ptr<Database> database(new (std::nothrow) Database(std::move(path)));
  if (!database) {
    SetLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  {
    std::lock_guard connection_lock(database->mutex_);
    if (!database->Connect()) return nullptr;
  }
  // Handles into the previous root keep its database alive on their own.
  cached = database;
  return database;
}

Database::~Database() {
  if (connection_ && owner_ == getpid()) Close();
}

bool Database::Connect() {
  std::error_code ec;
  fs::create_directories(path_.parent_path(), ec);
  if (ec) {
    SetLastError(ec == std::errc::permission_denied ? kErrorAccessDenied : kErrorPathNotFound);
    return false;
  }
  if (!CreateDatabaseFile(path_)) {
    SetLastError(errno == EACCES || errno == EPERM ? kErrorAccessDenied : kErrorCantOpen);
    return false;
  }
  sqlite3* connection = nullptr;
  // SQLite opens a file it may not write read-only by itself; our own mutex
  // serialises every use of the connection.
  int rc = sqlite3_open_v2(path_.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  bool read_only = rc == SQLITE_OK && sqlite3_db_readonly(connection, "main") == 1;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);
    if (!read_only) rc = Exec(connection, "PRAGMA journal_mode = WAL");
    // A commit is in the log file (the system's cache) before the call
    // returns, so it survives the writer's crash or kill; only a power loss
    // may take the last moments, as with the system registry. Callers that
    // need more (an accepted job) flush explicitly.
    if (rc == SQLITE_OK && !read_only) rc = Exec(connection, "PRAGMA synchronous = NORMAL");
    if (rc == SQLITE_OK) rc = Exec(connection, "PRAGMA foreign_keys = ON");
    if (rc == SQLITE_OK) rc = EnsureSchema(connection, read_only);
  }
  if (rc != SQLITE_OK) {
    SetLastError(ErrorFromSqlite(rc));
    sqlite3_close_v2(connection);
    return false;
  }
  connection_ = connection;
  owner_ = getpid();
  read_only_.store(read_only, std::memory_order_release);
  return true;
}

void Database::Abandon() {
  AbandonedConnections().push_back(connection_);
  connection_ = nullptr;
  statements_.clear();  // they belong to the abandoned connection
}

void Database::Close() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  sqlite3_close_v2(connection_);
  connection_ = nullptr;
}

bool Database::SyncToDisk() {
  std::lock_guard lock(mutex_);
  if (connection_ && owner_ != getpid()) Abandon();
  if (!connection_ && !Connect()) return false;
  // The log holds what was committed since the last checkpoint, the database
  // file the rest (a checkpoint syncs it before the log is reused). Both are
  // synced through SQLite's own handles: opening and closing another
  // descriptor of the files would drop this process's locks on them.
  for (const int which : {SQLITE_FCNTL_JOURNAL_POINTER, SQLITE_FCNTL_FILE_POINTER}) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(connection_, "main", which, &file) != SQLITE_OK || !file || !file->pMethods) continue;
    if (const int rc = file->pMethods->xSync(file, SQLITE_SYNC_NORMAL); rc != SQLITE_OK) {
      SetLastError(ErrorFromSqlite(rc));
      return false;
    }
  }
  return true;
}

bool Database::Run(bool write, const std::function<bool(Transaction&)>& body) {
  std::lock_guard lock(mutex_);
  if (connection_ && owner_ != getpid()) Abandon();
  if (!connection_ && !Connect()) return false;

  if (const int rc = Exec(connection_, write ? "BEGIN IMMEDIATE" : "BEGIN"); rc != SQLITE_OK) {
    SetLastError(ErrorFromSqlite(rc));
    return false;
  }
  Transaction transaction(*this);
  bool ok = false;
  try {
    ok = body(transaction);
  } catch (const std::bad_alloc&) {
    SetLastError(kErrorNotEnoughMemory);
  }
  if (ok) {
    if (const int rc = Exec(connection_, "COMMIT"); rc != SQLITE_OK) {
      SetLastError(ErrorFromSqlite(rc));
      ok = false;
    }
  }
  if (!ok && !sqlite3_get_autocommit(connection_)) Exec(connection_, "ROLLBACK");
  return ok;
}

}  // namespace platform::registry

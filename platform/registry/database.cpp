#include "platform/registry/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <new>
#include <system_error>
#include <vector>

#include "platform/access/access.h"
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

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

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

// What an opened file holds: SQLite's own check of its structure (a file cut
// short or overwritten in part fails it), then a registry of this release.
// A database without our schema (an empty file among them) is not a registry.
int CheckContent(sqlite3* connection) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(connection, "PRAGMA quick_check(1)", -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      rc = verdict && std::strcmp(verdict, "ok") == 0 ? SQLITE_OK : SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_OK) return rc;
  int version = 0;
  if ((rc = UserVersion(connection, &version)) != SQLITE_OK) return rc;
  if (version == 0) return SQLITE_NOTADB;
  return version == kSchemaVersion ? SQLITE_OK : SQLITE_CANTOPEN;
}

thread_local fs::path t_failed_file;

bool FailFromErrno(int error) {
  SetLastError(error == EACCES || error == EPERM ? kErrorAccessDenied : kErrorPathNotFound);
  return false;
}

// users/ lets every user of the installation make a folder of their own
// (sticky: nobody removes another's) without listing the others';
// users/<uid> is the user's alone. A folder someone else made or left open
// is refused rather than used: whoever owns it could read the tree.
constexpr mode_t kUsersFolderMode = 01730;
constexpr mode_t kUserFolderMode = 0700;

bool PrepareUsersFolder(const fs::path& users) {
  if (::mkdir(users.c_str(), kUsersFolderMode) == 0) {
    if (const auto group = access::PipeGroup()) (void)::chown(users.c_str(), static_cast<uid_t>(-1), *group);
    if (::chmod(users.c_str(), kUsersFolderMode) != 0) return FailFromErrno(errno);
  } else if (errno != EEXIST) {
    return FailFromErrno(errno);
  }
  return true;
}

bool PrepareUserFolder(const fs::path& folder) {
  const fs::path users = folder.parent_path();
  std::error_code ec;
  fs::create_directories(users.parent_path(), ec);
  if (ec) return FailFromErrno(ec.value());
  if (!PrepareUsersFolder(users)) return false;
  if (::mkdir(folder.c_str(), kUserFolderMode) != 0 && errno != EEXIST) return FailFromErrno(errno);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return FailFromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    RememberFailedFile(folder);
    SetLastError(kErrorAccessDenied);
    return false;
  }
  return true;
}

struct KeyRow {
  int64_t id = 0;
  bool root = false;
  int64_t parent = 0;
  std::string name, folded;
};
struct ValueRow {
  int64_t id = 0, key = 0, type = 0;
  std::string name, folded, data;
};

// A user's tree as the machine's database holds it from an earlier release.
bool ReadLegacyTree(Database& machine, const std::string& root_name, std::vector<KeyRow>& keys,
                    std::vector<ValueRow>& values) {
  return machine.Run(false, [&](Transaction& transaction) {
    keys.clear();
    values.clear();
    Statement key_rows = transaction.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT id FROM keys WHERE parent IS NULL AND folded = ?1 "
        "UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "SELECT id, parent IS NULL, parent, name, folded FROM keys WHERE id IN tree ORDER BY id");
    key_rows.Bind(1, root_name);
    int rc;
    while ((rc = key_rows.Step()) == SQLITE_ROW) {
      keys.push_back({key_rows.Int(0), key_rows.Int(1) != 0, key_rows.Int(2), std::string(key_rows.Bytes(3)),
                      std::string(key_rows.Bytes(4))});
    }
    if (rc != SQLITE_DONE) return Fail(ErrorFromSqlite(rc));
    Statement value_rows = transaction.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT id FROM keys WHERE parent IS NULL AND folded = ?1 "
        "UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "SELECT id, key, type, name, folded, data FROM vals WHERE key IN tree ORDER BY id");
    value_rows.Bind(1, root_name);
    while ((rc = value_rows.Step()) == SQLITE_ROW) {
      values.push_back({value_rows.Int(0), value_rows.Int(1), value_rows.Int(2), std::string(value_rows.Bytes(3)),
                        std::string(value_rows.Bytes(4)), std::string(value_rows.Bytes(5))});
    }
    return rc == SQLITE_DONE || Fail(ErrorFromSqlite(rc));
  });
}

int InsertLegacyTree(sqlite3* connection, const std::vector<KeyRow>& keys, const std::vector<ValueRow>& values) {
  sqlite3_stmt* key = nullptr;
  sqlite3_stmt* value = nullptr;
  int rc = sqlite3_prepare_v2(connection, "INSERT INTO keys(id, parent, name, folded) VALUES(?1, ?2, ?3, ?4)", -1,
                              &key, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(connection,
                            "INSERT INTO vals(id, key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5, ?6)", -1,
                            &value, nullptr);
  }
  for (const KeyRow& row : keys) {
    if (rc != SQLITE_OK) break;
    // The tree's root becomes the user's hive.
    const std::string name = row.root ? std::string(kUserRootName) : row.name;
    const std::string folded = row.root ? std::string(kUserRootName) : row.folded;
    sqlite3_bind_int64(key, 1, row.id);
    if (row.root) {
      sqlite3_bind_null(key, 2);
    } else {
      sqlite3_bind_int64(key, 2, row.parent);
    }
    sqlite3_bind_blob64(key, 3, name.data(), name.size(), SQLITE_TRANSIENT);
    sqlite3_bind_blob64(key, 4, folded.data(), folded.size(), SQLITE_TRANSIENT);
    rc = sqlite3_step(key) == SQLITE_DONE ? sqlite3_reset(key) : sqlite3_errcode(connection);
  }
  for (const ValueRow& row : values) {
    if (rc != SQLITE_OK) break;
    sqlite3_bind_int64(value, 1, row.id);
    sqlite3_bind_int64(value, 2, row.key);
    sqlite3_bind_blob64(value, 3, row.name.data(), row.name.size(), SQLITE_TRANSIENT);
    sqlite3_bind_blob64(value, 4, row.folded.data(), row.folded.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64(value, 5, row.type);
    static const char kEmpty = 0;
    sqlite3_bind_blob64(value, 6, row.data.empty() ? &kEmpty : row.data.data(), row.data.size(), SQLITE_TRANSIENT);
    rc = sqlite3_step(value) == SQLITE_DONE ? sqlite3_reset(value) : sqlite3_errcode(connection);
  }
  sqlite3_finalize(key);
  sqlite3_finalize(value);
  return rc;
}

// Builds a complete registry database in a file of its own (rows of an
// earlier user's tree included), committed before anyone can see it.
int BuildDatabase(const fs::path& path, const std::vector<KeyRow>& keys, const std::vector<ValueRow>& values) {
  sqlite3* connection = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc == SQLITE_OK) rc = Exec(connection, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = Exec(connection, kSchema);
  if (rc == SQLITE_OK) rc = Exec(connection, "PRAGMA user_version = 1");
  if (rc == SQLITE_OK) rc = InsertLegacyTree(connection, keys, values);
  if (rc == SQLITE_OK) rc = Exec(connection, "COMMIT");
  sqlite3_close_v2(connection);
  return rc;
}

void DeleteLegacyTree(Database& machine, const std::string& root_name) {
  if (machine.read_only()) return;
  const uint32_t error = GetLastError();
  machine.Run(true, [&](Transaction& transaction) {
    Statement values = transaction.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT id FROM keys WHERE parent IS NULL AND folded = ?1 "
        "UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM vals WHERE key IN tree");
    if (const int rc = values.Bind(1, root_name).Step(); rc != SQLITE_DONE) return Fail(ErrorFromSqlite(rc));
    Statement keys = transaction.Prepare(
        "WITH RECURSIVE tree(id) AS (SELECT id FROM keys WHERE parent IS NULL AND folded = ?1 "
        "UNION ALL SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) "
        "DELETE FROM keys WHERE id IN tree");
    const int rc = keys.Bind(1, root_name).Step();
    return rc == SQLITE_DONE || Fail(ErrorFromSqlite(rc));
  });
  // The user's database has the tree now; a copy left behind is never read.
  SetLastError(error);
}

std::mutex& CacheMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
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
    case SQLITE_NOTADB: return kErrorBadDb;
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

std::string LegacyUserRootName(uint32_t uid) { return "HKEY_CURRENT_USER:" + std::to_string(uid); }

void RememberFailedFile(const fs::path& path) { t_failed_file = path; }

const fs::path& LastFailedFile() { return t_failed_file; }

namespace {

// The cached database in `slot` when it is the one at `path`, else a new one
// made and connected there (null, with the last error, on failure).
std::shared_ptr<Database> Cached(std::shared_ptr<Database>& slot, const std::function<std::shared_ptr<Database>()>& make,
                                 const fs::path& path) {
  std::lock_guard lock(CacheMutex());
  if (slot && slot->path() == path) return slot;
  std::shared_ptr<Database> database = make();
  if (!database) return nullptr;
  // Handles into the previous root keep its database alive on their own.
  slot = database;
  return database;
}

}  // namespace

std::shared_ptr<Database> Database::ForMachineRoot() {
  static std::shared_ptr<Database> cached;
  const fs::path path = MachineRoot() / "registry.db";
  return Cached(cached, [&]() -> std::shared_ptr<Database> {
    std::shared_ptr<Database> database(new (std::nothrow) Database(path, false));
    if (!database) return SetLastError(kErrorNotEnoughMemory), nullptr;
    std::lock_guard connection_lock(database->mutex_);
    return database->Connect() ? database : nullptr;
  }, path);
}

std::shared_ptr<Database> Database::ForCurrentUser() {
  static std::shared_ptr<Database> cached;
  const fs::path path = MachineFolderPath(MachineFolder::kUsers) / std::to_string(::geteuid()) / "registry.db";
  {
    std::lock_guard lock(CacheMutex());
    if (cached && cached->path() == path) return cached;
  }
  // A user's first use of their database takes their tree along from the
  // machine's, where an earlier release kept it.
  std::shared_ptr<Database> legacy;
  std::error_code ec;
  if (!fs::exists(path, ec) && fs::exists(MachineRoot() / "registry.db", ec)) {
    legacy = ForMachineRoot();
    if (!legacy) return nullptr;
  }
  return Cached(cached, [&]() -> std::shared_ptr<Database> {
    std::shared_ptr<Database> database(new (std::nothrow) Database(path, true));
    if (!database) return SetLastError(kErrorNotEnoughMemory), nullptr;
    database->legacy_source_ = legacy;
    std::lock_guard connection_lock(database->mutex_);
    const bool connected = database->Connect();
    database->legacy_source_.reset();
    return connected ? database : nullptr;
  }, path);
}

Database::~Database() {
  if (connection_ && owner_ == getpid()) Close();
}

bool Database::MakeFile() {
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return true;
    RememberFailedFile(path_);
    return Fail(kErrorBadDb);
  }
  if (errno != ENOENT) return FailFromErrno(errno);

  std::vector<KeyRow> keys;
  std::vector<ValueRow> values;
  const std::string legacy_root = LegacyUserRootName(::geteuid());
  if (legacy_source_ && !ReadLegacyTree(*legacy_source_, legacy_root, keys, values)) return false;

  // Built under a name of its own and linked into place whole: whoever finds
  // the file finds a complete registry. Its mode is settled before SQLite
  // opens it, since SQLite gives its log and shared-memory files the
  // database file's mode.
  static std::atomic<unsigned> serial{0};
  const fs::path building = path_.parent_path() / (path_.filename().string() + ".new-" + std::to_string(::getpid()) +
                                                   "-" + std::to_string(serial.fetch_add(1)));
  const int fd = ::open(building.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return FailFromErrno(errno);
  const bool moded = per_user_ ? ::fchmod(fd, 0600) == 0 : access::ShareWithInstallation(fd);
  const int mode_error = errno;
  ::close(fd);
  bool ok = moded || FailFromErrno(mode_error);
  if (ok) {
    const int rc = BuildDatabase(building, keys, values);
    ok = rc == SQLITE_OK || Fail(ErrorFromSqlite(rc));
  }
  bool placed = false;
  if (ok) {
    placed = ::link(building.c_str(), path_.c_str()) == 0;
    // Another process may have made it first: that one is as good.
    if (!placed && errno != EEXIST) ok = FailFromErrno(errno);
  }
  ::unlink(building.c_str());
  if (placed && legacy_source_ && !keys.empty()) DeleteLegacyTree(*legacy_source_, legacy_root);
  // Whoever makes the machine's registry makes the users' folder too, so the
  // other users of the installation find it there for their own.
  if (placed && !per_user_) (void)PrepareUsersFolder(MachineFolderPath(MachineFolder::kUsers));
  return ok;
}

bool Database::Connect() {
  if (per_user_) {
    if (!PrepareUserFolder(path_.parent_path())) return false;
  } else {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    if (ec) return FailFromErrno(ec.value());
  }
  if (!MakeFile()) return false;
  sqlite3* connection = nullptr;
  // No SQLITE_OPEN_CREATE: a file that went away meanwhile is not made anew
  // here. SQLite opens a file it may not write read-only by itself; our own
  // mutex serialises every use of the connection.
  int rc = sqlite3_open_v2(path_.c_str(), &connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  bool read_only = rc == SQLITE_OK && sqlite3_db_readonly(connection, "main") == 1;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);
    // Checked before anything is written: a damaged file stays as it was.
    rc = CheckContent(connection);
    if (rc == SQLITE_OK && !read_only) rc = Exec(connection, "PRAGMA journal_mode = WAL");
    // A commit is in the log file (the system's cache) before the call
    // returns, so it survives the writer's crash or kill; only a power loss
    // may take the last moments, as with the system registry. Callers that
    // need more (an accepted job) flush explicitly.
    if (rc == SQLITE_OK && !read_only) rc = Exec(connection, "PRAGMA synchronous = NORMAL");
    if (rc == SQLITE_OK) rc = Exec(connection, "PRAGMA foreign_keys = ON");
  }
  if (rc != SQLITE_OK) {
    uint32_t error = ErrorFromSqlite(rc);
    // SQLite says only that it could not open the file; a file this user
    // may not read is refused by access rights, and is told as such.
    if (error == kErrorCantOpen && ::access(path_.c_str(), R_OK) != 0 && (errno == EACCES || errno == EPERM))
      error = kErrorAccessDenied;
    SetLastError(error);
    if (error == kErrorBadDb || error == kErrorAccessDenied || error == kErrorCantOpen) RememberFailedFile(path_);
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
    } else if (write) {
      ++own_commits_;
    }
  }
  if (!ok && !sqlite3_get_autocommit(connection_)) Exec(connection_, "ROLLBACK");
  if (!ok && GetLastError() == kErrorBadDb) RememberFailedFile(path_);
  return ok;
}

bool Database::ChangeStamp(uint64_t* stamp) {
  // The file's data version moves with every commit of another connection,
  // never with this connection's own, which are counted instead.
  int64_t version = 0;
  const bool read = Run(false, [&](Transaction& transaction) {
    Statement statement = transaction.Prepare("PRAGMA data_version");
    const int rc = statement.Step();
    if (rc != SQLITE_ROW) return Fail(ErrorFromSqlite(rc));
    version = statement.Int(0);
    return true;
  });
  if (!read) return false;
  std::lock_guard lock(mutex_);
  *stamp = (static_cast<uint64_t>(version) << 32) | own_commits_;
  return true;
}

}  // namespace platform::registry

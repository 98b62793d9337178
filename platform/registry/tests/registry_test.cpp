/*
 * Drives the registry through Key handles backed by real SQLite files, under a machine root that
 * the fixture sets up anew for a test. A call reports failure by returning false, an empty Key or
 * an empty optional, and leaves the reason in GetLastError, which has to be read before another
 * registry call can replace it. Tests of the storage itself go round the handles and look at file
 * modes, raw bytes and SQL rows. The tree tests share a small set of printer keys built in their
 * SetUp. Some tests change process-wide state, the umask or the effective user id, and put it back
 * before they end.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::registry {
namespace {

// A path of seven components with mixed case and spaces. Tests create it in one call on an empty
// registry, which also makes the keys above the last one.
constexpr const char* kPrinterKey =
    "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Quarnholt Trevalo M37\\TREVALO-DRIVER";

// Copies the whole view, NULs included. Text with a NUL inside needs an explicit length at the
// caller, because a view built from a plain literal ends at the first NUL.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Asks for index 0, 1, 2 and so on until EnumSubkey refuses, so the result keeps the registry's
// own order.
std::vector<std::string> Subkeys(const Key& key) {
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; key.EnumSubkey(i, &name); ++i) names.push_back(name);
  // The loop ends the same way at the end of the list and on an error; this check tells them
  // apart, so a bad handle does not pass for a key without subkeys. It is EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  EXPECT_EQ(GetLastError(), kErrorNoMoreItems);
  return names;
}

// Works as Subkeys does, for values. The null third argument asks for names without type or data.
std::vector<std::string> ValueNames(const Key& key) {
  std::vector<std::string> names;
  std::string name;
  for (uint32_t i = 0; key.EnumValue(i, &name, nullptr); ++i) names.push_back(name);
  EXPECT_EQ(GetLastError(), kErrorNoMoreItems);
  return names;
}

// GoogleTest builds a new fixture object for each test, so keys made in one test are not seen in
// the next.
class RegistryTest : public ::testing::Test {
 protected:
  testing::ScopedMachineRoot root_;
};

// ---- the database file ----

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info{};
  // A failed stat gives 07777, which equals none of the modes expected below, so a missing file
  // fails the comparison.
  if (::stat(path.c_str(), &info) != 0) return 07777;
  // The mask drops the file type bits but keeps the sticky bit, which the 01730 checks need.
  return info.st_mode & 07777;
}

// The machine's database is the installation's owner's and its configured
// pipe group's, or the owner's alone without one; the log goes with it.
TEST_F(RegistryTest, TheMachinesDatabaseAndItsLogAreClosedToAllButTheInstallation) {
  // Under 022 a file created with 0666 ends as 0644 and one created with 0660 as 0640, so neither
  // mode in the table comes about by default.
  const mode_t previous = ::umask(022);  // as a login shell's, which would leave a file readable by everyone
  struct Case {
    const char* label;
    bool group_configured;
    mode_t mode;
  } const cases[] = {
      {"no pipe group: the owner alone", false, 0600},
      {"a pipe group: the owner and that group", true, 0660},
  };
  for (const Case& c : cases) {
    // A root for each case hides the fixture's own, so the database is created afresh under that
    // case's configuration.
    testing::ScopedMachineRoot root;
    if (c.group_configured) {
      // Written before the first key is created, since the group has to be known when the database
      // file is made. The process's own group is used because a file can be given to it without
      // root.
      std::ofstream(root.path() / "config" / "pipe-group") << ::getegid() << "\n";
    }
    // The temporary Key is gone after this line, yet the log is expected to exist below. SQLite
    // normally deletes the -wal file when the last connection closes, so the check relies on the
    // connection outliving the handle.
    ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Software\\Trevalo").SetDword("x", 1)) << GetLastError();
    // In 01730 the 1 is the sticky bit, 7 gives the owner full use, 3 lets the group create and
    // enter but not list, and 0 shuts out the rest.
    EXPECT_EQ(ModeOf(root.path() / "users"), 01730u) << c.label << ": made with the machine's, for every user";
    for (const char* name : {"registry.db", "registry.db-wal"}) {
      EXPECT_EQ(ModeOf(root.path() / name), c.mode) << c.label << ": " << name;
      struct stat info{};
      ASSERT_EQ(::stat((root.path() / name).c_str(), &info), 0);
      if (c.group_configured) {
        EXPECT_EQ(info.st_gid, ::getegid()) << c.label << ": " << name;
      }
    }
  }
  ::umask(previous);
}

// The folder is named by the uid in decimal. The default is worked out at each call, so it follows
// a change of effective user.
std::filesystem::path UserFolder(const std::filesystem::path& root, uid_t uid = ::geteuid()) {
  return root / "users" / std::to_string(uid);
}

// Each user's tree is a file of their own in a folder of their own, and the
// machine's database holds nothing of it.
TEST_F(RegistryTest, TheUsersTreeLivesInAFileOnlyThatUserCanReach) {
  const mode_t previous = ::umask(022);
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Software\\Trevalo").SetDword("x", 1));
  // Writing to both hives makes both databases, so the modes below are those the registry chose
  // under the loose umask.
  ASSERT_TRUE(Key::Create(Hive::kCurrentUser, "Printers\\DevModes2").SetString("M37", "mine"));
  ::umask(previous);
  EXPECT_EQ(ModeOf(root_.path() / "users"), 01730u) << "each user may make a folder there, none list or remove";
  EXPECT_EQ(ModeOf(UserFolder(root_.path())), 0700u);
  EXPECT_EQ(ModeOf(UserFolder(root_.path()) / "registry.db"), 0600u);
  EXPECT_EQ(ModeOf(UserFolder(root_.path()) / "registry.db-wal"), 0600u);
  struct stat info{};
  ASSERT_EQ(::stat(UserFolder(root_.path()).c_str(), &info), 0);
  // The mode 0700 protects the tree only if the folder's owner is the user, so the owner is
  // checked as well.
  EXPECT_EQ(info.st_uid, ::geteuid());
  std::ifstream machine(root_.path() / "registry.db", std::ios::binary);
  // The braces matter: with parentheses this line would declare a function instead of a string.
  const std::string bytes{std::istreambuf_iterator<char>(machine), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes.find("mine"), std::string::npos);
  EXPECT_EQ(bytes.find("DevModes2"), std::string::npos);
}

// A folder that is not the user's alone could be read by whoever owns it or
// is let in: the user's tree is refused there, and the message names it.
TEST_F(RegistryTest, AUserFolderThatOthersCanReachIsRefused) {
  struct Case {
    const char* label;
    mode_t mode;
    // Mode 0700 looks private, but it is private to the folder's owner, so the last case needs a
    // check of the owner and not of the mode.
    bool other_owner;
  } const cases[] = {
      {"open to the group", 0750, false},
      {"open to everyone", 0777, false},
      {"made by another user", 0700, true},
  };
  for (const Case& c : cases) {
    if (c.other_owner && ::geteuid() != 0) continue;  // giving a folder away needs root
    testing::ScopedMachineRoot root;
    const std::filesystem::path folder = UserFolder(root.path());
    // The folder is there before the registry needs it, so the registry has to judge a folder it
    // did not make.
    std::filesystem::create_directories(folder);
    // The mode is set separately because the umask cuts what create_directories asks for: under
    // 022, 0777 would become 0755.
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(folder.c_str(), 4242, 4242), 0);
    }
    EXPECT_FALSE(Key::Create(Hive::kCurrentUser, "Printers")) << c.label;
    EXPECT_EQ(GetLastError(), kErrorAccessDenied) << c.label;
    // The description is tied to the failure just seen, since it has to contain this case's folder
    // path.
    EXPECT_NE(DescribeError(kErrorAccessDenied).find(folder.string()), std::string::npos) << c.label;
    // The refusal has to come before a database is created, or the user's data would start out in
    // a folder others can reach.
    EXPECT_FALSE(std::filesystem::exists(folder / "registry.db")) << c.label;
    // The machine's tree does not depend on it.
    EXPECT_TRUE(Key::Create(Hive::kLocalMachine, "Software")) << c.label;
  }
}

// A file that is there but does not read as a registry is damage: every call
// fails with kErrorBadDb naming the file, and the file stays as it was.
TEST_F(RegistryTest, ADamagedDatabaseIsAnErrorAndIsNeverMadeAnew) {
  // Filled in a block of its own, so that the source root is gone before the damaged roots are set
  // up.
  std::string good;
  {
    // A copy of a good database as another process would have left it.
    testing::ScopedMachineRoot source;
    ASSERT_TRUE(Key::Create(Hive::kLocalMachine, kPrinterKey).SetDword("Kept", 1));
    // Only registry.db is copied, without its log, so the writes must have reached that file
    // first.
    ASSERT_TRUE(Key::Open(Hive::kLocalMachine, "").Flush());
    std::ifstream in(source.path() / "registry.db", std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The first damage replaces exactly the 16 bytes in which SQLite keeps its file signature, so
  // the size stays right. The cut at 5000 leaves the 100-byte header whole but falls inside a
  // page, as page sizes are powers of two from 512 up. The cut at 60 falls within the header.
  struct Case {
    const char* label;
    // The empty case needs care of its own: SQLite takes a file of zero bytes for a new database,
    // so the registry has to tell an empty file from one that does not exist.
    std::function<std::string(const std::string&)> damage;
  } const cases[] = {
      {"garbage header", [](const std::string& db) { return "GARBAGE GARBAGE " + db.substr(16); }},
      {"truncated", [](const std::string& db) { return db.substr(0, 5000); }},
      {"cut inside its header", [](const std::string& db) { return db.substr(0, 60); }},
      {"not a database", [](const std::string&) { return std::string("[Printers]\nM37=1\n"); }},
      {"empty", [](const std::string&) { return std::string(); }},
  };
  for (const Case& c : cases) {
    testing::ScopedMachineRoot root;
    const std::string damaged = c.damage(good);
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before
    // the registry opens it.
    std::ofstream(root.path() / "registry.db", std::ios::binary) << damaged;
    EXPECT_FALSE(Key::Open(Hive::kLocalMachine, "")) << c.label;
    EXPECT_EQ(GetLastError(), kErrorBadDb) << c.label;
    EXPECT_NE(DescribeError(kErrorBadDb).find((root.path() / "registry.db").string()), std::string::npos)
        << c.label << ": " << DescribeError(kErrorBadDb);
    // Create is tried as well as Open, because it is the call that makes a database when there is
    // none and so could replace the damaged one.
    EXPECT_FALSE(Key::Create(Hive::kLocalMachine, "Software")) << c.label;
    EXPECT_EQ(GetLastError(), kErrorBadDb) << c.label;
    std::ifstream in(root.path() / "registry.db", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), damaged)
        << c.label << ": the damaged file is left as it was";
  }
}

// A user's tree that an earlier release kept in the machine's database under
// a root named after the uid moves to the user's own database on first use.
TEST_F(RegistryTest, AUsersTreeKeptInTheMachinesDatabaseMovesToTheUsersOwn) {
  // Done first so that the tables and the machine's root row exist before the raw inserts below.
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Software").SetDword("Machine", 1));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_.path() / "registry.db").c_str(), &db), SQLITE_OK);
    // The uid in the name ties the old tree to the user running the test; the move has to find the
    // row by this exact name.
    const std::string root_name = "HKEY_CURRENT_USER:" + std::to_string(::geteuid());
    // Names as the registry stores them: as blobs.
    const std::string root_blob = "CAST('" + root_name + "' AS BLOB)";
    // The statements form a chain: last_insert_rowid() is the row just inserted, so each key
    // becomes the child of the one before it and the value lands on the last key. Changing their
    // order would build another tree. The first row has a NULL parent, which makes it a root.
    const std::string sql =
        "INSERT INTO keys(parent, name, folded) VALUES(NULL, " + root_blob + ", " + root_blob + ");"
        "INSERT INTO keys(parent, name, folded) VALUES(last_insert_rowid(), x'5072696e74657273', x'5052494e54455253');"
        "INSERT INTO keys(parent, name, folded) VALUES(last_insert_rowid(), x'4465764d6f64657332', x'4445564d4f44455332');"
        "INSERT INTO vals(key, name, folded, type, data) VALUES(last_insert_rowid(), x'4d3337', x'4d3337', 3, x'0102');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // The first use of the user's hive in this root, which sets off the move. The lower-case path
  // also shows that the moved names are still found without regard to case.
  const Key mine = Key::Open(Hive::kCurrentUser, "printers\\devmodes2");
  ASSERT_TRUE(mine) << GetLastError();
  // The two bytes are the x'0102' inserted above.
  EXPECT_EQ(mine.GetValue("M37")->data, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(Subkeys(Key::Open(Hive::kCurrentUser, "")), std::vector<std::string>{"Printers"});
  // The moved tree has to accept new writes too, not just be readable.
  EXPECT_TRUE(Key::Create(Hive::kCurrentUser, "Printers\\DevModes2").SetDword("After", 3));
  // Gone from the machine's database, whose own keys stay.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((root_.path() / "registry.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  // Root rows are those without a parent. There were two after the inserts, the machine's and the
  // user's, and the move must take away exactly one.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM keys WHERE parent IS NULL", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1) << "only the machine's root is left";
  sqlite3_finalize(count);
  sqlite3_close(db);
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Software").GetDword("Machine"), 1u);
}

// ---- values ----

struct ValueCase {
  // Serves both as the name the value is stored under and as the trace printed on failure, so
  // labels must differ.
  const char* label;
  uint32_t type;
  std::vector<uint8_t> data;
};

TEST_F(RegistryTest, TypedValuesRoundTripWithTheirTypeAndSize) {
  // The lengths are written out so that the NULs at the end are kept: "TREVALO" is 7 letters and a
  // NUL, 8 bytes, and the multi string is 5+1+6+1 and a closing NUL, 14. The literal is split
  // after \xB0 because the C that follows would be read as another hex digit.
  const std::vector<ValueCase> cases = {
      {"string counts its NUL", kRegSz, Bytes(std::string_view("TREVALO\0", 8))},
      {"code page 1252 bytes", kRegSz, Bytes(std::string_view("20\xB0" "C \xB5m \xF7\0", 10))},
      {"expandable string", kRegExpandSz, Bytes(std::string_view("%SystemRoot%\\x\0", 15))},
      {"binary with NULs and 0xFF", kRegBinary, {0x08, 0x03, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x00}},
      {"empty binary", kRegBinary, {}},
      {"dword", kRegDword, {0x78, 0x56, 0x34, 0x12}},
      {"multi string", kRegMultiSz, Bytes(std::string_view("COM1:\0USB001\0\0", 14))},
      {"type the system does not name", 0x1234, {1, 2, 3}},
  };
  Key key = Key::Create(Hive::kLocalMachine, kPrinterKey);
  ASSERT_TRUE(key) << GetLastError();
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(key.SetValue(c.label, c.type, c.data)) << GetLastError();
    const auto size = static_cast<uint32_t>(c.data.size());

    uint32_t type = 0, needed = 0;
    // With no buffer the call succeeds and reports just the type and the size.
    ASSERT_TRUE(key.QueryValue(c.label, &type, nullptr, &needed));  // size query
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(needed, size);

    // Four spare bytes of 0xEE stand behind the value, so a write past its end shows. For the
    // empty binary the buffer is nothing but these four.
    std::vector<uint8_t> buffer(size + 4, 0xEE);
    uint32_t capacity = static_cast<uint32_t>(buffer.size());
    ASSERT_TRUE(key.QueryValue(c.label, &type, buffer.data(), &capacity));
    EXPECT_EQ(capacity, size);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + size), c.data);
    EXPECT_EQ(buffer[size], 0xEE) << "wrote past the value";

    // An empty value has no shorter buffer to try.
    if (size > 0) {
      std::vector<uint8_t> small(size - 1, 0xEE);
      // One byte short on purpose: for the dword the call is told 3 and has to answer 4, so that
      // the caller can retry with enough room.
      capacity = size - 1;
      // Cleared so that the check below proves the failing call reported the type, and does not
      // see the one left from before.
      type = 0;
      EXPECT_FALSE(key.QueryValue(c.label, &type, small.data(), &capacity));
      EXPECT_EQ(GetLastError(), kErrorMoreData);
      EXPECT_EQ(capacity, size);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(small, std::vector<uint8_t>(size - 1, 0xEE)) << "a short buffer is left alone";
    }

    const std::optional<Value> value = key.GetValue(c.label);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->data, c.data);
  }
}

TEST_F(RegistryTest, ShorthandsStoreTheBytesTheSystemStores) {
  Key key = Key::Create(Hive::kLocalMachine, "Software\\Trevalo");
  ASSERT_TRUE(key);

  ASSERT_TRUE(key.SetString("Name", "M37"));
  uint32_t size = 0;
  ASSERT_TRUE(key.QueryValue("Name", nullptr, nullptr, &size));
  // Three letters and the closing NUL, which the stored size counts though GetString leaves it
  // out.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(key.GetString("Name"), "M37");

  ASSERT_TRUE(key.SetDword("Attributes", 0x12345678));
  // The lowest byte is stored first.
  EXPECT_EQ(key.GetValue("Attributes")->data, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(key.GetDword("Attributes"), 0x12345678u);

  ASSERT_TRUE(key.SetMultiString("Ports", {"COM1:", "USB001"}));
  // Each string ends with a NUL and one more NUL ends the list.
  EXPECT_EQ(key.GetValue("Ports")->data, Bytes(std::string_view("COM1:\0USB001\0\0", 14)));
  // An empty string is just a NUL, which a reader would take for the end of the list.
  EXPECT_FALSE(key.SetMultiString("Ports", {"COM1:", ""}));  // would cut the list short
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  // The refused call left the earlier 14 bytes in place.
  EXPECT_EQ(key.GetValue("Ports")->data.size(), 14u);

  // A reader that expects one type does not misread another.
  EXPECT_FALSE(key.GetDword("Name"));
  // "M37" with its NUL takes four bytes, as many as a dword, so the refusal has to come from the
  // type and not from the size.
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
  EXPECT_FALSE(key.GetString("Attributes"));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
}

TEST_F(RegistryTest, ReplacingAValueChangesTypeAndSizeButNotItsPlace) {
  Key key = Key::Create(Hive::kLocalMachine, kPrinterKey);
  ASSERT_TRUE(key.SetString("First", "a long text value"));
  ASSERT_TRUE(key.SetDword("Second", 2));
  // Written under another spelling, with another type and a shorter value: it must replace "First"
  // and not add a third value.
  ASSERT_TRUE(key.SetValue("first", kRegBinary, std::vector<uint8_t>{9}));
  const std::optional<Value> value = key.GetValue("FIRST");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, kRegBinary);
  EXPECT_EQ(value->data, std::vector<uint8_t>{9});
  // The replaced value keeps its first place and its first spelling.
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"First", "Second"}));
}

TEST_F(RegistryTest, MissingValuesAndKeysAreNotFound) {
  Key key = Key::Create(Hive::kLocalMachine, kPrinterKey);
  uint32_t size = 0;
  EXPECT_FALSE(key.QueryValue("TREVALO-SETTINGS", nullptr, nullptr, &size));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  EXPECT_FALSE(key.DeleteValue("TREVALO-SETTINGS"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);

  ASSERT_TRUE(key.SetDword("TREVALO-SETTINGS", 1));
  // Deleting finds the value without regard to case, as reading does.
  ASSERT_TRUE(key.DeleteValue("trevalo-settings"));
  EXPECT_FALSE(key.GetValue("TREVALO-SETTINGS"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);

  // The keys above exist from the first line of the test; only the last component is missing.
  EXPECT_FALSE(Key::Open(Hive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Other"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(RegistryTest, BadArgumentsAreRefusedWithoutTouchingAnything) {
  Key key = Key::Create(Hive::kLocalMachine, "Software");
  uint8_t buffer[4];
  EXPECT_FALSE(key.QueryValue("x", nullptr, buffer, nullptr));  // a buffer without its size
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  // The length of 3 carries the NUL into the name; without it the view would be just "a".
  EXPECT_FALSE(key.SetDword(std::string_view("a\0b", 3), 1));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  // One character over the limit is refused, while the limit itself is accepted below.
  EXPECT_FALSE(key.SetDword(std::string(kMaxValueNameLength + 1, 'v'), 1));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  EXPECT_TRUE(key.SetDword(std::string(kMaxValueNameLength, 'v'), 1));
  EXPECT_TRUE(key.SetDword("", 7));  // the key's default value
  EXPECT_EQ(key.GetDword(""), 7u);

  // A Key built without opening anything tests false, and its calls fail with kErrorInvalidHandle.
  // That goes for OpenSubkey("") too, though on an open key an empty path succeeds.
  Key empty;
  EXPECT_FALSE(empty);
  EXPECT_FALSE(empty.SetDword("x", 1));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_FALSE(empty.OpenSubkey(""));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
}

// ---- key paths ----

TEST_F(RegistryTest, PathsCompareWithoutRegardToCaseAndKeepTheirCase) {
  // Starts false so that the first Create has to set it. The second Create then has to set it
  // back, since it still holds true.
  bool created = false;
  Key made = Key::Create(Hive::kLocalMachine, kPrinterKey, Access::kAll, &created);
  ASSERT_TRUE(made);
  EXPECT_TRUE(created);
  ASSERT_TRUE(made.SetString("TREVALO-SETTINGS", "x"));

  // Each component differs in case from the way it was created, so the lookup is tested at every
  // level.
  Key same = Key::Open(Hive::kLocalMachine,
                       "system\\CURRENTCONTROLSET\\control\\print\\PRINTERS\\quarnholt trevalo m37\\trevalo-driver");
  ASSERT_TRUE(same) << GetLastError();
  EXPECT_EQ(same.GetString("Trevalo-Settings"), "x");

  // Had the other spelling been taken for a new key, the lists below would show a second name or
  // miss "Control".
  Key again = Key::Create(Hive::kLocalMachine, "SYSTEM\\currentcontrolset", Access::kAll, &created);
  ASSERT_TRUE(again);
  EXPECT_FALSE(created);
  EXPECT_EQ(Subkeys(again), std::vector<std::string>{"Control"});
  EXPECT_EQ(Subkeys(Key::Open(Hive::kLocalMachine, "")), std::vector<std::string>{"SYSTEM"});
}

TEST_F(RegistryTest, CaseFoldingCoversCodePage1252Letters) {
  const struct {
    const char* created;
    const char* opened;
    // Whether both spellings must name one key. A fixed offset between the cases would not do:
    // \xE9 and \xC9 lie 0x20 apart and match, \xF7 and \xD7 lie just as far apart and must not,
    // and \x9C is only 0x10 from \x8C.
    bool same;
  } cases[] = {
      {"Stra\xDF" "e \xF6l", "STRA\xDF" "E \xD6L", true},  // sharp s has no capital of its own
      {"\x9C" "uvre \x9A\x9E\xFF", "\x8C" "UVRE \x8A\x8E\x9F", true},
      {"\xE9t\xE9", "\xC9T\xC9", true},
      {"a\xF7" "b", "A\xD7" "B", false},  // division and multiplication signs are not letters
      {"\xB5", "\xCC", false},            // micro sign keeps its form
  };
  Key parent = Key::Create(Hive::kLocalMachine, "Software\\Names");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.created);
    ASSERT_TRUE(parent.CreateSubkey(c.created));
    EXPECT_EQ(static_cast<bool>(parent.OpenSubkey(c.opened)), c.same);
  }
}

TEST_F(RegistryTest, PathRules) {
  Key parent = Key::Create(Hive::kLocalMachine, "Software\\Trevalo\\Driver");
  ASSERT_TRUE(parent.SetDword("Here", 1));
  // Exactly the longest name allowed. The table uses it once as it is and once with a letter more.
  const std::string longest(kMaxKeyNameLength, 'k');
  ASSERT_TRUE(parent.CreateSubkey(longest));

  const struct {
    // A std::string, so that the path with a NUL inside keeps its full 17 bytes.
    std::string path;
    bool opens;
  } cases[] = {
      {"Software\\Trevalo\\Driver", true},
      {"Software\\Trevalo\\Driver\\", true},  // one trailing separator is allowed
      {"Software\\Trevalo\\Driver\\" + longest, true},
      {"\\Software\\Trevalo\\Driver", false},
      {"Software\\\\Trevalo\\Driver", false},
      {"Software\\Trevalo\\Driver\\\\", false},
      {"Software\\Trevalo\\Driver\\" + longest + "k", false},
      {std::string("Software\\Tre\0valo", 17), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Key key = Key::Open(Hive::kLocalMachine, c.path);
    EXPECT_EQ(static_cast<bool>(key), c.opens);
    if (!key) {
      // A malformed path is told apart from a missing key: the answer is not kErrorFileNotFound,
      // even where no such key exists.
      EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
    }
  }
  EXPECT_FALSE(Key::Create(Hive::kLocalMachine, "Software\\\\Trevalo"));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  // An empty path names the key itself.
  EXPECT_EQ(parent.OpenSubkey("").GetDword("Here"), 1u);
}

// ---- enumeration ----

TEST_F(RegistryTest, EnumeratesSubkeysByNameAndValuesInTheOrderSet) {
  Key key = Key::Create(Hive::kLocalMachine, "Software\\Trevalo");
  // Created out of order and in mixed case. A plain comparison of bytes would put "GAMMA" before
  // "beta".
  for (const char* name : {"beta", "Alpha", "GAMMA", "delta"}) ASSERT_TRUE(key.CreateSubkey(name));
  // A key two levels down, which must not appear in the list or in the counts below.
  ASSERT_TRUE(key.CreateSubkey("beta\\nested"));
  EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"Alpha", "beta", "delta", "GAMMA"}));

  ASSERT_TRUE(key.SetDword("zeta", 1));
  ASSERT_TRUE(key.SetString("Alpha", "ab"));
  ASSERT_TRUE(key.SetValue("Mid", kRegBinary, std::vector<uint8_t>(300, 1)));
  // The order is that of setting, where sorting would have put "Alpha" first.
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"zeta", "Alpha", "Mid"}));

  std::string name;
  Value value;
  ASSERT_TRUE(key.EnumValue(1, &name, &value));
  EXPECT_EQ(value.type, kRegSz);
  EXPECT_EQ(value.data, Bytes(std::string_view("ab\0", 3)));
  // Three values have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(key.EnumValue(3, &name, &value));
  EXPECT_EQ(GetLastError(), kErrorNoMoreItems);

  const std::optional<KeyInfo> info = key.QueryInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->subkey_count, 4u);
  // "Alpha", "delta" and "GAMMA" have 5 letters. A 6 here would mean that "nested", a grandchild,
  // was counted.
  EXPECT_EQ(info->max_subkey_name_length, 5u);
  EXPECT_EQ(info->value_count, 3u);
  EXPECT_EQ(info->max_value_name_length, 5u);
  // The sizes are 4 for the dword, 3 for "ab" with its NUL, and 300.
  EXPECT_EQ(info->max_value_data_size, 300u);
  EXPECT_EQ(key.CountValues(), 3u);

  // Kept open until its key is deleted below, to compare an empty key with a deleted one.
  Key leaf = key.OpenSubkey("delta");
  EXPECT_EQ(leaf.CountValues(), 0u);
  EXPECT_FALSE(leaf.EnumSubkey(0, &name));
  EXPECT_EQ(GetLastError(), kErrorNoMoreItems);
  EXPECT_FALSE(leaf.EnumValue(0, &name, nullptr));
  EXPECT_EQ(GetLastError(), kErrorNoMoreItems);

  // All values at once: the same names, order, types and bytes.
  ASSERT_TRUE(key.SetString("ALPHA", "abc"));  // replaced in its place, keeping its first name
  const std::optional<std::vector<NamedValue>> all = key.GetValues();
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  for (uint32_t i = 0; i < all->size(); ++i) {
    ASSERT_TRUE(key.EnumValue(i, &name, &value));
    EXPECT_EQ((*all)[i].name, name);
    EXPECT_EQ((*all)[i].value.type, value.type);
    EXPECT_EQ((*all)[i].value.data, value.data);
  }
  EXPECT_EQ(StringOf((*all)[1].value), "abc");
  EXPECT_EQ(DwordOf((*all)[0].value), 1u);
  // "abc" and its NUL are four bytes, so again the type alone shows that this is not a dword.
  EXPECT_FALSE(DwordOf((*all)[1].value));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
  const std::optional<std::vector<NamedValue>> none = leaf.GetValues();
  // A key without values gives a list with nothing in it, while the deleted key below gives no
  // list at all.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(key.DeleteTree("delta"));
  EXPECT_FALSE(leaf.GetValues());
  EXPECT_EQ(GetLastError(), kErrorKeyDeleted);
  EXPECT_FALSE(leaf.CountValues());
  EXPECT_EQ(GetLastError(), kErrorKeyDeleted);
}

// Walking a key's values by name from a place on: the order subkeys have,
// whatever order the values were set in, and what changed meanwhile is seen.
TEST_F(RegistryTest, ValuesAreWalkedByNameFromAPlaceOn) {
  Key key = Key::Create(Hive::kLocalMachine, "Software\\Trevalo\\Walk");
  for (const char* name : {"00000007", "beta", "00000003", "Alpha", "00000012"}) ASSERT_TRUE(key.SetDword(name, 1));
  // The default value's name is empty and a walk returns only names after its starting point, so a
  // walk from "" does not return it.
  ASSERT_TRUE(key.SetString("", "the default value"));
  // Takes the starting name by value and overwrites it with each name found, so every step goes on
  // from the last result. No index is kept that a change to the key could shift.
  const auto walk = [&key](std::string after) {
    std::vector<std::string> names;
    std::string name;
    while (key.EnumValueAfter(after, &name, nullptr)) names.push_back(after = name);
    EXPECT_EQ(GetLastError(), kErrorNoMoreItems);
    return names;
  };
  EXPECT_EQ(walk(""), (std::vector<std::string>{"00000003", "00000007", "00000012", "Alpha", "beta"}));
  EXPECT_EQ(walk("00000007"), (std::vector<std::string>{"00000012", "Alpha", "beta"}));
  EXPECT_EQ(walk("00000004"), (std::vector<std::string>{"00000007", "00000012", "Alpha", "beta"})) << "a name not there";
  EXPECT_EQ(walk("ALPHA"), std::vector<std::string>{"beta"}) << "names compare without regard to case";
  EXPECT_TRUE(walk("BETA").empty());

  std::string name;
  Value value;
  // One value is added and another removed just after the place where the next step starts, so
  // that step has to find 00000005 and the one after it has to pass over 00000007.
  ASSERT_TRUE(key.SetDword("00000005", 42));
  ASSERT_TRUE(key.DeleteValue("00000007"));
  ASSERT_TRUE(key.EnumValueAfter("00000003", &name, &value));
  EXPECT_EQ(name, "00000005");
  EXPECT_EQ(DwordOf(value), 42u);
  // The same string is both the starting point and the output, so the starting name has to be used
  // before the result is written over it.
  ASSERT_TRUE(key.EnumValueAfter(name, &name, &value));
  EXPECT_EQ(name, "00000012");

  // Without the name a caller could not take the next step, so leaving it out is refused.
  EXPECT_FALSE(key.EnumValueAfter("", nullptr, nullptr));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  ASSERT_TRUE(Key::Open(Hive::kLocalMachine, "Software\\Trevalo", Access::kAll).DeleteTree("Walk"));
  EXPECT_FALSE(key.EnumValueAfter("", &name, nullptr));
  // A different code from the one at the end of a walk, so a loop can tell that its key has gone.
  EXPECT_EQ(GetLastError(), kErrorKeyDeleted);
}

// ---- deleting keys ----

class RegistryTreeTest : public RegistryTest {
 protected:
  // Builds two printers, M37 with two branches and M24 with one, all below printers_. An ASSERT
  // that fails here keeps the test body from running.
  void SetUp() override {
    printers_ = Key::Create(Hive::kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers");
    ASSERT_TRUE(printers_);
    for (const char* path : {"Quarnholt Trevalo M37\\TREVALO-DRIVER\\Deep\\Deeper", "Quarnholt Trevalo M37\\PnPData",
                             "Quarnholt Trevalo M24\\TREVALO-DRIVER"}) {
      Key key = printers_.CreateSubkey(path);
      ASSERT_TRUE(key);
      // Only the last key of a path gets a marker, and the marker is that path, so a test can tell
      // which key it has reached. Keys made on the way, such as "Deep", stay without values.
      ASSERT_TRUE(key.SetString("Marker", path));
    }
    // Gives the upper M37 key a value of its own, so the tests can see whether a refused or a
    // completed delete touched it.
    ASSERT_TRUE(printers_.OpenSubkey("Quarnholt Trevalo M37", Access::kAll).SetDword("Attributes", 0x40));
  }
  // Belongs to the derived class, so it is destroyed before the machine root held by the base.
  Key printers_;
};

TEST_F(RegistryTreeTest, DeletingAKeyWithSubkeysIsRefusedAndChangesNothing) {
  EXPECT_FALSE(printers_.DeleteSubkey("Quarnholt Trevalo M37"));
  EXPECT_EQ(GetLastError(), kErrorKeyHasChildren);
  // The same rule applies when the key is reached by a path of several components.
  EXPECT_FALSE(printers_.DeleteSubkey("Quarnholt Trevalo M37\\TREVALO-DRIVER"));
  EXPECT_EQ(GetLastError(), kErrorKeyHasChildren);
  EXPECT_EQ(printers_.OpenSubkey("Quarnholt Trevalo M37").GetDword("Attributes"), 0x40u);
  EXPECT_TRUE(printers_.OpenSubkey("Quarnholt Trevalo M37\\TREVALO-DRIVER\\Deep\\Deeper").GetString("Marker"));

  // A leaf goes, with its values; its parent stays.
  ASSERT_TRUE(printers_.DeleteSubkey("quarnholt trevalo m37\\pnpdata"));
  EXPECT_FALSE(printers_.OpenSubkey("Quarnholt Trevalo M37\\PnPData"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // Only the leaf has gone; the branch beside it is still listed.
  EXPECT_EQ(Subkeys(printers_.OpenSubkey("Quarnholt Trevalo M37")), std::vector<std::string>{"TREVALO-DRIVER"});

  EXPECT_FALSE(printers_.DeleteSubkey("Quarnholt Trevalo M37\\PnPData"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // An empty path names the key itself, which DeleteSubkey refuses, whereas DeleteTree takes it to
  // mean everything below.
  EXPECT_FALSE(printers_.DeleteSubkey(""));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
}

TEST_F(RegistryTreeTest, DeleteTreeRemovesTheKeyWithEverythingBelowAndNothingElse) {
  ASSERT_TRUE(printers_.DeleteTree("QUARNHOLT TREVALO M37"));
  EXPECT_EQ(Subkeys(printers_), std::vector<std::string>{"Quarnholt Trevalo M24"});
  EXPECT_EQ(printers_.OpenSubkey("Quarnholt Trevalo M24\\TREVALO-DRIVER").GetString("Marker"),
            "Quarnholt Trevalo M24\\TREVALO-DRIVER");

  // Made again, the key starts empty: nothing of the old tree comes back.
  Key remade = printers_.CreateSubkey("Quarnholt Trevalo M37\\TREVALO-DRIVER\\Deep\\Deeper");
  ASSERT_TRUE(remade);
  // The old key at this path had a "Marker", so a count above 0 would mean that its values had
  // outlived it.
  EXPECT_EQ(remade.QueryInfo()->value_count, 0u);
  EXPECT_EQ(printers_.OpenSubkey("Quarnholt Trevalo M37").QueryInfo()->value_count, 0u);

  EXPECT_FALSE(printers_.DeleteTree("Quarnholt Trevalo M99"));
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
}

TEST_F(RegistryTreeTest, DeleteTreeWithAnEmptyPathEmptiesTheKeyButKeepsIt) {
  Key printer = printers_.OpenSubkey("Quarnholt Trevalo M37", Access::kAll);
  ASSERT_TRUE(printer.DeleteTree(""));
  const std::optional<KeyInfo> info = printer.QueryInfo();
  // The handle still works, which shows that the key itself was kept and not deleted and made
  // again.
  ASSERT_TRUE(info) << GetLastError();
  EXPECT_EQ(info->subkey_count, 0u);
  EXPECT_EQ(info->value_count, 0u);
  EXPECT_EQ(Subkeys(printers_).size(), 2u);
}

TEST_F(RegistryTreeTest, AHandleOfADeletedKeyFailsEvenAfterTheKeyIsMadeAgain) {
  // The handle stands for this particular key and not for its path, which the rest of the test
  // depends on.
  Key old = printers_.OpenSubkey("Quarnholt Trevalo M24\\TREVALO-DRIVER", Access::kAll);
  ASSERT_TRUE(old);
  ASSERT_TRUE(printers_.DeleteTree("Quarnholt Trevalo M24"));
  EXPECT_FALSE(old.SetDword("Late", 1));
  EXPECT_EQ(GetLastError(), kErrorKeyDeleted);
  EXPECT_FALSE(old.CreateSubkey("Child"));
  EXPECT_EQ(GetLastError(), kErrorKeyDeleted);

  ASSERT_TRUE(printers_.CreateSubkey("Quarnholt Trevalo M24\\TREVALO-DRIVER"));
  // The path exists again, but the handle must not attach itself to the new key.
  EXPECT_FALSE(old.GetString("Marker"));
  EXPECT_EQ(GetLastError(), kErrorKeyDeleted);
  // Neither the old marker nor the refused "Late" may turn up in the new key.
  EXPECT_EQ(printers_.OpenSubkey("Quarnholt Trevalo M24\\TREVALO-DRIVER").QueryInfo()->value_count, 0u);
}

// ---- access ----

TEST_F(RegistryTest, AKeyOpenedForReadingRefusesEveryChange) {
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Software\\Trevalo\\Sub").SetDword("Kept", 5));
  Key reader = Key::Open(Hive::kLocalMachine, "Software\\Trevalo", Access::kRead);
  ASSERT_TRUE(reader);
  EXPECT_FALSE(reader.SetDword("Kept", 6));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  // "Kept" is a value of "Sub" and not of this key, yet the answer is access denied and not
  // kErrorFileNotFound: the right to write is checked before the value is looked up.
  EXPECT_FALSE(reader.DeleteValue("Kept"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(reader.CreateSubkey("New"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(reader.DeleteSubkey("Sub"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_FALSE(reader.DeleteTree("Sub"));
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(reader.OpenSubkey("Sub").GetDword("Kept"), 5u);
  // A subkey may still be opened for writing through it, as the system allows.
  EXPECT_TRUE(reader.OpenSubkey("Sub", Access::kAll).SetDword("Kept", 6));
}

// ---- hives and machine roots ----

TEST_F(RegistryTest, TheUsersTreeIsSeparateFromTheMachinesAndPerUser) {
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Printers\\DevModes2").SetDword("M37", 1));
  // The machine's tree has this very path by now, so finding it here would mean that the two hives
  // are mixed.
  EXPECT_FALSE(Key::Open(Hive::kCurrentUser, "Printers\\DevModes2"));
  ASSERT_TRUE(Key::Create(Hive::kCurrentUser, "Printers\\DevModes2").SetDword("M37", 2));
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Printers\\DevModes2").GetDword("M37"), 1u);
  EXPECT_EQ(Key::Open(Hive::kCurrentUser, "Printers\\DevModes2").GetDword("M37"), 2u);

  if (geteuid() != 0) GTEST_SKIP() << "seeing another user's tree needs root";
  // Another user of the installation, which it lets through its root.
  ASSERT_EQ(::chmod(root_.path().c_str(), 0711), 0);
  // Only the effective user id changes. The process keeps its groups, which matters because the
  // "users" folder grants its rights to the group and none to others.
  ASSERT_EQ(seteuid(65534), 0);
  const bool other_sees_it = static_cast<bool>(Key::Open(Hive::kCurrentUser, "Printers\\DevModes2"));
  const bool other_writes = Key::Create(Hive::kCurrentUser, "Printers\\DevModes2").SetDword("M37", 3);
  // Saved at once, as the calls that follow could replace it.
  const uint32_t other_error = GetLastError();
  const std::optional<uint32_t> mine_as_other = Key::Open(Hive::kCurrentUser, "Printers\\DevModes2").GetDword("M37");
  // Root is restored before the results are checked, since an ASSERT that failed earlier would
  // leave the test, and the process would go on as the other user.
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_FALSE(other_sees_it);
  EXPECT_TRUE(other_writes) << other_error;
  EXPECT_EQ(mine_as_other, 3u);
  // The other user wrote 3 under the same path, so still reading 2 shows that there are two trees.
  EXPECT_EQ(Key::Open(Hive::kCurrentUser, "Printers\\DevModes2").GetDword("M37"), 2u);
  struct stat info{};
  ASSERT_EQ(::stat(UserFolder(root_.path(), 65534).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(RegistryTest, EachMachineRootHasItsOwnRegistry) {
  ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Software\\Trevalo").SetDword("Root", 1));
  // Opened while the first root is current and used below while the second one is.
  Key first = Key::Open(Hive::kLocalMachine, "Software\\Trevalo", Access::kAll);
  {
    testing::ScopedMachineRoot second_root;
    EXPECT_FALSE(Key::Open(Hive::kLocalMachine, "Software\\Trevalo"));
    ASSERT_TRUE(Key::Create(Hive::kLocalMachine, "Software\\Trevalo").SetDword("Root", 2));
    // A handle keeps working on the registry it was opened in.
    EXPECT_EQ(first.GetDword("Root"), 1u);
    // Written through the old handle while the second root is current; the end of the test checks
    // that it reached the first registry.
    ASSERT_TRUE(first.SetDword("Written", 1));
    EXPECT_TRUE(std::filesystem::exists(second_root.path() / "registry.db"));
  }
  // The second root ended with its block, so this opens by path in the first one again.
  Key again = Key::Open(Hive::kLocalMachine, "Software\\Trevalo");
  EXPECT_EQ(again.GetDword("Root"), 1u);
  EXPECT_EQ(again.GetDword("Written"), 1u);
}

// ---- threads ----

TEST_F(RegistryTest, ThreadsOfOneProcessWriteAtOnceWithoutLoss) {
  constexpr int kThreads = 4;
  constexpr int kValues = 50;
  std::vector<std::thread> threads;
  // Each thread counts in an element of its own, so no lock is needed, and the main thread reads
  // them after the joins.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // The number t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([t, &failures] {
      // The threads may all try to create this key at the same moment and must end up with the
      // same one.
      Key shared = Key::Create(Hive::kLocalMachine, "Software\\Shared");
      Key own = Key::Create(Hive::kLocalMachine, "Software\\Thread" + std::to_string(t));
      for (int i = 0; i < kValues; ++i) {
        // The thread's number comes first, so no two threads write the same name and a missing
        // value means a lost write.
        const std::string name = std::to_string(t) + "-" + std::to_string(i);
        if (!shared.SetDword(name, static_cast<uint32_t>(i)) || !own.SetString(name, name)) ++failures[t];
        // A thread must see its own write at once, whatever the others are writing meanwhile.
        if (shared.GetDword(name) != static_cast<uint32_t>(i)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  // Four threads with 50 names each make 200 values. Two separate "Shared" keys would leave fewer
  // in the one opened here.
  EXPECT_EQ(Key::Open(Hive::kLocalMachine, "Software\\Shared").QueryInfo()->value_count,
            static_cast<uint32_t>(kThreads * kValues));
}

}  // namespace
}  // namespace platform::registry

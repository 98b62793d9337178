/*
 * Pins down how the names of pipes and global objects turn into names of files. PipeFileName and
 * GlobalObjectFileName are called with ordinary, invalid and hostile names, and their answers are
 * compared with fixed strings, with an empty result plus last error, or with a set of harmless
 * characters. The last test collects the files of many similar names in a set to show that none of
 * them collide. No test touches the file system.
 */
#include "platform/ipc/object_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/core/last_error.h"

namespace platform::ipc {
namespace {

using namespace std::string_literals;

// A file name that cannot leave its folder or surprise a shell.
void ExpectHarmless(const std::string& file, const std::string& from) {
  EXPECT_FALSE(file.empty()) << from;
  EXPECT_LE(file.size(), kMaxObjectFileName) << from;
  EXPECT_NE(file, ".");
  EXPECT_NE(file, "..");
  for (char c : file) {
    // Dots, slashes and backslashes are not in this set, so a name holding them must reach the
    // file name in another form, such as %5C for a backslash.
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '%' || c == '~';
    // The cast through unsigned char prints bytes above 127 as 128 to 255 instead of as negative
    // numbers.
    EXPECT_TRUE(ok) << "byte " << int(static_cast<unsigned char>(c)) << " in " << file << " from " << from;
  }
}

// Letters after the prefix are folded to upper case, and a byte outside the plain set becomes %
// and two hex digits: in "a b\c" the space is 20 and the backslash 5C, which gives A%20B%5CC.
TEST(ObjectName, PipeNamesSpellOutAndIgnoreCase) {
  struct Case {
    std::string pipe;
    std::string file;
  } const cases[] = {
      {"\\\\.\\pipe\\TREVALO-PRINTMON-PORT-COM1:", "TREVALO-PRINTMON-PORT-COM1%3A"},
      {"\\\\.\\PIPE\\trevalo-printmon-port-com1:", "TREVALO-PRINTMON-PORT-COM1%3A"},
      {"\\\\.\\pipe\\TREVALO-PRINTMON-PORT-USB001", "TREVALO-PRINTMON-PORT-USB001"},
      {"\\\\.\\pipe\\a b\\c", "A%20B%5CC"},
  };
  for (const Case& c : cases) EXPECT_EQ(PipeFileName(c.pipe), c.file) << c.pipe;
}

// Unlike pipe names these keep their case, so P1_REQUEST and p1_request are different files; the
// prefix itself is still matched without regard to case.
TEST(ObjectName, GlobalNamesDropTheirPrefixAndKeepCase) {
  struct Case {
    std::string name;
    std::string file;
  } const cases[] = {
      {"Global\\P1_REQUEST-0001", "P1_REQUEST-0001"},
      {"Local\\P1_REQUEST-0001", "P1_REQUEST-0001"},
      {"P1_REQUEST-0001", "P1_REQUEST-0001"},
      {"global\\p1_request-0001", "p1_request-0001"},
      {"Global\\TwlTbGblMutex-my tool", "TwlTbGblMutex-my%20tool"},
  };
  for (const Case& c : cases) EXPECT_EQ(GlobalObjectFileName(c.name), c.file) << c.name;
}

TEST(ObjectName, InvalidNamesAreRefused) {
  for (const std::string& pipe : {""s, "\\\\.\\pipe\\"s, "TREVALO-PRINTMON-PORT-COM1:"s, "\\\\server\\pipe\\x"s,
                                  "\\\\.\\pip\\x"s}) {
    // Cleared on each round, so that the error left by the round before cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_EQ(PipeFileName(pipe), std::nullopt) << pipe;
    EXPECT_EQ(GetLastError(), kErrorInvalidName);
  }
  for (const std::string& name : {""s, "Global\\"s, "Local\\"s}) {
    SetLastError(0);
    EXPECT_EQ(GlobalObjectFileName(name), std::nullopt) << name;
    EXPECT_EQ(GetLastError(), kErrorInvalidName);
  }
}

TEST(ObjectName, HostileNamesStayOneHarmlessComponent) {
  std::string every_byte;
  for (int c = 1; c < 256; ++c) every_byte += static_cast<char>(c);
  // The s suffix keeps the zero byte and what follows it; every_byte starts at 1, so this entry is
  // the one that covers zero.
  const std::string hostile[] = {
      "..\\..\\x", "../../x", "/etc/passwd", ".", "..", "a/b", "x\0y"s, std::string(5000, '.'),
      std::string(5000, 'A'), std::string(300, '/'), every_byte, "~" + std::string(60, 'z'),
  };
  for (const std::string& name : hostile) {
    const auto global = GlobalObjectFileName(name);
    ASSERT_TRUE(global) << name;
    ExpectHarmless(*global, name);
    const auto pipe = PipeFileName("\\\\.\\pipe\\" + name);
    ASSERT_TRUE(pipe) << name;
    ExpectHarmless(*pipe, name);
  }
}

TEST(ObjectName, DistinctNamesGetDistinctFiles) {
  // Long names that differ only at their ends, short names that differ only in
  // bytes that get escaped, and a hashed name against a spelled-out one.
  const std::string base(200, 'x');
  // A literal "a%20b" must not meet the escaped form of "a b", and the two names with a zero byte
  // differ only behind it.
  const std::string names[] = {
      base + "1", base + "2", base + "\\", base + "/", "a:b", "a;b", "a b", "a%20b", "x\0y"s, "x\0z"s,
      std::string(16, 'q') + "~0123456789ABCDEF", std::string(48, 'q'), std::string(49, 'q'),
  };
  std::set<std::string> files;
  for (const std::string& name : names) files.insert(*GlobalObjectFileName(name));
  // The set drops duplicates, so the sizes agree only when no two names share a file.
  EXPECT_EQ(files.size(), std::size(names));
  // And the same name always gets the same file.
  EXPECT_EQ(GlobalObjectFileName(base + "1"), GlobalObjectFileName(base + "1"));
}

}  // namespace
}  // namespace platform::ipc

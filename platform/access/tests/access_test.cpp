#include "platform/access/access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/machine_root.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::access {
namespace {

using namespace std::string_literals;

constexpr uint32_t kNobody = 65534;  // user nobody and group nogroup on Debian

class AccessConfig : public ::testing::Test {
 protected:
  void WriteConfig(const char* file, const std::string& text) {
    std::ofstream(MachineFolderPath(MachineFolder::kConfig) / file) << text;
  }
  testing::ScopedMachineRoot root_;
};

TEST_F(AccessConfig, WithoutFilesOnlyRootAndTheRootOwnerCount) {
  EXPECT_TRUE(IsAdministrator(0));
  EXPECT_FALSE(IsAdministrator(1000));
  EXPECT_EQ(PipeGroup(), std::nullopt);
  EXPECT_TRUE(IsAllowedPeer(0, 0));
  EXPECT_FALSE(IsAllowedPeer(4242, 4242, std::vector<uint32_t>{4242}));
  EXPECT_TRUE(IsAllowedPeer(static_cast<uint32_t>(geteuid()), 4242));  // the root folder's owner
  EXPECT_TRUE(CurrentProcessIsAdministrator()) << "root, or the owner of the machine root it made";
}

TEST_F(AccessConfig, AdministratorsAreNamesOrNumbersWithCommentsAndBlanks) {
  WriteConfig("administrators",
              "# service staff\n"
              "  nobody   # by name, padded\n"
              "\n"
              "1234\r\n"
              "no-such-user-here\n"
              "99x\n"
              "4294967295\n"
              "#777\n");
  struct Case {
    uint32_t uid;
    bool admin;
  } const cases[] = {
      {0, true},              // root always
      {kNobody, true},        // named
      {1234, true},           // numbered, CRLF line
      {99, false},            // "99x" is neither a number nor a known name
      {777, false},           // commented out
      {UINT32_MAX, false},    // the "no id" value is never an identity
      {1235, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAdministrator(c.uid), c.admin) << c.uid;
}

TEST_F(AccessConfig, PipeGroupIsTheFirstEntryOnly) {
  struct Case {
    const char* text;
    std::optional<uint32_t> group;
  } const cases[] = {
      {"nogroup\n", kNobody},
      {"# the printing staff\n  4321  \nnogroup\n", 4321u},
      // An unknown first name leaves no group rather than promoting the next line.
      {"no-such-group-here\n4321\n", std::nullopt},
      {"\n# nothing\n", std::nullopt},
  };
  for (const Case& c : cases) {
    WriteConfig("pipe-group", c.text);
    EXPECT_EQ(PipeGroup(), c.group) << c.text;
  }
}

TEST_F(AccessConfig, AnEntryWithANulByteNamesNobody) {
  // The system's name lookups stop at a NUL, so "nobody<NUL>x" would be read
  // as "nobody": a line that names no user must not let one in.
  const std::string administrators = "nobody\0 staff\n1234\n"s;
  WriteConfig("administrators", administrators);
  EXPECT_FALSE(IsAdministrator(kNobody));
  EXPECT_TRUE(IsAdministrator(1234));
  EXPECT_EQ(ParseAdministrators(administrators), std::vector<uint32_t>{1234});

  const std::string group = "nogroup\0x\n4321\n"s;
  WriteConfig("pipe-group", group);
  EXPECT_EQ(PipeGroup(), std::nullopt);
  EXPECT_EQ(ParsePipeGroup(group), std::nullopt);
  EXPECT_EQ(ParsePipeGroup("nogroup\n"), kNobody);
}

TEST_F(AccessConfig, PeersOfThePipeGroupAreAllowedByPrimaryOrSupplementaryGroup) {
  WriteConfig("pipe-group", "4321\n");
  EXPECT_TRUE(IsAllowedPeer(500, 4321));
  EXPECT_TRUE(IsAllowedPeer(500, 100, std::vector<uint32_t>{7, 4321}));
  EXPECT_FALSE(IsAllowedPeer(500, 100, std::vector<uint32_t>{7, 8}));
  // Being an administrator is not the same as being allowed on the pipes.
  WriteConfig("administrators", "500\n");
  EXPECT_FALSE(IsAllowedPeer(500, 100));
}

TEST_F(AccessConfig, EditsTakeEffectAtTheNextCheck) {
  WriteConfig("pipe-group", "4321\n");
  EXPECT_TRUE(IsAllowedPeer(500, 4321));
  WriteConfig("pipe-group", "");
  EXPECT_FALSE(IsAllowedPeer(500, 4321));
}

TEST_F(AccessConfig, TheOwnerOfTheMachineRootIsAllowedAndAdministersIt) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the root folder away needs root";
  ASSERT_EQ(chown(root_.path().c_str(), 12345, 12345), 0);
  EXPECT_EQ(MachineRootOwner(), 12345u);
  EXPECT_TRUE(IsAllowedPeer(12345, 12345));
  EXPECT_TRUE(IsAdministrator(12345)) << "whoever made the installation administers it";
  EXPECT_FALSE(IsAdministrator(12346));
  EXPECT_FALSE(IsAllowedPeer(12346, 12345));
}

}  // namespace
}  // namespace platform::access

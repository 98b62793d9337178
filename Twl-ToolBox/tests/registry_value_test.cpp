// Registry values of the local machine through the tool box: what is stored
// (type and exact bytes), what a read gives back, and every refusal.
#include "Twl-ToolBox/twl_tb_lr.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/last_error.h"
#include "platform/registry/registry.h"
#include "platform/testing/scoped_machine_root.h"

namespace {

namespace reg = platform::registry;

constexpr const char* kSubkey = "SOFTWARE\\Trevalo\\ToolBoxTest";

class RegistryValues : public ::testing::Test {
 protected:
  // The value as the registry holds it, read past the tool box.
  static std::optional<reg::Value> Stored(const char* subkey, const char* name) {
    // A subkey that cannot be opened gives nullopt, so a test's has_value() check catches a
    // missing key as well as a missing value.
    const reg::Key key = reg::Key::Open(reg::Hive::kLocalMachine, subkey);
    return key ? key.GetValue(name) : std::nullopt;
  }
  // gtest builds a new fixture object for each test, so each one starts with its own machine root
  // and no values left by another.
  platform::testing::ScopedMachineRoot root_;
};

TEST_F(RegistryValues, AStringIsStoredWithItsTerminatorAndReadBack) {
  // The test creates none of the levels Deep, Below and Here beforehand, so the set call has to
  // make the whole path.
  ASSERT_EQ(Twl_Tb_Lr_SetRegKeyString("SOFTWARE\\Trevalo\\Deep\\Below\\Here", "Path", "C:\\Data"), 1);
  const auto stored = Stored("SOFTWARE\\Trevalo\\Deep\\Below\\Here", "Path");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, reg::kRegSz);
  // Seven characters and the NUL: eight bytes are stored.
  EXPECT_EQ(stored->data, (std::vector<uint8_t>{'C', ':', '\\', 'D', 'a', 't', 'a', 0}));

  char buffer[32];
  // The filler makes the check of the last byte below meaningful: the text ends at index 7, so a
  // NUL at index 31 can only come from the read.
  std::memset(buffer, 'x', sizeof buffer);
  // Subkey and value name are spelled in another case than when stored, so this also checks that
  // the lookup ignores case.
  ASSERT_EQ(Twl_Tb_Lr_GetRegKeyString("software\\TREVALO\\deep\\below\\here", "path", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "C:\\Data");
  EXPECT_EQ(buffer[sizeof buffer - 1], '\0');
}

TEST_F(RegistryValues, DataIsStoredAsAStringOfExactlyTheGivenBytes) {
  // The zero in second place would cut the value to one byte if it were handled as text, and the
  // last byte is no NUL, so an added terminator would show up in the stored size.
  const uint8_t bytes[] = {0x01, 0x00, 0xFF, 'A'};
  ASSERT_EQ(Twl_Tb_Lr_SetRegKeyData(kSubkey, "Raw", bytes, sizeof bytes), 1);
  const auto stored = Stored(kSubkey, "Raw");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->type, reg::kRegSz);
  EXPECT_EQ(stored->data, std::vector<uint8_t>(bytes, bytes + sizeof bytes));

  uint8_t read[8] = {};
  // The buffer may be larger than the value. The call returns 1 for success, not the byte count,
  // so only the four stored bytes are compared.
  ASSERT_EQ(Twl_Tb_Lr_GetRegKeyData(kSubkey, "Raw", read, sizeof read), 1);
  EXPECT_EQ(std::memcmp(read, bytes, sizeof bytes), 0);
}

// A stored text without a terminator that fills the buffer exactly loses its
// last character to the NUL: the caller always gets a terminated text.
TEST_F(RegistryValues, AStringReadIsAlwaysTerminated) {
  // The literal has five bytes with its NUL; passing 4 stores the letters alone.
  ASSERT_EQ(Twl_Tb_Lr_SetRegKeyData(kSubkey, "Bare", "abcd", 4), 1);
  char buffer[4];
  ASSERT_EQ(Twl_Tb_Lr_GetRegKeyString(kSubkey, "Bare", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "abc");
}

TEST_F(RegistryValues, AValueThatDoesNotFitIsNotRead) {
  // Sixteen characters and the NUL make 17 bytes, against buffers of 4.
  ASSERT_EQ(Twl_Tb_Lr_SetRegKeyString(kSubkey, "Long", "longer than four"), 1);
  char text[4] = {'x', 'x', 'x', 'x'};
  // Cleared first, so that the code checked below must come from this read and not from an earlier
  // call.
  platform::SetLastError(0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyString(kSubkey, "Long", text, sizeof text), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorMoreData);
  EXPECT_STREQ(text, "");  // emptied, never a piece of the value

  // The data read differs from the string read on failure: it leaves the caller's buffer as it was
  // instead of emptying it.
  uint8_t data[4] = {9, 9, 9, 9};
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyData(kSubkey, "Long", data, sizeof data), 0);
  EXPECT_EQ(data[0], 9);  // untouched
}

TEST_F(RegistryValues, MissingKeysAndValuesAreNotFound) {
  // Makes kSubkey exist, so the second case below fails on the value name alone, while the first
  // fails on the key.
  ASSERT_EQ(Twl_Tb_Lr_SetRegKeyString(kSubkey, "Present", "1"), 1);
  struct Case {
    const char* subkey;
    const char* name;
  };
  const Case cases[] = {{"SOFTWARE\\Nowhere", "Present"}, {kSubkey, "Absent"}};
  for (const Case& c : cases) {
    char buffer[8];
    platform::SetLastError(0);
    EXPECT_EQ(Twl_Tb_Lr_GetRegKeyString(c.subkey, c.name, buffer, sizeof buffer), 0) << c.subkey << c.name;
    // Checked before the data read, which may set the last error itself.
    EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
    EXPECT_EQ(Twl_Tb_Lr_GetRegKeyData(c.subkey, c.name, buffer, sizeof buffer), 0);
  }
}

// Only the local machine's tree is used, never the user's.
TEST_F(RegistryValues, ValuesLiveUnderTheLocalMachine) {
  ASSERT_EQ(Twl_Tb_Lr_SetRegKeyString(kSubkey, "Where", "machine"), 1);
  EXPECT_FALSE(reg::Key::Open(reg::Hive::kCurrentUser, kSubkey));
}

TEST_F(RegistryValues, NullArgumentsAndZeroSizesAreRefused) {
  char buffer[8] = {};
  const uint8_t data[] = {1};
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyData(nullptr, "v", buffer, 8), 0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyData(kSubkey, nullptr, buffer, 8), 0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyData(kSubkey, "v", nullptr, 8), 0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyData(kSubkey, "v", buffer, 0), 0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyString(nullptr, "v", buffer, 8), 0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyString(kSubkey, nullptr, buffer, 8), 0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyString(kSubkey, "v", nullptr, 8), 0);
  EXPECT_EQ(Twl_Tb_Lr_GetRegKeyString(kSubkey, "v", buffer, 0), 0);
  // Each refused write has just one bad argument and the rest usable, so a check dropped for that
  // argument would let the call go through.
  EXPECT_EQ(Twl_Tb_Lr_SetRegKeyData(nullptr, "v", data, 1), 0);
  EXPECT_EQ(Twl_Tb_Lr_SetRegKeyData(kSubkey, nullptr, data, 1), 0);
  EXPECT_EQ(Twl_Tb_Lr_SetRegKeyData(kSubkey, "v", nullptr, 1), 0);
  EXPECT_EQ(Twl_Tb_Lr_SetRegKeyData(kSubkey, "v", data, 0), 0);
  EXPECT_EQ(Twl_Tb_Lr_SetRegKeyString(nullptr, "v", "t"), 0);
  EXPECT_EQ(Twl_Tb_Lr_SetRegKeyString(kSubkey, nullptr, "t"), 0);
  EXPECT_EQ(Twl_Tb_Lr_SetRegKeyString(kSubkey, "v", nullptr), 0);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  // Several of the writes above name kSubkey correctly, so this holds only if arguments are
  // checked before the key is created.
  EXPECT_FALSE(reg::Key::Open(reg::Hive::kLocalMachine, kSubkey));  // nothing was created
}

}  // namespace

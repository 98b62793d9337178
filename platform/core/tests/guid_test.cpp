/*
 * Tests reading GUIDs from their braced registry text, writing them back, their layout in memory,
 * and the creation of new ones. A single known id serves the text and layout tests, so its fields,
 * bytes and text can be compared with each other.
 */
#include "platform/core/guid.h"

#include <gtest/gtest.h>

#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kRenderingPluginClass = "{6D6ABF26-9F38-11D1-882A-00C04FB961EC}";

TEST(Guid, RegistryTextReadsIntoTheFieldsAndBack) {
  const std::optional<Guid> guid = GuidFromString(kRenderingPluginClass);
  ASSERT_TRUE(guid);
  EXPECT_EQ(guid->Data1, 0x6D6ABF26u);
  EXPECT_EQ(guid->Data2, 0x9F38u);
  EXPECT_EQ(guid->Data3, 0x11D1u);
  // The last two groups of the text, 882A and 00C04FB961EC, fill Data4 byte by byte in reading
  // order.
  const uint8_t data4[8] = {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC};
  EXPECT_EQ(std::memcmp(guid->Data4, data4, 8), 0);
  EXPECT_EQ(GuidToString(*guid), kRenderingPluginClass);

  // Lower-case digits are read; the text written is always upper case.
  EXPECT_EQ(GuidFromString("{6d6abf26-9f38-11d1-882a-00c04fb961ec}"), guid);
}

TEST(Guid, BytesInMemoryFollowTheSystemsLayout) {
  // Being constexpr, this fails to compile if the parser ever stops being usable in constant
  // expressions.
  constexpr std::optional<Guid> guid = GuidFromString(kRenderingPluginClass);
  static_assert(guid.has_value(), "fixed ids are read at compile time");
  // The first three fields are stored as little-endian numbers, so 6D6ABF26 lies in memory as 26
  // BF 6A 6D, while the eight bytes of Data4 keep the order of the text.
  const uint8_t expected[16] = {0x26, 0xBF, 0x6A, 0x6D, 0x38, 0x9F, 0xD1, 0x11,
                                0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC};
  uint8_t bytes[16];
  std::memcpy(bytes, &*guid, sizeof(bytes));
  EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
}

TEST(Guid, MalformedTextIsRefused) {
  const char* const cases[] = {
      "",
      "6D6ABF26-9F38-11D1-882A-00C04FB961EC",     // no braces
      "{6D6ABF26-9F38-11D1-882A-00C04FB961EC",    // one brace
      "(6D6ABF26-9F38-11D1-882A-00C04FB961EC)",   // other brackets
      "{6D6ABF26-9F38-11D1-882A-00C04FB961EC}x",  // trailing text
      "{6D6ABF26-9F38-11D1-882A-00C04FB961E}",    // a digit short
      "{6D6ABF269-F38-11D1-882A-00C04FB961EC}",   // hyphen out of place
      "{6D6ABF26-9F38-11D1-882A-00C04FB961-C}",   // hyphen in place of a digit
      "{6D6ABF26-9F38-11D1-882A+00C04FB961EC}",   // other separator
      "{6D6ABF26-9F38-11D1-882A-00C04FB961EG}",   // not a hex digit
      "{6D6ABF26-9F38-11D1-882A-00C04FB 61EC}",   // blank
      "{6D6ABF26-9F38-11D1882A-00C04FB961EC0}",   // group joined
  };
  // Each text breaks a single rule of the form, so a failure printed here points at the check that
  // went missing.
  for (const char* text : cases) EXPECT_FALSE(GuidFromString(text)) << text;
}

TEST(Guid, CreatedGuidsAreRandomVersion4) {
  const std::optional<Guid> a = CreateGuid();
  const std::optional<Guid> b = CreateGuid();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  for (const Guid& g : {*a, *b}) {
    // The version is the top four bits of Data3: 0x4ABC >> 12 is 4.
    EXPECT_EQ(g.Data3 >> 12, 4) << "version";
    // The variant is the top two bits, binary 10, so this byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g.Data4[0] >> 6, 2) << "variant";
    const std::string text = GuidToString(g);
    EXPECT_EQ(text.size(), kGuidTextLength);
    EXPECT_EQ(GuidFromString(text), g);
  }
}

}  // namespace
}  // namespace platform

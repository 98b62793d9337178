// The settings records: their bytes, the key table of the INI defaults, and
// both normalisations side by side.
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include <gtest/gtest.h>

#include "Twl-ToolBox/settings_normalization.h"
#include "common/driver_settings.h"

namespace {

using twl::DebugSettings;
using twl::DriverSettings;

// Gives the raw view of a record that the layout test compares at fixed offsets; reading an object
// through an unsigned byte pointer is allowed for any type.
const uint8_t* BytesOf(const DriverSettings& s) { return reinterpret_cast<const uint8_t*>(&s); }

TEST(DriverSettingsRecord, FieldsSitAtTheirBytesLittleEndian) {
  // Starts from zero and sets the values to ones whose bytes differ where order matters, so that a
  // swapped order or a shifted field shows up: 0x1234 must appear as 34 12.
  DriverSettings s{};
  s.Size = twl::kDriverSettingsSize;
  s.Version = 1;
  s.PrintDensity = -2;
  s.PrintSpeed = 0x1234;
  s.Gsc2MonBlackLevel[2] = 0xABCD;
  s.Gsc2MonContrast[2] = 0x01020304;
  std::strcpy(s.PostPrintEscapeCmd, "FF");
  s.PresentationTimeout = 30;
  s.MaxLoggingTime = 0x0607;
  const uint8_t* b = BytesOf(s);
  // Size is 0x0308, 776 in decimal, in four bytes, and Version follows at offset 4. The literals
  // contain zero bytes, so they are compared by count and not as strings.
  EXPECT_EQ(std::memcmp(b + 0, "\x08\x03\x00\x00\x01", 5), 0);
  // The 32-bit density starts at the odd offset 5, directly behind the one-byte version, which
  // only a packed record allows.
  EXPECT_EQ(std::memcmp(b + 5, "\xFE\xFF\xFF\xFF", 4), 0);
  EXPECT_EQ(std::memcmp(b + 9, "\x34\x12", 2), 0);
  // Element 2 of a 16-bit array sits at 31, so the array itself starts at 27.
  EXPECT_EQ(std::memcmp(b + 31, "\xCD\xAB", 2), 0);
  EXPECT_EQ(std::memcmp(b + 59, "\x04\x03\x02\x01", 4), 0);
  EXPECT_EQ(std::memcmp(b + 274, "FF\0", 3), 0);
  EXPECT_EQ(b[487], 30);
  EXPECT_EQ(std::memcmp(b + 758, "\x07\x06", 2), 0);
}

TEST(DriverSettingsRecord, DefaultKeysCoverTheFieldsInOrder) {
  const auto& keys = twl::kDefaultSettingsKeys;
  // Must stop the test on a mismatch, because keys[29] is read below.
  ASSERT_EQ(std::size(keys), 30u);
  EXPECT_EQ(keys[0].name, "PrintDensity");
  EXPECT_EQ(keys[0].offset, offsetof(DriverSettings, PrintDensity));
  EXPECT_EQ(keys[29].name, "PresentationTimeout");
  EXPECT_EQ(keys[29].offset, offsetof(DriverSettings, PresentationTimeout));
  std::set<std::string_view> names;
  for (size_t i = 0; i < std::size(keys); ++i) {
    names.insert(keys[i].name);
    if (i > 0) {
      // Strictly rising offsets exclude both a wrong order and two keys for the same field;
      // repeated names are caught by the set.
      EXPECT_GT(keys[i].offset, keys[i - 1].offset) << keys[i].name;
    }
  }
  EXPECT_EQ(names.size(), std::size(keys));
  // Spot checks against the record, where a wrong offset would hide.
  const std::pair<std::string_view, size_t> fields[] = {
      {"Gsc2MonBlackLevel-0", offsetof(DriverSettings, Gsc2MonBlackLevel)},
      {"Gsc2MonBrightness-1", offsetof(DriverSettings, Gsc2MonBrightness) + 4},
      {"Gsc2MonContrast-2", offsetof(DriverSettings, Gsc2MonContrast) + 8},
      {"PostPrintEscapeCmd", offsetof(DriverSettings, PostPrintEscapeCmd)},
      {"ReducedFormLengthEnabled", offsetof(DriverSettings, ReducedFormLengthEnabled)},
      {"InitiateFormFeed", offsetof(DriverSettings, InitiateFormFeed)},
  };
  // Arrays have one key per element, named with the suffix "-0", "-1" and so on. The offset grows
  // by the element size, so Gsc2MonBrightness-1 lies 4 bytes and Gsc2MonContrast-2 lies 8 bytes
  // behind the array's start.
  for (const auto& [name, offset] : fields) {
    bool found = false;
    for (const twl::SettingsIniKey& key : keys) {
      if (key.name == name) {
        found = true;
        EXPECT_EQ(key.offset, offset) << name;
      }
    }
    // Without the flag, a name absent from the table would pass with no offset compared.
    EXPECT_TRUE(found) << name;
  }
}

// The record that the INI defaults give when the INI file holds no key.
DriverSettings IniDefaults() {
  // Fields without a key keep the zero from this initialisation. MaxLoggingTime is one: its offset
  // 758 lies behind the last key, PresentationTimeout at 487.
  DriverSettings s{};
  s.Size = twl::kDriverSettingsSize;
  s.Version = twl::kDriverSettingsVersion;
  auto* bytes = reinterpret_cast<uint8_t*>(&s);
  for (const twl::SettingsIniKey& key : twl::kDefaultSettingsKeys) {
    const int32_t v = key.default_value;
    switch (key.kind) {
      case twl::SettingsIniKey::Kind::kInt32:
      // Signed and unsigned 32-bit fields share the same four bytes. They are copied with memcpy
      // because the offsets of a packed record need not be aligned for a 32-bit store.
      case twl::SettingsIniKey::Kind::kUInt32: std::memcpy(bytes + key.offset, &v, 4); break;
      case twl::SettingsIniKey::Kind::kUInt16: {
        // Narrowed to 16 bits first, so that the two bytes copied are the low half of the value
        // whatever the byte order of the machine.
        const auto u = static_cast<uint16_t>(v);
        std::memcpy(bytes + key.offset, &u, 2);
        break;
      }
      case twl::SettingsIniKey::Kind::kUInt8: bytes[key.offset] = static_cast<uint8_t>(v); break;
      // The default of a text is the empty string, for which a zero in the first byte is enough.
      case twl::SettingsIniKey::Kind::kText: bytes[key.offset] = 0; break;
    }
  }
  return s;
}

// The records are packed: their fields are read with a unary plus, so that
// no reference binds to a misaligned field.
TEST(DriverSettingsRecord, IniDefaultsAreTheDocumentedOnes) {
  const DriverSettings s = IniDefaults();
  EXPECT_EQ(+s.PrintDensity, 0);
  EXPECT_EQ(+s.PrintSpeed, 130);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[0], 90);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[1], 80);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[2], 50);
  EXPECT_EQ(+s.Gsc2MonWhiteLevel[0], 10);
  EXPECT_EQ(+s.Gsc2MonWhiteLevel[1], 0);
  EXPECT_EQ(+s.Gsc2MonBrightness[1], -20);
  EXPECT_EQ(+s.PresentationTimeout, 30);
}

TEST(SettingsNormalization, DefaultsPassBothUnchanged) {
  // Both functions have the same signature, so the list holds plain function pointers and one body
  // serves both.
  for (auto normalize : {&twl::tb::NormalizeStoredSettings, &twl::tb::NormalizeIniSettings}) {
    DriverSettings s = IniDefaults();
    const DriverSettings before = s;
    normalize(s);
    // Compares the whole record, so a change to the size, the version or a reserved byte would be
    // noticed as well as one to a setting.
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0);
  }
}

// One field, one value in, and what each normalisation makes of it.
struct NormalizationCase {
  // The values are 64 bits wide so that INT32_MIN and 0xFFFF both fit unchanged, whatever the sign
  // and width of the field.
  const char* field;
  std::function<void(DriverSettings&, int64_t)> set;
  std::function<int64_t(const DriverSettings&)> get;
  int64_t in;
  int64_t stored;  // after the normalisation of a stored record
  int64_t ini;     // after the normalisation of INI defaults
};

// Expands to the first three members of a case: the field's name, a setter and a getter. The
// reference must be stripped from the type, because decltype of an array element such as s.Zero[0]
// is a reference. The setter cuts the value to the field's own width.
#define FIELD(expr)                                                                                        \
  #expr, [](DriverSettings& s, int64_t v) { s.expr = static_cast<std::remove_cvref_t<decltype(s.expr)>>(v); },            \
      [](const DriverSettings& s) { return static_cast<int64_t>(s.expr); }

// The rows where the last two columns differ show how the variants part. A BundleCapacity of 150
// becomes 0 in a stored record but 99 from the INI; a PresentationTimeout of 0 becomes 30 or 1; a
// MaxLoggingTime of 9 becomes 7 or stays 9; a ReducedFormLengthEnabled of 5 stays or becomes 1.
const NormalizationCase kCases[] = {
    {FIELD(PrintDensity), 150, 100, 100},
    {FIELD(PrintDensity), -150, -100, -100},
    {FIELD(PrintDensity), 42, 42, 42},
    {FIELD(Rgb2GscRedAdjustment), 101, 100, 100},
    {FIELD(Rgb2GscGreenAdjustment), -101, -100, -100},
    {FIELD(Rgb2GscBlueAdjustment), INT32_MIN, -100, -100},
    {FIELD(Gsc2MonBrightness[1]), -200, -100, -100},
    {FIELD(Gsc2MonContrast[2]), 300, 100, 100},
    {FIELD(PrintSpeed), 0, 50, 50},
    {FIELD(PrintSpeed), 51, 51, 51},
    {FIELD(PrintSpeed), 349, 349, 349},
    {FIELD(PrintSpeed), 400, 350, 350},
    {FIELD(Gsc2MonRenderEngine), 3, 1, 1},
    {FIELD(Gsc2MonRenderEngine), 2, 2, 2},
    {FIELD(Gsc2MonRenderEngine), -1, -1, -1},
    {FIELD(Gsc2MonBlackLevel[0]), 150, 100, 100},
    {FIELD(Gsc2MonBlackLevel[1]), 99, 99, 99},
    {FIELD(Gsc2MonWhiteLevel[2]), 0xFFFF, 100, 100},
    {FIELD(RemoveTrailingBlanks), 5, 1, 1},
    {FIELD(RemoveTrailingBlanks), -3, 0, 0},
    {FIELD(MaxPaperLengthEnabled), 1, 1, 1},
    {FIELD(MaxPaperLength), 60000, 60000, 60000},
    {FIELD(InitiateFormFeed), 7, 1, 1},
    {FIELD(CutterControlEndOfPage), 3, 0, 0},
    {FIELD(CutterControlEndOfPage), 2, 2, 2},
    {FIELD(CutterControlEndOfDocument), 255, 0, 0},
    {FIELD(BundleCapacity), 5, 0, 5},
    {FIELD(BundleCapacity), 150, 0, 99},
    {FIELD(PresentationTimeout), 0, 30, 1},
    {FIELD(PresentationTimeout), 1, 1, 1},
    {FIELD(PresentationTimeout), 150, 150, 150},
    {FIELD(PresentationTimeout), 200, 150, 150},
    {FIELD(ReducedFormLengthEnabled), 5, 5, 1},
    {FIELD(ReducedFormLengthEnabled), 0, 0, 0},
    {FIELD(ReducedFormLength), 777, 777, 777},
    {FIELD(MaxLoggingTime), 0, 0, 0},
    {FIELD(MaxLoggingTime), 3, 3, 3},
    {FIELD(MaxLoggingTime), 9, 7, 9},
    {FIELD(DataLogging), 5, 5, 5},
    {FIELD(DataLoggingIoOnly), -1, -1, -1},
    {FIELD(MaxDataSize), 4096, 4096, 4096},
    {FIELD(Reserved[1]), 0xEE, 0xEE, 0xEE},
    {FIELD(Zero[0]), 0xAA, 0, 0},
    {FIELD(Zero[15]), 0xAA, 0, 0},
};
#undef FIELD

TEST(SettingsNormalization, BothVariantsSideBySide) {
  for (const NormalizationCase& c : kCases) {
    // Starting from defaults, which both variants leave alone, keeps the one value set here as the
    // only thing to correct.
    DriverSettings stored = IniDefaults();
    c.set(stored, c.in);
    // Copied before either normalisation runs, so that both start from the same input.
    DriverSettings ini = stored;
    twl::tb::NormalizeStoredSettings(stored);
    twl::tb::NormalizeIniSettings(ini);
    EXPECT_EQ(c.get(stored), c.stored) << c.field << " = " << c.in << " in a stored record";
    EXPECT_EQ(c.get(ini), c.ini) << c.field << " = " << c.in << " from the INI defaults";
  }
}

TEST(SettingsNormalization, TextFieldsEndInsideTheirField) {
  for (auto normalize : {&twl::tb::NormalizeStoredSettings, &twl::tb::NormalizeIniSettings}) {
    DriverSettings s = IniDefaults();
    // Fills the fields to their last byte and leaves no terminator, so any end found later was put
    // there by the normalisation.
    std::memset(s.PrePrintEscapeCmd, 'a', sizeof s.PrePrintEscapeCmd);
    std::memset(s.PostPrintEscapeCmd, 'b', sizeof s.PostPrintEscapeCmd);
    std::memset(s.DataLoggingDirectory, 'c', sizeof s.DataLoggingDirectory);
    normalize(s);
    // strnlen is bounded by the field, so a missing terminator gives a wrong length here instead
    // of a read into the next field.
    EXPECT_EQ(strnlen(s.PrePrintEscapeCmd, sizeof s.PrePrintEscapeCmd), 200u);
    EXPECT_EQ(strnlen(s.PostPrintEscapeCmd, sizeof s.PostPrintEscapeCmd), 200u);
    EXPECT_EQ(strnlen(s.DataLoggingDirectory, sizeof s.DataLoggingDirectory), 259u);
    EXPECT_EQ(+s.InitiateFormFeed, 0);  // the field behind a text is untouched

    // Only the first six bytes change and old letters remain behind the new NUL; a text that
    // already ends early must keep its content.
    std::strcpy(s.PrePrintEscapeCmd, "ESC @");
    normalize(s);
    EXPECT_STREQ(s.PrePrintEscapeCmd, "ESC @");
  }
}

TEST(DebugSettingsNormalization, SwitchesBecomeZeroOrOne) {
  struct Case {
    int32_t in;
    int32_t out;
  };
  // Positive values become 1, while zero and negative ones become 0, so -1 does not count as
  // switched on.
  const Case cases[] = {{0, 0}, {1, 1}, {5, 1}, {-1, 0}, {INT32_MIN, 0}};
  for (const Case& c : cases) {
    DebugSettings s{};
    s.Size = twl::kDebugSettingsSize;
    s.Version = 1;
    s.DumpRgbImage = c.in;
    s.DumpGscImage = c.in;
    s.DumpMonImage = c.in;
    // Filled with a value other than zero, so that the clearing checked below can be seen.
    std::memset(s.Zero, 0x55, sizeof s.Zero);
    twl::tb::NormalizeDebugSettings(s);
    EXPECT_EQ(+s.DumpRgbImage, c.out) << c.in;
    EXPECT_EQ(+s.DumpGscImage, c.out) << c.in;
    EXPECT_EQ(+s.DumpMonImage, c.out) << c.in;
    for (uint8_t b : s.Zero) EXPECT_EQ(b, 0);
    EXPECT_EQ(+s.Size, twl::kDebugSettingsSize);
  }
}

}  // namespace

// The settings record of a printer through the tool box's exports: read from
// printer data, rebuilt from the driver's INI defaults, brought into range and
// stored; the INI file's default, debug and action sections; the action
// flag's life cycle.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "Twl-ToolBox/tests/printer_fixture.h"
#include "Twl-ToolBox/twl_tb_df.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/driver_settings.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/printers.h"

namespace twl::tb::testing {
namespace {

using platform::registry::kRegBinary;
using platform::registry::kRegSz;

constexpr const char* kSettings = "TREVALO-SETTINGS";
constexpr uint32_t kSize = kDriverSettingsSize;

// A valid record far from every default, so that a test sees which one it got.
DriverSettings StoredSample() {
  DriverSettings s{};
  s.Size = kSize;
  s.Version = kDriverSettingsVersion;
  s.PrintDensity = 55;
  s.PrintSpeed = 200;
  s.Gsc2MonRenderEngine = kRenderFormRendering;
  s.Gsc2MonBlackLevel[0] = 70;
  s.Gsc2MonWhiteLevel[0] = 30;
  s.Gsc2MonBrightness[1] = 12;
  s.MaxPaperLength = 1234;
  std::strcpy(s.PrePrintEscapeCmd, "<1B F0 05 01 0A>");
  s.CutterControlEndOfPage = kCutterFull;
  s.PresentationTimeout = 90;
  s.DataLogging = 1;
  std::strcpy(s.DataLoggingDirectory, "C:\\PortLogs");
  s.MaxLoggingTime = 3;
  return s;
}

// What a caller hands in before a read: a record full of one byte, with the
// logging fields a caller starts from.
DriverSettings CallerRecord() {
  DriverSettings s;
  std::memset(&s, 0xAA, sizeof s);
  s.DataLogging = 0;
  s.DataLoggingIoOnly = 1;
  std::strcpy(s.DataLoggingDirectory, "C:\\Caller");
  s.MaxDataSize = 4;
  s.MaxLoggingTime = 7;
  return s;
}

// The fields the built-in INI defaults give (the INI file absent).
void ExpectBuiltInDefaults(const DriverSettings& s) {
  EXPECT_EQ(+s.Size, kSize);
  EXPECT_EQ(+s.Version, 1);
  EXPECT_EQ(+s.PrintDensity, 0);
  EXPECT_EQ(+s.PrintSpeed, 130);
  EXPECT_EQ(+s.Rgb2GscRedAdjustment, 0);
  EXPECT_EQ(+s.Gsc2MonRenderEngine, 0);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[0], 90);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[1], 80);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[2], 50);
  EXPECT_EQ(+s.Gsc2MonWhiteLevel[0], 10);
  EXPECT_EQ(+s.Gsc2MonWhiteLevel[1], 0);
  EXPECT_EQ(+s.Gsc2MonWhiteLevel[2], 0);
  EXPECT_EQ(+s.Gsc2MonBrightness[0], 0);
  EXPECT_EQ(+s.Gsc2MonBrightness[1], -20);
  EXPECT_EQ(+s.Gsc2MonBrightness[2], 0);
  EXPECT_EQ(+s.Gsc2MonContrast[1], 0);
  EXPECT_EQ(+s.MaxPaperLength, 0);
  EXPECT_STREQ(s.PrePrintEscapeCmd, "");
  EXPECT_STREQ(s.PostPrintEscapeCmd, "");
  EXPECT_EQ(+s.CutterControlEndOfPage, 0);
  EXPECT_EQ(+s.BundleCapacity, 0);
  EXPECT_EQ(+s.PresentationTimeout, 30);
  for (uint8_t b : s.Zero) EXPECT_EQ(b, 0);
}

class SettingsRecord : public ToolBoxPrinterTest {
 protected:
  void Store(const DriverSettings& s) const { StoreValue(kSettings, &s, kSize, kRegBinary); }

  std::optional<DriverSettings> Stored() const {
    const auto bytes = StoredValue(kSettings);
    if (!bytes || bytes->size() != kSize) return std::nullopt;
    DriverSettings s;
    std::memcpy(&s, bytes->data(), kSize);
    return s;
  }
};

TEST_F(SettingsRecord, AValidStoredRecordIsReadAsStored) {
  const DriverSettings sample = StoredSample();
  Store(sample);
  DriverSettings s = CallerRecord();
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 0), 1);
  EXPECT_EQ(std::memcmp(&s, &sample, kSize), 0);
  // The read leaves the action key behind, so a service person finds it.
  EXPECT_EQ(IniValue("Action", "UseDefaultSettings"), "0");
}

// Every way a stored value can be unusable; the INI file is absent, so the
// built-in defaults come back, and nothing is stored without the write flag.
TEST_F(SettingsRecord, AnUnusableStoredValueIsReplacedByTheIniDefaults) {
  DriverSettings version2 = StoredSample();
  version2.Version = 2;
  std::vector<uint8_t> longer(kSize + 24, 0);
  std::memcpy(longer.data(), &version2, kSize);
  longer[4] = 1;  // a version-1 head does not save a value that does not fit
  const std::string text = "not a record";
  struct Case {
    const char* what;
    std::function<void()> store;
    bool keeps_caller_logging;  // nothing was read into the record
  } const cases[] = {
      {"missing", [] {}, true},
      {"version 2", [&] { StoreValue(kSettings, &version2, kSize, kRegBinary); }, false},
      {"longer than the record",
       [&] { StoreValue(kSettings, longer.data(), static_cast<uint32_t>(longer.size()), kRegBinary); }, true},
      {"a text value", [&] { StoreValue(kSettings, text.c_str(), static_cast<uint32_t>(text.size() + 1), kRegSz); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::spooler::DeletePrinterDataEx(printer_.get(), kDataKey, kSettings);
    c.store();
    const auto before = StoredValue(kSettings);

    DriverSettings s = CallerRecord();
    ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 0), 1);
    ExpectBuiltInDefaults(s);
    if (c.keeps_caller_logging) {
      // The print monitor's starting values for its log survive the rebuild.
      EXPECT_EQ(+s.DataLoggingIoOnly, 1);
      EXPECT_STREQ(s.DataLoggingDirectory, "C:\\Caller");
      EXPECT_EQ(+s.MaxDataSize, 4);
      EXPECT_EQ(+s.MaxLoggingTime, 7);
    }
    EXPECT_EQ(StoredValue(kSettings), before) << "stored without the write flag";

    // With the write flag, the rebuilt record is what is stored.
    DriverSettings written = CallerRecord();
    ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &written, kSize, 1, 1), 1);
    const auto stored = Stored();
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::memcmp(&*stored, &written, kSize), 0);
    ExpectBuiltInDefaults(*stored);
  }
}

TEST_F(SettingsRecord, TheIniDefaultsAreTakenInTheirRangesAndWrittenBackWhole) {
  Store([] {
    DriverSettings s = StoredSample();
    s.Version = 2;
    return s;
  }());
  WriteIni(
      "; shipped with the model package\n"
      "[DefaultSettings]\n"
      "PrintDensity=-40\n"
      "PrintSpeed=999\n"
      "Gsc2MonRenderEngine=7\n"
      "Gsc2MonBlackLevel-1=\"85\"\n"
      "PrePrintEscapeCmd=<1B F0 06 01 02>\n"
      "BundleCapacity=5\n"
      "PresentationTimeout=0\n"
      "ReducedFormLengthEnabled=4\n"
      "ReducedFormLength=640\n");
  DriverSettings s = CallerRecord();
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 1), 1);
  EXPECT_EQ(+s.PrintDensity, -40);
  EXPECT_EQ(+s.PrintSpeed, 350);
  EXPECT_EQ(+s.Gsc2MonRenderEngine, 1);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[1], 85);
  EXPECT_EQ(+s.Gsc2MonBlackLevel[0], 90);  // absent key: built-in default
  EXPECT_STREQ(s.PrePrintEscapeCmd, "<1B F0 06 01 02>");
  EXPECT_EQ(+s.ReducedFormLengthEnabled, 1u);
  EXPECT_EQ(+s.ReducedFormLength, 640);
  // The INI variant first (time-out 0 to 1, bundle kept), then the record's own.
  EXPECT_EQ(+s.PresentationTimeout, 1);
  EXPECT_EQ(+s.BundleCapacity, 0);

  // Every key of the section now stands in the file with its INI-normalised value.
  for (const SettingsIniKey& key : kDefaultSettingsKeys) {
    EXPECT_TRUE(IniValue("DefaultSettings", key.name).has_value()) << key.name;
  }
  EXPECT_EQ(IniValue("DefaultSettings", "PrintSpeed"), "350");
  EXPECT_EQ(IniValue("DefaultSettings", "PresentationTimeout"), "1");
  EXPECT_EQ(IniValue("DefaultSettings", "BundleCapacity"), "5");
  EXPECT_EQ(IniValue("DefaultSettings", "Gsc2MonBrightness-1"), "-20");
  EXPECT_EQ(IniValue("DefaultSettings", "PostPrintEscapeCmd"), "");
}

TEST_F(SettingsRecord, WithoutTheWriteFlagTheIniSectionIsLeftAsItWas) {
  WriteIni("[DefaultSettings]\nPrintSpeed=999\n");
  DriverSettings s = CallerRecord();
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 0), 1);
  EXPECT_EQ(+s.PrintSpeed, 350);
  EXPECT_EQ(IniValue("DefaultSettings", "PrintSpeed"), "999");
  EXPECT_FALSE(IniValue("DefaultSettings", "PrintDensity").has_value());
}

TEST_F(SettingsRecord, TheActionFlagLifeCycle) {
  const DriverSettings sample = StoredSample();
  Store(sample);
  WriteIni("[Action]\nUseDefaultSettings=1\n[DefaultSettings]\nPrintDensity=-40\n");

  // Set: even a valid stored record gives way to the defaults. A read alone
  // stores nothing and leaves the flag set.
  DriverSettings s = CallerRecord();
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 0), 1);
  EXPECT_EQ(+s.PrintDensity, -40);
  EXPECT_EQ(+Stored()->PrintDensity, 55);
  EXPECT_EQ(IniValue("Action", "UseDefaultSettings"), "1");

  // A store that fails (a handle that may only use the printer) keeps it set,
  // and the caller still gets its record.
  {
    const platform::spooler::ScopedPrinter reader(kPrinterName, platform::spooler::PrinterAccess::kUse);
    DriverSettings r = CallerRecord();
    ASSERT_EQ(Twl_Tb_Reg_RwSettings(reader.get(), &r, kSize, 1, 1), 1);
    EXPECT_EQ(+r.PrintDensity, -40);
    EXPECT_EQ(+Stored()->PrintDensity, 55);
    EXPECT_EQ(IniValue("Action", "UseDefaultSettings"), "1");
  }

  // Once the defaults are stored, the flag is cleared ...
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 1), 1);
  EXPECT_EQ(+Stored()->PrintDensity, -40);
  EXPECT_EQ(IniValue("Action", "UseDefaultSettings"), "0");

  // ... and the stored record counts again.
  DriverSettings changed = StoredSample();
  changed.PrintDensity = 12;
  Store(changed);
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 0), 1);
  EXPECT_EQ(+s.PrintDensity, 12);
}

// The text fields end inside their field after every read, whatever was stored.
TEST_F(SettingsRecord, TextFieldsAreTerminatedInsideTheirFieldsAfterARead) {
  DriverSettings damaged = StoredSample();
  std::memset(damaged.PrePrintEscapeCmd, 'a', sizeof damaged.PrePrintEscapeCmd);
  std::memset(damaged.PostPrintEscapeCmd, 'b', sizeof damaged.PostPrintEscapeCmd);
  std::memset(damaged.DataLoggingDirectory, 'c', sizeof damaged.DataLoggingDirectory);
  Store(damaged);
  DriverSettings s = CallerRecord();
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 0), 1);
  EXPECT_EQ(strnlen(s.PrePrintEscapeCmd, sizeof s.PrePrintEscapeCmd), 200u);
  EXPECT_EQ(strnlen(s.PostPrintEscapeCmd, sizeof s.PostPrintEscapeCmd), 200u);
  EXPECT_EQ(strnlen(s.DataLoggingDirectory, sizeof s.DataLoggingDirectory), 259u);
}

// A stored value shorter than the record leaves zeros behind its end, never
// the caller's bytes.
TEST_F(SettingsRecord, AShortStoredRecordLeavesZerosBehindItsEnd) {
  const DriverSettings sample = StoredSample();
  StoreValue(kSettings, &sample, 100, kRegBinary);
  DriverSettings s = CallerRecord();
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 0), 1);
  EXPECT_EQ(+s.PrintDensity, 55);
  EXPECT_EQ(+s.MaxPaperLength, 1234);
  EXPECT_STREQ(s.PrePrintEscapeCmd, "<1B F0 05 01 0A>");  // ends before byte 100
  EXPECT_STREQ(s.PostPrintEscapeCmd, "");
  EXPECT_EQ(+s.ReducedFormLength, 0);
  EXPECT_EQ(+s.Reserved[0], 0);
  EXPECT_EQ(+s.DataLoggingIoOnly, 0);
  EXPECT_EQ(+s.MaxDataSize, 0);
}

TEST_F(SettingsRecord, BadArgumentsAreRefusedAndTouchNothing) {
  Store(StoredSample());
  DriverSettings s = CallerRecord();
  const DriverSettings before = s;
  EXPECT_EQ(Twl_Tb_Reg_RwSettings(nullptr, &s, kSize, 1, 1), 0);
  EXPECT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), nullptr, kSize, 1, 1), 0);
  EXPECT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize - 1, 1, 1), 0);
  EXPECT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize + 1, 1, 1), 0);
  EXPECT_EQ(std::memcmp(&s, &before, kSize), 0);
  EXPECT_EQ(Twl_Tb_Df_RwDefaultSettings(nullptr, &s, kSize, 1, 1), 0);
  EXPECT_EQ(Twl_Tb_Df_RwDefaultSettings(printer_.get(), &s, kSize - 1, 1, 1), 0);
  EXPECT_EQ(std::memcmp(&s, &before, kSize), 0);
  EXPECT_FALSE(IniValue("DefaultSettings", "PrintDensity").has_value());
}

// A record written without a read: each export applies its own ranges before
// it writes, the record function to the printer data, the INI function to the
// file.
TEST_F(SettingsRecord, EachExportWritesInItsOwnRanges) {
  struct Case {
    const char* field;
    std::function<void(DriverSettings&)> set;
    std::function<int64_t(const DriverSettings&)> get;
    const char* ini_key;
    int64_t stored;
    const char* ini;
  };
#define FIELD(expr, value) \
  #expr, [](DriverSettings& s) { s.expr = static_cast<std::remove_cvref_t<decltype(s.expr)>>(value); }, \
      [](const DriverSettings& s) { return static_cast<int64_t>(s.expr); }
  const Case cases[] = {
      {FIELD(PrintSpeed, 0), "PrintSpeed", 50, "50"},
      {FIELD(PrintSpeed, 400), "PrintSpeed", 350, "350"},
      {FIELD(PrintDensity, -250), "PrintDensity", -100, "-100"},
      {FIELD(PresentationTimeout, 0), "PresentationTimeout", 30, "1"},
      {FIELD(PresentationTimeout, 200), "PresentationTimeout", 150, "150"},
      {FIELD(BundleCapacity, 120), "BundleCapacity", 0, "99"},
      {FIELD(ReducedFormLengthEnabled, 9), "ReducedFormLengthEnabled", 9, "1"},
      {FIELD(CutterControlEndOfDocument, 3), "CutterControlEndOfDocument", 0, "0"},
  };
#undef FIELD
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    DriverSettings record = StoredSample();
    c.set(record);
    DriverSettings ini = record;
    ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &record, kSize, 0, 1), 1);
    EXPECT_EQ(c.get(*Stored()), c.stored);
    ASSERT_EQ(Twl_Tb_Df_RwDefaultSettings(printer_.get(), &ini, kSize, 0, 1), 1);
    EXPECT_EQ(IniValue("DefaultSettings", c.ini_key), c.ini);
  }
  // The logging fields have no key, and are not normalised by the INI function.
  EXPECT_FALSE(IniValue("DefaultSettings", "DataLogging").has_value());
  DriverSettings logging = StoredSample();
  logging.MaxLoggingTime = 9;
  ASSERT_EQ(Twl_Tb_Df_RwDefaultSettings(printer_.get(), &logging, kSize, 0, 0), 1);
  EXPECT_EQ(+logging.MaxLoggingTime, 9);
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &logging, kSize, 0, 0), 1);
  EXPECT_EQ(+logging.MaxLoggingTime, 7);
}

TEST_F(SettingsRecord, TheIniDefaultsOfARecordOfAnotherVersionAreNotWritten) {
  DriverSettings s = StoredSample();
  s.Version = 2;
  ASSERT_EQ(Twl_Tb_Df_RwDefaultSettings(printer_.get(), &s, kSize, 0, 1), 1);
  EXPECT_FALSE(IniValue("DefaultSettings", "PrintDensity").has_value());
}

TEST_F(SettingsRecord, IniTextsTakeAtMost200Characters) {
  const std::string long_text(260, 'x');
  WriteIni("[DefaultSettings]\nPostPrintEscapeCmd=" + long_text + "\n");
  DriverSettings s = CallerRecord();
  ASSERT_EQ(Twl_Tb_Df_RwDefaultSettings(printer_.get(), &s, kSize, 1, 0), 1);
  EXPECT_EQ(std::string(s.PostPrintEscapeCmd), long_text.substr(0, 200));
  EXPECT_STREQ(s.PrePrintEscapeCmd, "");
  // The fields without a key are the caller's.
  EXPECT_STREQ(s.DataLoggingDirectory, "C:\\Caller");
  EXPECT_EQ(+s.MaxDataSize, 4);
  EXPECT_EQ(+s.Reserved[1], 0xAA);
}

TEST_F(SettingsRecord, DebugSwitchesComeFromTheIniFileAsZeroOrOne) {
  WriteIni("[Debug]\nDumpRgbImage=5\nDumpGscImage=-1\n");
  DebugSettings d;
  std::memset(&d, 0x77, sizeof d);
  ASSERT_EQ(Twl_Tb_Df_RwDebugData(printer_.get(), &d, kDebugSettingsSize, 1, 1), 1);
  EXPECT_EQ(+d.Size, kDebugSettingsSize);
  EXPECT_EQ(+d.Version, 1);
  EXPECT_EQ(+d.DumpRgbImage, 1);
  EXPECT_EQ(+d.DumpGscImage, 0);
  EXPECT_EQ(+d.DumpMonImage, 0);  // absent
  for (uint8_t b : d.Zero) EXPECT_EQ(b, 0);
  // Written back as read, so the file holds every switch.
  EXPECT_EQ(IniValue("Debug", "DumpRgbImage"), "1");
  EXPECT_EQ(IniValue("Debug", "DumpGscImage"), "0");
  EXPECT_EQ(IniValue("Debug", "DumpMonImage"), "0");

  for (uint32_t size : {kDebugSettingsSize - 1, kDebugSettingsSize + 1}) {
    EXPECT_EQ(Twl_Tb_Df_RwDebugData(printer_.get(), &d, size, 1, 0), 0) << size;
  }
  EXPECT_EQ(Twl_Tb_Df_RwDebugData(printer_.get(), nullptr, kDebugSettingsSize, 1, 0), 0);

  // Without a read the caller's switches are cleaned, and written only at version 1.
  DebugSettings mine{};
  mine.Version = 2;
  mine.DumpMonImage = 3;
  std::memset(mine.Zero, 0x55, sizeof mine.Zero);
  ASSERT_EQ(Twl_Tb_Df_RwDebugData(printer_.get(), &mine, kDebugSettingsSize, 0, 1), 1);
  EXPECT_EQ(+mine.DumpMonImage, 1);
  EXPECT_EQ(+mine.Zero[9], 0);
  EXPECT_EQ(IniValue("Debug", "DumpMonImage"), "0");
}

TEST_F(SettingsRecord, ActionValuesAreReadWithTheirDefaultAndWritten) {
  int value = 0;
  ASSERT_EQ(Twl_Tb_Df_RwActionValue(printer_.get(), "UseDefaultSettings", &value, 42, 1, 0), 1);
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(IniValue("Action", "UseDefaultSettings").has_value());
  value = -3;
  ASSERT_EQ(Twl_Tb_Df_RwActionValue(printer_.get(), "UseDefaultSettings", &value, 0, 0, 1), 1);
  EXPECT_EQ(IniValue("Action", "UseDefaultSettings"), "-3");
  value = 0;
  ASSERT_EQ(Twl_Tb_Df_RwActionValue(printer_.get(), "UseDefaultSettings", &value, 42, 1, 0), 1);
  EXPECT_EQ(value, -3);
  EXPECT_EQ(Twl_Tb_Df_RwActionValue(printer_.get(), nullptr, &value, 0, 1, 0), 0);
  EXPECT_EQ(Twl_Tb_Df_RwActionValue(printer_.get(), "UseDefaultSettings", nullptr, 0, 1, 0), 0);
}

// A printer deleted under an open handle has no driver information: the INI
// file cannot be found, so the INI functions fail and the record function
// gives back the caller's record in range.
TEST_F(SettingsRecord, WithoutDriverInformationThereIsNoIniFile) {
  ASSERT_TRUE(platform::spooler::DeletePrinter(printer_.get()));
  DriverSettings s = StoredSample();
  s.PrintSpeed = 10;
  ASSERT_EQ(Twl_Tb_Reg_RwSettings(printer_.get(), &s, kSize, 1, 1), 1);
  EXPECT_EQ(+s.PrintSpeed, 50);
  EXPECT_EQ(+s.PrintDensity, 55);
  EXPECT_EQ(Twl_Tb_Df_RwDefaultSettings(printer_.get(), &s, kSize, 1, 0), 0);
  DebugSettings d{};
  EXPECT_EQ(Twl_Tb_Df_RwDebugData(printer_.get(), &d, kDebugSettingsSize, 1, 0), 0);
  int value = 0;
  EXPECT_EQ(Twl_Tb_Df_RwActionValue(printer_.get(), "UseDefaultSettings", &value, 0, 1, 0), 0);
}

}  // namespace
}  // namespace twl::tb::testing

// The user-interface plug-in as the driver's user interface loads it: the
// module from its file, its object's answers, and the device property sheet
// with its eight pages driven headless as a person would, against a printer
// of a fresh machine whose settings record the pages edit.
#include <gtest/gtest.h>

#include "common/testing/packed_value.h"

#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "Twl-ToolBox/twl_tb_reg.h"
#include "Twl-ToolBox/twl_tb_spl.h"
#include "platform/spooler/jobs.h"
#include "Twl-UserInterface/page_resources.h"
#include "Twl-UserInterface/property_page_context.h"
#include "Twl-UserInterface/settings_conversions.h"
#include "common/driver_settings.h"
#include "platform/core/code_page_1252.h"
#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/drvhost/plugin_module.h"
#include "platform/drvhost/ui_host.h"
#include "platform/registry/registry.h"
#include "platform/spooler/printer_data.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/testing/ui_thread.h"
#include "platform/ui/testing/user.h"
#include "Twl-UserInterface/tests/open_sheet.h"

namespace twl::ui_plugin {
namespace {

using testing::OpenSheet;

namespace fs = std::filesystem;
namespace drv = platform::drvhost;
namespace com = platform::com;
namespace spl = platform::spooler;
using platform::ui::PropertySheet;
using platform::ui::testing::UiThread;
using platform::ui::testing::User;

// Page indexes in the sheet.
constexpr int kInformationPage = 1;
// The indexes count from 0 in the order of the captions checked in EightPagesInOrderUnderTheTitle.
// A page inserted or moved in the sheet shifts the ones after it, and the tests would then look
// for controls on the wrong page.
constexpr int kPaperPage = 2;
constexpr int kPrinterPage = 3;
constexpr int kRenderPage = 4;
constexpr int kEscapePage = 5;
constexpr int kFeaturesPageIndex = 6;
constexpr int kOptionsPage = 7;

// Fixture for the tests that need an installed printer. The static helpers read and write the same
// registry record that the pages edit, so a test can prepare a state before it opens a sheet and
// check the outcome after Apply or OK.
class UserInterfacePluginTest : public spl::testing::SpoolerTest {
 protected:
  // The module is copied before the printer is added, under the file name that the driver uses for
  // its configuration file. Sheets opened without a module path of their own depend on this copy.
  void SetUp() override {
    InstallDriver();
    // The driver's configuration file is the plug-in module itself.
    fs::copy_file(TWL_USER_INTERFACE_MODULE,
                  platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers) / "Twl_UserInterface_x64.dll",
                  fs::copy_options::overwrite_existing);
    AddTestPrinter();
  }

  // A failed read is recorded but does not stop the test, because a fatal assertion cannot be used
  // in a function that returns a value. The caller then goes on with whatever is in the zeroed
  // record.
  static twl::DriverSettings Stored() {
    twl::DriverSettings settings{};
    EXPECT_TRUE(Twl_Tb_Reg_ReadPrinterDataFromRegistry(spl::testing::kPrinterName, "TREVALO-SETTINGS", &settings,
                                                       sizeof settings));
    return settings;
  }
  // The assertion leaves this helper alone, not the test that called it. After a failed write the
  // test still runs on, and its later checks fail too.
  static void Store(const twl::DriverSettings& settings) {
    ASSERT_TRUE(Twl_Tb_Reg_WritePrinterDataToRegistry(spl::testing::kPrinterName, "TREVALO-SETTINGS", &settings,
                                                      sizeof settings));
  }
  // The same read as in Stored, but a missing record is an answer here and not a test failure.
  static bool HasStored() {
    twl::DriverSettings settings{};
    return Twl_Tb_Reg_ReadPrinterDataFromRegistry(spl::testing::kPrinterName, "TREVALO-SETTINGS", &settings,
                                                  sizeof settings);
  }
};

// The module's object straight from its file.
class PluginObject {
 public:
  // Constructors cannot use fatal assertions, so a failed load is recorded and object_ stays null.
  // Each test therefore asserts that get() is not null before it uses the other accessors, which
  // dereference without a check.
  PluginObject() : module_(drv::PluginModule::Load(TWL_USER_INTERFACE_MODULE)) {
    EXPECT_TRUE(module_);
    if (module_) module_->CreateObject(com::CLSID_OEMUI, com::IID_IPrintOemUI, object_.put());
  }
  drv::IPrintOemUI* get() const { return object_.get(); }
  // Gives the function table, so calls are written in the C style of COM:
  // `(*plugin).Method(plugin.get(), ...)`, with the object passed explicitly as the first
  // argument.
  const drv::IPrintOemUIVtbl& operator*() const { return *object_->vtable; }
  const drv::PluginModule& module() const { return *module_; }

 private:
  // The order of these two members matters: members are destroyed in reverse, so the object is
  // released before the module that holds its code goes away.
  std::optional<drv::PluginModule> module_;
  com::ComPtr<drv::IPrintOemUI> object_;
};

TEST(UserInterfacePlugin, AnswersItsClassOnlyAndItsInterfaces) {
  PluginObject plugin;
  ASSERT_NE(plugin.get(), nullptr);
  void* object = nullptr;
  // The class asked for is the rendering plug-in's, which this module does not serve. The pointer
  // starts as null and must still be null after the refusal, so that a caller cannot pick up a
  // stray object.
  EXPECT_EQ(plugin.module().GetClassObject(com::CLSID_OEMRENDER, com::IID_IClassFactory, &object),
            com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ((*plugin).QueryInterface(plugin.get(), &com::IID_IPrintOemUni, &object), com::E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ((*plugin).DevMode(plugin.get(), 1, nullptr), com::E_NOTIMPL);
  EXPECT_EQ((*plugin).DocumentPropertySheets(plugin.get(), nullptr, 0), com::E_NOTIMPL);
  // A server lock keeps the module loaded.
  com::ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(plugin.module().GetClassObject(com::CLSID_OEMUI, com::IID_IClassFactory, factory.put()), com::S_OK);
  // Any outer object that is not null asks for aggregation, which the factory refuses. The plug-in
  // pointer merely serves as such a value.
  EXPECT_EQ(factory->vtable->CreateInstance(factory.get(), reinterpret_cast<com::IUnknown*>(plugin.get()),
                                            &com::IID_IUnknown, &object),
            com::CLASS_E_NOAGGREGATION);
  factory->vtable->LockServer(factory.get(), 1);
  EXPECT_EQ(plugin.module().CanUnloadNow(), com::S_FALSE);
  factory->vtable->LockServer(factory.get(), 0);
  // The factory and the plug-in object are both still held at this point, yet the module agrees to
  // be unloaded. The answer expected here follows the server lock, so don't read it as a count of
  // living objects.
  EXPECT_EQ(plugin.module().CanUnloadNow(), com::S_OK);
  // Nothing published yet: no service interface.
  EXPECT_EQ((*plugin).PublishDriverInterface(plugin.get(), nullptr), com::E_FAIL);
}

TEST(UserInterfacePlugin, GetInfoByMode) {
  PluginObject plugin;
  ASSERT_NE(plugin.get(), nullptr);
  // One call of GetInfo and what it must leave behind. An `error` of 0 means that the last error
  // is not compared, and a `needed` of 99 means that the call must not touch the caller's size.
  struct Case {
    uint32_t mode;
    uint32_t size;
    com::HRESULT result;
    uint32_t error;
    uint32_t needed;
    uint32_t answer;
  } cases[] = {
      {1, 4, com::S_OK, 0, 4, 0xFFFFFFFFu},
      {3, 4, com::S_OK, 0, 4, 1},
      {2, 4, com::E_FAIL, platform::kErrorInvalidParameter, 99, 0},
      {4, 4, com::E_FAIL, platform::kErrorNotSupported, 0, 0},
      {1, 3, com::E_FAIL, platform::kErrorInsufficientBuffer, 4, 0},
  };
  // In the rows, mode 2 is refused before the size is written and so leaves 99, mode 4 sets it to
  // 0, and mode 1 with 3 bytes reports the 4 it needs. In these failing rows the buffer keeps its
  // 0.
  for (const Case& c : cases) {
    uint32_t buffer = 0;
    uint32_t needed = 99;
    // Cleared for each row, so that an error code left by the row before cannot satisfy the
    // comparison below.
    platform::SetLastError(0);
    EXPECT_EQ((*plugin).GetInfo(plugin.get(), c.mode, &buffer, c.size, &needed), c.result) << c.mode;
    if (c.error) {
      EXPECT_EQ(platform::GetLastError(), c.error) << c.mode;
    }
    EXPECT_EQ(needed, c.needed) << c.mode;
    EXPECT_EQ(buffer, c.answer) << c.mode;
  }
  // Mode 1 with 4 bytes succeeded above, so the missing size pointer is what makes this call fail.
  uint32_t buffer = 0;
  EXPECT_EQ((*plugin).GetInfo(plugin.get(), 1, &buffer, 4, nullptr), com::E_FAIL);
}

TEST(UserInterfacePlugin, QueryColorProfileNamesTheProfileFile) {
  PluginObject plugin;
  ASSERT_NE(plugin.get(), nullptr);
  uint8_t profile[40] = {};
  // The usual two calls: 16 bytes are too few, so the first call fails and puts the 32 it needs
  // into `size`. The second offers all 40 bytes of the buffer and gets `size` back as 32, the
  // amount used.
  uint32_t size = 16;
  uint32_t flags = 0;
  EXPECT_EQ((*plugin).QueryColorProfile(plugin.get(), nullptr, nullptr, nullptr, nullptr, 0, profile, &size, &flags),
            com::E_FAIL);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInsufficientBuffer);
  size = sizeof profile;
  EXPECT_EQ((*plugin).QueryColorProfile(plugin.get(), nullptr, nullptr, nullptr, nullptr, 0, profile, &size, &flags),
            com::S_OK);
  EXPECT_EQ(size, 32u);
  EXPECT_EQ(flags, drv::kColorProfileIsFileName);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(profile)), u"OEMPROFILE.icm");
  // `size` still holds the 32 that was enough a moment ago, so the failure comes from the changed
  // sixth argument and not from a short buffer.
  EXPECT_EQ((*plugin).QueryColorProfile(plugin.get(), nullptr, nullptr, nullptr, nullptr, 1, profile, &size, &flags),
            com::E_FAIL);
}

TEST(UserInterfacePlugin, SheetReasonsAndTheWrongVersion) {
  PluginObject plugin;
  ASSERT_NE(plugin.get(), nullptr);
  // One info structure is reused for all the reasons below, and the last argument changes its
  // meaning with the reason: a header to fill in, a result to take over, or nothing. The version
  // is checked first, so a wrong one fails whatever the reason is.
  drv::PropertySheetInfo info{};
  info.size = sizeof info;
  info.version = 0x0200;
  EXPECT_EQ((*plugin).DevicePropertySheets(plugin.get(), &info, 0), com::E_FAIL);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  info.version = drv::kPropertySheetInfoVersion;
  drv::PropertySheetHeader header{sizeof header, 0, nullptr};
  info.reason = drv::kReasonGetInfoHeader;
  EXPECT_EQ((*plugin).DevicePropertySheets(plugin.get(), &info, reinterpret_cast<intptr_t>(&header)), com::S_OK);
  EXPECT_EQ(std::u16string(header.title), u"TREVALO UI PROPERTY PAGE");
  EXPECT_EQ(info.result, 1);
  // The 7 is an arbitrary value that must travel from this structure into info.result.
  drv::PropertySheetResult result{sizeof result, 7};
  info.reason = drv::kReasonSetResult;
  EXPECT_EQ((*plugin).DevicePropertySheets(plugin.get(), &info, reinterpret_cast<intptr_t>(&result)), com::S_OK);
  EXPECT_EQ(info.result, 7);
  // info.result still holds 7 from the step before, so finding 0 afterwards shows that the plug-in
  // wrote its answer.
  info.reason = drv::kReasonGetIcon;
  EXPECT_EQ((*plugin).DevicePropertySheets(plugin.get(), &info, 0), com::S_OK);
  EXPECT_EQ(info.result, 0);
}

TEST(PropertyPageContextTest, PrinterNameIsSizedByItsConversion) {
  // A driver heap that remembers the size of its latest request. The callbacks receive the base
  // pointer, so the allocator casts it back to reach `last`; this holds as long as the heap passed
  // in is really a CountingHeap.
  struct CountingHeap : drv::DriverHeap {
    size_t last = 0;
  } heap;
  heap.allocate = [](drv::DriverHeap* h, size_t size) -> void* {
    static_cast<CountingHeap*>(h)->last = size;
    return std::calloc(1, size);
  };
  heap.free = [](drv::DriverHeap*, void* block) { std::free(block); };
  // The empty name must ask for 1 byte and "M37 Lobby" for 10, terminator included. The last name
  // mixes characters that code page 1252 has with some it lacks, and its emoji takes two UTF-16
  // units, so a size guessed from the UTF-16 length need not match the converted text.
  const std::u16string names[] = {u"", u"M37 Lobby", std::u16string(300, u'x'), u"Caf\u00e9 \u20ac \u4e2d \U0001F600"};
  for (const std::u16string& name : names) {
    char* text = AnsiPrinterName(&heap, name.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(heap.last, std::strlen(text) + 1);
    EXPECT_EQ(std::string(text), platform::Utf16ToCp1252(name));
    // The block came from calloc through the heap's allocator, so plain free matches it.
    std::free(text);
  }
  EXPECT_EQ(AnsiPrinterName(&heap, nullptr), nullptr);
}

TEST_F(UserInterfacePluginTest, EightPagesInOrderUnderTheTitle) {
  OpenSheet sheet(spl::testing::kPrinterName);
  ASSERT_NE(sheet.properties(), nullptr);
  User& user = sheet.user();
  EXPECT_EQ(user.Caption(), "TREVALO UI PROPERTY PAGE");
  // The doubled ampersand is part of the stored caption: it is the usual way to write one literal
  // ampersand where a single one would mark a shortcut key. ItemText returns the text with both.
  const std::vector<std::string> captions = {"Driver Synopsis",  "Driver Information",
                                             "Paper Control",    "Printer Settings",
                                             "Render Settings",  "Escape Commands",
                                             "Printer && Spooler Feature", "Driver Options"};
  ASSERT_EQ(user.ItemCount(PropertySheet::kTabId), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(user.ItemText(PropertySheet::kTabId, i), captions[static_cast<size_t>(i)]);
  EXPECT_EQ(sheet.properties()->initialise_result(), 8);
  // The sheet is closed by hand because blocks_left() is filled in while closing. Before that it
  // holds 99, so a check made too early would fail rather than pass by accident.
  sheet.Close(platform::ui::kIdCancel);
  // The destroy reason gave back every block of the driver's heap.
  EXPECT_EQ(sheet.blocks_left(), 0u);
}

TEST_F(UserInterfacePluginTest, PropertiesThatCannotOpenSayWhy) {
  std::string message;
  EXPECT_FALSE(drv::DeviceProperties::Open("No Such Printer", {}, &message));
  EXPECT_NE(message.find("cannot open printer"), std::string::npos) << message;
  // A module that is no plug-in of this class.
  message.clear();
  // The printer exists in this case, so the refusal can only concern the module. The message was
  // cleared first, otherwise the text of the first failure would still be in it.
  EXPECT_FALSE(drv::DeviceProperties::Open(spl::testing::kPrinterName, TWL_VERSION_ONLY_MODULE, &message));
  EXPECT_FALSE(message.empty());
}

TEST_F(UserInterfacePluginTest, OpeningWritesTheNormalisedRecordEvenWhenCancelled) {
  // The test proves something only if the machine starts without a record; the one found below
  // must then come from opening the sheet.
  ASSERT_FALSE(HasStored());
  {
    // Nothing is clicked: the sheet's destructor cancels it at the end of the block. The record is
    // read after that, so it has outlived the cancel.
    OpenSheet sheet(spl::testing::kPrinterName);
    ASSERT_NE(sheet.properties(), nullptr);
  }
  // Written at initialisation from the INI defaults.
  const twl::DriverSettings stored = Stored();
  EXPECT_EQ(twl::testing::ValueOf(stored.Version), 1);
  EXPECT_EQ(twl::testing::ValueOf(stored.PrintSpeed), 130);
  EXPECT_EQ(twl::testing::ValueOf(stored.PresentationTimeout), 30);
}

TEST_F(UserInterfacePluginTest, PagesShowTheStoredRecord) {
  // The values differ from the defaults, such as speed 220 against 130 and time-out 45 against 30,
  // so a page that ignored the record would be noticed. Fields not set here stay zero.
  twl::DriverSettings settings{};
  settings.Size = twl::kDriverSettingsSize;
  settings.Version = 1;
  settings.PrintDensity = -35;
  settings.PrintSpeed = 220;
  // The black level is stored per engine, and index 2 belongs to the engine chosen here. The
  // render page must show 55 from that slot and not the level of another engine.
  settings.Gsc2MonRenderEngine = 2;
  settings.Gsc2MonBlackLevel[2] = 55;
  settings.MaxPaperLength = 1234;
  settings.CutterControlEndOfPage = 7;  // normalised to no cut
  settings.CutterControlEndOfDocument = 2;
  settings.PresentationTimeout = 45;
  settings.DataLogging = 1;
  settings.DataLoggingIoOnly = 1;
  std::strcpy(settings.PrePrintEscapeCmd, "[1B 40]");
  // The record has to be stored before the sheet opens, because the pages take their values from
  // it at that time.
  Store(settings);
  OpenSheet sheet(spl::testing::kPrinterName);
  User& user = sheet.user();
  ASSERT_TRUE(sheet.ShowPage(kPrinterPage));
  // The trackbar runs from 0 to 200 while the density runs from -100 to 100, so the position is
  // the density plus 100: -35 stands at 65. The speed needs no such shift, and 220 stands at 220.
  EXPECT_EQ(user.Position(kDensityTrackbar), 65);
  EXPECT_EQ(user.Text(kDensityLabel), "-35%");
  EXPECT_EQ(user.Position(kSpeedTrackbar), 220);
  EXPECT_EQ(user.Text(kSpeedLabel), "220 mm/sec");
  ASSERT_TRUE(sheet.ShowPage(kPaperPage));
  EXPECT_EQ(user.Text(kMaxLengthEdit), "1234");
  EXPECT_EQ(user.Selection(kCutEndOfPageCombo), 0);
  EXPECT_EQ(user.Selection(kCutEndOfDocumentCombo), 2);
  EXPECT_EQ(user.Text(kPresentationTimeoutEdit), "45");
  ASSERT_TRUE(sheet.ShowPage(kRenderPage));
  EXPECT_EQ(user.Selection(kRenderEngineCombo), 2);
  EXPECT_EQ(user.Position(kBlackLevelTrackbar), 55);
  EXPECT_EQ(user.Text(kBlackLevelLabel), "55%");
  ASSERT_TRUE(sheet.ShowPage(kEscapePage));
  EXPECT_EQ(user.Text(kPrePrintEdit), "[1B 40]");
  ASSERT_TRUE(sheet.ShowPage(kOptionsPage));
  // Two flags of the record make up one choice in the list: logging on together with traffic only
  // gives item 2.
  EXPECT_EQ(user.Selection(kDataLoggingCombo), 2);
  EXPECT_EQ(user.Text(kLoggingDirectoryButton), "Select Path to Loggin Directory");
}

// Row 3 of the driver information names and reads each printer's own model
// library: its driver data file with the extension "dll".
TEST_F(UserInterfacePluginTest, InformationShowsThePrintersOwnModelLibrary) {
  // Each model's library of another release, so the row tells which it read.
  const fs::path drivers = platform::MachineFolderPath(platform::MachineFolder::kPrinterDrivers);
  // The two models get libraries of different releases on purpose. If both printers read the same
  // file, one of the two rows expected below would be wrong.
  fs::copy_file(TWL_OTHER_RELEASE_MODULE, drivers / "Twl_M37_x64.dll", fs::copy_options::overwrite_existing);
  fs::copy_file(TWL_RELEASE_MODULE, drivers / "Twl_M24_x64.dll", fs::copy_options::overwrite_existing);
  PutDriverFile("Twl_M24_x64.gpd", "# Trevalo M24\n");
  spl::DriverInfo3 m24{};
  m24.version = spl::kDriverVersion3;
  m24.name = "Quarnholt Trevalo M24";
  m24.environment = spl::kEnvironmentX64;
  m24.driver_path = "Twl_M24_x64.dll";
  // The library's name is derived from this file: Twl_M24_x64.gpd leads to Twl_M24_x64.dll, the
  // name expected in the row.
  m24.data_file = "Twl_M24_x64.gpd";
  m24.config_file = "Twl_UserInterface_x64.dll";
  m24.default_datatype = "RAW";
  ASSERT_TRUE(spl::AddPrinterDriver(nullptr, 3, &m24)) << platform::GetLastError();
  AddTestPrinter("M24 Desk", "COM2:", "Quarnholt Trevalo M24");

  const struct {
    const char* printer;
    const char* library;
    const char* release;
  } cases[] = {
      {spl::testing::kPrinterName, "Twl_M37_x64.dll (model)", "R7-V1.09 ERROR"},
      {"M24 Desk", "Twl_M24_x64.dll (model)", "R8-V2.04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.printer);
    OpenSheet sheet(c.printer);
    ASSERT_NE(sheet.properties(), nullptr);
    ASSERT_TRUE(sheet.ShowPage(kInformationPage));
    EXPECT_EQ(sheet.user().Text(kModelLibraryFile), c.library);
    EXPECT_EQ(sheet.user().Text(kModelLibraryRelease), c.release);
    sheet.Close(platform::ui::kIdCancel);
  }
}

// What a person does on a page, and what the record holds after Apply.
struct EditCase {
  // Names the case in the failure output through SCOPED_TRACE.
  const char* what;
  int page;
  // Returns false as soon as one step of the person's actions fails, which ends the test before
  // Apply is clicked.
  std::function<bool(User&)> act;
  std::function<void(const twl::DriverSettings&)> check;
  // With 0 no control is compared, which suits cases that change several fields or have no text to
  // show.
  int shown_id = 0;             // a control whose text shows the stored value
  const char* shown_text = "";  // what it shows afterwards
};

// Types into an edit and leaves it, so it takes its value.
bool TypeAndLeave(User& user, int id, const char* text, int next) {
  // Moving the focus is what makes the edit apply its limits, so `next` must be another control on
  // the same page.
  return user.ReplaceText(id, text) && user.Focus(next);
}

// Types into an edit and leaves it with the Tab key.
bool TypeAndTab(User& user, int id, const char* text) {
  // The edit gets the focus first, because Tab leaves whichever control has it. This takes the
  // keyboard's way out of the edit, where TypeAndLeave sets the focus directly.
  return user.Focus(id) && user.ReplaceText(id, text) && user.PressTab();
}

TEST_F(UserInterfacePluginTest, EveryPageRuleAsAPersonMeetsIt) {
  const std::string long_text(150, 'A');
  // The number cases probe the limits on both sides. Document length and log size end at 65535,
  // the reduced form length at 9999, the log age at 7, and the time-out stays within 1 to 150. A
  // negative document length becomes 0, and so does text without a number.
  const EditCase cases[] = {
      {"70000 into the document length", kPaperPage,
       [](User& u) { return TypeAndLeave(u, kMaxLengthEdit, "70000", kReducedLengthEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxPaperLength), 65535); }, kMaxLengthEdit, "65535"},
      {"70000 into the document length, then Tab", kPaperPage,
       [](User& u) { return TypeAndTab(u, kMaxLengthEdit, "70000"); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxPaperLength), 65535); }, kMaxLengthEdit, "65535"},
      {"1234 into the document length, then Tab", kPaperPage,
       [](User& u) { return TypeAndTab(u, kMaxLengthEdit, "1234"); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxPaperLength), 1234); }, kMaxLengthEdit, "1234"},
      {"70000 into the log size, then Shift+Tab", kOptionsPage,
       [](User& u) { return u.Focus(kMaxDataSizeEdit) && u.ReplaceText(kMaxDataSizeEdit, "70000") && u.PressTab(true); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxDataSize), 65535); }, kMaxDataSizeEdit, "65535"},
      {"-5 into the document length", kPaperPage,
       [](User& u) { return TypeAndLeave(u, kMaxLengthEdit, "-5", kReducedLengthEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxPaperLength), 0); }, kMaxLengthEdit, "0"},
      {"text into the document length", kPaperPage,
       [](User& u) { return TypeAndLeave(u, kMaxLengthEdit, "abc", kReducedLengthEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxPaperLength), 0); }, kMaxLengthEdit, "0"},
      {"12000 into the reduced form length", kPaperPage,
       [](User& u) { return TypeAndLeave(u, kReducedLengthEdit, "12000", kMaxLengthEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.ReducedFormLength), 9999); }, kReducedLengthEdit, "9999"},
      {"time-out 0", kPaperPage,
       [](User& u) { return TypeAndLeave(u, kPresentationTimeoutEdit, "0", kMaxLengthEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.PresentationTimeout), 1); }, kPresentationTimeoutEdit, "1"},
      {"time-out 1", kPaperPage,
       [](User& u) { return TypeAndLeave(u, kPresentationTimeoutEdit, "1", kMaxLengthEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.PresentationTimeout), 1); }, kPresentationTimeoutEdit, "1"},
      {"time-out 200", kPaperPage,
       [](User& u) { return TypeAndLeave(u, kPresentationTimeoutEdit, "200", kMaxLengthEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.PresentationTimeout), 150); }, kPresentationTimeoutEdit,
       "150"},
      {"ticking the checks", kPaperPage,
       [](User& u) {
         return u.Click(kRemoveTrailingBlanksCheck) && u.Click(kMaxLengthCheck) && u.Click(kReducedLengthCheck) &&
                u.Click(kInitiateFormFeedCheck);
       },
       [](const twl::DriverSettings& s) {
         EXPECT_EQ(twl::testing::ValueOf(s.RemoveTrailingBlanks), 1);
         EXPECT_EQ(twl::testing::ValueOf(s.MaxPaperLengthEnabled), 1);
         EXPECT_EQ(twl::testing::ValueOf(s.ReducedFormLengthEnabled), 1u);
         EXPECT_EQ(twl::testing::ValueOf(s.InitiateFormFeed), 1);
       }},
      {"cuts", kPaperPage,
       [](User& u) {
         return u.PickItemText(kCutEndOfPageCombo, "PARTIAL CUT") && u.PickItemText(kCutEndOfDocumentCombo, "FULL CUT");
       },
       [](const twl::DriverSettings& s) {
         EXPECT_EQ(twl::testing::ValueOf(s.CutterControlEndOfPage), 1);
         EXPECT_EQ(twl::testing::ValueOf(s.CutterControlEndOfDocument), 2);
       }},
      {"density at its left end", kPrinterPage, [](User& u) { return u.DragTrackbar(kDensityTrackbar, 0); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.PrintDensity), -100); }, kDensityLabel, "-100%"},
      {"density in the middle shows a plus", kPrinterPage,
       [](User& u) { return u.DragTrackbar(kDensityTrackbar, 100); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.PrintDensity), 0); }, kDensityLabel, "+0%"},
      {"speed at its right end", kPrinterPage, [](User& u) { return u.StepTrackbar(kSpeedTrackbar, platform::ui::ScrollCode::kBottom); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.PrintSpeed), 350); }, kSpeedLabel, "350 mm/sec"},
      {"form rendering's black level only", kRenderPage,
       [](User& u) {
         // The engine is picked first because the trackbar edits the levels of the engine selected
         // at that moment. In the other order the 33 would go to the engine selected before.
         return u.PickItemText(kRenderEngineCombo, "FORM RENDERING") && u.DragTrackbar(kBlackLevelTrackbar, 33);
       },
       [](const twl::DriverSettings& s) {
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonRenderEngine), 2);
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonBlackLevel[2]), 33);
         // The slots of the other two engines must keep their defaults, 90 and 80.
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonBlackLevel[0]), 90);
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonBlackLevel[1]), 80);
       },
       kBlackLevelLabel, "33%"},
      {"the other colour adjustments and the correction engine's white level and brightness", kRenderPage,
       [](User& u) {
         // No engine is picked here, so the levels go to slot 0, the default engine. The colour
         // trackbars take signed positions: -60 is stored as -60, without the shift by 100 that
         // the density needs.
         return u.DragTrackbar(kGreenTrackbar, 30) && u.DragTrackbar(kBlueTrackbar, -60) &&
                u.DragTrackbar(kWhiteLevelTrackbar, 40) && u.DragTrackbar(kBrightnessTrackbar, 70);
       },
       [](const twl::DriverSettings& s) {
         EXPECT_EQ(twl::testing::ValueOf(s.Rgb2GscGreenAdjustment), 30);
         EXPECT_EQ(twl::testing::ValueOf(s.Rgb2GscBlueAdjustment), -60);
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonWhiteLevel[0]), 40);
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonBrightness[0]), 70);
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonBrightness[1]), -20);
       },
       kWhiteLevelLabel, "40%"},
      {"switching engines shows each engine's levels", kRenderPage,
       [](User& u) {
         // The two position checks sit in the middle of the chain on purpose: after the switch the
         // trackbars must already show engine 1's own 80 and -20 before anything is dragged. A
         // wrong position makes the whole action fail.
         return u.PickItemText(kRenderEngineCombo, "RANDOMIZED RENDERING") && u.Position(kBlackLevelTrackbar) == 80 &&
                u.Position(kBrightnessTrackbar) == -20 && u.DragTrackbar(kContrastTrackbar, -40) &&
                u.DragTrackbar(kRedTrackbar, 25);
       },
       [](const twl::DriverSettings& s) {
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonRenderEngine), 1);
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonContrast[1]), -40);
         EXPECT_EQ(twl::testing::ValueOf(s.Gsc2MonContrast[0]), 0);
         EXPECT_EQ(twl::testing::ValueOf(s.Rgb2GscRedAdjustment), 25);
       },
       kContrastLabel, "-40%"},
      {"a pre-print text stops at 99 characters", kEscapePage,
       [&](User& u) { return u.Type(kPrePrintEdit, long_text) && u.Focus(kPostPrintEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(std::string(s.PrePrintEscapeCmd), std::string(99, 'A')); }},
      {"a post-print text", kEscapePage,
       [](User& u) { return u.Type(kPostPrintEdit, "[1B F0 06 01 02]") && u.Focus(kPrePrintEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(std::string(s.PostPrintEscapeCmd), "[1B F0 06 01 02]"); }},
      {"log age 9", kOptionsPage,
       [](User& u) { return TypeAndLeave(u, kMaxLoggingTimeEdit, "9", kMaxDataSizeEdit); },
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxLoggingTime), 7); }, kMaxLoggingTimeEdit, "7"},
      {"log size 70000 and traffic-only logging", kOptionsPage,
       [](User& u) {
         return TypeAndLeave(u, kMaxDataSizeEdit, "70000", kMaxLoggingTimeEdit) &&
                u.PickItemText(kDataLoggingCombo, "ENABLED (I/O ONLY)");
       },
       [](const twl::DriverSettings& s) {
         EXPECT_EQ(twl::testing::ValueOf(s.MaxDataSize), 65535);
         EXPECT_EQ(twl::testing::ValueOf(s.DataLogging), 1);
         EXPECT_EQ(twl::testing::ValueOf(s.DataLoggingIoOnly), 1);
       },
       kMaxDataSizeEdit, "65535"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the defaults. Without this, the second "70000" case would find 65535
    // already stored and could pass without doing anything. The result is ignored, since there may
    // be no record yet.
    Twl_Tb_Reg_DeletePrinterDataInRegistry(spl::testing::kPrinterName, "TREVALO-SETTINGS");
    OpenSheet sheet(spl::testing::kPrinterName);
    ASSERT_NE(sheet.properties(), nullptr);
    User& user = sheet.user();
    ASSERT_TRUE(sheet.ShowPage(c.page));
    // Opening has already written the normalised record, yet the sheet must not count that as a
    // change by the person.
    EXPECT_FALSE(user.Enabled(PropertySheet::kApplyId));
    ASSERT_TRUE(c.act(user));
    if (c.shown_id) {
      // Compared before Apply, so the edit has to show its corrected value when it is left and not
      // just after saving.
      EXPECT_EQ(user.Text(c.shown_id), c.shown_text);
    }
    // Every change is reported to the sheet.
    EXPECT_TRUE(user.Enabled(PropertySheet::kApplyId));
    ASSERT_TRUE(user.Click(PropertySheet::kApplyId));
    // Read while the sheet is still open, so the values come from Apply itself. The cancel at the
    // end of the loop body comes later.
    c.check(Stored());
  }
}

// Enter ends the sheet as OK while the focus is still in the edit being
// typed in: what was typed counts, by the rule the edit applies when left.
TEST_F(UserInterfacePluginTest, EnterKeepsTheValueStillBeingTyped) {
  const struct {
    int page;
    int edit;
    const char* typed;
    std::function<void(const twl::DriverSettings&)> check;
  } cases[] = {
      {kPaperPage, kPresentationTimeoutEdit, "0",
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.PresentationTimeout), 1); }},
      {kPaperPage, kMaxLengthEdit, "70000",
       [](const twl::DriverSettings& s) { EXPECT_EQ(twl::testing::ValueOf(s.MaxPaperLength), 65535); }},
      {kEscapePage, kPrePrintEdit, "[1B F0]",
       [](const twl::DriverSettings& s) { EXPECT_EQ(std::string(s.PrePrintEscapeCmd), "[1B F0]"); }},
  };
  // The record is not deleted between these cases, which works because each one edits a different
  // field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    OpenSheet sheet(spl::testing::kPrinterName);
    ASSERT_NE(sheet.properties(), nullptr);
    ASSERT_TRUE(sheet.ShowPage(c.page));
    // The focus is deliberately not moved away afterwards, so the value has not yet been through
    // the rule for leaving the edit when Enter arrives.
    ASSERT_TRUE(sheet.user().ReplaceText(c.edit, c.typed));
    // PressEnter returns after the sheet has been finished, so the record read next is the final
    // one.
    EXPECT_EQ(sheet.PressEnter(), platform::ui::kIdOk);
    c.check(Stored());
  }
}

TEST_F(UserInterfacePluginTest, OkWritesTheChangeAndCancelKeepsTheRecord) {
  {
    OpenSheet sheet(spl::testing::kPrinterName);
    ASSERT_TRUE(sheet.ShowPage(kPrinterPage));
    ASSERT_TRUE(sheet.user().DragTrackbar(kSpeedTrackbar, 300));
    // The destructor closes the sheet once more at the end of the block. That does nothing,
    // because the first Close has already let go of the properties.
    EXPECT_EQ(sheet.Close(platform::ui::kIdCancel), platform::ui::kIdCancel);
  }
  // 130 is the default written when the sheet opened, so the record exists but the dragged 300 was
  // dropped.
  EXPECT_EQ(twl::testing::ValueOf(Stored().PrintSpeed), 130);
  {
    OpenSheet sheet(spl::testing::kPrinterName);
    ASSERT_TRUE(sheet.ShowPage(kPrinterPage));
    ASSERT_TRUE(sheet.user().DragTrackbar(kSpeedTrackbar, 300));
    EXPECT_EQ(sheet.Close(platform::ui::kIdOk), platform::ui::kIdOk);
  }
  EXPECT_EQ(twl::testing::ValueOf(Stored().PrintSpeed), 300);
}

TEST_F(UserInterfacePluginTest, LoggingFolderComesFromTheFolderDialog) {
  // The responder answers the folder dialogs in the order queued. It is declared before the sheet
  // and therefore outlives it, so a dialog opened by the sheet always finds it.
  platform::ui::ScriptedResponder responder;
  platform::ui::ScopedResponder installed(&responder);
  const std::string folder = root_.path().string();
  responder.QueueFolderAnswer(std::nullopt);  // cancelled first: nothing changes
  responder.QueueFolderAnswer(folder);
  OpenSheet sheet(spl::testing::kPrinterName);
  User& user = sheet.user();
  ASSERT_TRUE(sheet.ShowPage(kOptionsPage));
  ASSERT_TRUE(user.Click(kLoggingDirectoryButton));
  EXPECT_EQ(user.Text(kLoggingDirectoryButton), "Select Path to Loggin Directory");
  EXPECT_FALSE(user.Enabled(PropertySheet::kApplyId));
  ASSERT_TRUE(user.Click(kLoggingDirectoryButton));
  // A cancelled dialog counts too. Two entries show that both clicks really asked, so the
  // unchanged text after the first click was not due to a dead button.
  ASSERT_EQ(responder.folder_dialogs().size(), 2u);
  EXPECT_EQ(user.Text(kLoggingDirectoryButton), folder);
  ASSERT_TRUE(user.Click(PropertySheet::kApplyId));
  EXPECT_EQ(std::string(Stored().DataLoggingDirectory), folder);
}

TEST_F(UserInterfacePluginTest, ClearSpoolerEmptiesThePrintersQueue) {
  {
    // The block ends the use of this printer handle before the jobs are counted and the sheet is
    // opened.
    spl::ScopedPrinter printer(spl::testing::kPrinterName, spl::PrinterAccess::kUse);
    spl::DocInfo1 doc{"queued", nullptr, "RAW"};
    ASSERT_NE(spl::StartDocPrinter(printer.get(), 1, &doc), 0u);
    uint32_t written = 0;
    ASSERT_TRUE(spl::WritePrinter(printer.get(), "x", 1, &written));
    ASSERT_TRUE(spl::EndDocPrinter(printer.get()));
  }
  // Without a job waiting here, the count of 0 at the end would prove nothing.
  ASSERT_EQ(Twl_Tb_Spl_GetSpoolerJobCount(spl::testing::kPrinterName), 1);
  OpenSheet sheet(spl::testing::kPrinterName);
  ASSERT_TRUE(sheet.ShowPage(kFeaturesPageIndex));
  ASSERT_TRUE(sheet.user().Click(kClearSpoolerButton));  // this user is an administrator of the machine
  EXPECT_EQ(Twl_Tb_Spl_GetSpoolerJobCount(spl::testing::kPrinterName), 0);
}

TEST(SettingsConversions, NumberTextsAndLabels) {
  // Leading blanks and a sign are accepted, and reading stops at the first character that is no
  // digit, so "-17x" gives -17. Numbers too large for 32 bits stop at the nearest limit instead of
  // wrapping round.
  const struct {
    const char* text;
    int32_t number;
  } numbers[] = {{"", 0},         {"abc", 0},     {"  42", 42},        {"-17x", -17}, {"+8", 8},
                 {"70000", 70000}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}};
  for (const auto& n : numbers) EXPECT_EQ(NumberOfText(n.text), n.number) << n.text;
  EXPECT_EQ(NumberOfText(std::string(2000, ' ') + "5"), 0);  // past what an edit's text is read to
  EXPECT_EQ(SignedPercentText(0), "+0%");
  EXPECT_EQ(SignedPercentText(-100), "-100%");
  // The position minus 100 is held within -100 to 100: -5 would give -105 and 250 would give 150,
  // so both end at the limits.
  EXPECT_EQ(DensityOfPosition(-5), -100);
  EXPECT_EQ(DensityOfPosition(250), 100);
  // 50 is the lowest speed; the upper limit of 350 is covered by the trackbar case above.
  EXPECT_EQ(SpeedOfPosition(10), 50);
  EXPECT_EQ(MaxLoggingTimeOfText("6"), 6);
  EXPECT_EQ(MaxLoggingTimeOfText("-1"), 0);
  // Values out of range fall back differently: an unknown engine selects item 2, an unknown cut
  // selects item 0, no cut.
  EXPECT_EQ(EngineItem(-1), 2);
  EXPECT_EQ(CutItem(3), 0);
}

}  // namespace
}  // namespace twl::ui_plugin

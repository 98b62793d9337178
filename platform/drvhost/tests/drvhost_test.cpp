/*
 * Drives plug-in loading, document rendering and whole print jobs against a recording plug-in and
 * judges them by what it leaves behind: lines in a text log, and one-letter markers in the spool
 * data. The log lives in the plug-in's own globals, so the tests open the same library a second
 * time to read and clear it. The render tests open a host, print small pages in bands of four rows
 * and compare log lines as exact text, so the plug-in's wording and these expectations have to
 * change together. The last test goes through driver and printer registration and looks at the
 * queued job instead.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/core/machine_root.h"
#include "platform/drvhost/plugin_module.h"
#include "platform/drvhost/print_job.h"
#include "platform/drvhost/render_host.h"
#include "platform/drvhost/tests/raster_page.h"
#include "platform/portmon/port_table.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/printers.h"
#include "platform/testing/scoped_machine_root.h"

namespace platform::drvhost {
namespace {

using namespace platform::com;
namespace spooler = platform::spooler;

// Keeps the recording plug-in loaded so its log outlives each host.
class RecordingPlugin {
 public:
  // Opening a library that is already loaded gives the same instance with its count raised, so the
  // log read here is the one the host's calls write to, whichever of the two loads it first.
  RecordingPlugin() : handle_(dlopen(TWL_RECORDING_PLUGIN, RTLD_NOW | RTLD_LOCAL)) {
    reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "RecordingPluginReset"));
    log_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "RecordingPluginLog"));
    dirty_bands_ = reinterpret_cast<void (*)(int)>(dlsym(handle_, "RecordingPluginDirtyBands"));
    // Drops lines and the blackening switch that an earlier test in this process may have left.
    reset_();
  }
  ~RecordingPlugin() {
    // Has to come before dlclose, since reset_ points into the library.
    reset_();
    dlclose(handle_);
  }
  void Reset() { reset_(); }
  // The plug-in blackens each band it is handed.
  void DirtyBands() { dirty_bands_(1); }
  // Copies the text at once: the pointer leads into the plug-in's string, which the next logged
  // line may move.
  std::string Log() const { return log_(); }
  // The added newline ties the match to the end of a log line but not to its start, so a prefix of
  // a longer line does not pass.
  bool Has(const std::string& line) const { return Log().find(line + "\n") != std::string::npos; }

 private:
  void* handle_;
  void (*reset_)() = nullptr;
  const char* (*log_)() = nullptr;
  void (*dirty_bands_)(int) = nullptr;
};

// A device mode of `orientation` with the plug-in's private part `part`.
std::vector<uint8_t> MakeDeviceMode(int16_t orientation, std::vector<uint8_t> part) {
  // The private bytes follow the public structure directly, and driver_extra tells their count.
  // Everything not set below stays zero.
  std::vector<uint8_t> block(sizeof(spooler::DeviceMode) + part.size(), 0);
  auto* mode = reinterpret_cast<spooler::DeviceMode*>(block.data());
  mode->layout_version = spooler::kDeviceModeLayoutVersion;
  mode->size = sizeof(spooler::DeviceMode);
  mode->driver_extra = static_cast<uint16_t>(part.size());
  mode->fields = spooler::kDmOrientation;
  mode->orientation = orientation;
  std::memcpy(block.data() + sizeof(spooler::DeviceMode), part.data(), part.size());
  return block;
}

// The part has 24 bytes whatever `size` claims, so a test can store a size field that lies: 200
// here still comes with 24 bytes.
std::vector<uint8_t> PrivatePart(uint32_t size, uint32_t signature, uint8_t fill) {
  std::vector<uint8_t> part(24, fill);
  std::memcpy(part.data(), &size, 4);
  std::memcpy(part.data() + 4, &signature, 4);
  return part;
}

TEST(PluginModuleTest, ObjectsAnswerTheirInterfacesAndCountReferences) {
  RecordingPlugin recording;
  auto module = PluginModule::Load(TWL_RECORDING_PLUGIN);
  ASSERT_TRUE(module);
  ComPtr<IPrintOemUni> plugin;
  ASSERT_EQ(module->CreateObject(CLSID_OEMRENDER, IID_IPrintOemUni, plugin.put()), S_OK);
  // One reference is held after creation: the object starts at 1, the interface query makes it 2
  // and the factory's release brings it back to 1. AddRef must therefore answer 2.
  EXPECT_EQ(plugin->vtable->AddRef(plugin.get()), 2u);
  EXPECT_EQ(plugin->vtable->Release(plugin.get()), 1u);
  EXPECT_EQ(module->CanUnloadNow(), S_FALSE) << "an object is alive";

  // Starts as a non-null value so that the null check below proves the failing call cleared it.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(plugin->vtable->QueryInterface(plugin.get(), &IID_IClassFactory, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(module->CreateObject(CLSID_OEMUI, IID_IPrintOemUni, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  // Gives up the last reference, which deletes the object and brings the plug-in's object count to
  // zero, so the module may now be unloaded.
  plugin.reset();
  EXPECT_EQ(module->CanUnloadNow(), S_OK);
}

TEST(PluginModuleTest, MissingOrForeignModulesAreRefusedWithAReason) {
  std::string message;
  EXPECT_FALSE(PluginModule::Load("/nonexistent/plugin.so", &message));
  EXPECT_NE(message.find("cannot load"), std::string::npos);
  // Read before the second load, which could replace the error code.
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  // A library that is no plug-in: it lacks DllGetClassObject.
  EXPECT_FALSE(PluginModule::Load(TWL_NON_PLUGIN_LIBRARY, &message));
  EXPECT_NE(message.find("DllGetClassObject"), std::string::npos);
}

// The recording plug-in is a member, so it is there before the test body starts and goes after the
// hosts local to that body are gone.
class RenderHostTest : public ::testing::Test {
 protected:
  // Width and length describe the paper itself and are not swapped for landscape; the orientation
  // in the device mode says how the page lies on it.
  DocumentSetup DocumentSetupOf(int16_t orientation, uint32_t width, uint32_t length) {
    DocumentSetup setup;
    setup.printer_name = u"Test";
    setup.document_name = u"Doc";
    setup.job_id = 7;
    setup.device_mode = MakeDeviceMode(orientation, PrivatePart(24, 0xFFFFFFFFu, 0xAB));
    setup.paper_width = width;
    setup.paper_length = length;
    // Small enough for short pages to need several bands: ten rows give bands of 4, 4 and 2.
    setup.band_height = 4;
    return setup;
  }
  RecordingPlugin recording_;
};

TEST_F(RenderHostTest, TwoPageDocumentRunsTheDriverFunctionsInOrder) {
  std::string message;
  {
    // The host lives in an inner block so that its tear-down lines are in the log before the log
    // is read.
    auto host = RenderHost::Open(TWL_RECORDING_PLUGIN, &message);
    ASSERT_TRUE(host) << message;
    EXPECT_EQ(host->signature(), 0xFFFFFFFFu);
    auto page = MakeTestPatternPage(16, 10);
    const Page* pages[] = {page.get(), page.get()};
    MemorySpoolSink sink;
    ASSERT_TRUE(host->PrintDocument(DocumentSetupOf(spooler::kOrientationPortrait, 16, 10), pages, sink, &message)) << message;
    // One D for the document, a P for each of the two pages and one E at the end. Bands and
    // SendPage add nothing to the spool.
    EXPECT_EQ(std::string(sink.data().begin(), sink.data().end()), "DPPE");
  }
  std::string log = recording_.Log();
  // Bring-up, then the document, then tear-down.
  const std::vector<std::string> order = {
      "PublishDriverInterface", "GetInfo 1", "GetInfo 3", "GetImplementedMethod ImageProcessing", "EnableDriver",
      "DevMode 1", "DevMode 2", "DevMode 3", "EnablePDEV", "StartDoc job=7", "StartPage", "StartBanding",
      "Band 16x4 at 0", "NextBand y=4", "Band 16x4 at 4", "NextBand y=8", "Band 16x2 at 8", "NextBand y=-1",
      "SendPage", "StartPage", "SendPage", "EndDoc", "DisablePDEV", "DisableDriver", "Destroyed"};
  size_t at = 0;
  for (const auto& step : order) {
    // Each search starts behind the previous match, so the steps must come in this order while
    // other lines may stand between them. That is why the second page's bands can be left out of
    // the list.
    const size_t found = log.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << log;
    at = found + step.size();
  }
  // "Band" is also part of "NextBand" and "StartBanding", so this rules out banding of any kind
  // after the document's end.
  EXPECT_EQ(recording_.Log().find("Band", log.find("EndDoc")), std::string::npos);
}

TEST_F(RenderHostTest, BandsAreRowsOfThePageAsTheApplicationDrewItInBothOrientations) {
  std::string message;
  auto host = RenderHost::Open(TWL_RECORDING_PLUGIN, &message);
  ASSERT_TRUE(host) << message;
  // Paper 8 dots across and 20 along, one black dot at the page's top-left
  // corner. A landscape device is described as the graphics engine does:
  // its horizontal count is the paper's length, and its bands are rows of
  // the landscape page; turning them onto the paper is the plug-in's work.
  struct Case {
    int16_t orientation;
    uint32_t page_width, page_height;
    const char* graphics;
    const char* first_band;
    const char* last_band;
  };
  // Pitch is three bytes a pixel: 8 across gives 24, 20 across gives 60. Twenty rows end with the
  // band at 16, eight rows with the band at 4. The dot makes the first band's first pixel 00,
  // while its last pixel stays FF.
  for (const Case& c : {Case{spooler::kOrientationPortrait, 8, 20, "EnablePDEV 8x20",
                             "Band 8x4 at 0 pitch=24 blank=0 first-row=00/FF",
                             "Band 8x4 at 16 pitch=24 blank=1 first-row=FF/FF"},
                        Case{spooler::kOrientationLandscape, 20, 8, "EnablePDEV 20x8",
                             "Band 20x4 at 0 pitch=60 blank=0 first-row=00/FF",
                             "Band 20x4 at 4 pitch=60 blank=1 first-row=FF/FF"}}) {
    // The host stays open for both cases; just the log starts afresh, so a line from the portrait
    // run cannot satisfy the landscape one.
    recording_.Reset();
    testing::RasterPage page(c.page_width, c.page_height);
    std::memset(page.pixel(0, 0), 0, 3);
    const Page* pages[] = {&page};
    MemorySpoolSink sink;
    ASSERT_TRUE(host->PrintDocument(DocumentSetupOf(c.orientation, 8, 20), pages, sink, &message)) << message;
    EXPECT_TRUE(recording_.Has(c.first_band)) << recording_.Log();
    EXPECT_TRUE(recording_.Has(c.last_band)) << recording_.Log();
    // The inner search stops at the "B" of the last band's line, behind its leading newline, so
    // the outer one can find later band lines only.
    EXPECT_EQ(recording_.Log().find("\nBand ", recording_.Log().find(c.last_band)), std::string::npos)
        << "no band after the page's last rows\n" << recording_.Log();
    // The private part in memory order: 24 as a little-endian word is 18000000, then the
    // signature, then sixteen fill bytes. It shows that the document's own part arrived and not
    // the plug-in's defaults.
    EXPECT_TRUE(recording_.Has(std::string(c.graphics) + " orientation=" + std::to_string(c.orientation) +
                               " private=18000000FFFFFFFFABABABABABABABABABABABABABABABAB"))
        << recording_.Log();
  }
  // A page drawn upright for the other orientation does not fit the paper.
  testing::RasterPage upright(8, 20);
  const Page* pages[] = {&upright};
  MemorySpoolSink sink;
  // On this paper a landscape page must be 20 across and 8 down; this one is 8 by 20.
  EXPECT_FALSE(host->PrintDocument(DocumentSetupOf(spooler::kOrientationLandscape, 8, 20), pages, sink, &message));
  EXPECT_NE(message.find("does not match"), std::string::npos);
}

// White paper: the page draws nothing on any band.
class WhitePaper final : public Page {
 public:
  WhitePaper(uint32_t width, uint32_t height) : Page(width, height) {}
  // Leaves the band's bytes untouched, so the white that the test looks for cannot come from the
  // page.
  bool DrawRows(uint32_t, uint32_t, std::span<uint8_t>, size_t) const override { return false; }
};

// A plug-in may work on the band it is handed: every band still comes white
// and marked blank where the pages draw nothing, also on the next page.
TEST_F(RenderHostTest, EveryBandComesWhiteAfterThePluginWorkedOnTheLastOne) {
  std::string message;
  auto host = RenderHost::Open(TWL_RECORDING_PLUGIN, &message);
  ASSERT_TRUE(host) << message;
  // Stays on until the next reset, so it covers both pages.
  recording_.DirtyBands();
  WhitePaper paper(8, 12);
  const Page* pages[] = {&paper, &paper};
  MemorySpoolSink sink;
  ASSERT_TRUE(host->PrintDocument(DocumentSetupOf(spooler::kOrientationPortrait, 8, 12), pages, sink, &message))
      << message;
  const std::string log = recording_.Log();
  int bands = 0;
  // The leading newline keeps "NextBand" lines out of the count.
  for (size_t at = log.find("\nBand "); at != std::string::npos; at = log.find("\nBand ", at + 1)) {
    // `at` is the newline before the line, so the text runs from at + 1 up to the next newline.
    const std::string line = log.substr(at + 1, log.find('\n', at + 1) - at - 1);
    // The plug-in logs a band before blackening it. Black left over from the previous band would
    // show as 00/00 here.
    EXPECT_NE(line.find("blank=1 first-row=FF/FF"), std::string::npos) << line;
    ++bands;
  }
  // Twelve rows make three bands of four, on two pages.
  EXPECT_EQ(bands, 6) << log;
}

TEST_F(RenderHostTest, StoredPrivatePartReachesThePluginOnlyWhenWhole) {
  std::string message;
  auto host = RenderHost::Open(TWL_RECORDING_PLUGIN, &message);
  ASSERT_TRUE(host) << message;
  auto whole = host->PluginDevMode(nullptr, PrivatePart(24, 0xFFFFFFFFu, 0x5A), &message);
  ASSERT_TRUE(whole);
  // The last byte of the part, which shows that the copy ran to its end.
  EXPECT_EQ((*whole)[23], 0x5A);
  // A size field beyond the stored bytes would make the plug-in read past
  // them: the defaults are kept instead.
  auto broken = PrivatePart(200, 0xFFFFFFFFu, 0x5A);
  auto defaults = host->PluginDevMode(nullptr, broken, &message);
  ASSERT_TRUE(defaults);
  // The stored part would give 0x5A here and 200 in the first byte; 0 and 24 are the plug-in's
  // defaults.
  EXPECT_EQ((*defaults)[23], 0x00);
  EXPECT_EQ((*defaults)[0], 24);
}

TEST(PrintJobTest, PictureBecomesOneSpoolerJobThroughTheDriversPlugin) {
  platform::testing::ScopedMachineRoot root;
  // The line leads to a device that does not exist; the test counts on the job still being queued
  // when it lists the jobs.
  ASSERT_TRUE(portmon::SetPortTransport("COM1:", "serial:/dev/twl-no-such-line"));
  const auto drivers = MachineFolderPath(MachineFolder::kPrinterDrivers);
  // The copy is a separate library with its own log, so this test judges the plug-in by the size
  // of the job.
  std::filesystem::copy_file(TWL_RECORDING_PLUGIN, drivers / "Twl_UniDrv_x64.dll");
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it. The private-devmode bytes equal the plug-in's defaults: 24, the signature,
  // 1 and twelve zero bytes.
  std::ofstream(drivers / "Twl_M37_x64.gpd") << "model-data 1\nresolution 203\nbin 15 \"M37 DEFAULT\"\n"
                                                "paper 257 \"M37: 80mm x 20mm\" 800 200\n"
                                                "private-devmode 18000000 FFFFFFFF 01000000 000000000000000000000000\n";
  spooler::DriverInfo3 driver{};
  driver.version = spooler::kDriverVersion3;
  driver.name = "Quarnholt Trevalo M37";
  driver.environment = spooler::kEnvironmentX64;
  driver.driver_path = "Twl_UniDrv_x64.dll";
  driver.data_file = "Twl_M37_x64.gpd";
  driver.config_file = "Twl_UniDrv_x64.dll";
  // Comes before AddPrinter, which refers to the driver by name.
  ASSERT_TRUE(spooler::AddPrinterDriver(nullptr, 3, &driver)) << GetLastError();
  spooler::PrinterInfo2 info{};
  info.printer_name = "M37";
  info.port_name = "COM1:";
  info.driver_name = driver.name;
  spooler::ScopedPrinter added(spooler::AddPrinter(nullptr, 2, &info));
  ASSERT_TRUE(added) << GetLastError();

  // No picture is set, and the job is then expected under the name "Test pattern".
  PrintRequest request;
  request.printer_name = "M37";
  std::string message;
  const auto job_id = PrintOnPrinter(request, &message);
  ASSERT_TRUE(job_id) << message;

  uint8_t buffer[4096];
  uint32_t needed = 0, returned = 0;
  ASSERT_TRUE(spooler::EnumJobs(added.get(), 0, 10, 1, buffer, sizeof buffer, &needed, &returned));
  ASSERT_EQ(returned, 1u);
  const auto* job = reinterpret_cast<const spooler::JobInfo1*>(buffer);
  EXPECT_EQ(job->job_id, *job_id);
  EXPECT_EQ(job->size, 3u) << "the markers D, P and E of one page";
  EXPECT_STREQ(job->document, "Test pattern");

  request.picture = "/nonexistent/picture.png";
  EXPECT_FALSE(PrintOnPrinter(request, &message));
  request.printer_name = "No such printer";
  EXPECT_FALSE(PrintOnPrinter(request, &message));
  // The first job is still listed, so a count of one means that neither failed print added
  // another.
  ASSERT_TRUE(spooler::EnumJobs(added.get(), 0, 10, 1, buffer, sizeof buffer, &needed, &returned));
  EXPECT_EQ(returned, 1u) << "failed prints leave no job";
}

}  // namespace
}  // namespace platform::drvhost

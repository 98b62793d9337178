// The rendering plug-in module as the universal printer driver meets it:
// loaded from its file, its objects created through the factory, and whole
// documents printed through the driver host.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Twl-UniDrv/page_raster.h"
#include "Twl-UniDrv/tests/page_stream_support.h"
#include "platform/core/last_error.h"
#include "platform/drvhost/plugin_module.h"
#include "platform/drvhost/render_host.h"
#include "platform/drvhost/rendering_abi.h"
#include "platform/drvhost/tests/raster_page.h"

namespace {

using namespace platform::drvhost;
namespace com = platform::com;
namespace spooler = platform::spooler;
using platform::drvhost::testing::RasterPage;
using twl::unidrv::test_support::Bytes;

PluginModule LoadPlugin() {
  std::string message;
  auto module = PluginModule::Load(TWL_UNIDRV_PLUGIN, &message);
  if (!module) ADD_FAILURE() << message;
  return std::move(*module);
}

// Each test gets a freshly loaded module and one plug-in object with a single reference. Members
// are destroyed in reverse order, so plugin_ is released while the module holding its code is
// still loaded; declaring module_ after plugin_ would have the release run in an unloaded module.
class PluginObjectTest : public ::testing::Test {
 protected:
  // The fatal assertions matter here: when SetUp fails fatally, the test body is skipped, so
  // table() is not called on an empty plugin_.
  void SetUp() override {
    ASSERT_EQ(module_.CreateObject(com::CLSID_OEMRENDER, com::IID_IPrintOemUni, plugin_.put()), com::S_OK);
    ASSERT_TRUE(plugin_);
  }
  // Lent without AddRef, so the counts the tests expect start from the one reference that plugin_
  // holds.
  IPrintOemUni* plugin() { return plugin_.get(); }
  const IPrintOemUniVtbl& table() { return *plugin_->vtable; }

  PluginModule module_ = LoadPlugin();
  com::ComPtr<IPrintOemUni> plugin_;
};

TEST(PluginFactoryTest, FactoryAnswersOnlyItsClassAndCountsLocks) {
  PluginModule module = LoadPlugin();
  // Starts as a non-null value so that the null check after the refused call shows the module
  // cleared the output itself.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(module.GetClassObject(com::CLSID_OEMUI, com::IID_IClassFactory, &object), com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  com::ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(module.GetClassObject(com::CLSID_OEMRENDER, com::IID_IClassFactory, factory.put()), com::S_OK);
  // The pointer in factory accounts for one reference and this call adds the second. The Release
  // that follows takes the count back to 1, leaving the last reference for the ComPtr to drop.
  EXPECT_EQ(factory->vtable->AddRef(factory.get()), 2u) << "the module keeps no reference of its own";
  EXPECT_EQ(factory->vtable->Release(factory.get()), 1u);
  EXPECT_EQ(factory->vtable->QueryInterface(factory.get(), &com::IID_IPrintOemUni, &object), com::E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  // This outer object has a null vtable, so the refusal has to come without a call to any of its
  // methods.
  com::IUnknown outer{};
  EXPECT_EQ(factory->vtable->CreateInstance(factory.get(), &outer, &com::IID_IPrintOemUni, &object),
            com::CLASS_E_NOAGGREGATION);
  // The factory accepts the request as such, but the object it creates does not answer this
  // interface, so creation fails as a whole.
  EXPECT_EQ(factory->vtable->CreateInstance(factory.get(), nullptr, &com::IID_IClassFactory, &object),
            com::E_NOINTERFACE);
  EXPECT_EQ(object, nullptr) << "an object no interface was handed out for is freed";

  // The factory pointer is still held here, so a live factory reference alone does not keep the
  // module loaded. The two locks then count 1, 2, 1, 0: unloading is refused at 2 and still at 1,
  // and allowed again at 0, which a plain on/off flag would get wrong.
  EXPECT_EQ(module.CanUnloadNow(), com::S_OK);
  factory->vtable->LockServer(factory.get(), 1);
  factory->vtable->LockServer(factory.get(), 1);
  EXPECT_EQ(module.CanUnloadNow(), com::S_FALSE);
  factory->vtable->LockServer(factory.get(), 0);
  EXPECT_EQ(module.CanUnloadNow(), com::S_FALSE);
  factory->vtable->LockServer(factory.get(), 0);
  EXPECT_EQ(module.CanUnloadNow(), com::S_OK);
}

TEST_F(PluginObjectTest, ObjectAnswersItsInterfacesAndCountsReferences) {
  void* object = nullptr;
  ASSERT_EQ(table().QueryInterface(plugin(), &com::IID_IUnknown, &object), com::S_OK);
  EXPECT_EQ(object, plugin());
  // A successful query adds a reference that the caller has to give back; the remaining 1 is the
  // fixture's own.
  EXPECT_EQ(table().Release(plugin()), 1u);
  EXPECT_EQ(table().QueryInterface(plugin(), &com::IID_IPrintOemDriverUni, &object), com::E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  // Getting 2 here also shows that the failed query above added no reference.
  EXPECT_EQ(table().AddRef(plugin()), 2u);
  EXPECT_EQ(table().Release(plugin()), 1u);
}

// Names are matched whole and with their case: "imageprocessing" and "ImageProcessingX" are both
// turned down. The base interface's QueryInterface is not listed either, although the table has
// it.
TEST_F(PluginObjectTest, ImplementedMethodsAreExactlyTheListedNames) {
  const struct {
    const char* name;
    com::HRESULT answer;
  } cases[] = {
      {"DisableDriver", com::S_OK},       {"ImageProcessing", com::S_OK},   {"Compression", com::S_OK},
      {"TTYGetInfo", com::S_OK},          {"DevMode", com::S_OK},           {"PublishDriverInterface", com::S_FALSE},
      {"imageprocessing", com::S_FALSE},  {"QueryInterface", com::S_FALSE}, {"", com::S_FALSE},
      {"ImageProcessingX", com::S_FALSE},
  };
  for (const auto& c : cases) EXPECT_EQ(table().GetImplementedMethod(plugin(), c.name), c.answer) << c.name;
  // Being listed and doing work are separate things: "Compression" is answered with S_OK above,
  // yet the call itself returns E_NOTIMPL.
  EXPECT_EQ(table().Compression(plugin(), nullptr, nullptr, nullptr, 0, 0, nullptr), com::E_NOTIMPL);
  // Any value other than 0 would do; it makes the later check show that the callback wrote its
  // result.
  int32_t result = 7;
  EXPECT_EQ(table().CommandCallback(plugin(), nullptr, 1, 0, nullptr, &result), com::S_OK);
  EXPECT_EQ(result, 0);
}

// A known query reports the size it needs even when it fails: the signature with a 2-byte buffer
// gives needed = 4 and an insufficient-buffer error, while the buffer stays zero. The publisher
// query reports 8 and fails without setting an error code, and the unknown mode 2 reports 0.
TEST_F(PluginObjectTest, InfoQueriesAnswerSizesAndErrors) {
  const struct {
    uint32_t mode;
    uint32_t size;
    com::HRESULT result;
    uint32_t needed;
    uint32_t value;
    uint32_t last_error;  // kErrorSuccess: left as it was
  } cases[] = {
      {kInfoSignature, 4, com::S_OK, 4, 0xFFFFFFFFu, platform::kErrorSuccess},
      {kInfoVersion, 8, com::S_OK, 4, 1, platform::kErrorSuccess},
      {kInfoSignature, 2, com::E_FAIL, 4, 0, platform::kErrorInsufficientBuffer},
      {kInfoVersion, 0, com::E_FAIL, 4, 0, platform::kErrorInsufficientBuffer},
      {kInfoPublisher, 64, com::E_FAIL, 8, 0, platform::kErrorSuccess},
      {2, 64, com::E_FAIL, 0, 0, platform::kErrorInvalidParameter},
  };
  for (const auto& c : cases) {
    uint32_t buffer[2] = {0, 0};
    uint32_t needed = 0;
    // The last error outlives a call, so it is reset for each case; otherwise a code left by the
    // previous case would hide that a call set none.
    platform::SetLastError(platform::kErrorSuccess);
    EXPECT_EQ(table().GetInfo(plugin(), c.mode, buffer, c.size, &needed), c.result) << c.mode;
    EXPECT_EQ(needed, c.needed) << c.mode;
    EXPECT_EQ(buffer[0], c.value) << c.mode;
    EXPECT_EQ(platform::GetLastError(), c.last_error) << c.mode;
  }
  uint32_t value = 0;
  platform::SetLastError(platform::kErrorSuccess);
  // The buffer is large enough here, so the failure comes from the missing size pointer alone.
  EXPECT_EQ(table().GetInfo(plugin(), kInfoSignature, &value, 4, nullptr), com::E_FAIL);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
}

// The plug-in's 24 bytes: size, signature, version and 12 bytes of fill.
Bytes Part(uint32_t size, uint32_t signature, uint32_t version, uint8_t fill) {
  // The fill goes in first and the three words then cover bytes 0 to 11, leaving bytes 12 to 23 as
  // fill. The size word is independent of the real length: Part(4000, ...) and Part(12, ...) are
  // both 24 bytes long and merely claim otherwise.
  Bytes part(24, fill);
  std::memcpy(part.data(), &size, 4);
  std::memcpy(part.data() + 4, &signature, 4);
  std::memcpy(part.data() + 8, &version, 4);
  return part;
}

TEST_F(PluginObjectTest, DeviceModePartIsSizedDefaultedConvertedAndMerged) {
  DevModeParams params{};
  params.size = sizeof params;
  ASSERT_EQ(table().DevMode(plugin(), kDevModeSize, &params), com::S_OK);
  EXPECT_EQ(params.buffer_size, 24u);

  // In each result the size is 24 and the version 1, whatever the parts said before; the input's
  // version 7 is not carried over. The cases differ in signature and private bytes. A short input
  // of 12 ends right after the three words, so bytes 12 to 15 become zero while 16 to 23 keep the
  // output's 0x11. Merge takes the input's private bytes 0xAB but puts the default signature in
  // place of 0x1234.
  const struct {
    const char* what;
    uint32_t mode;
    Bytes in;
    Bytes out_before;
    Bytes out_after;
  } cases[] = {
      {"default", kDevModeDefault, {}, Part(0, 0, 0, 0x55), Part(24, 0xFFFFFFFFu, 1, 0x55)},
      {"convert, same signature: the input's bytes", kDevModeConvert, Part(24, 0x1234, 7, 0xAB),
       Part(24, 0x1234, 1, 0x11), Part(24, 0x1234, 1, 0xAB)},
      {"convert, same signature, short input: the first private word is cleared", kDevModeConvert,
       Part(12, 0x1234, 7, 0xAB), Part(24, 0x1234, 1, 0x11),
       [] { Bytes b = Part(24, 0x1234, 1, 0x11); std::memset(b.data() + 12, 0, 4); return b; }()},
      {"convert, another signature keeps the output's private bytes", kDevModeConvert, Part(24, 0x1234, 7, 0xAB),
       Part(99, 0x9999, 5, 0x22), Part(24, 0xFFFFFFFFu, 1, 0x22)},
      {"convert, an oversized input never runs past the part", kDevModeConvert, Part(4000, 0x1234, 7, 0xAB),
       Part(4000, 0x1234, 1, 0x11), Part(24, 0x1234, 1, 0xAB)},
      {"merge ends at the defaults", kDevModeMerge, Part(24, 0x1234, 7, 0xAB), Part(24, 0x1234, 3, 0x11),
       Part(24, 0xFFFFFFFFu, 1, 0xAB)},
  };
  for (const auto& c : cases) {
    // A guard behind the part shows any write past its 24 bytes.
    Bytes out = c.out_before;
    out.resize(32, 0xEE);
    Bytes in = c.in;
    // Only the default case has no input, and it passes null rather than a pointer to an empty
    // buffer.
    params.private_in = in.empty() ? nullptr : in.data();
    params.private_out = out.data();
    ASSERT_EQ(table().DevMode(plugin(), c.mode, &params), com::S_OK) << c.what;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 24), c.out_after) << c.what;
    EXPECT_EQ(Bytes(out.begin() + 24, out.end()), Bytes(8, 0xEE)) << c.what;
  }

  platform::SetLastError(platform::kErrorSuccess);
  EXPECT_EQ(table().DevMode(plugin(), 5, &params), com::E_FAIL);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorInvalidParameter);
  EXPECT_EQ(table().DevMode(plugin(), kDevModeSize, nullptr), com::E_FAIL);
  params.private_in = nullptr;
  EXPECT_EQ(table().DevMode(plugin(), kDevModeConvert, &params), com::E_FAIL) << "nothing to convert from";
}

TEST_F(PluginObjectTest, EnableDriverListsTheHookTableInOrder) {
  DriverEnableData data{};
  ASSERT_EQ(table().EnableDriver(plugin(), kDriverEnableVersion, sizeof data, &data), com::S_OK);
  EXPECT_EQ(data.driver_version, 0x00010000u);
  const std::vector<uint32_t> expected = {12, 13, 19, 18, 20, 23, 14, 15, 16, 17, 31, 33, 32, 24, 35,
                                          34, 58, 57, 26, 27, 28, 53, 47, 37, 69, 70, 74, 71, 68};
  // Has to be fatal: the loop below runs to data.count and indexes expected with it, so a larger
  // count would read past the vector.
  ASSERT_EQ(data.count, expected.size());
  for (uint32_t i = 0; i < data.count; ++i) {
    EXPECT_EQ(data.entries[i].index, expected[i]) << i;
    EXPECT_NE(data.entries[i].function, nullptr) << i;
  }
  EXPECT_EQ(table().DisableDriver(plugin()), com::S_OK);
}

// What a device without a printer is flushed with: the plug-in's own
// fallback record.
twl::DriverSettings FallbackSettings() {
  // Both stream comparisons below build their expected bytes from these values, so they must match
  // the settings the plug-in prints with when it finds no printer. A change to the plug-in's
  // fallback has to be repeated here, or the expected streams no longer match.
  twl::DriverSettings s = twl::unidrv::test_support::DefaultSettings();
  const uint16_t black[] = {80, 80, 50};
  const uint16_t white[] = {20, 20, 0};
  for (int i = 0; i < 3; ++i) {
    s.Gsc2MonBlackLevel[i] = black[i];
    s.Gsc2MonWhiteLevel[i] = white[i];
  }
  s.InitiateFormFeed = 0;
  s.BundleCapacity = 0;
  s.PresentationTimeout = 30;
  s.CutterControlEndOfPage = 0;
  s.CutterControlEndOfDocument = 0;
  return s;
}

// A page with a diagonal bar, a grey block and a band-sized white gap, so
// dot lines, repeats and blank bands all occur.
std::unique_ptr<RasterPage> DrawPage(uint32_t width, uint32_t height, uint32_t seed) {
  // On a page of 96 by 300 dots with seed 1, the bar leaves the right edge after row 107, since
  // (95 + 7) / 9 is 11 and 11 covers rows 99 to 107. The block starts at row 226. Rows 108 to 225
  // stay untouched, which includes all of rows 128 to 191, one complete band of 64.
  auto page = std::make_unique<RasterPage>(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = page->pixel(x, y);
      // Integer division makes the bar a staircase of blocks up to 9 by 9 dots, and each step of
      // seed moves it 7 dots to the left, so two pages of one document differ.
      if (y < height / 2 && (x + seed * 7) / 9 == y / 9) p[0] = p[1] = p[2] = 0;
      if (y > height * 3 / 4 && x < width / 2) {
        // The first byte changes with the seed and the third with the column, so swapped pages or
        // mirrored columns give a different raster. The cast makes the column value wrap after 255
        // on wide pages.
        p[0] = static_cast<uint8_t>(40 * seed);
        p[1] = 120;
        p[2] = static_cast<uint8_t>(x);
      }
    }
  }
  return page;
}

// The block is zeroed and orientation is the single field flagged as set. PrintThroughHost
// overwrites the orientation value afterwards and relies on that flag being there already.
std::vector<uint8_t> PortraitDeviceMode() {
  std::vector<uint8_t> block(sizeof(spooler::DeviceMode), 0);
  auto* mode = reinterpret_cast<spooler::DeviceMode*>(block.data());
  mode->layout_version = spooler::kDeviceModeLayoutVersion;
  mode->size = sizeof(spooler::DeviceMode);
  mode->fields = spooler::kDmOrientation;
  mode->orientation = 1;
  return block;
}

// One set of rasters takes two ways: through the loaded plug-in and driver host into sink, and
// directly through a PageRaster into spool. Size and band height must be the same on both sides
// for the streams to be comparable byte for byte.
TEST(PluginPrintTest, TwoPageDocumentGivesExactlyThePageStreamOfTheSameRasters) {
  constexpr uint32_t kWidth = 96, kLength = 300, kBand = 64;
  const std::unique_ptr<RasterPage> drawn[] = {DrawPage(kWidth, kLength, 1), DrawPage(kWidth, kLength, 2)};
  const Page* pages[] = {drawn[0].get(), drawn[1].get()};

  std::string message;
  auto host = RenderHost::Open(TWL_UNIDRV_PLUGIN, &message);
  ASSERT_TRUE(host) << message;
  // The same signature and version that GetInfo answers and that a defaulted device mode part
  // carries.
  EXPECT_EQ(host->signature(), 0xFFFFFFFFu);
  EXPECT_EQ(host->version(), 1u);
  DocumentSetup setup;
  setup.device_mode = PortraitDeviceMode();
  setup.paper_width = kWidth;
  setup.paper_length = kLength;
  setup.band_height = kBand;
  MemorySpoolSink sink;
  ASSERT_TRUE(host->PrintDocument(setup, pages, sink, &message)) << message;

  // The same rasters straight into a page raster of their own.
  const twl::DriverSettings settings = FallbackSettings();
  const twl::DebugSettings debug{};
  twl::unidrv::test_support::RecordingSpool spool;
  const twl::unidrv::PageContext context{settings, debug, spool, {}};
  twl::unidrv::PageRaster raster(false, kWidth, kLength);
  for (size_t n = 0; n < std::size(pages); ++n) {
    // A page is written when the next one begins, so the flush comes before the new bands are fed.
    // The first round has nothing to write, the second writes page one, and EndDocument after the
    // loop writes page two.
    EXPECT_EQ(raster.FlushPage(context, false), n == 0 ? twl::unidrv::FlushOutcome::kNoPage
                                                       : twl::unidrv::FlushOutcome::kWritten);
    twl::unidrv::test_support::Picture picture(kWidth, kLength);
    for (uint32_t y = 0; y < kLength; ++y) {
      // Copies a whole row at three bytes a dot, keeping the byte order within each dot.
      std::memcpy(picture.pixel(0, static_cast<int32_t>(y)), drawn[n]->pixel(0, y), kWidth * 3);
    }
    ASSERT_TRUE(twl::unidrv::test_support::FeedBands(raster, picture, kBand));
  }
  EXPECT_EQ(raster.EndDocument(context), twl::unidrv::FlushOutcome::kWritten);

  const Bytes expected = spool.All();
  // Keeps the comparison below from passing on two empty or nearly empty streams.
  ASSERT_GT(expected.size(), 100u);
  EXPECT_EQ(sink.data(), expected);
  // Two page trailers, one closing presenter command at the very end.
  const Bytes closing = {0x1B, 0xF0, 0x10, 0x04, 0x01, 30, 0, 0};
  // Compared backwards from the last byte, so the eight closing bytes have to be the very end of
  // the stream with nothing after them.
  EXPECT_TRUE(std::equal(closing.rbegin(), closing.rend(), sink.data().rbegin()));
}

// The stream of `pages` printed through the plug-in by the driver host on
// paper `width` dots across and `length` along; false with `message` when the
// print fails.
bool PrintThroughHost(std::span<const Page* const> pages, int16_t orientation, uint32_t width, uint32_t length,
                      Bytes& stream, std::string& message) {
  // Each call opens its own host, so no state passes from one print to the next. If opening fails,
  // stream is left as it was; after a failed print it still receives whatever reached the sink.
  auto host = RenderHost::Open(TWL_UNIDRV_PLUGIN, &message);
  if (!host) return false;
  DocumentSetup setup;
  setup.device_mode = PortraitDeviceMode();
  reinterpret_cast<spooler::DeviceMode*>(setup.device_mode.data())->orientation = orientation;
  setup.paper_width = width;
  setup.paper_length = length;
  // Pages 40 and 20 rows long do not divide evenly by 16, so these prints end in a partial band.
  setup.band_height = 16;
  MemorySpoolSink sink;
  const bool printed = host->PrintDocument(setup, pages, sink, &message);
  stream = sink.data();
  return printed;
}

TEST(PluginPrintTest, LandscapePageComesOutTurnedAQuarterAcrossTheHead) {
  // Paper 64 dots across and 40 along: the landscape page is 40 wide and
  // 64 high. The device's raster is as wide as the paper, and holds the page
  // turned a quarter: page column x lands in raster row (39 - x), page row y
  // in raster column y.
  constexpr uint32_t kAcross = 64, kAlong = 40;
  // Width and height are swapped against the paper because this is the page as the application
  // draws it, before the turn.
  const auto page = DrawPage(kAlong, kAcross, 3);
  const Page* pages[] = {page.get()};
  Bytes stream;
  std::string message;
  ASSERT_TRUE(PrintThroughHost(pages, spooler::kOrientationLandscape, kAcross, kAlong, stream, message))
      << message;

  twl::unidrv::test_support::Picture turned(kAcross, kAlong);
  for (uint32_t y = 0; y < kAcross; ++y) {
    for (uint32_t x = 0; x < kAlong; ++x) {
      const uint8_t* p = page->pixel(x, y);
      // Page dot (0, 0) goes to column 0, row 39, and page dot (39, 63) to column 63, row 0: the
      // page's left edge becomes the last raster row, and its top edge the first raster column.
      turned.Set(static_cast<int32_t>(y), static_cast<int32_t>(kAlong - 1 - x), p[0], p[1], p[2]);
    }
  }
  const twl::DriverSettings settings = FallbackSettings();
  const twl::DebugSettings debug{};
  twl::unidrv::test_support::RecordingSpool spool;
  const twl::unidrv::PageContext context{settings, debug, spool, {}};
  twl::unidrv::PageRaster raster(false, kAcross, kAlong);
  ASSERT_TRUE(twl::unidrv::test_support::FeedBands(raster, turned, 16));
  // With a single page no flush is needed before feeding; ending the document writes it.
  EXPECT_EQ(raster.EndDocument(context), twl::unidrv::FlushOutcome::kWritten);
  EXPECT_EQ(stream, spool.All());
}

TEST(PluginPrintTest, APageWhoseRowsCannotBeDotLinesFailsThePrint) {
  // 2048 dots across make rows of 256 bytes: no dot line carries them. The
  // print fails at the page's flush, in the last page's EndDoc and in a
  // later page's StartPage alike, instead of ending as an empty ticket.
  const auto page = DrawPage(2048, 20, 1);
  const Page* pages[] = {page.get(), page.get()};
  // With one page the failure shows up at the document's end, with two when the second page
  // starts. The message names page 1 both times, since that is the page being flushed, not the one
  // being started.
  for (size_t count : {1u, 2u}) {
    Bytes stream;
    std::string message;
    EXPECT_FALSE(PrintThroughHost(std::span(pages, count), spooler::kOrientationPortrait, 2048, 20, stream, message));
    EXPECT_EQ(message, "page 1 could not be written as printer commands");
  }
}

}  // namespace

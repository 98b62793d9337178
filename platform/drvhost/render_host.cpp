/*
 * Hosts a rendering plug-in and drives it through whole documents. Open loads the module,
 * exchanges interfaces and collects the plug-in's hooks; PrintDocument then builds the device mode
 * and device object on its stack and brackets PrintPages with EnablePDEV and DisablePDEV.
 * PrintPages sends each page as white-backed bands to ImageProcessing and calls the document hooks
 * around them, falling back on the driver's own functions. Output travels the other way: the
 * plug-in calls CoreWriteSpoolBuffer, which finds the sink through the device object.
 */
#include "platform/drvhost/render_host.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/core/last_error.h"

namespace platform::drvhost {
namespace {

using com::E_FAIL;
using com::E_NOINTERFACE;
using com::E_NOTIMPL;
using com::E_POINTER;
using com::S_OK;

// The cast to unsigned prints the familiar form of a failure code: E_FAIL comes out as 0x80004005.
// Ten characters and the terminator fit the 16 bytes.
std::string HexResult(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(result));
  return text;
}

// The constant false lets bool functions write `return Fail(...)`; those returning a pointer or an
// optional call it for the message alone.
bool Fail(std::string* message, std::string text) {
  if (message) *message = std::move(text);
  return false;
}

// What the driver keeps per device context; reached from the device object.
struct HostDevice {
  SpoolSink* sink = nullptr;
  // Stays set once a write was refused. PrintDocument reads it at the end, so a lost write fails
  // the document even when the plug-in ignored the error.
  bool sink_failed = false;

  // Null when either the device object or its driver pointer is missing; CoreWriteSpoolBuffer then
  // reports 0 bytes written.
  static HostDevice* Of(DeviceObject* object) {
    return object && object->driver_device ? static_cast<HostDevice*>(object->driver_device) : nullptr;
  }
  // A write is all or nothing: the answer is `count` or 0, never a part. Null `bytes` are accepted
  // only with a count of 0.
  uint32_t Write(const void* bytes, uint32_t count) {
    if (!sink || (count && !bytes)) return 0;
    if (!sink->Write({static_cast<const uint8_t*>(bytes), count})) {
      sink_failed = true;
      return 0;
    }
    return count;
  }
};

// Both ways of writing end here: the table in the device object's driver_procs and the service
// interface's WriteSpoolBuffer.
uint32_t CoreWriteSpoolBuffer(DeviceObject* device, const void* bytes, uint32_t count) {
  HostDevice* host_device = HostDevice::Of(device);
  return host_device ? host_device->Write(bytes, count) : 0;
}
constexpr DriverProcs kDriverProcs = {CoreWriteSpoolBuffer};

// The driver's service interface, handed to the plug-in by
// PublishDriverInterface. Counted, since the plug-in keeps a reference.
struct DriverService {
  IPrintOemDriverUni interface;
  // The first reference belongs to whoever creates the service; Open hands it to the host's ComPtr
  // without adding another.
  std::atomic<uint32_t> references{1};

  static DriverService* Of(IPrintOemDriverUni* self) { return reinterpret_cast<DriverService*>(self); }

  static HRESULT QueryInterface(IPrintOemDriverUni* self, const Guid* iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!iid) return E_POINTER;
    if (*iid != com::IID_IUnknown && *iid != com::IID_IPrintOemDriverUni) return E_NOINTERFACE;
    AddRef(self);
    *object = self;
    return S_OK;
  }
  static uint32_t AddRef(IPrintOemDriverUni* self) { return ++Of(self)->references; }
  static uint32_t Release(IPrintOemDriverUni* self) {
    // The count is taken from the decrement itself. Reading `references` again would be wrong,
    // since another thread may have changed it or the object may already be deleted.
    const uint32_t left = --Of(self)->references;
    if (left == 0) delete Of(self);
    return left;
  }
  static HRESULT WriteSpoolBuffer(IPrintOemDriverUni*, DeviceObject* device, const void* bytes, uint32_t count,
                                  uint32_t* written) {
    // A refused write gives 0 bytes, so `written` becomes 0 and the result E_FAIL unless nothing
    // was asked for.
    const uint32_t done = CoreWriteSpoolBuffer(device, bytes, count);
    if (written) *written = done;
    return done == count ? S_OK : E_FAIL;
  }
  // This and the other E_NOTIMPL methods leave their out parameters untouched. They fill their
  // slots so that a plug-in calling one gets an error code instead of jumping through a null
  // pointer.
  static HRESULT GetDriverSetting(IPrintOemDriverUni*, void*, const char*, void*, uint32_t, uint32_t*, uint32_t*) {
    return E_NOTIMPL;
  }
  static HRESULT XMoveTo(IPrintOemDriverUni*, DeviceObject*, int32_t, uint32_t, int32_t*) { return E_NOTIMPL; }
  static HRESULT YMoveTo(IPrintOemDriverUni*, DeviceObject*, int32_t, uint32_t, int32_t*) { return E_NOTIMPL; }
  static HRESULT GetStandardVariable(IPrintOemDriverUni*, DeviceObject*, uint32_t, void*, uint32_t, uint32_t*) {
    return E_NOTIMPL;
  }
  static HRESULT GetGpdData(IPrintOemDriverUni*, DeviceObject*, uint32_t, void*, void*, uint32_t, uint32_t*) {
    return E_NOTIMPL;
  }
  static HRESULT UniTextOut(IPrintOemDriverUni*, Surface*, void*, void*, void*, void*, void*, void*, void*, Point*,
                            uint32_t) {
    return E_NOTIMPL;
  }
  static HRESULT WriteAbortBuffer(IPrintOemDriverUni*, DeviceObject*, const void*, uint32_t, uint32_t) {
    return E_NOTIMPL;
  }
  // The table is filled by position, so the order must be that of the interface's slots. AddRef
  // and Release share one signature, as do XMoveTo and YMoveTo; swapping either pair would still
  // compile.
  static constexpr IPrintOemDriverUniVtbl kVtable = {
      QueryInterface, AddRef,  Release,    GetDriverSetting, WriteSpoolBuffer, XMoveTo,
      YMoveTo,        GetStandardVariable, GetGpdData,       UniTextOut,       WriteAbortBuffer};

  DriverService() : interface{&kVtable} {}
};
// Of() casts the interface pointer straight back to the service, which works only while the
// interface is the first member.
static_assert(offsetof(DriverService, interface) == 0);

// The driver's own functions, which the plug-in's hooks pass on to. They
// have nothing to draw: the page reaches the plug-in as bands.
int32_t CoreStartDoc(Surface* surface, const char16_t*, uint32_t) { return surface ? 1 : 0; }
int32_t CoreStartPage(Surface* surface) { return surface ? 1 : 0; }
int32_t CoreSendPage(Surface* surface) { return surface ? 1 : 0; }
int32_t CoreEndDoc(Surface* surface, uint32_t) { return surface ? 1 : 0; }
// Non-zero means success, as in the other driver functions here; PrintPages stops at a 0.
int32_t CoreStartBanding(Surface* surface, Point* origin) {
  if (!surface || !origin) return 0;
  *origin = {0, 0};
  return 1;
}
// The host steps through the bands itself; the chain only learns of it.
int32_t CoreNextBand(Surface* surface, Point* origin) { return surface && origin ? 1 : 0; }

// Erases the signature so that functions of different types fit one table. A caller must cast back
// to the exact type before the call, as PrintPages does for each index.
template <typename Function>
DriverFunction AsDriverFunction(Function function) {
  return reinterpret_cast<DriverFunction>(function);
}

// The driver's enable data: what the plug-in's hooks call on.
struct CoreFunctions {
  DriverFunctionEntry entries[6] = {
      {kIndexStartDoc, AsDriverFunction(&CoreStartDoc)},         {kIndexStartPage, AsDriverFunction(&CoreStartPage)},
      {kIndexSendPage, AsDriverFunction(&CoreSendPage)},         {kIndexEndDoc, AsDriverFunction(&CoreEndDoc)},
      {kIndexStartBanding, AsDriverFunction(&CoreStartBanding)}, {kIndexNextBand, AsDriverFunction(&CoreNextBand)}};
  // Points into this same object, so a CoreFunctions must stay where it was made: a copy would
  // still refer to the first one's entries.
  DriverEnableData data{kDriverEnableVersion, 6, entries};
};

// Returns null for an index outside the six entries. PrintPages asks only for indices listed
// there, so it can call the result unchecked.
DriverFunction CoreFunction(uint32_t index) {
  static CoreFunctions core;
  for (const auto& entry : core.entries) {
    if (entry.index == index) return entry.function;
  }
  return nullptr;
}

// Methods the plug-in must offer for the host to print through it.
constexpr const char* kRequiredMethods[] = {"DevMode", "EnableDriver", "EnablePDEV", "DisablePDEV",
                                            "DisableDriver", "ImageProcessing"};
// The plug-in's enable data is read with a bound: a broken table cannot
// make the host read far.
constexpr uint32_t kMaxHookEntries = 256;

// Rounds a row of 24-bit pixels up to a multiple of four bytes: 575 pixels take 1725 bytes and get
// a pitch of 1728, while 576 pixels fill 1728 exactly.
uint32_t Pitch(uint32_t width) { return (width * 24 + 31) / 32 * 4; }

// The pixels of every row of `band`, not the padding after them.
void WhitenPixels(std::span<uint8_t> band, size_t pitch, size_t row_bytes) {
  for (size_t row = 0; row + row_bytes <= band.size(); row += pitch) std::memset(&band[row], 0xFF, row_bytes);
}

// Only the pixel bytes are compared. The padding is zero, so including it would make a white band
// look printed whenever the pitch exceeds the row.
bool PixelsAreWhite(std::span<const uint8_t> band, size_t pitch, size_t row_bytes, uint32_t rows) {
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* row = &band[r * pitch];
    if (!std::all_of(row, row + row_bytes, [](uint8_t byte) { return byte == 0xFF; })) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<RenderHost> RenderHost::Open(const std::filesystem::path& path, std::string* message) {
  auto module = PluginModule::Load(path, message);
  if (!module) return nullptr;
  // From here on an early return destroys the host, which releases whatever it has taken so far
  // and then the module.
  std::unique_ptr<RenderHost> host(new RenderHost(std::move(*module)));
  const std::string name = path.filename().string();

  HRESULT result = host->module_.CreateObject(com::CLSID_OEMRENDER, com::IID_IPrintOemUni, host->plugin_.put());
  if (com::Failed(result) || !host->plugin_) {
    Fail(message, "plug-in " + name + " creates no rendering object (" + HexResult(result) + ")");
    return nullptr;
  }
  IPrintOemUni* plugin = host->plugin_.get();
  host->service_ = com::ComPtr<IPrintOemDriverUni>(&(new DriverService)->interface);
  // The cast holds because the table's first three slots are those of IUnknown. A plug-in that
  // wants to keep the service adds its own reference.
  result = plugin->vtable->PublishDriverInterface(plugin, reinterpret_cast<IUnknown*>(host->service_.get()));
  if (com::Failed(result)) {
    Fail(message, "plug-in " + name + " refuses the driver's service interface (" + HexResult(result) + ")");
    return nullptr;
  }
  uint32_t value = 0;
  uint32_t needed = 0;
  result = plugin->vtable->GetInfo(plugin, kInfoSignature, &value, sizeof value, &needed);
  // `needed` must match as well: a successful answer of another size would leave `value`
  // incomplete or not a 32-bit number.
  if (com::Failed(result) || needed != sizeof value) {
    Fail(message, "plug-in " + name + " gives no signature (" + HexResult(result) + ")");
    return nullptr;
  }
  host->signature_ = value;
  result = plugin->vtable->GetInfo(plugin, kInfoVersion, &value, sizeof value, &needed);
  if (com::Failed(result) || needed != sizeof value) {
    Fail(message, "plug-in " + name + " gives no version (" + HexResult(result) + ")");
    return nullptr;
  }
  host->version_ = value;
  for (const char* method : kRequiredMethods) {
    // S_OK is compared exactly, because S_FALSE is also a success code and would otherwise pass as
    // "implemented".
    if (plugin->vtable->GetImplementedMethod(plugin, method) != S_OK) {
      Fail(message, "plug-in " + name + " does not implement " + method);
      return nullptr;
    }
  }
  DriverEnableData hooks{};
  result = plugin->vtable->EnableDriver(plugin, kDriverEnableVersion, sizeof hooks, &hooks);
  if (com::Failed(result)) {
    Fail(message, "plug-in " + name + " fails EnableDriver (" + HexResult(result) + ")");
    return nullptr;
  }
  // Checked before any entry is read. An empty table may have a null pointer, since then nothing
  // is read from it.
  if (hooks.count > kMaxHookEntries || (hooks.count && !hooks.entries)) {
    // EnableDriver has succeeded but hooks_ is still empty, and the destructor skips DisableDriver
    // in that state, so it is called here.
    host->plugin_->vtable->DisableDriver(host->plugin_.get());
    Fail(message, "plug-in " + name + " lists a broken hook table");
    return nullptr;
  }
  for (uint32_t i = 0; i < hooks.count; ++i) {
    const DriverFunctionEntry& entry = hooks.entries[i];
    // Entries with an index out of range or a null function are skipped, leaving the driver's own
    // function in force. If an index appears twice, the later entry wins.
    if (entry.index < kDriverFunctionIndexLimit && entry.function) host->hooks_[entry.index] = entry.function;
  }
  return host;
}

RenderHost::~RenderHost() {
  if (plugin_ && !hooks_.empty()) plugin_->vtable->DisableDriver(plugin_.get());
  // The plug-in object goes first, while its module is still mapped: its Release is code of that
  // module. The member module_ is destroyed only after this body, and can then see that the object
  // is gone.
  plugin_.reset();
  service_.reset();
}

// The plug-in's hook takes precedence over the driver's function for the same index.
DriverFunction RenderHost::Function(uint32_t index) const {
  const auto hook = hooks_.find(index);
  return hook != hooks_.end() ? hook->second : CoreFunction(index);
}

// Builds the plug-in's private device-mode part in up to three calls on one parameter block: ask
// for the size, fill in defaults, then convert the stored part over them. Without a usable stored
// part the defaults are the result.
std::optional<std::vector<uint8_t>> RenderHost::PluginDevMode(const platform::spooler::DeviceMode* public_mode,
                                                              std::span<const uint8_t> stored,
                                                              std::string* message) {
  IPrintOemUni* plugin = plugin_.get();
  DevModeParams params{};
  params.size = sizeof params;
  params.public_in = public_mode;
  HRESULT result = plugin->vtable->DevMode(plugin, kDevModeSize, &params);
  // The size comes from the plug-in and decides the allocation, so it must hold at least the
  // header and stay within 65535 bytes.
  if (com::Failed(result) || params.buffer_size < sizeof(PrivateDevModeHeader) || params.buffer_size > 65535) {
    Fail(message, "the plug-in gives no size for its device-mode part (" + HexResult(result) + ")");
    return std::nullopt;
  }
  std::vector<uint8_t> part(params.buffer_size, 0);
  params.private_out = part.data();
  result = plugin->vtable->DevMode(plugin, kDevModeDefault, &params);
  if (com::Failed(result)) {
    Fail(message, "the plug-in gives no default device-mode part (" + HexResult(result) + ")");
    return std::nullopt;
  }
  // A stored part is handed over only when its own size lies within the
  // bytes stored: the plug-in copies as many bytes as that field says.
  PrivateDevModeHeader header{};
  // Copied out rather than read in place, since the stored bytes need not be aligned for the
  // header. With too few bytes the header stays zero.
  if (stored.size() >= sizeof header) std::memcpy(&header, stored.data(), sizeof header);
  // For example, a size field of 300 in 200 stored bytes fails the last test, and the defaults
  // stay.
  if (stored.size() >= sizeof header && header.size >= sizeof header && header.size <= stored.size()) {
    params.private_in = stored.data();
    result = plugin->vtable->DevMode(plugin, kDevModeConvert, &params);
    if (com::Failed(result)) {
      Fail(message, "the plug-in cannot convert the printer's device-mode part (" + HexResult(result) + ")");
      return std::nullopt;
    }
  }
  return part;
}

bool RenderHost::PrintDocument(const DocumentSetup& setup, std::span<const Page* const> pages, SpoolSink& sink,
                               std::string* message) {
  using platform::spooler::DeviceMode;
  // Comes before the cast below, because driver_extra is read from these bytes to find the length
  // of the private part.
  if (!platform::spooler::IsValidDeviceMode(setup.device_mode.data(), setup.device_mode.size())) {
    return Fail(message, "the document's device mode is not valid");
  }
  // A band height of 0 would keep the band loop in PrintPages from ever advancing.
  if (setup.paper_width == 0 || setup.paper_length == 0 || setup.paper_width > kMaxPageSide ||
      setup.paper_length > kMaxPageSide || setup.band_height == 0) {
    return Fail(message, "the paper or band size is out of range");
  }
  std::vector<uint8_t> public_copy(setup.device_mode.begin(), setup.device_mode.end());
  const auto* public_mode = reinterpret_cast<const DeviceMode*>(public_copy.data());
  // The orientation value counts only when its bit in `fields` is set; otherwise the page is taken
  // as portrait.
  const bool landscape = (public_mode->fields & platform::spooler::kDmOrientation) &&
                         public_mode->orientation == platform::spooler::kOrientationLandscape;
  auto plugin_part = PluginDevMode(
      public_mode, {platform::spooler::DeviceModePrivatePart(public_mode), public_mode->driver_extra}, message);
  if (!plugin_part) return false;

  // The device object holds bare pointers to this, to the plug-in's part and to the public copy.
  // All are locals of this function, so they outlive DisablePDEV but nothing may use the device
  // after the return.
  HostDevice host_device;
  host_device.sink = &sink;
  DeviceObject device{};
  device.size = sizeof device;
  device.driver_device = &host_device;
  device.printer = setup.printer;
  device.plugin_devmode = plugin_part->data();
  device.public_devmode = public_mode;
  device.driver_procs = &kDriverProcs;
  // A landscape device is described as the graphics engine describes one:
  // its surface is the page as the application draws it, so the horizontal
  // count is the paper's length. The plug-in turns the page onto the paper.
  const uint32_t page_width = landscape ? setup.paper_length : setup.paper_width;
  // Paper of 576 x 800 dots in landscape gives a surface 800 wide and 576 high.
  const uint32_t page_height = landscape ? setup.paper_width : setup.paper_length;
  Surface surface{sizeof(Surface), &device, static_cast<int32_t>(page_width), static_cast<int32_t>(page_height)};

  GraphicsInfo graphics{sizeof(GraphicsInfo), page_width, page_height, setup.dots_per_inch, setup.dots_per_inch, 24};
  DeviceInfo device_info{sizeof(DeviceInfo), 0, 24};
  // Declared here and not in a narrower scope so that the plug-in can call these functions through
  // core.data until DisablePDEV.
  CoreFunctions core;
  IPrintOemUni* plugin = plugin_.get();
  void* plugin_device = nullptr;
  HRESULT result = plugin->vtable->EnablePDEV(plugin, &device, setup.printer_name.c_str(), 0, nullptr,
                                              sizeof graphics, &graphics, sizeof device_info, &device_info,
                                              &core.data, &plugin_device);
  if (com::Failed(result)) return Fail(message, "the plug-in fails EnablePDEV (" + HexResult(result) + ")");
  // Must be stored before the first hook runs: hooks receive only the surface, and reach the
  // plug-in's own device through it.
  device.plugin_device = plugin_device;

  bool printed = PrintPages(device, surface, setup, pages, message);
  // Runs whether or not the pages printed, so each successful EnablePDEV is undone once.
  plugin->vtable->DisablePDEV(plugin, &device);
  // Tested after DisablePDEV, so a write refused during that call counts too. When printing has
  // already failed, its more precise message is kept.
  if (printed && host_device.sink_failed) printed = Fail(message, "the spool data could not be written");
  return printed;
}

bool RenderHost::PrintPages(DeviceObject& device, Surface& surface, const DocumentSetup& setup,
                            std::span<const Page* const> pages, std::string* message) {
  IPrintOemUni* plugin = plugin_.get();
  // Each lookup casts the function back to the type that belongs to its index; a mismatched pair
  // would compile but call with the wrong signature.
  const auto start_doc = reinterpret_cast<StartDocFunction>(Function(kIndexStartDoc));
  const auto start_page = reinterpret_cast<StartPageFunction>(Function(kIndexStartPage));
  const auto start_banding = reinterpret_cast<StartBandingFunction>(Function(kIndexStartBanding));
  const auto next_band = reinterpret_cast<NextBandFunction>(Function(kIndexNextBand));
  const auto send_page = reinterpret_cast<SendPageFunction>(Function(kIndexSendPage));
  const auto end_doc = reinterpret_cast<EndDocFunction>(Function(kIndexEndDoc));

  // The surface is the page as the application drew it; in landscape it
  // lies across the paper.
  const auto page_width = static_cast<uint32_t>(surface.width);
  const auto page_height = static_cast<uint32_t>(surface.height);
  // All pages are checked before the document starts, so a wrong page further back fails before
  // anything is printed.
  for (const Page* page : pages) {
    if (!page) return Fail(message, "a page is missing");
    if (page->width() != page_width || page->height() != page_height) {
      return Fail(message, "a page of " + std::to_string(page->width()) + " x " + std::to_string(page->height()) +
                               " dots does not match the paper's " + std::to_string(page_width) + " x " +
                               std::to_string(page_height));
    }
  }
  if (!start_doc(&surface, setup.document_name.c_str(), setup.job_id)) {
    return Fail(message, "the driver could not start the document");
  }

  // Bands are rows of the surface, from its top down, in either orientation.
  // One band's memory serves them all, the padding of its rows zero; its
  // pixels are made white again for every band, since a plug-in may work on
  // the band it is handed.
  const uint32_t pitch = Pitch(page_width);
  const size_t row_bytes = size_t{page_width} * 3;
  // For 576 dots and bands of 128 rows this is 1728 x 128 = 221184 bytes, however long the page
  // is.
  std::vector<uint8_t> band(size_t{pitch} * setup.band_height, 0);
  for (size_t page_number = 0; page_number < pages.size(); ++page_number) {
    const Page& page = *pages[page_number];
    // The plug-in writes the page before this one as the next page starts.
    if (!start_page(&surface)) {
      return Fail(message, page_number == 0 ? "the driver could not start the first page"
                                            : "page " + std::to_string(page_number) +
                                                  " could not be written as printer commands");
    }
    Point origin{0, 0};
    if (!start_banding(&surface, &origin)) return Fail(message, "StartBanding failed");
    for (uint32_t top = 0; top < page_height; top += setup.band_height) {
      // The last band may be shorter: 800 rows in bands of 128 give six full bands and one of 32
      // rows.
      const uint32_t rows = std::min(setup.band_height, page_height - top);
      WhitenPixels(band, pitch, row_bytes);
      // The pixels are scanned only when DrawRows drew something, which catches drawn areas that
      // are white themselves, such as a photo's white border.
      const bool blank = !page.DrawRows(top, rows, band, pitch) || PixelsAreWhite(band, pitch, row_bytes, rows);
      // Height and image size describe the rows in use, not the whole buffer: a last band of 32
      // rows at pitch 1728 is 55296 bytes.
      BitmapInfoHeader header{40, static_cast<int32_t>(page_width), static_cast<int32_t>(rows), 1, 24, 0,
                              rows * pitch, 0, 0, 0, 0};
      ImageProcessingParams params{sizeof(ImageProcessingParams), 1, nullptr, blank ? 1 : 0,
                                   {0, static_cast<int32_t>(top)}};
      uint8_t* result_band = nullptr;
      const HRESULT result =
          plugin->vtable->ImageProcessing(plugin, &device, band.data(), &header, nullptr, 0, &params, &result_band);
      if (com::Failed(result)) {
        // Bands are counted from 0 and pages from 1 in this message: top 256 with bands of 128 is
        // band 2.
        return Fail(message, "the plug-in refuses band " + std::to_string(top / setup.band_height) + " of page " +
                                 std::to_string(page_number + 1) + " (" + HexResult(result) + ")");
      }
      // Tells the hook where the next band starts, or -1 after the last. With 800 rows in bands of
      // 128 it gets 128, 256 and so on to 768, then -1. The loop keeps its own `top`, so a hook
      // that changes the point does not move it.
      origin = {0, top + rows < page_height ? static_cast<int32_t>(top + rows) : -1};
      if (!next_band(&surface, &origin)) return Fail(message, "NextBand failed");
    }
    if (!send_page(&surface)) return Fail(message, "SendPage failed");
  }
  // The plug-in writes the last page as the document ends.
  if (!end_doc(&surface, 0)) {
    // Names the last page, whose failure shows only now; a document without pages has none to
    // name.
    return Fail(message, pages.empty() ? "the driver could not end the document"
                                       : "page " + std::to_string(pages.size()) +
                                             " could not be written as printer commands");
  }
  return true;
}

}  // namespace platform::drvhost

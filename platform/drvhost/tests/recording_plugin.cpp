// A rendering plug-in for the host's tests: it records every call it gets
// in a log the tests read through RecordingPluginLog, hooks the document
// and page functions (passing each on to the driver's), and writes a marker
// into the spool at each: "D" at StartDoc through the service interface,
// "P" at StartPage and "E" at EndDoc through the device's spool write.
// Asked to, it blackens every band it is handed after logging it, as a
// plug-in that works on the band in place does.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/drvhost/rendering_abi.h"

namespace {

using namespace platform::drvhost;
using namespace platform::com;

// Shared by all objects of the module and kept until a reset, so lines written while an object is
// destroyed can still be read afterwards. Nothing locks it: calls have to come one at a time.
std::string g_log;
// Counts living Plugin objects, not factories. A reset leaves it alone, since objects may outlast
// the log.
std::atomic<int> g_objects{0};
bool g_dirty_bands = false;
// The driver's own functions by index, filled in by EnablePDEV. The hooks pass their calls on
// through it, so none of them may run before that.
DriverFunction g_core[kDriverFunctionIndexLimit] = {};

// The newline ends each entry; the tests rely on it to match whole line endings and to find where
// a line starts.
void Log(const std::string& line) { g_log += line + "\n"; }

DeviceObject* DeviceOf(Surface* surface) { return surface ? surface->device : nullptr; }

// `interface` must stay the first member: Of turns an interface pointer back into its Plugin by a
// plain cast. The count starts at 1 for whoever creates the object.
struct Plugin {
  IPrintOemUni interface;
  std::atomic<uint32_t> references{1};
  // A counted reference taken in PublishDriverInterface and given back when the object is
  // destroyed.
  IPrintOemDriverUni* service = nullptr;
};
Plugin* Of(IPrintOemUni* self) { return reinterpret_cast<Plugin*>(self); }

// Needs both earlier steps: EnablePDEV, which puts the Plugin into plugin_device, and
// PublishDriverInterface, which supplies the service.
int32_t HookStartDoc(Surface* surface, const char16_t* name, uint32_t job) {
  Log("StartDoc job=" + std::to_string(job) + " name-length=" + std::to_string(std::char_traits<char16_t>::length(name)));
  auto* plugin = static_cast<Plugin*>(DeviceOf(surface)->plugin_device);
  uint32_t written = 0;
  plugin->service->vtable->WriteSpoolBuffer(plugin->service, DeviceOf(surface), "D", 1, &written);
  // The table holds functions under one common type, so each hook casts its entry back to the true
  // signature before calling it.
  return reinterpret_cast<StartDocFunction>(g_core[kIndexStartDoc])(surface, name, job);
}
int32_t HookStartPage(Surface* surface) {
  Log("StartPage");
  // Written before the driver's StartPage runs, so the marker precedes whatever that function may
  // put into the spool.
  DeviceOf(surface)->driver_procs->write_spool_buffer(DeviceOf(surface), "P", 1);
  return reinterpret_cast<StartPageFunction>(g_core[kIndexStartPage])(surface);
}
// Logs without writing a marker, so a page adds a single letter to the spool, its P.
int32_t HookSendPage(Surface* surface) {
  Log("SendPage");
  return reinterpret_cast<SendPageFunction>(g_core[kIndexSendPage])(surface);
}
int32_t HookEndDoc(Surface* surface, uint32_t flags) {
  Log("EndDoc");
  // Written ahead of the driver's EndDoc, as nothing should go into the spool once the document is
  // closed.
  DeviceOf(surface)->driver_procs->write_spool_buffer(DeviceOf(surface), "E", 1);
  return reinterpret_cast<EndDocFunction>(g_core[kIndexEndDoc])(surface, flags);
}
int32_t HookStartBanding(Surface* surface, Point* origin) {
  Log("StartBanding");
  return reinterpret_cast<StartBandingFunction>(g_core[kIndexStartBanding])(surface, origin);
}
int32_t HookNextBand(Surface* surface, Point* origin) {
  // Logs the origin as it was handed in, before the driver's function can change it. For a page of
  // ten rows in bands of four these are 4, 8 and then -1 after the last band.
  Log("NextBand y=" + std::to_string(origin->y));
  return reinterpret_cast<NextBandFunction>(g_core[kIndexNextBand])(surface, origin);
}

// The host receives a pointer to this table and not a copy, so it has static lifetime.
DriverFunctionEntry g_hooks[] = {
    {kIndexStartDoc, reinterpret_cast<DriverFunction>(&HookStartDoc)},
    {kIndexStartPage, reinterpret_cast<DriverFunction>(&HookStartPage)},
    {kIndexSendPage, reinterpret_cast<DriverFunction>(&HookSendPage)},
    {kIndexEndDoc, reinterpret_cast<DriverFunction>(&HookEndDoc)},
    {kIndexStartBanding, reinterpret_cast<DriverFunction>(&HookStartBanding)},
    {kIndexNextBand, reinterpret_cast<DriverFunction>(&HookNextBand)},
};

HRESULT QueryInterface(IPrintOemUni* self, const Guid* iid, void** object) {
  *object = nullptr;
  // Both accepted ids lead to the same pointer, because the plug-in interface begins with the
  // slots of IUnknown. The caller gets a reference of its own.
  if (*iid != IID_IUnknown && *iid != IID_IPrintOemUni) return E_NOINTERFACE;
  ++Of(self)->references;
  *object = self;
  return S_OK;
}
uint32_t AddRef(IPrintOemUni* self) { return ++Of(self)->references; }
uint32_t Release(IPrintOemUni* self) {
  // Kept in a local because the object may be gone by the time the count is returned.
  const uint32_t left = --Of(self)->references;
  if (left == 0) {
    Log("Destroyed");
    // Must precede the delete, since the service pointer is stored in the object.
    if (Of(self)->service) Of(self)->service->vtable->Release(Of(self)->service);
    delete Of(self);
    --g_objects;
  }
  return left;
}
HRESULT GetInfo(IPrintOemUni*, uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) {
  Log("GetInfo " + std::to_string(mode));
  *needed = 4;
  // The needed size is already set here, so a caller with too small a buffer gets E_FAIL but still
  // learns that 4 bytes are wanted.
  if (size < 4) return E_FAIL;
  // Modes other than the signature all answer 1.
  const uint32_t value = mode == kInfoSignature ? 0xFFFFFFFFu : 1u;
  std::memcpy(buffer, &value, 4);
  return S_OK;
}
// Serves three steps: tell the size, fill in defaults, take over a stored part. Other modes
// succeed and change nothing.
HRESULT DevMode(IPrintOemUni*, uint32_t mode, DevModeParams* params) {
  Log("DevMode " + std::to_string(mode));
  const uint32_t defaults[6] = {24, 0xFFFFFFFFu, 1, 0, 0, 0};
  if (mode == kDevModeSize) params->buffer_size = 24;
  if (mode == kDevModeDefault) std::memcpy(params->private_out, defaults, 24);
  // Copies 24 bytes without looking at the size field inside, so the caller must make sure that
  // the stored part really has them.
  if (mode == kDevModeConvert) std::memcpy(params->private_out, params->private_in, 24);
  return S_OK;
}
HRESULT EnableDriver(IPrintOemUni*, uint32_t, uint32_t, DriverEnableData* data) {
  Log("EnableDriver");
  data->driver_version = kDriverEnableVersion;
  data->count = sizeof g_hooks / sizeof g_hooks[0];
  data->entries = g_hooks;
  return S_OK;
}
HRESULT DisableDriver(IPrintOemUni*) {
  Log("DisableDriver");
  return S_OK;
}
// Logs what the device was set up with and exchanges the two sides' pointers: the driver's
// functions go into g_core, and the plug-in itself becomes the device's plug-in data.
HRESULT EnablePDEV(IPrintOemUni* self, DeviceObject* device, const char16_t*, uint32_t, void*, uint32_t,
                   GraphicsInfo* graphics, uint32_t, DeviceInfo*, DriverEnableData* core, void** plugin_device) {
  std::string privately;
  const auto* bytes = static_cast<const uint8_t*>(device->plugin_devmode);
  char hex[4];
  // Bytes are written in memory order, so a size field of 24 appears as 18000000.
  for (int i = 0; i < 24; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    privately += hex;
  }
  Log("EnablePDEV " + std::to_string(graphics->horizontal_resolution) + "x" +
      std::to_string(graphics->vertical_resolution) + " orientation=" +
      std::to_string(device->public_devmode->orientation) + " private=" + privately);
  // Indexes are taken as given and must lie below kDriverFunctionIndexLimit, the length of g_core.
  for (uint32_t i = 0; i < core->count; ++i) g_core[core->entries[i].index] = core->entries[i].function;
  *plugin_device = self;  // the hooks find the service through it
  return S_OK;
}
HRESULT DisablePDEV(IPrintOemUni*, DeviceObject*) {
  Log("DisablePDEV");
  return S_OK;
}
// Succeeds without leaving a line in the log.
HRESULT ResetPDEV(IPrintOemUni*, DeviceObject*, DeviceObject*) { return S_OK; }
HRESULT PublishDriverInterface(IPrintOemUni* self, IUnknown* driver) {
  Log("PublishDriverInterface");
  // A repeated call is logged but keeps the first service, so there is one reference for Release
  // to give back.
  if (Of(self)->service) return S_OK;
  void* service = nullptr;
  driver->vtable->QueryInterface(driver, &IID_IPrintOemDriverUni, &service);
  Of(self)->service = static_cast<IPrintOemDriverUni*>(service);
  return service ? S_OK : E_FAIL;
}
// Says yes to whatever name it is asked about and logs the name, so the tests can see what the
// host inquired after.
HRESULT GetImplementedMethod(IPrintOemUni*, const char* name) {
  Log(std::string("GetImplementedMethod ") + name);
  return S_OK;
}
// Describes the band in one log line and hands the same buffer back as the result. The height must
// be above zero, because the pitch is worked out by dividing by it.
HRESULT ImageProcessing(IPrintOemUni*, DeviceObject*, uint8_t* bitmap, BitmapInfoHeader* header, uint8_t*, uint32_t,
                        ImageProcessingParams* params, uint8_t** result) {
  // First and last pixel of the band's first row tell the tests how the
  // page was turned.
  char first[16];
  // Three bytes a pixel: in a band 8 wide the last pixel starts at byte 21.
  const uint32_t last = static_cast<uint32_t>(header->width - 1) * 3;
  std::snprintf(first, sizeof first, "%02X/%02X", bitmap[0], bitmap[last]);
  // The pitch is derived from the image size: 96 bytes in 4 rows give 24.
  Log("Band " + std::to_string(header->width) + "x" + std::to_string(header->height) + " at " +
      std::to_string(params->offset.y) + " pitch=" + std::to_string(header->image_size / header->height) +
      " blank=" + std::to_string(params->blank_band) + " first-row=" + first);
  // Comes after the log line, which therefore shows the band as it arrived and not as it is left.
  if (g_dirty_bands) {
    const uint32_t pitch = header->image_size / static_cast<uint32_t>(header->height);
    for (int32_t row = 0; row < header->height; ++row) {
      // Blackens the pixels of the row and leaves any padding between them and the pitch as it
      // was.
      std::memset(bitmap + static_cast<size_t>(row) * pitch, 0, static_cast<size_t>(header->width) * 3);
    }
  }
  *result = bitmap;
  return S_OK;
}
HRESULT NotImplemented() { return E_NOTIMPL; }

template <typename Slot>
Slot Stub() {
  // Goes by way of void (*)(), the type GCC takes as matching any function when it warns about
  // casts between function types.
  return reinterpret_cast<Slot>(reinterpret_cast<void (*)()>(&NotImplemented));
}

// Filled by position, so the order must follow the slots declared in IPrintOemUniVtbl. Slots that
// this plug-in does not serve answer E_NOTIMPL.
const IPrintOemUniVtbl kVtable = {
    QueryInterface, AddRef, Release, GetInfo, DevMode, EnableDriver, DisableDriver, EnablePDEV, DisablePDEV,
    ResetPDEV, PublishDriverInterface, GetImplementedMethod,
    Stub<decltype(IPrintOemUniVtbl::DriverDMS)>(), Stub<decltype(IPrintOemUniVtbl::CommandCallback)>(),
    ImageProcessing, Stub<decltype(IPrintOemUniVtbl::FilterGraphics)>(),
    Stub<decltype(IPrintOemUniVtbl::Compression)>(), Stub<decltype(IPrintOemUniVtbl::HalftonePattern)>(),
    Stub<decltype(IPrintOemUniVtbl::MemoryUsage)>(), Stub<decltype(IPrintOemUniVtbl::DownloadFontHeader)>(),
    Stub<decltype(IPrintOemUniVtbl::DownloadCharGlyph)>(), Stub<decltype(IPrintOemUniVtbl::TTDownloadMethod)>(),
    Stub<decltype(IPrintOemUniVtbl::OutputCharStr)>(), Stub<decltype(IPrintOemUniVtbl::SendFontCmd)>(),
    Stub<decltype(IPrintOemUniVtbl::TextOutAsBitmap)>(), Stub<decltype(IPrintOemUniVtbl::TTYGetInfo)>()};

// The factory.
struct Factory {
  // First member for the same reason as in Plugin: the cast in Of depends on it.
  IClassFactory interface;
  std::atomic<uint32_t> references{1};
};
Factory* Of(IClassFactory* self) { return reinterpret_cast<Factory*>(self); }
HRESULT FactoryQueryInterface(IClassFactory* self, const Guid* iid, void** object) {
  *object = nullptr;
  if (*iid != IID_IUnknown && *iid != IID_IClassFactory) return E_NOINTERFACE;
  ++Of(self)->references;
  *object = self;
  return S_OK;
}
uint32_t FactoryAddRef(IClassFactory* self) { return ++Of(self)->references; }
uint32_t FactoryRelease(IClassFactory* self) {
  const uint32_t left = --Of(self)->references;
  if (left == 0) delete Of(self);
  return left;
}
HRESULT CreateInstance(IClassFactory*, IUnknown* outer, const Guid* iid, void** object) {
  // Being made part of an outer object is not supported, and nothing is allocated in that case.
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* plugin = new Plugin{{&kVtable}};
  // Counted before the query, because a failing query lets the Release below destroy the object
  // and take one off again.
  ++g_objects;
  const HRESULT result = QueryInterface(&plugin->interface, iid, object);
  // Gives up the creator's reference. After a successful query the count goes from 2 to 1, the
  // caller's; after a failed one it goes from 1 to 0, which deletes the object and logs
  // "Destroyed".
  Release(&plugin->interface);
  return result;
}
// Keeps no lock count; DllCanUnloadNow goes by living objects alone.
HRESULT LockServer(IClassFactory*, int32_t) { return S_OK; }
const IClassFactoryVtbl kFactoryVtable = {FactoryQueryInterface, FactoryAddRef, FactoryRelease, CreateInstance,
                                          LockServer};

}  // namespace

extern "C" {
// Exported under its plain C name with default visibility, so that a lookup by name finds it even
// when the library hides its other symbols.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid, void** object) {
  *object = nullptr;
  if (*clsid != CLSID_OEMRENDER) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory{{&kFactoryVtable}};
  const HRESULT result = FactoryQueryInterface(&factory->interface, iid, object);
  // Leaves the caller's reference as the sole one, or deletes the factory when the requested
  // interface was refused.
  FactoryRelease(&factory->interface);
  return result;
}
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }
// The pointer holds until the next logged line or reset; callers copy the text.
__attribute__((visibility("default"))) const char* RecordingPluginLog() { return g_log.c_str(); }
// Returns the log and the blackening switch to their starting state. The driver functions in
// g_core and the object count stay, so a reset between two documents of an open host is possible.
__attribute__((visibility("default"))) void RecordingPluginReset() {
  g_log.clear();
  g_dirty_bands = false;
}
__attribute__((visibility("default"))) void RecordingPluginDirtyBands(int dirty) { g_dirty_bands = dirty != 0; }
__attribute__((visibility("default"))) int RecordingPluginObjects() { return g_objects; }
}

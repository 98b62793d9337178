// The rendering plug-in module: the class factory, the plug-in object the
// universal printer driver talks to, the per-device record and the hooks
// through which every page start and document end reaches the page raster.
// The module exports DllGetClassObject and DllCanUnloadNow and nothing else.
//
// Reference counts and the server-lock count change atomically; a device
// record is used by the one thread that renders its device.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "Twl-ToolBox/twl_tb_df.h"
#include "Twl-ToolBox/twl_tb_reg.h"
#include "Twl-UniDrv/page_raster.h"
#include "common/driver_settings.h"
#include "platform/core/last_error.h"
#include "platform/drvhost/rendering_abi.h"
#include "platform/spooler/drivers.h"

namespace {

using namespace platform::drvhost;
using platform::com::CLASS_E_CLASSNOTAVAILABLE;
using platform::com::CLASS_E_NOAGGREGATION;
using platform::com::E_FAIL;
using platform::com::E_NOINTERFACE;
using platform::com::E_NOTIMPL;
using platform::com::E_OUTOFMEMORY;
using platform::com::E_POINTER;
using platform::com::IClassFactory;
using platform::com::IClassFactoryVtbl;
using platform::com::S_FALSE;
using platform::com::S_OK;

// ---------------------------------------------------------------------------
// The private part of the device mode.

constexpr uint32_t kPrivateSignature = 0xFFFFFFFF;
constexpr uint32_t kPrivateVersion = 1;

// The layout of the plug-in's part of a device mode. The first three fields stand in the order of
// PrivateDevModeHeader, through which SetDefaults and Convert read and write them; this type
// itself serves to fix the total size.
struct OemPrivateDevmode {
  uint32_t size;
  uint32_t signature;
  uint32_t version;
  uint8_t unused[12];
};
// DevMode reports this size to its caller and Convert copies at most this many bytes, so a change
// of the structure changes what is exchanged with stored device modes.
static_assert(sizeof(OemPrivateDevmode) == 24);
constexpr uint32_t kPrivateSize = sizeof(OemPrivateDevmode);

// ---------------------------------------------------------------------------
// The hook table, in the order EnableDriver reports it; the device record
// keeps the core driver's functions in the same order.

constexpr uint32_t kHookIndexes[] = {
    kIndexRealizeBrush, kIndexDitherColor,  kIndexCopyBits,       kIndexBitBlt,         kIndexStretchBlt,
    kIndexTextOut,      kIndexStrokePath,   kIndexFillPath,       kIndexStrokeAndFillPath, kIndexPaint,
    kIndexLineTo,       kIndexStartPage,    kIndexSendPage,       kIndexEscape,         kIndexStartDoc,
    kIndexEndDoc,       kIndexNextBand,     kIndexStartBanding,   kIndexQueryFont,      kIndexQueryFontTree,
    kIndexQueryFontData, kIndexQueryAdvanceWidths, kIndexFontManagement, kIndexGetGlyphMode, kIndexStretchBltROP,
    kIndexPlgBlt,       kIndexTransparentBlt, kIndexAlphaBlend,   kIndexGradientFill};
constexpr size_t kHookCount = std::size(kHookIndexes);
// This count sizes both the hook table and the core array of each device record. An index added to
// the list also needs a case in HookFor, or its table entry is null.
static_assert(kHookCount == 29);

// Position of a hook index in kHookIndexes, and so in a record's core array: kIndexStartPage is at
// slot 11. An index that is not listed gives kHookCount, one past the end of that array, so
// callers must pass listed indexes.
constexpr size_t SlotOf(uint32_t index) {
  for (size_t slot = 0; slot < kHookCount; ++slot) {
    if (kHookIndexes[slot] == index) return slot;
  }
  return kHookCount;
}

// The per-device record, handed to the core driver as the device's plug-in
// pointer.
struct OemDeviceRecord {
  // The core driver's own functions by slot, filled in EnablePDEV. A slot stays null when the core
  // driver's table has no entry for its index, and the hooks that forward then return 0.
  DriverFunction core[kHookCount] = {};
  twl::DriverSettings settings{};
  twl::DebugSettings debug{};
  std::unique_ptr<twl::unidrv::PageRaster> raster;
  // Windows-form path of the driver's data file, beside which page dumps go;
  // looked up only when a dump is switched on.
  std::string driver_data_file;
};

// The spool-write service of one device, as the page stream's writer.
class DeviceSpool final : public twl::unidrv::SpoolWriter {
 public:
  // The device is borrowed, not owned: FlushPage builds a writer on its stack for one flush.
  explicit DeviceSpool(DeviceObject* device) : device_(device) {}
  bool Write(std::span<const uint8_t> bytes) override {
    // A device without a spool-write service counts as a failed write, so the flush is reported as
    // failed instead of losing the page silently.
    if (!device_->driver_procs || !device_->driver_procs->write_spool_buffer) return false;
    const auto count = static_cast<uint32_t>(bytes.size());
    // A short write is a failure too: the service must take the whole group of bytes.
    return device_->driver_procs->write_spool_buffer(device_, bytes.data(), count) == count;
  }

 private:
  DeviceObject* device_;
};

// A hook's first argument is the device itself or a surface drawn on it;
// their size fields tell them apart.
DeviceObject* DeviceOf(const void* first) {
  if (!first) return nullptr;
  uint32_t size = 0;
  // The type behind the pointer is not known yet, so just the leading 32-bit size is copied out
  // before any cast.
  std::memcpy(&size, first, sizeof size);
  if (size == sizeof(DeviceObject)) return static_cast<DeviceObject*>(const_cast<void*>(first));
  if (size == sizeof(Surface)) return static_cast<const Surface*>(first)->device;
  // With any other size no device is found; the callers then see no record and return 0 instead of
  // following the pointer.
  return nullptr;
}

// The plug-in pointer is the record EnablePDEV handed out. It is null again after DisablePDEV, so
// callers have to test the result.
OemDeviceRecord* RecordOf(DeviceObject* device) {
  return device ? static_cast<OemDeviceRecord*>(device->plugin_device) : nullptr;
}

// Goes from a hook's first argument to the device, its record and the saved function in one step.
// Null when any link is missing, or when the core driver offered no such function.
DriverFunction CoreFunction(const void* first, uint32_t index) {
  OemDeviceRecord* record = RecordOf(DeviceOf(first));
  return record ? record->core[SlotOf(index)] : nullptr;
}

// Flushes the device's open page; false when a complete page could not be
// written whole, which the hook then reports to the graphics engine.
bool FlushPage(DeviceObject* device, OemDeviceRecord& record, bool document_end) {
  if (!record.raster) return true;
  DeviceSpool spool(device);
  const twl::unidrv::PageContext context{record.settings, record.debug, spool, record.driver_data_file};
  // A page start flushes just the page before it. The document's end goes through EndDocument,
  // which also writes the closing presenter command, even when no page is open.
  const twl::unidrv::FlushOutcome outcome =
      document_end ? record.raster->EndDocument(context) : record.raster->FlushPage(context, false);
  // Having no open page and dropping an incomplete page both count as success. The first page
  // start of a document depends on this, since nothing has been collected by then.
  return outcome != twl::unidrv::FlushOutcome::kWriteFailed;
}

// --- the hooks whose work is the plug-in's own --------------------------------

int32_t HookRealizeBrush(void*, ...) { return 1; }

// The start of a page is the moment the page before it is known to be finished, so that page is
// flushed here. The flush comes before the core driver's StartPage: its bytes reach the spool
// ahead of whatever the core driver writes for the new page, and a failed flush keeps the new page
// from starting.
int32_t HookStartPage(Surface* surface) {
  DeviceObject* device = DeviceOf(surface);
  OemDeviceRecord* record = RecordOf(device);
  if (!record) return 0;
  // A page that did not reach the spool whole fails the print here, rather
  // than leaving the application to believe its ticket is on the way.
  if (!FlushPage(device, *record, false)) return 0;
  // The saved pointer has a generic type and must be cast back to the hook's real signature before
  // the call.
  const auto core = reinterpret_cast<StartPageFunction>(record->core[SlotOf(kIndexStartPage)]);
  return core ? core(surface) : 0;
}

// The last page has no page start after it, so it is flushed here, while the core driver's
// document is still open.
int32_t HookEndDoc(Surface* surface, uint32_t flags) {
  DeviceObject* device = DeviceOf(surface);
  OemDeviceRecord* record = RecordOf(device);
  if (!record) return 0;
  // The result is kept rather than returned at once, because the core driver's EndDoc below has to
  // run after a failed flush as well.
  const bool flushed = FlushPage(device, *record, true);
  // The core driver ends its document either way; the failure is reported.
  const auto core = reinterpret_cast<EndDocFunction>(record->core[SlotOf(kIndexEndDoc)]);
  const int32_t ended = core ? core(surface, flags) : 0;
  // A lost page outweighs the core driver's success: the engine gets 0 unless both the flush and
  // the core call worked.
  return flushed ? ended : 0;
}

// This hook and the three after it add no work of their own; each calls the core driver's function
// with its exact signature and returns 0 when the device, its record or the function is missing.
// Pixels do not pass through them: ImageProcessing collects those.
int32_t HookStartDoc(Surface* surface, const char16_t* name, uint32_t job_id) {
  const auto core = reinterpret_cast<StartDocFunction>(CoreFunction(surface, kIndexStartDoc));
  return core ? core(surface, name, job_id) : 0;
}
int32_t HookSendPage(Surface* surface) {
  const auto core = reinterpret_cast<SendPageFunction>(CoreFunction(surface, kIndexSendPage));
  return core ? core(surface) : 0;
}
int32_t HookStartBanding(Surface* surface, Point* origin) {
  const auto core = reinterpret_cast<StartBandingFunction>(CoreFunction(surface, kIndexStartBanding));
  return core ? core(surface, origin) : 0;
}
int32_t HookNextBand(Surface* surface, Point* origin) {
  const auto core = reinterpret_cast<NextBandFunction>(CoreFunction(surface, kIndexNextBand));
  return core ? core(surface, origin) : 0;
}

// The drawing and font functions are handed on untouched. Their argument
// lists differ; all are integers and pointers, so one forwarder of that many
// machine words passes any of them through in the registers and stack slots
// the caller filled.
using Word = intptr_t;
using PassThroughFunction = Word (*)(void*, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word);
// The index is a template argument because the caller passes nothing that names the function. Each
// index thus gets its own function address, which knows the slot to forward to.
template <uint32_t Index>
Word HookPassThrough(void* first, Word a1, Word a2, Word a3, Word a4, Word a5, Word a6, Word a7, Word a8, Word a9,
                     Word a10, Word a11) {
  // The first argument must be a device or a surface, as DeviceOf reads a size field from it. The
  // remaining words are handed on without being interpreted.
  const auto core = reinterpret_cast<PassThroughFunction>(CoreFunction(first, Index));
  return core ? core(first, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11) : 0;
}

// Erases the signature so that hooks of different shapes fit in one table. The entry's index tells
// the caller which signature to use, so a hook must match the one its index stands for.
template <typename Function>
DriverFunction AsDriverFunction(Function function) {
  return reinterpret_cast<DriverFunction>(function);
}

// Chooses the plug-in's function for an index. Hooks with work or a typed signature of their own
// come first; the rest share the forwarding template. Each index in kHookIndexes has a case, so
// the null default is not reached while the table is built.
DriverFunction HookFor(uint32_t index) {
  switch (index) {
    // Answered with 1 by the plug-in itself, without a call to the core driver's function.
    case kIndexRealizeBrush: return AsDriverFunction(&HookRealizeBrush);
    case kIndexStartPage: return AsDriverFunction(&HookStartPage);
    case kIndexEndDoc: return AsDriverFunction(&HookEndDoc);
    case kIndexStartDoc: return AsDriverFunction(&HookStartDoc);
    case kIndexSendPage: return AsDriverFunction(&HookSendPage);
    case kIndexStartBanding: return AsDriverFunction(&HookStartBanding);
    case kIndexNextBand: return AsDriverFunction(&HookNextBand);
    case kIndexDitherColor: return AsDriverFunction(&HookPassThrough<kIndexDitherColor>);
    case kIndexCopyBits: return AsDriverFunction(&HookPassThrough<kIndexCopyBits>);
    case kIndexBitBlt: return AsDriverFunction(&HookPassThrough<kIndexBitBlt>);
    case kIndexStretchBlt: return AsDriverFunction(&HookPassThrough<kIndexStretchBlt>);
    case kIndexTextOut: return AsDriverFunction(&HookPassThrough<kIndexTextOut>);
    case kIndexStrokePath: return AsDriverFunction(&HookPassThrough<kIndexStrokePath>);
    case kIndexFillPath: return AsDriverFunction(&HookPassThrough<kIndexFillPath>);
    case kIndexStrokeAndFillPath: return AsDriverFunction(&HookPassThrough<kIndexStrokeAndFillPath>);
    case kIndexPaint: return AsDriverFunction(&HookPassThrough<kIndexPaint>);
    case kIndexLineTo: return AsDriverFunction(&HookPassThrough<kIndexLineTo>);
    case kIndexEscape: return AsDriverFunction(&HookPassThrough<kIndexEscape>);
    case kIndexQueryFont: return AsDriverFunction(&HookPassThrough<kIndexQueryFont>);
    case kIndexQueryFontTree: return AsDriverFunction(&HookPassThrough<kIndexQueryFontTree>);
    case kIndexQueryFontData: return AsDriverFunction(&HookPassThrough<kIndexQueryFontData>);
    case kIndexQueryAdvanceWidths: return AsDriverFunction(&HookPassThrough<kIndexQueryAdvanceWidths>);
    case kIndexFontManagement: return AsDriverFunction(&HookPassThrough<kIndexFontManagement>);
    case kIndexGetGlyphMode: return AsDriverFunction(&HookPassThrough<kIndexGetGlyphMode>);
    case kIndexStretchBltROP: return AsDriverFunction(&HookPassThrough<kIndexStretchBltROP>);
    case kIndexPlgBlt: return AsDriverFunction(&HookPassThrough<kIndexPlgBlt>);
    case kIndexTransparentBlt: return AsDriverFunction(&HookPassThrough<kIndexTransparentBlt>);
    case kIndexAlphaBlend: return AsDriverFunction(&HookPassThrough<kIndexAlphaBlend>);
    case kIndexGradientFill: return AsDriverFunction(&HookPassThrough<kIndexGradientFill>);
    default: return nullptr;
  }
}

// Pairs each index with its hook in slot order. Its entries are handed to the driver by address,
// so a table must outlive the call that reports it.
struct HookTable {
  DriverFunctionEntry entries[kHookCount];
  HookTable() {
    for (size_t slot = 0; slot < kHookCount; ++slot) entries[slot] = {kHookIndexes[slot], HookFor(kHookIndexes[slot])};
  }
};

// ---------------------------------------------------------------------------
// Settings of a device whose printer's record cannot be read at all (no
// printer handle). Fields the printer's record would otherwise give take
// the driver INI defaults.

void FillFallbackSettings(twl::DriverSettings& s) {
  // Starts from a fresh record, so nothing that a failed read may have left behind survives in the
  // fields not set below.
  s = twl::DriverSettings{};
  s.Size = twl::kDriverSettingsSize;
  s.Version = twl::kDriverSettingsVersion;
  s.PrintDensity = 0;
  s.PrintSpeed = 130;
  s.Gsc2MonRenderEngine = 0;
  // Entry i of these arrays, with a contrast of 0, makes up one set of levels: entry 1 gets black
  // 80, white 20 and brightness -20.
  const uint16_t black[3] = {80, 80, 50};
  const uint16_t white[3] = {20, 20, 0};
  const int32_t brightness[3] = {0, -20, 0};
  for (int i = 0; i < 3; ++i) {
    s.Gsc2MonBlackLevel[i] = black[i];
    s.Gsc2MonWhiteLevel[i] = white[i];
    s.Gsc2MonBrightness[i] = brightness[i];
    s.Gsc2MonContrast[i] = 0;
  }
  s.CutterControlEndOfPage = 0;
  s.CutterControlEndOfDocument = 0;
  s.InitiateFormFeed = 0;
  s.BundleCapacity = 0;
  s.PresentationTimeout = 30;
}

// Asks for the driver information twice, first for its size and then for its content. A null
// printer, a failed query or an absent data file gives an empty path, and with an empty path page
// dumps are skipped.
std::string DriverDataFileOf(platform::spooler::PrinterHandle printer) {
  if (!printer) return {};
  uint32_t needed = 0;
  // Called without a buffer just to learn the size. The result is not looked at, since a call
  // without room is expected to fail; the size left in needed decides.
  platform::spooler::GetPrinterDriver(printer, nullptr, 6, nullptr, 0, &needed);
  // Sizes above 1,048,576 bytes are refused, which bounds the allocation below.
  if (needed == 0 || needed > (1u << 20)) return {};
  std::vector<uint8_t> buffer(needed);
  if (!platform::spooler::GetPrinterDriver(printer, nullptr, 6, buffer.data(), needed, &needed)) return {};
  const auto* info = reinterpret_cast<const platform::spooler::DriverInfo6*>(buffer.data());
  // The text is copied into a string of its own because the buffer is freed on return.
  return info->data_file ? std::string(info->data_file) : std::string();
}

// ---------------------------------------------------------------------------
// Module state.

std::atomic<int32_t> g_server_locks{0};

// ---------------------------------------------------------------------------
// The plug-in object.

struct OemUni {
  // Has to stay the first member: Of turns an interface pointer back into the object by a plain
  // cast, which holds only at offset 0.
  IPrintOemUni interface;
  // Starts at 1, the reference of whoever created the object; CreateInstance gives it back after
  // its query.
  std::atomic<uint32_t> references{1};
  // The driver's service interface, null until PublishDriverInterface obtains it. The object holds
  // one reference to it, which ReleaseService returns.
  IPrintOemDriverUni* service = nullptr;

  static OemUni* Of(IPrintOemUni* self) { return reinterpret_cast<OemUni*>(self); }

  // Clearing the pointer makes a second call harmless. That matters because DisableDriver calls
  // this and the last Release calls it again.
  void ReleaseService() {
    if (service) service->vtable->Release(service);
    service = nullptr;
  }

  // Both accepted identifiers give the same pointer with one more reference, which the caller must
  // release. On every failure with a valid object pointer the result is null.
  static HRESULT QueryInterface(IPrintOemUni* self, const Guid* iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!iid) return E_POINTER;
    if (*iid != platform::com::IID_IUnknown && *iid != platform::com::IID_IPrintOemUni) return E_NOINTERFACE;
    AddRef(self);
    *object = self;
    return S_OK;
  }
  static uint32_t AddRef(IPrintOemUni* self) { return ++Of(self)->references; }
  static uint32_t Release(IPrintOemUni* self) {
    OemUni* object = Of(self);
    // The decrement and the read are one atomic step, so of several threads releasing at once
    // exactly one sees 0 and deletes. Reading the count again afterwards would touch an object
    // that may be gone.
    const uint32_t left = --object->references;
    if (left == 0) {
      object->ReleaseService();
      delete object;
    }
    return left;
  }

  // Callers may ask for the size first: for the signature and the version, needed is set to 4
  // before the buffer is checked, so a null or short buffer fails but still tells how much room to
  // bring.
  static HRESULT GetInfo(IPrintOemUni*, uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) {
    if (!needed) {
      platform::SetLastError(platform::kErrorInvalidParameter);
      return E_FAIL;
    }
    switch (mode) {
      case kInfoSignature:
      case kInfoVersion: {
        *needed = sizeof(uint32_t);
        if (!buffer || size < sizeof(uint32_t)) {
          platform::SetLastError(platform::kErrorInsufficientBuffer);
          return E_FAIL;
        }
        const uint32_t value = mode == kInfoSignature ? kPrivateSignature : kPrivateVersion;
        std::memcpy(buffer, &value, sizeof value);
        return S_OK;
      }
      case kInfoPublisher:
        // No publisher information is offered; the last error is left alone.
        *needed = 8;
        return E_FAIL;
      default:
        platform::SetLastError(platform::kErrorInvalidParameter);
        return E_FAIL;
    }
  }

  // Writes the header and leaves the bytes after it as they are, a fact the merge mode in DevMode
  // uses. The part must have room for the header.
  static void SetDefaults(void* part) {
    const PrivateDevModeHeader header{kPrivateSize, kPrivateSignature, kPrivateVersion};
    std::memcpy(part, &header, sizeof header);
  }

  // The output part is the plug-in's own 24 bytes, whatever size fields the
  // parts claim: the copy never runs past them.
  static void Convert(const void* in, void* out) {
    // Both headers are copied into locals, which needs no alignment of the two parts and keeps the
    // output's old size at hand before it is overwritten.
    PrivateDevModeHeader input{};
    PrivateDevModeHeader output{};
    std::memcpy(&input, in, sizeof input);
    std::memcpy(&output, out, sizeof output);
    // Equal signatures mean that the output already has the input's layout, so content can be
    // carried over.
    if (output.signature == input.signature) {
      // Clears the word after the header, so an input too short to cover it leaves zero there and
      // not an old value.
      std::memset(static_cast<uint8_t*>(out) + sizeof(PrivateDevModeHeader), 0, sizeof(uint32_t));
      // The smallest of the two claimed sizes and 24 is copied: an input of 40 with an output of
      // 24 gives 24 bytes, an input of 16 gives 16.
      uint32_t count = std::min(output.size, input.size);
      count = std::min(count, kPrivateSize);
      std::memcpy(out, in, count);
    } else {
      // With different signatures nothing is taken from the input. The output gets the plug-in's
      // signature and keeps its bytes beyond the header.
      output.signature = kPrivateSignature;
      std::memcpy(out, &output, sizeof output);
    }
    // The copy may have replaced the output's header by the input's, so it is read again and
    // stamped with the current version and size. An input of version 0 and size 16 thus ends as
    // version 1 and size 24.
    output = {};
    std::memcpy(&output, out, sizeof output);
    output.version = kPrivateVersion;
    output.size = kPrivateSize;
    std::memcpy(out, &output, sizeof output);
  }

  // Checks the mode and its pointers before any part is touched, so the switch below needs no
  // checks. A size query needs neither part, defaults need the output, and convert and merge need
  // both.
  static HRESULT DevMode(IPrintOemUni*, uint32_t mode, DevModeParams* params) {
    // The range tests rely on the numeric order of the mode constants, from size as the lowest to
    // merge as the highest.
    const bool needs_out = mode >= kDevModeDefault && mode <= kDevModeMerge;
    const bool needs_in = mode == kDevModeConvert || mode == kDevModeMerge;
    if (!params || mode < kDevModeSize || mode > kDevModeMerge || (needs_out && !params->private_out) ||
        (needs_in && !params->private_in)) {
      platform::SetLastError(platform::kErrorInvalidParameter);
      return E_FAIL;
    }
    switch (mode) {
      case kDevModeSize: params->buffer_size = kPrivateSize; break;
      case kDevModeDefault: SetDefaults(params->private_out); break;
      case kDevModeConvert: Convert(params->private_in, params->private_out); break;
      // Merging carries the input's bytes over as converting does, then writes the header again.
      // That also sets the plug-in's signature when both parts shared a different one.
      case kDevModeMerge:
        Convert(params->private_in, params->private_out);
        SetDefaults(params->private_out);
        break;
    }
    return S_OK;
  }

  static HRESULT EnableDriver(IPrintOemUni*, uint32_t, uint32_t, DriverEnableData* enable_data) {
    if (!enable_data) return E_POINTER;
    // Built on the first call and shared by all devices. It is static because the caller receives
    // a pointer to its entries, which must stay valid after the return.
    static HookTable table;
    enable_data->driver_version = kDriverEnableVersion;
    enable_data->count = kHookCount;
    enable_data->entries = table.entries;
    return S_OK;
  }
  static HRESULT DisableDriver(IPrintOemUni* self) {
    Of(self)->ReleaseService();
    return S_OK;
  }

  // Builds the record of a new device: settings, dump switches, orientation, an empty raster and
  // the core driver's functions. The unique pointer frees a half-built record on each early
  // return; the caller gets it in the last step.
  static HRESULT EnablePDEV(IPrintOemUni*, DeviceObject* device, const char16_t*, uint32_t, void*, uint32_t,
                            GraphicsInfo* graphics, uint32_t, DeviceInfo*, DriverEnableData* core,
                            void** plugin_device) {
    if (!device || !graphics || !plugin_device) return E_FAIL;
    std::unique_ptr<OemDeviceRecord> record(new (std::nothrow) OemDeviceRecord);
    if (!record) return E_FAIL;
    // A printer whose settings cannot be read still gets a working device, with the fallback
    // values.
    if (!Twl_Tb_Reg_RwSettings(device->printer, &record->settings, twl::kDriverSettingsSize, 1, 0)) {
      FillFallbackSettings(record->settings);
    }
    // An unreadable debug record switches all three dumps off, so no path is looked up below.
    if (!Twl_Tb_Df_RwDebugData(device->printer, &record->debug, twl::kDebugSettingsSize, 1, 1)) {
      record->debug.DumpRgbImage = 0;
      record->debug.DumpGscImage = 0;
      record->debug.DumpMonImage = 0;
    }
    if (record->debug.DumpRgbImage || record->debug.DumpGscImage || record->debug.DumpMonImage) {
      record->driver_data_file = DriverDataFileOf(device->printer);
    }
    const auto* public_mode = device->public_devmode;
    // The orientation counts only when the device mode marks that field as set; without a device
    // mode or that mark the page is portrait.
    const bool landscape = public_mode && (public_mode->fields & platform::spooler::kDmOrientation) &&
                           public_mode->orientation == platform::spooler::kOrientationLandscape;
    // The counts are passed unswapped, since the raster swaps them itself: 576 by 2000 dots in
    // landscape becomes 2000 wide and 576 high. Its bitmaps are allocated with the first band, not
    // here.
    record->raster.reset(new (std::nothrow) twl::unidrv::PageRaster(
        landscape, static_cast<int32_t>(graphics->horizontal_resolution),
        static_cast<int32_t>(graphics->vertical_resolution)));
    if (!record->raster) return E_FAIL;
    // Entries are matched by index because the core driver's table may have another order or lack
    // some functions. The first match is taken, and without a table all slots stay null.
    for (size_t slot = 0; slot < kHookCount; ++slot) {
      record->core[slot] = nullptr;
      if (!core || !core->entries) continue;
      for (uint32_t i = 0; i < core->count; ++i) {
        if (core->entries[i].index == kHookIndexes[slot]) {
          record->core[slot] = core->entries[i].function;
          break;
        }
      }
    }
    *plugin_device = record.release();
    return S_OK;
  }
  // A page still open in the raster is freed without being written, so the document's end has to
  // come first. Clearing the pointer lets later hooks find no record and makes a repeated call
  // harmless.
  static HRESULT DisablePDEV(IPrintOemUni*, DeviceObject* device) {
    if (device) {
      delete RecordOf(device);
      device->plugin_device = nullptr;
    }
    return S_OK;
  }
  static HRESULT ResetPDEV(IPrintOemUni*, DeviceObject*, DeviceObject*) { return S_OK; }

  // The first service obtained is kept and later calls leave it in place. The query's reference
  // passes to the object, so a repeated call does not take another one.
  static HRESULT PublishDriverInterface(IPrintOemUni* self, IUnknown* driver) {
    OemUni* object = Of(self);
    if (!object->service && driver) {
      void* service = nullptr;
      if (driver->vtable->QueryInterface(driver, &platform::com::IID_IPrintOemDriverUni, &service) == S_OK) {
        object->service = static_cast<IPrintOemDriverUni*>(service);
      }
    }
    return object->service ? S_OK : E_FAIL;
  }

  // Names are compared exactly, case included. A null or unlisted name gives S_FALSE, which is not
  // an error code, so a caller has to compare the answer with S_OK.
  static HRESULT GetImplementedMethod(IPrintOemUni*, const char* name) {
    static constexpr std::string_view kImplemented[] = {
        "CommandCallback", "Compression",     "DisableDriver",  "DisablePDEV",       "DriverDMS",
        "DevMode",         "DownloadFontHeader", "DownloadCharGlyph", "EnableDriver", "EnablePDEV",
        "FilterGraphics",  "GetInfo",         "HalftonePattern", "ImageProcessing",  "MemoryUsage",
        "OutputCharStr",   "ResetPDEV",       "SendFontCmd",    "TextOutAsBitmap",   "TTDownloadMethod",
        "TTYGetInfo"};
    if (!name) return S_FALSE;
    for (std::string_view implemented : kImplemented) {
      if (implemented == name) return S_OK;
    }
    return S_FALSE;
  }

  static HRESULT DriverDMS(IPrintOemUni*, void*, void*, uint32_t, uint32_t*) { return E_NOTIMPL; }
  static HRESULT CommandCallback(IPrintOemUni*, DeviceObject*, uint32_t, uint32_t, const uint32_t*, int32_t* result) {
    if (result) *result = 0;
    return S_OK;
  }

  // The way pixels enter the plug-in: the band is described in a BandImage and copied into the
  // device's raster. Nothing is written to the spool here; that waits for the next page start or
  // the document's end.
  static HRESULT ImageProcessing(IPrintOemUni*, DeviceObject* device, uint8_t* bitmap, BitmapInfoHeader* header,
                                 uint8_t*, uint32_t, ImageProcessingParams* params, uint8_t** result) {
    OemDeviceRecord* record = RecordOf(device);
    if (!record || !record->raster || !bitmap || !header || record->raster->width() <= 0 ||
        record->raster->height() <= 0) {
      return E_FAIL;
    }
    twl::unidrv::BandImage band;
    band.bits = bitmap;
    band.width = header->width;
    band.height = header->height;
    band.bits_per_pixel = header->bits_per_pixel;
    // Without parameters the band is taken as not blank and its pixels are copied.
    band.blank = params && params->blank_band != 0;
    if (!record->raster->TakeBand(band)) return E_FAIL;
    // The caller gets its own bitmap back, unchanged, because the raster only reads from it.
    if (result) *result = bitmap;
    return S_OK;
  }

  // Passes bytes straight to the spool through the published service, so it depends on
  // PublishDriverInterface having succeeded. A missing service, an error or a short write gives
  // S_FALSE.
  static HRESULT FilterGraphics(IPrintOemUni* self, DeviceObject* device, uint8_t* bytes, uint32_t count) {
    IPrintOemDriverUni* service = Of(self)->service;
    if (!service) return S_FALSE;
    uint32_t written = 0;
    const HRESULT result = service->vtable->WriteSpoolBuffer(service, device, bytes, count, &written);
    return platform::com::Succeeded(result) && written == count ? S_OK : S_FALSE;
  }

  static HRESULT Compression(IPrintOemUni*, DeviceObject*, uint8_t*, uint8_t*, uint32_t, int32_t, int32_t*) {
    return E_NOTIMPL;
  }
  static HRESULT HalftonePattern(IPrintOemUni*, DeviceObject*, uint8_t*, uint32_t, uint32_t, uint32_t,
                                 const uint8_t*, uint32_t) {
    return E_NOTIMPL;
  }
  static HRESULT MemoryUsage(IPrintOemUni*, DeviceObject*, void*) { return E_NOTIMPL; }
  static HRESULT DownloadFontHeader(IPrintOemUni*, DeviceObject*, void*, uint32_t*) { return E_NOTIMPL; }
  static HRESULT DownloadCharGlyph(IPrintOemUni*, DeviceObject*, void*, uint32_t, uint32_t*, uint32_t*) {
    return E_NOTIMPL;
  }
  static HRESULT TTDownloadMethod(IPrintOemUni*, DeviceObject*, void*, uint32_t*) { return E_NOTIMPL; }
  static HRESULT OutputCharStr(IPrintOemUni*, DeviceObject*, void*, uint32_t, uint32_t, void*) { return E_NOTIMPL; }
  static HRESULT SendFontCmd(IPrintOemUni*, DeviceObject*, void*, void*) { return E_NOTIMPL; }
  static HRESULT TextOutAsBitmap(IPrintOemUni*, Surface*, void*, void*, void*, void*, void*, void*, void*, Point*,
                                 uint32_t) {
    return E_NOTIMPL;
  }
  static HRESULT TTYGetInfo(IPrintOemUni*, DeviceObject*, uint32_t, void*, uint32_t, uint32_t*) { return E_NOTIMPL; }

  // The entries are matched to the interface by position. Several methods share a signature,
  // AddRef and Release among them, so swapping two of those would compile and then call the wrong
  // one.
  static constexpr IPrintOemUniVtbl kVtable = {
      QueryInterface,     AddRef,          Release,           GetInfo,          DevMode,
      EnableDriver,       DisableDriver,   EnablePDEV,        DisablePDEV,      ResetPDEV,
      PublishDriverInterface, GetImplementedMethod, DriverDMS, CommandCallback, ImageProcessing,
      FilterGraphics,     Compression,     HalftonePattern,   MemoryUsage,      DownloadFontHeader,
      DownloadCharGlyph,  TTDownloadMethod, OutputCharStr,    SendFontCmd,      TextOutAsBitmap,
      TTYGetInfo};

  OemUni() : interface{&kVtable} {}
};
static_assert(offsetof(OemUni, interface) == 0);

// ---------------------------------------------------------------------------
// The class factory.

struct OemClassFactory {
  // First member for the same reason as in OemUni: Of casts the interface pointer back to the
  // factory.
  IClassFactory interface;
  std::atomic<uint32_t> references{1};

  static OemClassFactory* Of(IClassFactory* self) { return reinterpret_cast<OemClassFactory*>(self); }

  static HRESULT QueryInterface(IClassFactory* self, const Guid* iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!iid) return E_POINTER;
    if (*iid != platform::com::IID_IUnknown && *iid != platform::com::IID_IClassFactory) return E_NOINTERFACE;
    AddRef(self);
    *object = self;
    return S_OK;
  }
  static uint32_t AddRef(IClassFactory* self) { return ++Of(self)->references; }
  static uint32_t Release(IClassFactory* self) {
    const uint32_t left = --Of(self)->references;
    if (left == 0) delete Of(self);
    return left;
  }
  // Makes one plug-in object per call. The result is cleared first, so a refused aggregation or a
  // failed allocation leaves null behind.
  static HRESULT CreateInstance(IClassFactory*, IUnknown* outer, const Guid* iid, void** object) {
    if (object) *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    OemUni* plugin = new (std::nothrow) OemUni;
    if (!plugin) return E_OUTOFMEMORY;
    // The count goes from 1 to 2 when the query succeeds and back to 1 with the release, leaving
    // the caller's reference. When the query fails, the release takes it to 0 and deletes the
    // object.
    const HRESULT result = OemUni::QueryInterface(&plugin->interface, iid, object);
    OemUni::Release(&plugin->interface);
    return result;
  }
  // Each lock must be matched by one unlock, since DllCanUnloadNow refuses while the count is
  // above 0.
  static HRESULT LockServer(IClassFactory*, int32_t lock) {
    if (lock) {
      ++g_server_locks;
    } else {
      --g_server_locks;
    }
    return S_OK;
  }

  static constexpr IClassFactoryVtbl kVtable = {QueryInterface, AddRef, Release, CreateInstance, LockServer};
  OemClassFactory() : interface{&kVtable} {}
};
static_assert(offsetof(OemClassFactory, interface) == 0);

}  // namespace

// Serves a single class and makes a new factory for each call. Querying and then releasing leaves
// the caller with the one reference, or frees the factory when the requested interface is not
// supported.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid,
                                                                          void** object) {
  if (object) *object = nullptr;
  if (!clsid || *clsid != platform::com::CLSID_OEMRENDER) return CLASS_E_CLASSNOTAVAILABLE;
  OemClassFactory* factory = new (std::nothrow) OemClassFactory;
  if (!factory) return E_OUTOFMEMORY;
  const HRESULT result = OemClassFactory::QueryInterface(&factory->interface, iid, object);
  OemClassFactory::Release(&factory->interface);
  return result;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return g_server_locks.load() > 0 ? S_FALSE : S_OK;
}

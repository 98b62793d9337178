// What the universal printer driver and its rendering plug-in hand each
// other: the plug-in interface `IPrintOemUni` (26 slots), the driver's
// service interface `IPrintOemDriverUni`, the device object the driver keeps
// per device context, the enable data with the graphics engine's driver
// function indexes, the device-mode parameter block and the band
// parameters. A rendering plug-in includes this header; the driver host
// (platform/drvhost/render_host.h) is the other side.
//
// Plain C layouts, fixed by static_asserts. The objects are used by the one
// thread that renders the document.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/drvhost/com.h"
#include "platform/spooler/device_mode.h"
#include "platform/spooler/printer_handle.h"

namespace platform::drvhost {

using com::HRESULT;
using com::IUnknown;
using platform::Guid;

struct DeviceObject;

// The driver's own service functions a plug-in may call through its device
// object. The first one writes bytes into the current job's spool data and
// returns how many were written (all of them, or 0 when the job cannot take
// them).
using WriteSpoolBufferFunction = uint32_t (*)(DeviceObject* device, const void* bytes, uint32_t count);
struct DriverProcs {
  WriteSpoolBufferFunction write_spool_buffer;
};

// The device object of one device context. The driver owns it; the plug-in
// keeps its per-device record in `plugin_device` (EnablePDEV's answer).
struct DeviceObject {
  uint32_t size;                                // sizeof(DeviceObject)
  void* driver_device;                          // the driver's own, opaque to the plug-in
  platform::spooler::PrinterHandle printer;     // the printer the device draws on; null when printing nowhere
  void* plugin_device;                          // the plug-in's device record, null until enabled
  void* plugin_devmode;                         // the plug-in's private device-mode part
  const platform::spooler::DeviceMode* public_devmode;
  const DriverProcs* driver_procs;
};

// A drawing surface of a device: the first argument of most hooked driver
// functions, through which a hook finds its device.
struct Surface {
  uint32_t size;  // sizeof(Surface)
  DeviceObject* device;
  int32_t width;   // dots
  int32_t height;  // rows
};

// Indexes of the graphics engine's driver functions, as EnableDriver lists
// them (the numbering both sides use).
enum DriverFunctionIndex : uint32_t {
  kIndexRealizeBrush = 12,
  kIndexDitherColor = 13,
  kIndexStrokePath = 14,
  kIndexFillPath = 15,
  kIndexStrokeAndFillPath = 16,
  kIndexPaint = 17,
  kIndexBitBlt = 18,
  kIndexCopyBits = 19,
  kIndexStretchBlt = 20,
  kIndexTextOut = 23,
  kIndexEscape = 24,
  kIndexQueryFont = 26,
  kIndexQueryFontTree = 27,
  kIndexQueryFontData = 28,
  kIndexLineTo = 31,
  kIndexSendPage = 32,
  kIndexStartPage = 33,
  kIndexEndDoc = 34,
  kIndexStartDoc = 35,
  kIndexGetGlyphMode = 37,
  kIndexFontManagement = 47,
  kIndexQueryAdvanceWidths = 53,
  kIndexStartBanding = 57,
  kIndexNextBand = 58,
  kIndexGradientFill = 68,
  kIndexStretchBltROP = 69,
  kIndexPlgBlt = 70,
  kIndexAlphaBlend = 71,
  kIndexTransparentBlt = 74,
};
// Indexes at or above this are not driver functions.
inline constexpr uint32_t kDriverFunctionIndexLimit = 100;

// A driver function; its real signature is the one of its index (the
// generic form converts to and from any function pointer type).
using DriverFunction = void (*)();
struct Point {
  int32_t x;
  int32_t y;
};
// The signatures of the functions the host calls while printing. All answer
// non-zero on success.
using StartDocFunction = int32_t (*)(Surface* surface, const char16_t* document_name, uint32_t job_id);
using StartPageFunction = int32_t (*)(Surface* surface);
using SendPageFunction = int32_t (*)(Surface* surface);
using EndDocFunction = int32_t (*)(Surface* surface, uint32_t flags);
// `origin` receives the top-left of the band about to be drawn; NextBand sets
// its y to -1 when the page has no band left.
using StartBandingFunction = int32_t (*)(Surface* surface, Point* origin);
using NextBandFunction = int32_t (*)(Surface* surface, Point* origin);

struct DriverFunctionEntry {
  uint32_t index;  // DriverFunctionIndex
  DriverFunction function;
};
struct DriverEnableData {
  uint32_t driver_version;  // kDriverEnableVersion
  uint32_t count;           // entries
  DriverFunctionEntry* entries;
};
inline constexpr uint32_t kDriverEnableVersion = 0x00010000;

// The device's geometry, as the graphics engine would report it: the
// physical page in dots, whatever the orientation (a landscape page is the
// same paper, drawn turned).
struct GraphicsInfo {
  uint32_t size;                   // sizeof(GraphicsInfo)
  // The page's dots as the application draws it: across and along the
  // paper in portrait; in landscape the horizontal count is the page's
  // width, the paper's length.
  uint32_t horizontal_resolution;
  uint32_t vertical_resolution;
  uint32_t dots_per_inch_x;
  uint32_t dots_per_inch_y;
  uint32_t bits_per_pixel;         // 24
};
struct DeviceInfo {
  uint32_t size;  // sizeof(DeviceInfo)
  uint32_t flags;
  uint32_t bitmap_format;  // bits per pixel of the bands, 24
};

// The information header of a band: a 24-bit bottom-up-free image whose rows
// are `width` pixels of three bytes (red, green, blue) at a pitch rounded up
// to whole 32-bit words, top row first.
#pragma pack(push, 1)
struct BitmapInfoHeader {
  uint32_t size;  // 40
  int32_t width;
  int32_t height;
  uint16_t planes;          // 1
  uint16_t bits_per_pixel;  // 24
  uint32_t compression;     // 0
  uint32_t image_size;      // height x pitch
  int32_t x_pixels_per_meter;
  int32_t y_pixels_per_meter;
  uint32_t colours_used;
  uint32_t colours_important;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

struct ImageProcessingParams {
  uint32_t size;          // sizeof(ImageProcessingParams)
  int32_t banding;        // 1: the page comes in bands
  const char* halftone;   // the halftone option, null for none
  int32_t blank_band;     // 1: the band is white throughout
  Point offset;           // the band's top-left on the physical page
};

// The device-mode parameter block of DevMode.
struct DevModeParams {
  uint32_t size;  // sizeof(DevModeParams)
  void* driver_object;
  platform::spooler::PrinterHandle printer;
  void* module;
  const platform::spooler::DeviceMode* public_in;
  platform::spooler::DeviceMode* public_out;
  const void* private_in;
  void* private_out;
  uint32_t buffer_size;  // size of the plug-in's private part (DevMode size mode answers here)
};
inline constexpr uint32_t kDevModeSize = 1;
inline constexpr uint32_t kDevModeDefault = 2;
inline constexpr uint32_t kDevModeConvert = 3;
inline constexpr uint32_t kDevModeMerge = 4;

// Modes of GetInfo.
inline constexpr uint32_t kInfoSignature = 1;
inline constexpr uint32_t kInfoVersion = 3;
inline constexpr uint32_t kInfoPublisher = 4;

// The private part of every plug-in begins with this header.
struct PrivateDevModeHeader {
  uint32_t size;
  uint32_t signature;
  uint32_t version;
};
static_assert(sizeof(PrivateDevModeHeader) == 12);

struct IPrintOemDriverUni;
struct IPrintOemDriverUniVtbl {
  HRESULT (*QueryInterface)(IPrintOemDriverUni* self, const Guid* iid, void** object);
  uint32_t (*AddRef)(IPrintOemDriverUni* self);
  uint32_t (*Release)(IPrintOemDriverUni* self);
  HRESULT (*GetDriverSetting)(IPrintOemDriverUni* self, void* driver_object, const char* feature, void* output,
                              uint32_t size, uint32_t* needed, uint32_t* options);
  // Appends `count` bytes to the current job's spool data; `*written` gets
  // how many went. S_OK when all did, E_FAIL otherwise.
  HRESULT (*WriteSpoolBuffer)(IPrintOemDriverUni* self, DeviceObject* device, const void* bytes, uint32_t count,
                              uint32_t* written);
  HRESULT (*XMoveTo)(IPrintOemDriverUni* self, DeviceObject* device, int32_t x, uint32_t flags, int32_t* residue);
  HRESULT (*YMoveTo)(IPrintOemDriverUni* self, DeviceObject* device, int32_t y, uint32_t flags, int32_t* residue);
  HRESULT (*GetStandardVariable)(IPrintOemDriverUni* self, DeviceObject* device, uint32_t index, void* buffer,
                                 uint32_t size, uint32_t* needed);
  HRESULT (*GetGpdData)(IPrintOemDriverUni* self, DeviceObject* device, uint32_t type, void* input, void* buffer,
                        uint32_t size, uint32_t* needed);
  HRESULT (*UniTextOut)(IPrintOemDriverUni* self, Surface* surface, void* text, void* font, void* clip, void* rect1,
                        void* rect2, void* foreground, void* background, Point* origin, uint32_t mix);
  HRESULT (*WriteAbortBuffer)(IPrintOemDriverUni* self, DeviceObject* device, const void* bytes, uint32_t count,
                              uint32_t wait_ms);
};
struct IPrintOemDriverUni {
  const IPrintOemDriverUniVtbl* vtable;
};
static_assert(sizeof(IPrintOemDriverUniVtbl) == 11 * sizeof(void*));
static_assert(offsetof(IPrintOemDriverUniVtbl, WriteSpoolBuffer) == 4 * sizeof(void*));

struct IPrintOemUni;
struct IPrintOemUniVtbl {
  HRESULT (*QueryInterface)(IPrintOemUni* self, const Guid* iid, void** object);
  uint32_t (*AddRef)(IPrintOemUni* self);
  uint32_t (*Release)(IPrintOemUni* self);
  // Answers `mode` (kInfo...) into `buffer`; `*needed` gets the size asked for.
  HRESULT (*GetInfo)(IPrintOemUni* self, uint32_t mode, void* buffer, uint32_t size, uint32_t* needed);
  HRESULT (*DevMode)(IPrintOemUni* self, uint32_t mode, DevModeParams* params);
  HRESULT (*EnableDriver)(IPrintOemUni* self, uint32_t driver_version, uint32_t size, DriverEnableData* enable_data);
  HRESULT (*DisableDriver)(IPrintOemUni* self);
  // `core_enable_data` lists the driver's own functions for the hooks to call
  // on; `*plugin_device` receives the plug-in's device record.
  HRESULT (*EnablePDEV)(IPrintOemUni* self, DeviceObject* device, const char16_t* printer_name, uint32_t pattern_count,
                        void* patterns, uint32_t graphics_info_size, GraphicsInfo* graphics_info,
                        uint32_t device_info_size, DeviceInfo* device_info, DriverEnableData* core_enable_data,
                        void** plugin_device);
  HRESULT (*DisablePDEV)(IPrintOemUni* self, DeviceObject* device);
  HRESULT (*ResetPDEV)(IPrintOemUni* self, DeviceObject* old_device, DeviceObject* new_device);
  HRESULT (*PublishDriverInterface)(IPrintOemUni* self, IUnknown* driver);
  HRESULT (*GetImplementedMethod)(IPrintOemUni* self, const char* method_name);
  HRESULT (*DriverDMS)(IPrintOemUni* self, void* device, void* buffer, uint32_t size, uint32_t* needed);
  HRESULT (*CommandCallback)(IPrintOemUni* self, DeviceObject* device, uint32_t command, uint32_t count,
                             const uint32_t* params, int32_t* result);
  // One band of the page (`bitmap` rows as `header` says); `*result` gets the
  // band the plug-in hands back.
  HRESULT (*ImageProcessing)(IPrintOemUni* self, DeviceObject* device, uint8_t* bitmap, BitmapInfoHeader* header,
                             uint8_t* colour_table, uint32_t callback_id, ImageProcessingParams* params,
                             uint8_t** result);
  HRESULT (*FilterGraphics)(IPrintOemUni* self, DeviceObject* device, uint8_t* bytes, uint32_t count);
  HRESULT (*Compression)(IPrintOemUni* self, DeviceObject* device, uint8_t* input, uint8_t* output, uint32_t size,
                         int32_t mode, int32_t* result);
  HRESULT (*HalftonePattern)(IPrintOemUni* self, DeviceObject* device, uint8_t* pattern, uint32_t width,
                             uint32_t height, uint32_t id, const uint8_t* resource, uint32_t resource_size);
  HRESULT (*MemoryUsage)(IPrintOemUni* self, DeviceObject* device, void* usage);
  HRESULT (*DownloadFontHeader)(IPrintOemUni* self, DeviceObject* device, void* font, uint32_t* result);
  HRESULT (*DownloadCharGlyph)(IPrintOemUni* self, DeviceObject* device, void* font, uint32_t glyph, uint32_t* width,
                               uint32_t* result);
  HRESULT (*TTDownloadMethod)(IPrintOemUni* self, DeviceObject* device, void* font, uint32_t* result);
  HRESULT (*OutputCharStr)(IPrintOemUni* self, DeviceObject* device, void* font, uint32_t type, uint32_t count,
                           void* glyphs);
  HRESULT (*SendFontCmd)(IPrintOemUni* self, DeviceObject* device, void* font, void* info);
  HRESULT (*TextOutAsBitmap)(IPrintOemUni* self, Surface* surface, void* text, void* font, void* clip, void* rect1,
                             void* rect2, void* foreground, void* background, Point* origin, uint32_t mix);
  HRESULT (*TTYGetInfo)(IPrintOemUni* self, DeviceObject* device, uint32_t mode, void* buffer, uint32_t size,
                        uint32_t* needed);
};
struct IPrintOemUni {
  const IPrintOemUniVtbl* vtable;
};
static_assert(sizeof(IPrintOemUniVtbl) == 26 * sizeof(void*));
static_assert(offsetof(IPrintOemUniVtbl, GetInfo) == 3 * sizeof(void*));
static_assert(offsetof(IPrintOemUniVtbl, PublishDriverInterface) == 10 * sizeof(void*));
static_assert(offsetof(IPrintOemUniVtbl, ImageProcessing) == 14 * sizeof(void*));
static_assert(offsetof(IPrintOemUniVtbl, FilterGraphics) == 15 * sizeof(void*));
static_assert(offsetof(IPrintOemUniVtbl, TTYGetInfo) == 25 * sizeof(void*));

}  // namespace platform::drvhost

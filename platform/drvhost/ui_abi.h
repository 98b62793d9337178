// What the universal printer driver's user interface and its user-interface
// plug-in hand each other: the plug-in interface `IPrintOemUI` (17 slots),
// the driver's service interface `IPrintOemDriverUI`, the property-sheet
// information block with its reasons, the add-page function of the sheet,
// the page description and the heap the driver lends the plug-in. A
// user-interface plug-in includes this header; the driver host
// (platform/drvhost/ui_host.h) is the other side.
//
// Pages are property pages of the dialog layer (platform/ui): a page
// description names the module's resource set, the template and the
// function that makes the page object (its handlers are the page's dialog
// procedure), with the plug-in's parameter. Both sides link the one dialog
// layer, so the page object crosses the module boundary as it is.
//
// Plain C layouts, fixed by static_asserts. Everything runs on the thread
// of the dialogs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/drvhost/com.h"
#include "platform/spooler/device_mode.h"
#include "platform/spooler/printer_handle.h"

namespace platform::ui {
class PropertyPage;
class ResourceSet;
}  // namespace platform::ui

namespace platform::drvhost {

using com::HRESULT;
using com::IUnknown;
using platform::Guid;

// The driver's service interface of the user interface. Its own methods are
// the driver's settings services, which this driver does not offer.
inline constexpr Guid IID_IPrintOemDriverUI = com::MakeGuid("{7A0E6C52-3B1D-4E8F-9A27-5C4B1D2E3F60}");

struct IPrintOemDriverUI;
struct IPrintOemDriverUIVtbl {
  HRESULT (*QueryInterface)(IPrintOemDriverUI* self, const Guid* iid, void** object);
  uint32_t (*AddRef)(IPrintOemDriverUI* self);
  uint32_t (*Release)(IPrintOemDriverUI* self);
  HRESULT (*DrvGetDriverSetting)(IPrintOemDriverUI* self, void* object, const char* feature, void* output,
                                 uint32_t size, uint32_t* needed, uint32_t* options);
  HRESULT (*DrvUpgradeRegistrySetting)(IPrintOemDriverUI* self, void* printer, const char* feature,
                                       const char* option);
  HRESULT (*DrvUpdateUISetting)(IPrintOemDriverUI* self, void* object, void* option_item, uint32_t new_selection,
                                uint32_t mode);
};
struct IPrintOemDriverUI {
  const IPrintOemDriverUIVtbl* vtable;
};

// The heap the driver lends the plug-in for the life of a property sheet.
struct DriverHeap {
  // A zero-filled block of `size` bytes, or null when none can be had.
  void* (*allocate)(DriverHeap* heap, size_t size);
  // Gives a block back; null is ignored.
  void (*free)(DriverHeap* heap, void* block);
};

// The driver's parameter block of a device property sheet (the initialise
// reason's `init_parameter`).
struct PluginSheetParameter {
  uint32_t size;  // sizeof(PluginSheetParameter)
  platform::spooler::PrinterHandle printer;
  const char16_t* printer_name;
  DriverHeap* heap;
};

// One page as the plug-in describes it to the add-page function.
struct PropertySheetPageDescription;
// Makes the page object (null when it cannot); the sheet owns and deletes it.
using MakePropertyPageFunction = platform::ui::PropertyPage* (*)(const PropertySheetPageDescription* description);
struct PropertySheetPageDescription {
  uint32_t size;                                 // sizeof(PropertySheetPageDescription)
  const platform::ui::ResourceSet* resources;    // the module's templates and bitmaps
  int32_t template_id;
  MakePropertyPageFunction make_page;
  void* parameter;                               // the plug-in's, handed to the page
};

// Functions of the sheet's callback.
inline constexpr uint32_t kSheetAddPage = 1;  // argument: const PropertySheetPageDescription*
// The sheet's callback: for kSheetAddPage, a non-zero page handle when the
// page was added, else 0.
using PropertySheetCallback = int64_t (*)(void* sheet, uint32_t function, const void* argument);

inline constexpr uint16_t kPropertySheetInfoVersion = 0x0100;

// Why DevicePropertySheets is called.
enum PropertySheetReason : uint32_t {
  kReasonInitialise = 0,
  kReasonGetInfoHeader = 1,
  kReasonDestroy = 2,
  kReasonSetResult = 3,
  kReasonGetIcon = 4,
};

struct PropertySheetInfo {
  uint32_t size;     // sizeof(PropertySheetInfo)
  uint16_t version;  // kPropertySheetInfoVersion
  uint16_t flags;
  uint32_t reason;   // PropertySheetReason
  void* sheet;       // the sheet, for the callback
  PropertySheetCallback callback;
  const PluginSheetParameter* init_parameter;
  uintptr_t user_data;  // the plug-in's, kept by the driver from reason to reason
  int64_t result;
};

// The parameter of kReasonGetInfoHeader: the plug-in sets the title.
struct PropertySheetHeader {
  uint32_t size;  // sizeof(PropertySheetHeader)
  uint32_t flags;
  const char16_t* title;
};

// The parameter of kReasonSetResult.
struct PropertySheetResult {
  uint32_t size;  // sizeof(PropertySheetResult)
  int64_t result;
};

// Results of a property sheet, handed back with kReasonSetResult.
inline constexpr int64_t kSheetResultCancel = 0;
inline constexpr int64_t kSheetResultChanged = 1;

// Modes of GetInfo.
inline constexpr uint32_t kOemGetSignature = 1;
inline constexpr uint32_t kOemGetPublicDevModeSize = 2;
inline constexpr uint32_t kOemGetVersion = 3;
inline constexpr uint32_t kOemGetPrivateDevModeSize = 4;

// What QueryColorProfile's flags say of the profile handed back.
inline constexpr uint32_t kColorProfileIsFileName = 2;

struct IPrintOemUI;
struct IPrintOemUIVtbl {
  HRESULT (*QueryInterface)(IPrintOemUI* self, const Guid* iid, void** object);
  uint32_t (*AddRef)(IPrintOemUI* self);
  uint32_t (*Release)(IPrintOemUI* self);
  HRESULT (*GetInfo)(IPrintOemUI* self, uint32_t mode, void* buffer, uint32_t size, uint32_t* needed);
  HRESULT (*DevMode)(IPrintOemUI* self, uint32_t mode, void* parameter);
  HRESULT (*PublishDriverInterface)(IPrintOemUI* self, IUnknown* driver);
  HRESULT (*CommonUIProp)(IPrintOemUI* self, uint32_t mode, void* parameter);
  HRESULT (*DocumentPropertySheets)(IPrintOemUI* self, PropertySheetInfo* info, intptr_t parameter);
  HRESULT (*DevicePropertySheets)(IPrintOemUI* self, PropertySheetInfo* info, intptr_t parameter);
  HRESULT (*DevQueryPrintEx)(IPrintOemUI* self, void* object, void* query, void* device_mode);
  HRESULT (*DeviceCapabilities)(IPrintOemUI* self, void* object, platform::spooler::PrinterHandle printer,
                                const char16_t* device_name, uint16_t capability, void* output,
                                void* device_mode, void* plugin_mode, uint32_t old_result, uint32_t* result);
  HRESULT (*UpgradePrinter)(IPrintOemUI* self, uint32_t level, void* driver_upgrade_info);
  HRESULT (*PrinterEvent)(IPrintOemUI* self, const char16_t* printer_name, int32_t event, uint32_t flags,
                          intptr_t parameter);
  HRESULT (*DriverEvent)(IPrintOemUI* self, uint32_t event, uint32_t level, void* driver_info, intptr_t parameter);
  HRESULT (*QueryColorProfile)(IPrintOemUI* self, platform::spooler::PrinterHandle printer, void* object,
                               const platform::spooler::DeviceMode* public_mode, void* plugin_mode,
                               uint32_t query_mode, void* profile, uint32_t* profile_size, uint32_t* profile_flags);
  HRESULT (*FontInstallerDlgProc)(IPrintOemUI* self, void* window, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam);
  HRESULT (*UpdateExternalFonts)(IPrintOemUI* self, platform::spooler::PrinterHandle printer, void* cartridges,
                                 const char16_t* font_cartridges);
};
struct IPrintOemUI {
  const IPrintOemUIVtbl* vtable;
};

static_assert(sizeof(IPrintOemUIVtbl) == 17 * sizeof(void*));
static_assert(offsetof(IPrintOemUIVtbl, GetInfo) == 3 * sizeof(void*));
static_assert(offsetof(IPrintOemUIVtbl, DevicePropertySheets) == 8 * sizeof(void*));
static_assert(offsetof(IPrintOemUIVtbl, QueryColorProfile) == 14 * sizeof(void*));
static_assert(sizeof(IPrintOemDriverUIVtbl) == 6 * sizeof(void*));
static_assert(offsetof(PropertySheetInfo, reason) == 8);
static_assert(sizeof(PropertySheetHeader) == 8 + sizeof(void*));

}  // namespace platform::drvhost

// The user-interface plug-in module: its class factory and plug-in object,
// as the universal printer driver's user interface creates them. The
// object's one real job is DevicePropertySheets, which adds the eight
// device property pages over one shared settings copy.
//
// The module exports DllGetClassObject and DllCanUnloadNow and nothing else.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "Twl-UserInterface/page_resources.h"
#include "Twl-UserInterface/property_page_context.h"
#include "Twl-UserInterface/property_pages.h"
#include "platform/core/last_error.h"
#include "platform/drvhost/class_factory.h"
#include "platform/drvhost/ui_abi.h"

namespace {

using platform::Guid;
using platform::com::CLASS_E_CLASSNOTAVAILABLE;
using platform::com::E_FAIL;
using platform::com::E_NOINTERFACE;
using platform::com::E_NOTIMPL;
using platform::com::E_OUTOFMEMORY;
using platform::com::E_POINTER;
using platform::com::HRESULT;
using platform::com::IUnknown;
using platform::com::S_FALSE;
using platform::com::S_OK;
namespace drv = platform::drvhost;
using drv::IPrintOemDriverUI;
using drv::IPrintOemUI;
using drv::PropertySheetInfo;

constexpr char16_t kSheetTitle[] = u"TREVALO UI PROPERTY PAGE";
constexpr char16_t kColorProfile[] = u"OEMPROFILE.icm";
constexpr uint32_t kColorProfileBytes = 32;
// The name has 14 characters plus its terminator, 30 bytes in UTF-16, so it fits the 32 that
// QueryColorProfile demands of a caller's buffer. A longer name must raise the constant too, or
// the build stops here.
static_assert(sizeof kColorProfile <= kColorProfileBytes);

// Shared by address with the class factory and read by DllCanUnloadNow, which lets the module go
// once the count is no longer above zero.
std::atomic<int32_t> g_server_locks{0};

// The failures of GetInfo and QueryColorProfile leave their reason as the
// thread last error.
HRESULT FailWith(uint32_t error) {
  platform::SetLastError(error);
  return E_FAIL;
}

// The initialise reason: the context and the eight pages.
int64_t AddPages(PropertySheetInfo& info) {
  // Both are needed below, and testing them before the context exists means this exit has nothing
  // to free.
  if (!info.init_parameter || !info.callback) return 0;
  twl::ui_plugin::PropertyPageContext* context = twl::ui_plugin::CreatePropertyPageContext(*info.init_parameter);
  if (!context) return 0;
  // Stored before the first page is added, so the destroy reason can find the context whatever the
  // callback answers.
  info.user_data = reinterpret_cast<uintptr_t>(context);
  int64_t result = 0;
  for (const twl::ui_plugin::PageEntry& entry : twl::ui_plugin::kPageOrder) {
    // The description lives for one pass of the loop, so the callback can't keep its address. The
    // context pointer in it is the same for every page, which is how the pages share their
    // settings.
    drv::PropertySheetPageDescription page{};
    page.size = sizeof page;
    page.resources = &twl::ui_plugin::Resources();
    page.template_id = entry.template_id;
    page.make_page = &twl::ui_plugin::MakePropertyPage;
    page.parameter = context;
    result = info.callback(info.sheet, drv::kSheetAddPage, &page);
  }
  return result;
}

// A COM object laid out by hand: callers hold a pointer to the interface member, and the static
// functions in the table turn it back into the object with Of. The count starts at 1 for the
// creator, and the last Release deletes the object, so it must come from new.
struct OemUI {
  IPrintOemUI interface;
  std::atomic<uint32_t> references{1};
  // Null until PublishDriverInterface succeeds. From then on it holds one counted reference, given
  // back in Release.
  IPrintOemDriverUI* service = nullptr;

  // The cast is valid only while the interface is the first member, which the assertion after the
  // struct enforces.
  static OemUI* Of(IPrintOemUI* self) { return reinterpret_cast<OemUI*>(self); }

  static HRESULT QueryInterface(IPrintOemUI* self, const Guid* iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!iid) return E_POINTER;
    if (*iid != platform::com::IID_IUnknown && *iid != platform::com::IID_IPrintOemUI) return E_NOINTERFACE;
    AddRef(self);
    *object = self;
    return S_OK;
  }
  static uint32_t AddRef(IPrintOemUI* self) { return ++Of(self)->references; }
  static uint32_t Release(IPrintOemUI* self) {
    OemUI* ui = Of(self);
    // The new count is kept in a local because the object may be deleted before the return.
    const uint32_t left = --ui->references;
    if (left == 0) {
      if (ui->service) ui->service->vtable->Release(ui->service);
      delete ui;
    }
    return left;
  }

  static HRESULT GetInfo(IPrintOemUI*, uint32_t mode, void* buffer, uint32_t size, uint32_t* needed) {
    if (!needed || (mode != drv::kOemGetSignature && mode != drv::kOemGetVersion &&
                    mode != drv::kOemGetPrivateDevModeSize)) {
      return FailWith(platform::kErrorInvalidParameter);
    }
    *needed = sizeof(uint32_t);
    // The needed size is already set, so a caller may pass a null buffer, read 4 from it and call
    // again with room for the answer.
    if (!buffer || size < sizeof(uint32_t)) return FailWith(platform::kErrorInsufficientBuffer);
    if (mode == drv::kOemGetPrivateDevModeSize) {
      // This plug-in keeps no part of the device mode.
      *needed = 0;
      return FailWith(platform::kErrorNotSupported);
    }
    const uint32_t answer = mode == drv::kOemGetSignature ? 0xFFFFFFFFu : 1u;
    // Copied as bytes, so the caller's buffer needs no particular alignment.
    std::memcpy(buffer, &answer, sizeof answer);
    return S_OK;
  }

  static HRESULT PublishDriverInterface(IPrintOemUI* self, IUnknown* driver) {
    OemUI* ui = Of(self);
    // The first driver interface obtained is kept for the object's life. A repeated call queries
    // nothing, takes no second reference and still succeeds, while a failed query leaves the field
    // null so a later call can try again.
    if (!ui->service && driver) {
      void* service = nullptr;
      if (platform::com::Succeeded(driver->vtable->QueryInterface(driver, &drv::IID_IPrintOemDriverUI, &service))) {
        ui->service = static_cast<IPrintOemDriverUI*>(service);
      }
    }
    return ui->service ? S_OK : E_FAIL;
  }

  // The answer for the driver travels in info->result. The return value is S_OK for every reason,
  // even an unknown one, once the structure and its version have been accepted. What the parameter
  // points to depends on the reason.
  static HRESULT DevicePropertySheets(IPrintOemUI*, PropertySheetInfo* info, intptr_t parameter) {
    if (!info || info->version != drv::kPropertySheetInfoVersion) return FailWith(platform::kErrorInvalidParameter);
    switch (info->reason) {
      case drv::kReasonInitialise:
        info->result = AddPages(*info);
        break;
      case drv::kReasonGetInfoHeader:
        // Only the pointer is handed over, which works because the title has static storage.
        if (auto* header = reinterpret_cast<drv::PropertySheetHeader*>(parameter)) header->title = kSheetTitle;
        info->result = 1;
        break;
      case drv::kReasonDestroy:
        // Ends the life of the context that AddPages stored, so no page may use it afterwards.
        // Clearing user_data keeps the dead pointer from being picked up again.
        twl::ui_plugin::DestroyPropertyPageContext(
            reinterpret_cast<twl::ui_plugin::PropertyPageContext*>(info->user_data));
        info->user_data = 0;
        info->result = 1;
        break;
      case drv::kReasonSetResult:
        // Without a result structure, info->result keeps the value it came with.
        if (const auto* result = reinterpret_cast<const drv::PropertySheetResult*>(parameter)) {
          info->result = result->result;
        }
        break;
      case drv::kReasonGetIcon:
        info->result = 0;
        break;
      default:
        info->result = 0;
        break;
    }
    return S_OK;
  }

  static HRESULT QueryColorProfile(IPrintOemUI*, platform::spooler::PrinterHandle, void*,
                                   const platform::spooler::DeviceMode*, void*, uint32_t query_mode, void* profile,
                                   uint32_t* profile_size, uint32_t* profile_flags) {
    if (query_mode != 0 || !profile_size) return E_FAIL;
    // A buffer of 20 bytes, for example, is refused with the size set to 32, and a second call
    // with 32 bytes gets the name.
    if (!profile || *profile_size < kColorProfileBytes) {
      *profile_size = kColorProfileBytes;
      return FailWith(platform::kErrorInsufficientBuffer);
    }
    std::memcpy(profile, kColorProfile, sizeof kColorProfile);
    *profile_size = kColorProfileBytes;
    // The flags are optional. They tell the driver that the buffer holds a file name and not the
    // profile's contents.
    if (profile_flags) *profile_flags = drv::kColorProfileIsFileName;
    return S_OK;
  }

  // The driver's other calls: nothing to add to what the driver does.
  static HRESULT DevMode(IPrintOemUI*, uint32_t, void*) { return E_NOTIMPL; }
  static HRESULT CommonUIProp(IPrintOemUI*, uint32_t, void*) { return E_NOTIMPL; }
  static HRESULT DocumentPropertySheets(IPrintOemUI*, PropertySheetInfo*, intptr_t) { return E_NOTIMPL; }
  static HRESULT DevQueryPrintEx(IPrintOemUI*, void*, void*, void*) { return E_NOTIMPL; }
  static HRESULT DeviceCapabilities(IPrintOemUI*, void*, platform::spooler::PrinterHandle, const char16_t*, uint16_t,
                                    void*, void*, void*, uint32_t, uint32_t*) {
    return E_NOTIMPL;
  }
  static HRESULT UpgradePrinter(IPrintOemUI*, uint32_t, void*) { return E_NOTIMPL; }
  static HRESULT PrinterEvent(IPrintOemUI*, const char16_t*, int32_t, uint32_t, intptr_t) { return E_NOTIMPL; }
  static HRESULT DriverEvent(IPrintOemUI*, uint32_t, uint32_t, void*, intptr_t) { return E_NOTIMPL; }
  static HRESULT FontInstallerDlgProc(IPrintOemUI*, void*, uint32_t, uintptr_t, intptr_t) { return E_NOTIMPL; }
  static HRESULT UpdateExternalFonts(IPrintOemUI*, platform::spooler::PrinterHandle, void*, const char16_t*) {
    return E_NOTIMPL;
  }

  // Entries are matched by position, so they must follow the order of IPrintOemUIVtbl and not that
  // of the functions above. The compiler won't catch every swap: DocumentPropertySheets and
  // DevicePropertySheets, for instance, have the same signature.
  static constexpr drv::IPrintOemUIVtbl kVtable = {
      QueryInterface,     AddRef,         Release,          GetInfo,       DevMode,
      PublishDriverInterface, CommonUIProp, DocumentPropertySheets, DevicePropertySheets, DevQueryPrintEx,
      DeviceCapabilities, UpgradePrinter, PrinterEvent,     DriverEvent,   QueryColorProfile,
      FontInstallerDlgProc, UpdateExternalFonts};
  OemUI() : interface{&kVtable} {}
};
static_assert(offsetof(OemUI, interface) == 0);

HRESULT CreatePlugin(const Guid* iid, void** object) {
  OemUI* ui = new (std::nothrow) OemUI;
  if (!ui) return E_OUTOFMEMORY;
  const HRESULT result = OemUI::QueryInterface(&ui->interface, iid, object);
  // Drops the creator's reference. After a successful query the count goes 1, 2, 1 and the caller
  // owns the object; after a failed one it goes from 1 to 0, which deletes it.
  OemUI::Release(&ui->interface);
  return result;
}

using OemClassFactory = drv::ClassFactory<&CreatePlugin, &g_server_locks>;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const Guid* clsid, const Guid* iid,
                                                                          void** object) {
  // Cleared first, so a refused class leaves the caller with null and not a stale pointer.
  if (object) *object = nullptr;
  if (!clsid || *clsid != platform::com::CLSID_OEMUI) return CLASS_E_CLASSNOTAVAILABLE;
  return OemClassFactory::Make(iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return g_server_locks.load() > 0 ? S_FALSE : S_OK;
}

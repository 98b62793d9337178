/*
 * Runs one plug-in session around a printer's property sheet. Open gets the printer, the module
 * and the plug-in's object, then calls DevicePropertySheets to initialise and again to fetch the
 * header; Finish calls it twice more, with the result and then to destroy. Pages that the plug-in
 * adds through SheetCallback during initialise gather in pages_, and Open puts them on the sheet
 * once the title is known. Each call gets a new PropertySheetInfo from Info, so user_data_ is what
 * links one call to the next.
 */
#include "platform/drvhost/ui_host.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/core/code_page_1252.h"
#include "platform/core/last_error.h"
#include "platform/core/windows_path.h"
#include "platform/spooler/drivers.h"
#include "platform/ui/message.h"

namespace platform::drvhost {
namespace {

namespace spooler = platform::spooler;
namespace ui = platform::ui;

// T{} is an empty optional or a null pointer for the callers here, so they can set the message and
// return in one statement; a null `message` drops the text.
template <typename T>
T Fail(std::string* message, std::string text) {
  if (message) *message = std::move(text);
  return T{};
}

// The driver's service object: it answers for itself and offers nothing
// beyond it.
struct DriverService {
  IPrintOemDriverUI interface;
  std::atomic<uint32_t> references{1};

  static DriverService* Of(IPrintOemDriverUI* self) { return reinterpret_cast<DriverService*>(self); }
  static HRESULT QueryInterface(IPrintOemDriverUI* self, const Guid* iid, void** object) {
    if (!object) return com::E_POINTER;
    *object = nullptr;
    if (!iid) return com::E_POINTER;
    if (*iid != com::IID_IUnknown && *iid != IID_IPrintOemDriverUI) return com::E_NOINTERFACE;
    // Both accepted ids yield the same pointer, and the caller owes a Release for the reference
    // taken here.
    AddRef(self);
    *object = self;
    return com::S_OK;
  }
  static uint32_t AddRef(IPrintOemDriverUI* self) { return ++Of(self)->references; }
  static uint32_t Release(IPrintOemDriverUI* self) {
    // The count is kept in a local because the object may be gone by the return.
    const uint32_t left = --Of(self)->references;
    if (left == 0) delete Of(self);
    return left;
  }
  static HRESULT GetSetting(IPrintOemDriverUI*, void*, const char*, void*, uint32_t, uint32_t*, uint32_t*) {
    return com::E_NOTIMPL;
  }
  static HRESULT UpgradeSetting(IPrintOemDriverUI*, void*, const char*, const char*) { return com::E_NOTIMPL; }
  static HRESULT UpdateSetting(IPrintOemDriverUI*, void*, void*, uint32_t, uint32_t) { return com::E_NOTIMPL; }

  static constexpr IPrintOemDriverUIVtbl kVtable = {QueryInterface, AddRef,        Release,
                                                    GetSetting,     UpgradeSetting, UpdateSetting};
  DriverService() : interface{&kVtable} {}
};
// Of casts an interface pointer straight back to its DriverService, which holds only while the
// interface is the first member.
static_assert(offsetof(DriverService, interface) == 0);

}  // namespace

std::optional<std::filesystem::path> UserInterfacePluginPath(spooler::PrinterHandle printer, std::string* message) {
  uint32_t needed = 0;
  // Called without a buffer just to learn the size, so its result is ignored; a real failure shows
  // up in the second call.
  spooler::GetPrinterDriver(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<uint8_t> block(needed ? needed : 1);
  if (!spooler::GetPrinterDriver(printer, nullptr, 2, block.data(), static_cast<uint32_t>(block.size()), &needed)) {
    return Fail<std::optional<std::filesystem::path>>(
        message, "the printer's driver information cannot be read (error " + std::to_string(GetLastError()) + ")");
  }
  const auto* info = reinterpret_cast<const spooler::DriverInfo2*>(block.data());
  const std::string config = info->config_file ? info->config_file : "";
  auto path = WindowsPathToMachinePath(config);
  if (!path) {
    return Fail<std::optional<std::filesystem::path>>(message,
                                                      "the configuration file " + config +
                                                          " is not a path of this machine");
  }
  return path;
}

DeviceProperties::DeviceProperties(PluginModule module) : module_(std::move(module)) {
  // A size of 0 still gets one byte, so null always means failure. The cast down to Heap needs the
  // plug-in to pass back the heap pointer it got in parameter_.
  heap_.allocate = [](DriverHeap* heap, size_t size) -> void* {
    void* block = std::calloc(1, size ? size : 1);
    if (block) ++static_cast<Heap*>(heap)->blocks_in_use;
    return block;
  };
  heap_.free = [](DriverHeap* heap, void* block) {
    if (!block) return;
    --static_cast<Heap*>(heap)->blocks_in_use;
    std::free(block);
  };
}

std::unique_ptr<DeviceProperties> DeviceProperties::Open(const std::string& printer_name,
                                                         const std::filesystem::path& plugin, std::string* message) {
  using Result = std::unique_ptr<DeviceProperties>;
  // A user who may not change the printer still sees its properties.
  spooler::PrinterHandle printer = spooler::OpenPrinter(printer_name.c_str(), spooler::PrinterAccess::kFull);
  if (!printer) printer = spooler::OpenPrinter(printer_name.c_str(), spooler::PrinterAccess::kUse);
  if (!printer) {
    return Fail<Result>(message, "cannot open printer \"" + printer_name + "\" (error " +
                                     std::to_string(GetLastError()) + ")");
  }
  std::filesystem::path path = plugin;
  if (path.empty()) {
    auto configured = UserInterfacePluginPath(printer, message);
    // The callee was given `message` to fill, so none is set here. Until the host exists, each
    // failing exit must close the printer itself.
    if (!configured) {
      spooler::ClosePrinter(printer);
      return nullptr;
    }
    path = *configured;
  }
  auto module = PluginModule::Load(path, message);
  if (!module) {
    spooler::ClosePrinter(printer);
    return nullptr;
  }

  // From here on the host closes the printer.
  Result host(new DeviceProperties(std::move(*module)));
  host->printer_ = printer;
  host->printer_name_ = Cp1252ToUtf16(printer_name);
  com::HRESULT result = host->module_.CreateObject(com::CLSID_OEMUI, com::IID_IPrintOemUI, host->plugin_.put());
  // A success code without an object is refused too.
  if (com::Failed(result) || !host->plugin_) {
    return Fail<Result>(message, "the user-interface plug-in " + path.string() + " has no object (result " +
                                     std::to_string(result) + ")");
  }
  host->service_ = com::ComPtr<IPrintOemDriverUI>(&(new DriverService)->interface);
  host->plugin_->vtable->PublishDriverInterface(host->plugin_.get(),
                                                reinterpret_cast<IUnknown*>(host->service_.get()));

  // The plug-in gets plain pointers into the host, so printer_name_ must not be reassigned after
  // this and the host must stay where it is.
  host->parameter_ = {sizeof(PluginSheetParameter), host->printer_, host->printer_name_.c_str(), &host->heap_};
  PropertySheetInfo info = host->Info(kReasonInitialise);
  result = host->plugin_->vtable->DevicePropertySheets(host->plugin_.get(), &info, 0);
  // Stored before the check below, so that even after a failed initialise Finish can hand the
  // plug-in its own data back.
  host->user_data_ = info.user_data;
  host->initialise_result_ = info.result;
  if (com::Failed(result) || host->pages_.empty()) {
    host->Finish(ui::kIdCancel);
    return Fail<Result>(message, "the user-interface plug-in added no page (result " + std::to_string(result) + ")");
  }

  PropertySheetHeader header{sizeof(PropertySheetHeader), 0, nullptr};
  info = host->Info(kReasonGetInfoHeader);
  host->plugin_->vtable->DevicePropertySheets(host->plugin_.get(), &info, reinterpret_cast<intptr_t>(&header));
  std::string title = header.title ? Utf16ToCp1252(header.title) : printer_name;
  // The sheet's caption is fixed when it is made, so it is made once the
  // plug-in has named its title.
  host->sheet_ = std::make_unique<ui::PropertySheet>(title);
  // The sheet gets plain pointers; pages_ stays the owner.
  for (auto& page : host->pages_) host->sheet_->AddPage(page.get());
  return host;
}

DeviceProperties::~DeviceProperties() {
  // The order matters: Finish needs plugin_, the sheet points at the pages, and the plug-in's
  // object must go before module_, which as a member outlives this body. The printer closes last
  // because parameter_ gave the plug-in its handle.
  Finish(ui::kIdCancel);
  sheet_.reset();
  pages_.clear();
  service_.reset();
  plugin_.reset();
  if (printer_) spooler::ClosePrinter(printer_);
}

PropertySheetInfo DeviceProperties::Info(uint32_t reason) {
  PropertySheetInfo info{};
  info.size = sizeof info;
  info.version = kPropertySheetInfoVersion;
  info.reason = reason;
  info.sheet = this;
  info.callback = &DeviceProperties::SheetCallback;
  info.init_parameter = &parameter_;
  info.user_data = user_data_;
  return info;
}

// Returns the page's position counted from 1, so the second accepted page gives 2, while 0 means
// that nothing was added.
int64_t DeviceProperties::SheetCallback(void* sheet, uint32_t function, const void* argument) {
  auto* host = static_cast<DeviceProperties*>(sheet);
  if (!host || function != kSheetAddPage || !argument) return 0;
  const auto* description = static_cast<const PropertySheetPageDescription*>(argument);
  if (description->size < sizeof(PropertySheetPageDescription) || !description->make_page) return 0;
  std::unique_ptr<ui::PropertyPage> page(description->make_page(description));
  if (!page) return 0;
  host->pages_.push_back(std::move(page));
  return static_cast<int64_t>(host->pages_.size());
}

int DeviceProperties::Run(ui::Window* owner) {
  if (!sheet_) return -1;
  const int code = sheet_->DoModal(owner);
  Finish(code);
  return code;
}

void DeviceProperties::Finish(int end_code) {
  if (finished_ || !plugin_) return;
  // Set before the calls, so a nested Finish cannot send the result twice; after Run, the
  // destructor's call stops at the test above.
  finished_ = true;
  PropertySheetResult outcome{sizeof(PropertySheetResult),
                              end_code == ui::kIdOk ? kSheetResultChanged : kSheetResultCancel};
  PropertySheetInfo info = Info(kReasonSetResult);
  plugin_->vtable->DevicePropertySheets(plugin_.get(), &info, reinterpret_cast<intptr_t>(&outcome));
  // Destroy comes after the result, since the plug-in may free its sheet data here. The info is
  // rebuilt so that nothing written to the first one carries over.
  info = Info(kReasonDestroy);
  plugin_->vtable->DevicePropertySheets(plugin_.get(), &info, 0);
  user_data_ = 0;
}

}  // namespace platform::drvhost

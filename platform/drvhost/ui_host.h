// The universal printer driver's user-interface side: a printer's device
// properties as the system's printer folder opens them. It loads the
// printer's user-interface plug-in (the driver's configuration file, or a
// module given by the caller), creates its object, publishes the driver's
// service interface, and asks it for its device property sheets: the
// plug-in adds its pages through the sheet's add-page function and names
// the sheet's title. The pages are property pages of the dialog layer; the
// caller runs the sheet (modally, or drives it in a test) and then calls
// Finish, which hands the plug-in the sheet's result and lets it free what
// it took for the sheet.
//
// A DeviceProperties belongs to the dialog thread that opened it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/drvhost/plugin_module.h"
#include "platform/drvhost/ui_abi.h"
#include "platform/spooler/printer_handle.h"
#include "platform/ui/property_sheet.h"

namespace platform::drvhost {

class DeviceProperties {
 public:
  // Opens the device properties of `printer_name`: the printer with full
  // access when the user may change it, else for use (the plug-in's writes
  // then fail, as they would for such a user); `plugin` replaces the
  // driver's configuration file when not empty. Nothing, with `message`
  // saying why, when the printer, its driver or the plug-in cannot be used
  // or the plug-in refuses the sheet.
  static std::unique_ptr<DeviceProperties> Open(const std::string& printer_name,
                                                const std::filesystem::path& plugin = {},
                                                std::string* message = nullptr);
  // Finishes the sheet (when the caller did not) and releases the plug-in.
  ~DeviceProperties();
  DeviceProperties(const DeviceProperties&) = delete;
  DeviceProperties& operator=(const DeviceProperties&) = delete;

  // The sheet with the plug-in's pages, its caption the plug-in's title.
  platform::ui::PropertySheet& sheet() { return *sheet_; }
  // Runs the sheet modally over `owner` and finishes; the sheet's end code.
  int Run(platform::ui::Window* owner = nullptr);
  // Tells the plug-in how the sheet ended (OK: changed, else cancelled) and
  // lets it free its sheet data. Once; later calls do nothing.
  void Finish(int end_code);

  // Blocks of the driver's heap that the plug-in has not given back.
  size_t heap_blocks_in_use() const { return heap_.blocks_in_use; }
  // The plug-in's answer to the initialise reason (the last add-page result).
  int64_t initialise_result() const { return initialise_result_; }
  IPrintOemUI* plugin() const { return plugin_.get(); }

 private:
  struct Heap : DriverHeap {
    size_t blocks_in_use = 0;
  };
  explicit DeviceProperties(PluginModule module);
  static int64_t SheetCallback(void* sheet, uint32_t function, const void* argument);
  PropertySheetInfo Info(uint32_t reason);

  PluginModule module_;
  com::ComPtr<IPrintOemUI> plugin_;
  com::ComPtr<IPrintOemDriverUI> service_;
  platform::spooler::PrinterHandle printer_ = nullptr;
  std::u16string printer_name_;
  Heap heap_{};
  PluginSheetParameter parameter_{};
  uintptr_t user_data_ = 0;
  int64_t initialise_result_ = 0;
  bool finished_ = false;
  std::unique_ptr<platform::ui::PropertySheet> sheet_;
  std::vector<std::unique_ptr<platform::ui::PropertyPage>> pages_;
};

// The user-interface plug-in's module of a printer: its driver's
// configuration file. Nothing, with `message`, when the driver cannot be read.
std::optional<std::filesystem::path> UserInterfacePluginPath(platform::spooler::PrinterHandle printer,
                                                             std::string* message = nullptr);

}  // namespace platform::drvhost

/*
 * Builds the release texts of the driver information page. ModuleTable pairs control numbers with
 * module paths and expected releases; DescribeModules then opens each file's version record
 * through DescribeModule and gathers texts and flags in the same order. An empty path is the sign
 * for an unknown model library: the label falls back to a fixed text and the release reads as not
 * available. Nothing is kept between calls.
 */
#include "Twl-UserInterface/driver_information.h"

#include "Twl-ToolBox/twl_tb_drv.h"
#include "Twl-ToolBox/twl_tb_lv.h"
#include "Twl-UserInterface/page_resources.h"
#include "platform/core/machine_root.h"
#include "platform/core/windows_path.h"

namespace twl::ui_plugin {

std::vector<ModuleRow> ModuleTable(const char* printer_name) {
  const std::string system =
      platform::MachinePathToWindowsPath(platform::MachineFolderPath(platform::MachineFolder::kSystem32))
          .value_or("C:\\Windows\\System32");
  const std::string drivers = system + "\\SPOOL\\DRIVERS\\X64\\3\\";
  std::string model_library;
  char data_file[260] = {};
  // Without a printer name or a data file the path stays empty, yet its row is still returned, so
  // the table keeps its length and order.
  if (printer_name && Twl_Tb_Drv_GetDriverDataFile(printer_name, data_file, sizeof data_file)) {
    platform::WindowsPathParts parts = platform::SplitWindowsPath(data_file);
    parts.extension = "dll";
    model_library = platform::JoinWindowsPath(parts);
  }
  return {
      {kUserInterfaceRelease, drivers + "Twl_UserInterface_x64.dll", kExpectedRelease},
      {kUniDriverRelease, drivers + "Twl_UniDrv_x64.dll", kExpectedRelease},
      {kModelLibraryRelease, model_library, kExpectedRelease},
      {kPrintMonitorRelease, system + "\\Twl_PrintMon_x64.dll", kExpectedRelease},
      {kToolBoxRelease, system + "\\Twl_Tb_x64.dll", kExpectedRelease},
      {kApiRelease, system + "\\Twl_Api_x64.dll", kExpectedRelease},
      {kPluginRelease, system + "\\Twl_PrintMonPlugin_x64.dll", nullptr},
  };
}

std::string ModelLibraryLabel(const std::vector<ModuleRow>& table) {
  for (const ModuleRow& row : table) {
    if (row.control != kModelLibraryRelease || row.path.empty()) continue;
    const platform::WindowsPathParts parts = platform::SplitWindowsPath(row.path);
    return parts.name + parts.extension + " (model)";
  }
  return kModelLibraryUnknownText;
}

ModuleRelease DescribeModule(const std::string& path, const char* expected) {
  ModuleRelease release;
  twl::VersionRecord* record = path.empty() ? nullptr : Twl_Tb_Lv_Init(path.c_str());
  if (!record) {
    release.text = kNotAvailableText;
    return release;
  }
  release.available = true;
  std::string& text = release.text;
  // Each part adds a dash only when text precedes it: 8 and 2.04 give R8-V2.04, while a missing
  // number gives plain V2.04.
  if (const char* number = Twl_Tb_Lv_GetModuleRelease(record)) {
    if (!text.empty()) text += "-";
    text += "R";
    text += number;
  }
  if (const char* version = Twl_Tb_Lv_GetModuleVersion(record)) {
    if (!text.empty()) text += "-";
    text += "V";
    text += version;
  }
  const char* letters = Twl_Tb_Lv_GetModuleBeta(record);
  // The letters join the text before the comparison, so a beta b of 2.04 reads R8-V2.04b, differs
  // from R8-V2.04 and ends in ERROR, with the beta flag still set.
  if (Twl_Tb_Lv_IsModuleBeta(record) && letters && *letters) {
    text += letters;
    release.beta = true;
  }
  if (expected) {
    if (text != expected) {
      text += " ERROR";
      release.error = true;
    } else if (release.beta) {
      text += " BETA";
    }
  } else if (release.beta) {
    text += " BETA";
  }
  Twl_Tb_Lv_Exit(record);
  return release;
}

ReleaseTable DescribeModules(const std::vector<ModuleRow>& table) {
  ReleaseTable result;
  bool error = false;
  bool beta = false;
  for (const ModuleRow& row : table) {
    result.rows.push_back(DescribeModule(row.path, row.expected));
    error = error || result.rows.back().error;
    beta = beta || result.rows.back().beta;
  }
  result.show_error_picture = error;
  // Both pictures occupy the same rectangle on the page, so at most one flag may be true.
  result.show_beta_picture = !error && beta;
  return result;
}

}  // namespace twl::ui_plugin

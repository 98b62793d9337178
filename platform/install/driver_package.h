// A model driver package's INF file: the printer driver it installs, the
// files it brings and where they go, the language monitor and the forms it
// registers. The format is this platform's own, close to the system's INF
// files in look: text in code page 1252, one entry per line (LF or CR LF),
// at most kMaxInfSize bytes.
//
//   ; a comment line ('#' also starts one); blank lines are ignored
//   [Version]
//   Signature    = "$Trevalo Driver Package$"   required, exactly this text
//   Class        = Printer                      required
//   Provider     = Quarnholt                    required
//   DriverVer    = 07/02/2018,8.2.4.0           required: mm/dd/yyyy,a.b.c.d
//   Architecture = x64                          required: the processor it is for
//
//   [Driver]
//   Name          = Quarnholt Trevalo M37       required
//   DataFile      = Twl_M37_x64.gpd             required, a file of [DriverFiles]
//   DriverFile    = Twl_UniDrv_x64.dll          a file of [DriverFiles]; default: the data file
//   ConfigFile    = Twl_UserInterface_x64.dll   a file of [DriverFiles]; default: the driver file
//   HelpFile      = ...                         a file of [DriverFiles]; default: none
//   Monitor       = Quarnholt Trevalo Print Monitor, Twl_PrintMon_x64.dll
//                                               a language monitor and its module, a file
//                                               of [SystemFiles]; default: none
//   Manufacturer  = Quarnholt                   default: the provider
//   HardwareId    = quarnholttrevalo_m37        default: none
//   PreviousNames = Quarnholt M-37              names separated by ','; default: none
//   VendorSetup   = Twl_Vs_x64.dll, Twl_Vs_VendorSetup
//                                               a module of [DriverFiles] and its entry, run
//                                               once for each new printer of the driver
//                                               (platform/install/printer_setup.h); default: none
//
//   [DriverFiles]                               one file name a line, copied into the
//   Twl_M37_x64.gpd                             printer-driver directory; every one but the
//   ...                                         driver, data, configuration and help file
//                                               is a dependent file of the driver
//   [SystemFiles]                               one file name a line, copied into the
//   Twl_PrintMon_x64.dll                        system folder
//
//   [Forms]                                     name = width, height in thousandths of a mm
//   M37: 80mm x 3000mm = 80000, 3000000
//
// Section names and keys compare without regard to case; a value is the text
// after '=' with the blanks around it cut, and one pair of double quotes
// around it is taken off. A file name is a plain name (no folder, no '\',
// '/', ':', control character or wildcard, not "." or "..", at most 255
// bytes) and appears once in the file. Other sections are ignored, so a
// package may carry notes of its own; an unknown key of the sections above,
// a key given twice and a line outside any section are errors.
//
// Pure parsing; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::install {

inline constexpr size_t kMaxInfSize = 1 << 20;
inline constexpr std::string_view kInfSignature = "$Trevalo Driver Package$";

struct InfForm {
  std::string name;
  int32_t width = 0;  // thousandths of a millimetre
  int32_t height = 0;
};

struct DriverPackageInf {
  std::string provider;
  std::string architecture;         // "x64", "x86", ...
  std::string driver_date;          // "mm/dd/yyyy"
  uint16_t driver_version[4] = {};  // a.b.c.d
  std::string driver_name;
  std::string data_file;
  std::string driver_file;   // the data file when the INF names none
  std::string config_file;   // the driver file when the INF names none
  std::string help_file;     // empty: none
  std::string monitor_name;  // empty: none
  std::string monitor_file;  // the monitor's module in the system folder
  std::string manufacturer;
  std::string hardware_id;
  std::vector<std::string> previous_names;
  std::string vendor_setup_file;   // empty: none
  std::string vendor_setup_entry;
  std::vector<std::string> driver_files;  // in the file's order
  std::vector<std::string> system_files;  // in the file's order
  std::vector<InfForm> forms;

  // The driver files that are not the driver, data, configuration or help
  // file, in the file's order.
  std::vector<std::string> DependentFiles() const;

  // The driver date as seconds since 1970-01-01 UTC.
  uint64_t DriverDateSeconds() const;
  // The driver version as four 16-bit parts, most significant first.
  uint64_t DriverVersionNumber() const;
};

// The package of an INF file's text. Nothing, with kErrorInvalidData as the
// last error and, when `error` is not null, a message naming the line, for
// text that breaks the format.
std::optional<DriverPackageInf> ParseDriverPackageInf(std::string_view text, std::string* error = nullptr);

// True for a name that may stand as a file of a package.
bool IsPlainFileName(std::string_view name);

}  // namespace platform::install

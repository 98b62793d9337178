#include "Twl-UniDrv/page_dump.h"

#include "platform/core/windows_path.h"
#include "platform/imaging/bitmap_file.h"

namespace twl::unidrv {

std::string DumpPathOf(std::string_view driver_data_file, std::string_view dump_name) {
  if (driver_data_file.empty()) return {};
  const platform::WindowsPathParts parts = platform::SplitWindowsPath(driver_data_file);
  std::string path = parts.drive + parts.folder + parts.name;
  path += '-';
  path += dump_name;
  return path;
}

bool DumpPageBitmap(const PageBitmap& bitmap, std::string_view driver_data_file, std::string_view dump_name) {
  const std::string windows_path = DumpPathOf(driver_data_file, dump_name);
  if (windows_path.empty()) return false;
  const auto path = platform::WindowsPathToMachinePath(windows_path);
  if (!path) return false;
  return platform::imaging::WriteBitmapFile(*path, bitmap.block());
}

}  // namespace twl::unidrv

/*
 * Saves a page bitmap as a picture beside the driver's data file: a Windows path is built from the
 * data file's path, mapped to a path of this machine, and the bitmap's rows go to the bitmap
 * writer without a copy. A missing path or a page without rows ends the dump before anything is
 * written.
 */
#include "Twl-UniDrv/page_dump.h"

#include <array>

#include "platform/core/windows_path.h"
#include "platform/imaging/bmp_writer.h"

namespace twl::unidrv {

std::string DumpPathOf(std::string_view driver_data_file, std::string_view dump_name) {
  if (driver_data_file.empty()) return {};
  const platform::WindowsPathParts parts = platform::SplitWindowsPath(driver_data_file);
  // The data file's extension is left out: C:\D\P.ini with the name 08BitGsc.bmp gives
  // C:\D\P-08BitGsc.bmp.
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
  // A page trimmed to nothing has no picture to show.
  const int32_t height = bitmap.height();
  if (height <= 0) return false;
  std::array<platform::imaging::Bgra, kPageGreyPaletteSize> greys;
  for (uint32_t i = 0; i < greys.size(); ++i) {
    // Spreads the palette evenly from black to white: index 0 gives 0 and the last index gives
    // exactly 255.
    const auto level = static_cast<uint8_t>(i * 255 / (kPageGreyPaletteSize - 1));
    greys[i] = {level, level, level, 0};
  }
  platform::imaging::BmpPicture picture;
  picture.width = static_cast<uint32_t>(bitmap.width());
  picture.height = static_cast<uint32_t>(height);
  picture.bits_per_pixel = bitmap.bits_per_pixel();
  picture.stride = bitmap.pitch();
  picture.data = std::span(bitmap.rows(), bitmap.pitch() * static_cast<size_t>(height));
  if (bitmap.kind() == PageBitmapKind::kGrey) picture.palette = greys;  // dots: 0 white, 1 black, the default
  return platform::imaging::WriteBmp(*path, picture);
}

}  // namespace twl::unidrv

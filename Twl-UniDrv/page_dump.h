// Page dumps: the bitmaps of a page written beside the printer driver's data
// file for someone debugging the conversion, when the driver's INI file
// switches them on. A dump is an ordinary bitmap file of the page as it is
// kept (its trimmed height, its palette), written whole or not at all by the
// platform's bitmap writer, so that any viewer shows it the right way up.
// Safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "Twl-UniDrv/page_bitmap.h"

namespace twl::unidrv {

inline constexpr std::string_view kColourDumpName = "24BitRgb.bmp";
inline constexpr std::string_view kGreyDumpName = "08BitGsc.bmp";
inline constexpr std::string_view kDotDumpName = "01BitMon.bmp";

// The Windows-form path of a dump: the driver data file's path without its
// extension, a hyphen and the dump's name. Empty when there is no data file.
std::string DumpPathOf(std::string_view driver_data_file, std::string_view dump_name);

// Writes the dump; true when it was written. A dump that cannot be written
// (no data file, no folder, a page trimmed to no rows) is skipped: the page
// goes on either way.
bool DumpPageBitmap(const PageBitmap& bitmap, std::string_view driver_data_file, std::string_view dump_name);

}  // namespace twl::unidrv

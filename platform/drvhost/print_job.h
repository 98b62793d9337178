// Printing a picture (or a test pattern) on an installed printer through
// its driver's rendering plug-in, the way an application prints through the
// universal printer driver: the printer's device mode and paper, the
// plug-in named by the driver's driver path, and the spool data submitted
// as one job of the printer's queue.
//
// Safe from any thread; each call prints on its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform::drvhost {

struct PrintRequest {
  std::string printer_name;
  std::filesystem::path picture;  // empty: a test pattern
  bool landscape = false;
  std::string document_name;      // empty: the picture's file name
  uint32_t band_height = 128;
  // The plug-in module to use instead of the one the driver names (tests).
  std::filesystem::path plugin_override;
};

// Prints the request and returns the job's id. Nothing, with `message`
// saying why, when the printer, its driver, the plug-in or the picture
// cannot be used, or printing fails; no job is left in the queue then.
std::optional<uint32_t> PrintOnPrinter(const PrintRequest& request, std::string* message);

}  // namespace platform::drvhost

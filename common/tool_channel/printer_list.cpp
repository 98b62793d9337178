/*
 * Walks one enumeration of the access library from start to end and copies the names out of it.
 */
#include "common/tool_channel/printer_list.h"

#include "Twl-Api/twl_api.h"

namespace twl::tools {

std::vector<std::string> EnumeratePrinters() {
  std::vector<std::string> printers;
  void* handle = Twl_Api_Pe_PrinterEnumStart();
  if (!handle) return printers;
  // Restart is 1 on the first call only.
  for (uint8_t restart = 1;; restart = 0) {
    const char* name = Twl_Api_Pe_PrinterEnum(handle, restart);
    if (!name) break;
    printers.emplace_back(name);
  }
  Twl_Api_Pe_PrinterEnumEnd(handle);
  return printers;
}

}  // namespace twl::tools

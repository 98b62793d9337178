// twl-printer-properties: opens a printer's device properties as the
// system's printer folder does: the pages of the printer's user-interface
// plug-in in a property sheet, on the display when there is one.
//
//   twl-printer-properties [--plugin MODULE] PRINTER
//
// Exit status 0 when the sheet was closed with OK, 3 when cancelled, 1 when
// the properties cannot be opened or there is no display, 2 for a bad
// command line.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/drvhost/ui_host.h"
#include "platform/ui/backend.h"
#include "platform/ui/message.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: twl-printer-properties [--plugin MODULE] PRINTER\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string plugin;
  int arg = 1;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--plugin") == 0) {
    plugin = argv[arg + 1];
    arg += 2;
  }
  if (argc - arg != 1 || std::strncmp(argv[arg], "--", 2) == 0) return Usage();

  // Headless, nobody could ever close the sheet.
  if (platform::ui::Backend().headless()) {
    std::fprintf(stderr, "twl-printer-properties: no display (set DISPLAY, or TWL_UI=wx)\n");
    return 1;
  }
  std::string message;
  auto properties = platform::drvhost::DeviceProperties::Open(argv[arg], plugin, &message);
  if (!properties) {
    std::fprintf(stderr, "twl-printer-properties: %s\n", message.c_str());
    return 1;
  }
  const int code = properties->Run();
  if (code < 0) {
    std::fprintf(stderr, "twl-printer-properties: the property sheet could not be shown\n");
    return 1;
  }
  return code == platform::ui::kIdOk ? 0 : 3;
}

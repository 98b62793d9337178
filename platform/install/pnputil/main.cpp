// pnputil: the plug-and-play utility of the machine, as far as setup programs
// use it: deleting a published driver package from the driver store.
//
//   pnputil [-f] -d oemN.inf     -f: delete it even while its driver is installed
//
// Exit status 0 when the package was deleted, 1 when the machine refused
// (the reason on standard output), 2 for a bad command line.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/install/driver_store.h"

namespace {

constexpr int kRefused = 1;
constexpr int kUsage = 2;

int Usage() {
  std::fputs(
      "Usage: pnputil [-f] -d oemN.inf\n"
      "  -d  delete the driver package published under that name from the driver store\n"
      "  -f  delete it even while its printer driver is installed\n",
      stdout);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  std::string published;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-f") {
      force = true;
    } else if (argument == "-d" && i + 1 < argc && published.empty()) {
      published = argv[++i];
    } else {
      return Usage();
    }
  }
  if (published.empty()) return Usage();

  std::printf("Trevalo Plug and Play Utility\n\n");
  std::string reason;
  const uint32_t result = platform::install::DeletePublishedDriverPackage(
      published, force, [&](platform::install::PackageEvent kind, uint32_t, const std::string& text) {
        if (kind == platform::install::PackageEvent::kError) reason = text;
      });
  if (result != 0) {
    std::printf("Deleting the driver package failed: %s (error 0x%x)\n", reason.c_str(), result);
    std::fflush(stdout);
    return kRefused;
  }
  std::printf("Driver package deleted successfully.\n");
  std::fflush(stdout);
  return 0;
}

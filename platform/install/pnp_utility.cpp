#include "platform/install/pnp_utility.h"

#include <dlfcn.h>

#include <system_error>

namespace platform::install {

std::filesystem::path PnpUtilityProgram() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&PnpUtilityProgram), &info) != 0 && info.dli_fname) {
    std::error_code error;
    const std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (!error) return library.parent_path().parent_path() / "bin" / "pnputil";
  }
  // Without its own location the library names no program at all rather
  // than one that a search would find.
  return {};
}

}  // namespace platform::install

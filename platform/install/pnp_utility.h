// Where the machine's plug-and-play utility lies: the program `pnputil` in
// the program folder beside this library's folder (<prefix>/bin beside
// <prefix>/lib), as the system keeps its utilities in one folder of its own.
// Programs run it with platform/install/process.h, by this path, never by a
// search. Safe from any thread.
#pragma once

#include <filesystem>

namespace platform::install {

std::filesystem::path PnpUtilityProgram();

}  // namespace platform::install

// The setup program from its start to its end: options, administrator check,
// the program's own folder, the hand-over to the 32-bit build on a processor
// other than x64, the banner, the driver-install framework, then the one
// procedure the command line asks for (console mode) or the main dialog (an
// empty command line).
//
// Runs on the main thread; the console lines go to standard output.
#pragma once

#include <string>
#include <vector>

namespace twl::setup {

// Exit status of the program. Scripts tell success from failure by it; the
// console lines say what happened.
enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,          // the start-up failed, or a step of the procedure did
  kExitInvalidArgument = 2,  // an option that is not one of the seven
};

// Runs the program for its arguments (what follows the program name) and
// returns its exit status. The 32-bit build hands over to nobody.
int RunSetup(const std::vector<std::string>& arguments, bool thirty_two_bit_build);

}  // namespace twl::setup

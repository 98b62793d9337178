// Twl-SetupWindow: installs the driver packages of one printer model,
// reinstalls (updates) every installed driver file of the package, or removes
// the package completely (Twl-SetupWindow -h lists the options).
#include <string>
#include <vector>

#include "Twl-SetupWindow/setup_application.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
#ifdef TWL_SETUP_THIRTY_TWO_BIT_BUILD
  constexpr bool kThirtyTwoBitBuild = true;
#else
  constexpr bool kThirtyTwoBitBuild = false;
#endif
  return twl::setup::RunSetup(arguments, kThirtyTwoBitBuild);
}

// A module for the version tests to read back. Its constructor leaves a mark
// in the environment, so a test can tell whether reading the block loaded it.
#include <cstdlib>

namespace {
struct LoadMark {
  LoadMark() { ::setenv("TWL_VERSION_TEST_MODULE_LOADED", "1", 1); }
};
const LoadMark g_load_mark;
}  // namespace

extern "C" __attribute__((visibility("default"))) int TwlVersionTestModuleAnswer() { return 42; }

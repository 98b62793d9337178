// Test helper: writes `count` keys "<prefix><n>" = "<prefix>-value-<n>" into
// one section of a profile file, one write call each, as a second process
// would. Exit status 0 when every write reported success.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/profile/profile.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s file section prefix count\n", argv[0]);
    return 2;
  }
  const char* file = argv[1];
  const char* section = argv[2];
  const std::string prefix = argv[3];
  const int count = std::atoi(argv[4]);
  for (int n = 0; n < count; ++n) {
    const std::string key = prefix + std::to_string(n);
    const std::string value = prefix + "-value-" + std::to_string(n);
    if (!platform::profile::WritePrivateProfileString(section, key.c_str(), value.c_str(), file)) {
      std::fprintf(stderr, "write of %s failed\n", key.c_str());
      return 1;
    }
  }
  return 0;
}

// Writes the sample pictures into the folder named on the command line, as
// the starting corpus of the picture loader's fuzz target.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/imaging/tests/sample_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
    return 1;
  }
  for (const auto& [name, bytes] : platform::imaging::testing::SamplePictureFiles()) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "%s: cannot write\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}

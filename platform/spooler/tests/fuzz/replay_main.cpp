// Runs the fuzz target without libFuzzer (for builds without clang's): every
// seed file, then a fixed number of deterministic mutations of each, so the
// target's checks run in every build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Defined by the fuzz target that is linked in with this main; under libFuzzer the library
// supplies the main instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kMutationsPerSeed = 3000;

// The bytes that steer the model data reader.
constexpr char kInteresting[] = "\"# \t\r\n0123456789-aFx";

// A xorshift step. The state must not be zero, as zero would yield zero forever.
uint64_t NextRandom(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    // Each argument is a directory of seed files; one that cannot be opened throws and ends the
    // run.
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  // One state runs through all seeds, so the mutations of a seed depend on how many numbers the
  // seeds before it used up.
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (const std::string& seed : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
    for (int m = 0; m < kMutationsPerSeed; ++m) {
      std::string input = seed;
      // Between 1 and 6 edits, applied one after another to the same copy.
      const int edits = 1 + static_cast<int>(NextRandom(state) % 6);
      for (int e = 0; e < edits; ++e) {
        // Earlier edits may have emptied the input, and a remainder by zero must not happen.
        const size_t at = input.empty() ? 0 : NextRandom(state) % input.size();
        // Half of the bytes come from the list, half are arbitrary. The minus one leaves out the
        // list's terminating zero.
        const char byte = (NextRandom(state) % 2) ? kInteresting[NextRandom(state) % (sizeof kInteresting - 1)]
                                                  : static_cast<char>(NextRandom(state));
        switch (NextRandom(state) % 3) {
          case 0: input.insert(at, 1, byte); break;
          case 1:
            if (!input.empty()) input[at] = byte;
            break;
          default:
            // Removes 1 to 4 bytes; erase stops at the end of the string when fewer remain.
            if (!input.empty()) input.erase(at, 1 + NextRandom(state) % 4);
            break;
        }
      }
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
  }
  std::printf("ran %zu seeds with %d mutations each\n", seeds.size(), kMutationsPerSeed);
  // A run without seeds has tested nothing, so it counts as a failure.
  return seeds.empty() ? 1 : 0;
}

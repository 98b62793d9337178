// Runs a fuzz target without libFuzzer (for builds without clang's): every
// seed file of the given folders, then a fixed number of deterministic
// mutations of each, so the target's checks run in every build.
//
// The mutations insert, overwrite and erase bytes; half of the bytes they
// write are bytes that occur in the seeds (the characters that steer the
// parser under test), the other half arbitrary.
//
// Usage: NAME_replay [--mutations N] SEED_FOLDER...
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kDefaultMutationsPerSeed = 2000;
constexpr int kMaxEditsPerMutation = 8;

uint64_t NextRandom(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

void Run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

// The distinct bytes of the seeds, in ascending order.
std::string SeedBytes(const std::vector<std::string>& seeds) {
  std::array<bool, 256> seen{};
  for (const std::string& seed : seeds) {
    for (const char c : seed) seen[static_cast<uint8_t>(c)] = true;
  }
  std::string bytes;
  for (size_t b = 0; b < seen.size(); ++b) {
    if (seen[b]) bytes.push_back(static_cast<char>(b));
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  int mutations = kDefaultMutationsPerSeed;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--mutations" && i + 1 < argc) {
      mutations = std::atoi(argv[++i]);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
      std::ifstream in(entry.path(), std::ios::binary);
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  const std::string interesting = SeedBytes(seeds);
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (const std::string& seed : seeds) {
    Run(seed);
    for (int m = 0; m < mutations; ++m) {
      std::string input = seed;
      const int edits = 1 + static_cast<int>(NextRandom(state) % kMaxEditsPerMutation);
      for (int e = 0; e < edits; ++e) {
        const size_t at = input.empty() ? 0 : NextRandom(state) % input.size();
        const bool pick_seed_byte = !interesting.empty() && NextRandom(state) % 2 == 0;
        const char byte = pick_seed_byte ? interesting[NextRandom(state) % interesting.size()]
                                         : static_cast<char>(NextRandom(state));
        switch (NextRandom(state) % 3) {
          case 0:
            input.insert(at, 1, byte);
            break;
          case 1:
            if (!input.empty()) input[at] = byte;
            break;
          default:
            if (!input.empty()) input.erase(at, 1 + NextRandom(state) % 4);
            break;
        }
      }
      Run(input);
    }
  }
  std::printf("ran %zu seeds with %d mutations each\n", seeds.size(), mutations);
  return seeds.empty() ? 1 : 0;
}

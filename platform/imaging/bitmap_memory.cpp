#include "platform/imaging/bitmap_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform::imaging {
namespace {

// Below this a block comes from the ordinary heap; above it, it is mapped on
// its own, in whole large pages at a large-page boundary, which is where the
// system can back it with them.
constexpr size_t kMappedFrom = size_t{1} << 20;
constexpr size_t kLargePage = size_t{2} << 20;

constexpr size_t RoundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

void* AllocateBitmapMemory(size_t size) {
  if (size == 0) return nullptr;
  if (size < kMappedFrom) return std::calloc(1, size);
  if (size > SIZE_MAX - 2 * kLargePage) return nullptr;
  const size_t mapped = RoundUp(size, kLargePage);
  // Map a large page more than needed and give back the ends around the
  // aligned part.
  void* raw = mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = RoundUp(start, kLargePage);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + mapped + kLargePage;
  if (end > aligned + mapped) munmap(reinterpret_cast<void*>(aligned + mapped), end - (aligned + mapped));
  void* block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
  // Only advice: where the system has no large page at hand, small ones serve.
  madvise(block, mapped, MADV_HUGEPAGE);
#endif
  return block;
}

void FreeBitmapMemory(void* block, size_t size) {
  if (block == nullptr) return;
  if (size < kMappedFrom) {
    std::free(block);
    return;
  }
  munmap(block, RoundUp(size, kLargePage));
}

}  // namespace platform::imaging

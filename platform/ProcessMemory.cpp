#include "platform/ProcessMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace vek {

void PrepareProcessHeap() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  constexpr size_t kLargePage = size_t{2} << 20;
  constexpr int kReserve = 64 << 20;
  // Blocks up to 32 MB (a 4096 x 2048 picture) come from the heap and are reused
  // there; freed memory goes back to the system only past the reserve.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TOP_PAD, kReserve);
  mallopt(M_TRIM_THRESHOLD, kReserve);
  auto* before = static_cast<char*>(sbrk(0));
  void* volatile probe = std::malloc(kLargePage);  // grows the heap by the reserve
  auto* after = static_cast<char*>(sbrk(0));
  std::free(probe);
  // Only the reserve as it stands now: later growth of the heap gets small pages.
  // Under a sanitizer's allocator the heap does not move and nothing is advised.
  auto start = (reinterpret_cast<uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
  auto end = reinterpret_cast<uintptr_t>(after) & ~(kLargePage - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace vek

// What the processor offers to the blitters.
#pragma once

namespace vek {

// The MMX feature flag (leaf 1 of the processor information, EDX bit 23). Processors
// without the x86 information query run the portable blitters and answer true.
bool CpuHasMMX();

// The vector extensions the pixel and sample loops may choose from. AVX2 counts only when
// the operating system also saves the 256-bit registers. All false off x86.
struct TCpuFeatures {
  bool sse2 = false;
  bool ssse3 = false;
  bool sse41 = false;
  bool avx2 = false;
};

// Asked once, then answered from memory.
const TCpuFeatures& CpuFeatures();

}  // namespace vek

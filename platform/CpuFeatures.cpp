/*
 * Reads feature bits with the CPUID instruction, the MMX flag on each call and the vector
 * extensions once, into a static that later calls share.
 */
#include "platform/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace vek {

bool CpuHasMMX() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  return (edx >> 23) & 1u;
#else
  return true;
#endif
}

namespace {

TCpuFeatures Probe() {
  TCpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.sse2 = (edx >> 26) & 1u;
  f.ssse3 = (ecx >> 9) & 1u;
  f.sse41 = (ecx >> 19) & 1u;
  const bool osxsave = (ecx >> 27) & 1u, avx = (ecx >> 28) & 1u;
  // XGETBV faults unless OSXSAVE is set, so this test must come first; the SSE flags found so far
  // are kept.
  if (!osxsave || !avx) return f;
  // The processor may have AVX2 while the system does not save the YMM registers.
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  // Bits 1 and 2 stand for the XMM and YMM state, and both must be on.
  if ((xcr0Low & 0x6u) != 0x6u) return f;
  if (__get_cpuid_max(0, nullptr) < 7) return f;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  f.avx2 = (ebx >> 5) & 1u;
#endif
  return f;
}

}  // namespace

const TCpuFeatures& CpuFeatures() {
  static const TCpuFeatures features = Probe();
  return features;
}

}  // namespace vek

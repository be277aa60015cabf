// What the processor offers to the blitters.
#pragma once

namespace vek {

// The MMX feature flag (leaf 1 of the processor information, EDX bit 23). Processors
// without the x86 information query run the portable blitters and answer true.
bool CpuHasMMX();

}  // namespace vek

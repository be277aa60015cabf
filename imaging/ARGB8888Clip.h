// Clipping and the interlace row rule shared by every picture operation.
#pragma once
#include <cstdint>

namespace vek {

// True when destination row `row` is one the current interlace field touches.
bool RowInField(int64_t row);

// The unscaled rule: the source rectangle against the source (sw x sh), the destination
// point against the destination (dw x dh), adjusting all of them in place. False when
// nothing of at least 1 x 1 remains.
bool ClipUnscaled(float& dx, float& dy, float& sx1, float& sy1, float& sx2, float& sy2, float sw,
                  float sh, float dw, float dh);

}  // namespace vek

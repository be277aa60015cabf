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

// The scaled rule: the destination rectangle against the destination, then the source
// rectangle against the source, each moved edge carrying its partner along by linear
// interpolation. False when nothing remains.
bool ClipScaled(float& dx1, float& dy1, float& dx2, float& dy2, float& sx1, float& sy1, float& sx2,
                float& sy2, float sw, float sh, float dw, float dh);

}  // namespace vek

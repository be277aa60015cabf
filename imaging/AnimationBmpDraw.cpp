// The drawing pass of an animation into the band compositor.
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/AnimationBmpLib.h"

namespace vek {

// DrawFrame walks the animation and calls the lambda with resolved cells; the lambda turns a cell
// into at most one command on target, chosen by DrawType. Position, depth and opacity go to
// DrawFrame, so the lambda passes the cell's values on unchanged.
void TAnimationBmp::Draw(TARGB8888CellDraw* target, float x, float y, float depth,
                         int32_t opacity) {
  if (!target) return;
  DrawFrame(
      [target](const TFrameCell& frame) {
        const TABMPCell& c = frame.Cell;
        // The user word is only compared by the compositor, never interpreted.
        const int32_t user = Trunc(c.User);
        switch (c.DrawType) {
          case kDrawFill:
            target->AddFillCommand(c.Alpha, c.AddColor, c.Dest[0], c.Dest[1], c.Dest[2], c.Dest[3],
                                   c.Depth, user, c.Tint, c.BlendMode);
            break;
          case kDrawImage:
            // Drawn unscaled: only the corner Dest[0], Dest[1] is handed over, and the size
            // follows from the source rectangle. The scaled case below needs all four Dest values.
            target->AddDrawCommand(frame.Image, c.Alpha, c.Dest[0], c.Dest[1], c.Src[0], c.Src[1],
                                   c.Src[2], c.Src[3], c.Depth, user, c.AddColor, c.Tint,
                                   c.BlendMode);
            break;
          case kDrawScaled:
            target->AddStretchCommand(frame.Image, c.Alpha, c.Dest[0], c.Dest[1], c.Dest[2],
                                      c.Dest[3], c.Src[0], c.Src[1], c.Src[2], c.Src[3], c.Depth,
                                      user, c.AddColor, c.Tint, c.BlendMode);
            break;
          case kDrawMotionBlur:
            target->AddMotionBlur();
            break;
          // Kinds such as kDrawNothing and kDrawHitRect end here and add no command.
          default:
            break;
        }
      },
      x, y, depth, opacity, false, target->MessageLayerAlpha());
}

}  // namespace vek

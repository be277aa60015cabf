// animsnap: renders one frame of an animation (".b" or a picture) at a chosen time into
// a PNG file, for looking at an animation's motions by eye.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/AnimationBmpLib.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;

namespace {

void Usage() {
  std::fprintf(
      stderr,
      "usage: animsnap <file.b> <motion> <ms> <out.png> [width height]\n"
      "  <motion> is a motion's name or index; the frame is drawn at (0, 0) over\n"
      "  opaque black, on a canvas of the animation's size (640 x 480 when it has none).\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Width and height come as a pair, so six arguments are refused as well.
  if (argc != 5 && argc != 7) {
    Usage();
    return 2;
  }
  TMemoryStream file;
  if (!LoadFromFile(file, argv[1])) {
    std::fprintf(stderr, "animsnap: cannot read %s\n", argv[1]);
    return 1;
  }
  InitializeAnimationUnit();
  int result = 1;
  {
    // The inner block destroys the animation before FinalizeAnimationUnit runs. Branches inside it
    // set result instead of returning, so the finalizing call is always reached.
    TAnimationBmp anim;
    const std::string path = argv[1];
    // Without a slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // path.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (!anim.LoadFromStream(&file, name)) {
      std::fprintf(stderr, "animsnap: %s is not an animation the engine reads\n", argv[1]);
    } else {
      // A name wins over an index: a motion named "2" is chosen before the motion at index 2. Text
      // that is neither becomes -1 and is refused below.
      int32_t motion = anim.FindMotion(argv[2]);
      if (motion < 0) motion = StrToIntDef(argv[2], -1);
      const int32_t ms = StrToIntDef(argv[3], -1);
      int32_t width = anim.GetWidth() > 0 ? anim.GetWidth() : 640;
      int32_t height = anim.GetHeight() > 0 ? anim.GetHeight() : 480;
      if (argc == 7) {
        width = StrToIntDef(argv[5], 0);
        height = StrToIntDef(argv[6], 0);
      }
      TARGB8888 canvas;
      if (motion < 0 || motion >= anim.MotionCount()) {
        std::fprintf(stderr, "animsnap: no motion %s (%d motions)\n", argv[2], anim.MotionCount());
      } else if (ms < 0) {
        std::fprintf(stderr, "animsnap: bad time %s\n", argv[3]);
      } else if (!canvas.SetSize(width, height)) {
        std::fprintf(stderr, "animsnap: bad canvas size %d x %d\n", width, height);
      } else {
        // The motion is chosen first, then moved on by the whole time in one step, so the frame
        // drawn is the one at ms.
        anim.SetMotion(motion);
        anim.Update(ms);
        TARGB8888CellDraw compositor;
        compositor.SetTarget(&canvas);
        anim.Draw(&compositor, 0, 0, 0, 255);
        // Full alpha in the background colour makes the uncovered parts opaque black.
        compositor.Render(0xFF000000u, false);
        tools::TTestPicture picture{width, height, {}};
        // The cast comes before the multiplication, so the pixel count is worked out in size_t and
        // not in 32 bits.
        picture.Pixels.assign(canvas.Bits(), canvas.Bits() + static_cast<size_t>(width) * height);
        if (WriteWholeFile(argv[4], tools::WritePng(picture))) {
          result = 0;
        } else {
          std::fprintf(stderr, "animsnap: cannot write %s\n", argv[4]);
        }
      }
    }
  }
  FinalizeAnimationUnit();
  return result;
}

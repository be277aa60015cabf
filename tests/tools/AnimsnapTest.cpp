/*
 * Runs the animsnap program as a separate process on small animation files and judges it by its
 * exit code, its error text and the picture it writes. Slider builds the animation, Run starts the
 * program through the shell, and the picture is loaded back to check single pixels. All files live
 * in a temporary folder owned by the fixture.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/uFileStream.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/TestServices.h"

namespace fs = std::filesystem;
using namespace vek;
using namespace vek::tools;

namespace {

class AnimsnapTest : public ::testing::Test {
 protected:
  // Returns the exit code, or -1 when the program did not end normally. A sanitizer report on the
  // error stream fails the test even if the code is the expected one.
  int Run(const std::string& args, std::string* err = nullptr) {
    const fs::path errFile = dir_ / "stderr.txt";
    const std::string cmd = std::string("'") + VEK_BUILD_DIR + "/tools/animsnap' " + args +
                            " >/dev/null 2>'" + errFile.string() + "'";
    const int status = std::system(cmd.c_str());
    std::string text;
    (void)ReadWholeFile(errFile, text);  // a missing file reads as empty
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    if (err) *err = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Shell quoting for paths, which must not contain a single quote themselves.
  std::string Q(const fs::path& p) const { return "'" + p.string() + "'"; }

  // Declared before dir_, which is initialised from it.
  TTempFolder folder_{"animsnap"};
  const fs::path dir_ = folder_.Path();
};

// A red square that slides right by 20 pixels a second in motion "Slide".
std::string Slider() {
  TAnimFile f;
  f.width = 40;
  f.height = 10;
  TAnimKey a, b;
  a.drawType = b.drawType = kDrawFill;
  a.dest = {0, 0, 4, 4};
  b.dest = {20, 0, 24, 4};
  b.time = 1000;
  a.tint = b.tint = 0xFF0000;
  a.destCurve = 1;
  // The still motion has no layers, so drawing the wrong one would show no square.
  TAnimMotion still, slide;
  still.name = "Still";
  slide.name = "Slide";
  slide.layers.resize(1);
  slide.layers[0].keys = {a, b};
  f.motions = {still, slide};
  return WriteAnimation(f);
}

}  // namespace

TEST_F(AnimsnapTest, RendersTheMotionAtTheTime) {
  ASSERT_TRUE(WriteWholeFile(dir_ / "slide.b", Slider()));
  // The motion is found by name regardless of case, or by its index counted from 0.
  for (const char* motion : {"slide", "1"}) {
    const fs::path out = dir_ / "frame.png";
    ASSERT_EQ(Run(Q(dir_ / "slide.b") + " " + motion + " 500 " + Q(out)), 0) << motion;
    TMemoryStream png;
    ASSERT_TRUE(LoadFromFile(png, out));
    TARGB8888 frame;
    ASSERT_TRUE(frame.LoadFromStream(&png, ".png"));
    EXPECT_EQ(frame.GetWidth(), 40);
    EXPECT_EQ(frame.GetHeight(), 10);
    // Halfway through the second the square has moved 10 pixels and covers columns 10 to 13;
    // columns 9 and 14 must be opaque black.
    EXPECT_EQ(frame.Pixel(10, 0), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(13, 3), 0xFFFF0000u);
    EXPECT_EQ(frame.Pixel(9, 0), 0xFF000000u);
    EXPECT_EQ(frame.Pixel(14, 0), 0xFF000000u);
  }
}

TEST_F(AnimsnapTest, RefusesWhatItCannotRender) {
  ASSERT_TRUE(WriteWholeFile(dir_ / "slide.b", Slider()));
  ASSERT_TRUE(WriteWholeFile(dir_ / "broken.b", Slider().substr(0, 40)));
  const std::string out = Q(dir_ / "x.png");
  std::string err;
  EXPECT_EQ(Run(Q(dir_ / "missing.b") + " 0 0 " + out), 1);
  EXPECT_EQ(Run(Q(dir_ / "broken.b") + " 0 0 " + out), 1);
  EXPECT_EQ(Run(Q(dir_ / "slide.b") + " Jump 0 " + out, &err), 1);
  EXPECT_NE(err.find("no motion"), std::string::npos);
  EXPECT_EQ(Run(Q(dir_ / "slide.b") + " 0 -5 " + out), 1);
  EXPECT_EQ(Run(Q(dir_ / "slide.b") + " 0 0 " + out + " 0 0"), 1);
  // Too few arguments give 2, while the refusals above give 1.
  EXPECT_EQ(Run(Q(dir_ / "slide.b") + " 0"), 2);
  // None of the failed runs may leave a picture behind.
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

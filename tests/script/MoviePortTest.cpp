/*
 * Plays a small generated AVI through the movie port over a 320 by 240 memory frame, checking
 * where its pixels land and that moving the manual clock on by 3000 brings the state back to 0.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "platform/Clock.h"
#include "platform/GamePath.h"
#include "script/VekMoviePort.h"
#include "tools/lib/MovieWriter.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

namespace vek {
namespace {

namespace fs = std::filesystem;

TEST(MoviePort, PlaysInItsRectangleOverTheFrame) {
  TManualClock clock(500);
  auto clockOverride = OverrideClock(&clock);
  tools::TMovieSpec spec_;
  TTestGame game;
  game.AddToArchive(0, "a.txt", "a");
  ASSERT_TRUE(game.Mount());
  fs::create_directories(DataFolder() / "movie");
  ASSERT_TRUE(tools::WriteTestMovie(DataFolder() / "movie" / "op.avi", spec_));
  ForgetDiskListings();
  Settings().MovieDecoder = 1;
  std::unique_ptr<IVekMovie> movie = std::make_unique<TVekMoviePort>();
  ASSERT_TRUE(movie->SetMovieFile("OP.AVI"));
  movie->SetRect(100, 50, 0, 0);  // the movie's own 64x48
  movie->Play();
  ASSERT_EQ(movie->GetState(), 2);
  std::vector<uint32_t> frame(320 * 240, 0xFF000000);
  bool drawn = false;
  // DrawFrame may answer false at first, so this retries with real sleeps of 5 ms, giving up after
  // about a second; the manual clock stays at 500 meanwhile.
  for (int i = 0; i < 200 && !drawn; ++i) {
    drawn = movie->DrawFrame(reinterpret_cast<uint8_t*>(frame.data()), 320, 240, 320 * 4);
    if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(drawn);
  // The picture covers x 100 to 163 and y 50 to 97. Column 99 and row 98 are just outside it and
  // must keep the fill.
  EXPECT_EQ(frame[50 * 320 + 99], 0xFF000000u);
  EXPECT_EQ(frame[98 * 320 + 120], 0xFF000000u);
  EXPECT_NEAR(int((frame[60 * 320 + 100 + 8] >> 16) & 255), 255, 24);  // red bar
  EXPECT_NEAR(int(frame[60 * 320 + 100 + 40] & 255), 255, 24);         // blue bar
  clock.Advance(3000);
  EXPECT_EQ(movie->GetState(), 0);
  movie->Close();
  ResetSystemConfig();
}

}  // namespace
}  // namespace vek

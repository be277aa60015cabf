// Shared by the message window and button tests: deterministic glyphs (solid squares of
// the cell), a game folder, a band compositor with a small target, a sound front end that
// records what is asked of its tracks, and the settings put back after each test.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/MessageLib.h"
#include "imaging/VekLogData.h"
#include "tests/imaging/AnimationFixture.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestGlyphs.h"

namespace vek::testing {

// Shift-JIS characters used by the tests.
inline constexpr const char* kA = "\x82\xA0";       // あ
inline constexpr const char* kI = "\x82\xA2";       // い
inline constexpr const char* kComma = "\x81\x41";   // 、
inline constexpr const char* kOpen = "\x81\x75";    // 「
inline constexpr const char* kKanji = "\x8A\xBF";   // 漢
inline constexpr const char* kKanji2 = "\x8E\x9A";  // 字

inline std::string Repeat(std::string_view ch, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ch;
  return s;
}

class TRecordingTracks : public IImageSound {
 public:
  struct TTrack {
    bool Playing = false;
    int32_t Category = 0;
    int32_t Option = 0;
  };
  std::vector<std::string> Calls;
  std::array<TTrack, 8> Tracks{};
  bool LoadSucceeds = true;

  bool LoadEffectFromMemory(int32_t, const TMemoryStream&, const std::string&, int32_t,
                            bool) override {
    return true;
  }
  void SetEffectVolume(int32_t, int32_t) override {}
  void PlayEffect(int32_t, bool) override {}
  void StopEffect(int32_t) override {}
  float VoiceLevel(int32_t) override { return 0; }
  int32_t TrackCount() const override { return 8; }
  int32_t SlotCount() const override { return 16; }

  bool LoadTrack(int32_t track, std::string_view name, int32_t category, bool force,
                 int32_t option) override {
    Calls.push_back("load " + std::to_string(track) + " " + std::string(name) + " " +
                    std::to_string(category) + (force ? " force " : " ") + std::to_string(option));
    return LoadSucceeds;
  }
  void PlayTrack(int32_t track, bool loop) override {
    Calls.push_back("play " + std::to_string(track) + (loop ? " loop" : ""));
  }
  void StopTrack(int32_t track) override { Calls.push_back("stop " + std::to_string(track)); }
  void FadeTrackVolume(int32_t track, int32_t volume, int32_t ms) override {
    Calls.push_back("fade " + std::to_string(track) + " " + std::to_string(volume) + " " +
                    std::to_string(ms));
  }
  void SeekTrack(int32_t track, int32_t ms) override {
    Calls.push_back("seek " + std::to_string(track) + " " + std::to_string(ms));
  }
  void SkipTrackSilence(int32_t track, int32_t threshold) override {
    Calls.push_back("skip " + std::to_string(track) + " " + std::to_string(threshold));
  }
  bool TrackPlaying(int32_t track) const override { return Tracks.at(track).Playing; }
  int32_t TrackCategory(int32_t track) const override { return Tracks.at(track).Category; }
  int32_t TrackOption(int32_t track) const override { return Tracks.at(track).Option; }
};

class MessageTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    ResetSystemConfig();
    AutoDelay() = 0;
    ASSERT_TRUE(target_.SetSize(400, 300));
    cd_.SetTarget(&target_);
  }
  void TearDown() override {
    ResetSystemConfig();
    AutoDelay() = 0;
    AnimationTest::TearDown();
  }
  // A window at (0, 0) with a text area, printing at once unless a speed is given.
  std::unique_ptr<TMessageLib> Window(int32_t w, int32_t h, int32_t speed = 0) {
    auto m = TImageLib::New<TMessageLib>(&cd_, &log_, &sound_);
    if (speed > 0) {
      m->PutCode("spd," + std::to_string(speed));
      m->Flush();
    }
    defaultSpeed_ = speed;
    m->SetTextArea(0, 0, w, h);
    return m;
  }
  // Text added at the window's speed; a window made with speed 0 prints it at once.
  void Add(TMessageLib& m, const std::string& text) {
    m.AddText(text);
    if (defaultSpeed_ == 0) m.Flush();
  }
  // Whether the surface pixel holds ink of the colour: the fake glyphs are solid, and
  // full coverage blends at 127/128.
  static bool Near(uint32_t pixel, uint32_t color) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int a = static_cast<int>((pixel >> shift) & 0xFF);
      const int b = static_cast<int>((color >> shift) & 0xFF);
      if (a - b > 12 || b - a > 12) return false;
    }
    return true;
  }
  static bool Inked(const TMessageLib& m, int32_t x, int32_t y, uint32_t color = 0xFFFFFFFFu) {
    return Near(m.Surface().Pixel(x, y), color);
  }

  tools::TScopedGlyphs glyphs_;
  TTestGame game_;
  TARGB8888 target_;
  TARGB8888CellDraw cd_;
  TRecordingTracks sound_;
  TVekLogData log_;
  int32_t defaultSpeed_ = 0;
};

}  // namespace vek::testing

// Shared by the animation tests: the unit's caches for one test, a decoded-sound cache
// that keeps the embedded bytes as they are, and a sound front end that records calls.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/AnimationSound.h"
#include "foundation/uMisc_Math.h"
#include "imaging/AnimationBmpLib.h"

namespace vek::testing {

class TRecordingWaveCache : public TWaveDataCache {
 public:
  std::vector<std::string> Decoded;  // lower-cased keys of the sounds decoded, in order

 protected:
  std::shared_ptr<TMemoryStream> LoadObject(TStream& stream, int32_t streamSize,
                                            const std::string& key) override {
    Decoded.push_back(key);
    auto pcm = std::make_shared<TMemoryStream>();
    pcm->SetSize(static_cast<size_t>(streamSize));
    stream.ReadBuffer(pcm->Memory(), static_cast<size_t>(streamSize));
    return pcm;
  }
  int64_t ObjectSize(const TMemoryStream& pcm) override { return pcm.Size(); }
};

class TRecordingSound : public IAnimationSound {
 public:
  std::vector<std::string> Calls;
  float Level = 0;

  bool LoadEffectFromMemory(int32_t slot, const TMemoryStream& pcm, const std::string& name,
                            int32_t category, bool force) override {
    Calls.push_back("load " + std::to_string(slot) + " " + name + " " + std::to_string(pcm.Size()) +
                    " " + std::to_string(category) + (force ? " force" : ""));
    return true;
  }
  void SetEffectVolume(int32_t slot, int32_t volume) override {
    Calls.push_back("volume " + std::to_string(slot) + " " + std::to_string(volume));
  }
  void PlayEffect(int32_t slot, bool loop) override {
    Calls.push_back("play " + std::to_string(slot) + (loop ? " loop" : ""));
  }
  void StopEffect(int32_t slot) override { Calls.push_back("stop " + std::to_string(slot)); }
  float VoiceLevel(int32_t track) override {
    LevelTracks.push_back(track);
    return Level;
  }
  std::vector<int32_t> LevelTracks;
};

// The unit started for one test, with the recording sound cache installed and the
// built-in random table.
class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeAnimationUnit();
    SetWaveDataManager(&waves_);
    ResetRandomTable();
  }
  void TearDown() override {
    FinalizeAnimationUnit();
    SetWaveDataManager(nullptr);
  }
  TRecordingWaveCache waves_;
};

}  // namespace vek::testing

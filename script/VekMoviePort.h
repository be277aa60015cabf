// The interpreter's movie port over the engine's movie player.
#pragma once
#include "script/VekScriptPorts.h"
#include "sound/VekDirectShow.h"

namespace vek {

// Adapts the interpreter's IVekMovie interface to one TVekDirectShowPlayer held by value, so the
// player is created and destroyed with the port. The overrides pass arguments and results through
// unchanged and the port keeps no other state.
class TVekMoviePort : public IVekMovie {
 public:
  void Close() override { player_.Close(); }
  bool SetMovieFile(std::string_view name) override { return player_.SetMovieFile(name); }
  void SetRect(int32_t left, int32_t top, int32_t width, int32_t height) override {
    player_.SetRect(left, top, width, height);
  }
  void Play() override { player_.Play(); }
  void Pause() override { player_.Pause(); }
  void Stop() override { player_.Stop(); }
  void SetVolume(uint8_t volume) override { player_.SetVolume(volume); }
  int32_t GetState() override { return player_.GetState(); }
  bool ClickEnds(int32_t x, int32_t y, uint32_t now) override {
    return player_.ClickEnds(x, y, now);
  }
  void SaveState(TStream& stream) override { player_.SaveState(stream); }
  [[nodiscard]] bool LoadState(TStream& stream) override { return player_.LoadState(stream); }
  bool DrawFrame(uint8_t* frame, int32_t width, int32_t height, int32_t pitch) override {
    return player_.DrawFrame(frame, width, height, pitch);
  }

  // Gives access to the concrete player for calls that IVekMovie does not offer; the reference is
  // valid as long as the port lives.
  TVekDirectShowPlayer& Player() { return player_; }

 private:
  TVekDirectShowPlayer player_;
};

}  // namespace vek

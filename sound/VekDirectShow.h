// The engine's one movie player: movies are loose files below the "movie\" folders
// of the game data, honour the MovieDecoder setting and are saved with the game.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "sound/DirectShowLib.h"

namespace vek {

class TSerializer;
class TStream;

// Written unchanged into the save data: 156 bytes.
struct TMovieState {
  static constexpr size_t kSize = 156;
  static constexpr size_t kMaxFile = 127;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  std::string File;  // Shift-JIS, relative to the movie folders
  int64_t Position = 0;
  int32_t State = 0;

  void Serialize(TSerializer& io);  // both directions, in file order
  void Write(TStream& stream) const;
  // False, the record unchanged, when fewer than 156 bytes remain.
  [[nodiscard]] bool Read(TStream& stream);
};

class TVekDirectShowPlayer : public TDirectShowPlayer {
 public:
  static constexpr uint32_t kClickDelay = 1500;  // ms before a click may end the movie

  bool SetMovieFile(std::string_view name);
  void SetRect(int32_t left, int32_t top, int32_t width, int32_t height);
  void Play() override;
  void SaveState(TStream& stream);
  [[nodiscard]] bool LoadState(TStream& stream);  // false when the record is short

  // The movie file a name stands for: the data folder's "movie\" first, then the
  // mounted folder's. Empty when the name leaves the folder or nothing exists.
  static std::optional<std::filesystem::path> FindMovie(std::string_view name);

  // A click at (x, y) may end the movie: strictly inside its rectangle once kClickDelay
  // passed.
  bool ClickEnds(int32_t x, int32_t y, uint32_t now) const;

  const TMovieState& State() const { return state_; }
  uint32_t StartTick() const { return startTick_; }

 private:
  TMovieState state_;
  uint32_t startTick_ = 0;
};

}  // namespace vek

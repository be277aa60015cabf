// The movie player over one playback graph, and its small control panel with
// colour bars for seeking and volume.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/MoviePlayback.h"

namespace vek {

// A bar filled from its start colour towards its end colour in 16 steps. Colours
// are 0x00BBGGRR values.
class TColorBar {
 public:
  struct TFill {
    int32_t Left, Top, Width, Height;
    uint32_t Color;
  };

  TColorBar(int32_t left, int32_t top, int32_t width, int32_t height, bool vertical,
            uint32_t startColor, uint32_t endColor, int64_t range, int64_t position);

  static uint32_t BlendColor(uint32_t a, uint32_t b, int32_t w);
  // The background rectangle, then each of the 16 steps that is not empty.
  std::vector<TFill> Paint() const;
  // Left-button press, or a move while exactly the left button is held: inside the
  // bar (edges included) the position follows the point and the change event fires.
  bool MouseDown(bool leftButton, int32_t x, int32_t y);
  bool MouseMove(bool onlyLeftHeld, int32_t x, int32_t y);

  int64_t Range() const { return range_; }
  int64_t Position() const { return position_; }
  void SetRange(int64_t range) { range_ = range; }
  void SetPosition(int64_t position) { position_ = position; }
  std::function<void(int64_t position)> OnChange;

 private:
  bool Hit(int32_t x, int32_t y);
  int32_t left_, top_, width_, height_;
  bool vertical_;
  uint32_t start_, end_;
  int64_t range_, position_;
};

// The panel's state and handlers; nothing in the engine shows it, so it has no view.
class TDirectShowControl {
 public:
  static constexpr int32_t kWidth = 160, kHeight = 64;
  static constexpr uint32_t kTimerInterval = 1500;
  enum TButton { SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4 };  // ▲ ■ << >>

  TDirectShowControl();  // FormCreate
  void SetDuration(int64_t length);
  void Press(TButton button);
  void FormShow() { timerOn_ = true; }
  void FormClose() { timerOn_ = false; }
  void Timer1Timer();  // the seek bar follows the movie
  bool TimerOn() const { return timerOn_; }
  void LoadSkin(const std::filesystem::path& file);
  bool HasSkin() const { return hasSkin_; }

  TColorBar& SeekBar() { return seek_; }
  TColorBar& VolumeBar() { return volume_; }

  std::function<void(uint8_t)> OnVolume;
  std::function<void()> OnPlay, OnPause;
  std::function<void(int64_t)> OnSeek;
  std::function<int64_t()> OnPosition;

 private:
  TColorBar seek_, volume_;
  bool timerOn_ = false, hasSkin_ = false;
};

class TDirectShowPlayer {
 public:
  TDirectShowPlayer();
  virtual ~TDirectShowPlayer();
  TDirectShowPlayer(const TDirectShowPlayer&) = delete;
  TDirectShowPlayer& operator=(const TDirectShowPlayer&) = delete;

  bool Open(const std::filesystem::path& file);  // false when missing or nothing decodes
  void Close();
  virtual void Play();
  void Pause();
  void Stop();
  void SetRect(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetVolume(uint8_t volume);
  void Seek(int64_t position);
  int64_t GetPosition();
  bool IsAtEnd();
  int32_t GetState();
  void ShowControl();
  void HideControl();

  // Composites the current picture into the engine's frame (32-bit rows); false
  // when nothing was drawn. Called from the main loop while the movie runs.
  bool DrawFrame(uint8_t* frame, int32_t width, int32_t height, int32_t pitch);

  bool Opened() const { return opened_; }
  const std::filesystem::path& FileName() const { return fileName_; }
  uint8_t Volume() const { return volume_; }
  TDirectShowControl* Control() { return control_.get(); }
  IMovieGraph* Graph() { return graph_.get(); }
  const IMovieGraph* Graph() const { return graph_.get(); }

 protected:
  int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;

 private:
  void CreateGraph();
  void CloseGraph();
  void SetupVideoWindow();

  std::unique_ptr<IMovieGraph> graph_;
  bool opened_ = false;
  std::filesystem::path fileName_;
  int32_t videoWidth_ = 0, videoHeight_ = 0;
  uint8_t volume_ = 255;
  int32_t graphVolume_ = 0;
  int64_t earliest_ = 0, latest_ = 0;
  std::unique_ptr<TDirectShowControl> control_;
  std::filesystem::path skinFile_;
};

}  // namespace vek

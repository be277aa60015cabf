/*
 * Turns presses on two colour bars and four buttons into calls on one playback graph, and keeps
 * that graph's lifetime in order. Opening a movie closes the old one, builds a graph, renders the
 * file, applies range, volume and rectangle, and then makes the panel. The panel knows the player
 * only through callbacks, and the player destroys it when it closes the graph. Play, seek and the
 * like test opened_ first, so before a successful Open they leave the graph alone.
 */
#include "sound/DirectShowLib.h"

#include <algorithm>

#include "platform/Clock.h"

namespace vek {

TColorBar::TColorBar(int32_t left, int32_t top, int32_t width, int32_t height, bool vertical,
                     uint32_t startColor, uint32_t endColor, int64_t range, int64_t position)
    : left_(left),
      top_(top),
      width_(width),
      height_(height),
      vertical_(vertical),
      start_(startColor),
      end_(endColor),
      range_(range),
      position_(position) {}

// The weights 255 - w and w add up to 255 while the shift divides by 256, so a channel can lose a
// step: 0xFF blended with 0xFF comes out as 254. w has to stay within 0..255.
uint32_t TColorBar::BlendColor(uint32_t a, uint32_t b, int32_t w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t ca = (a >> shift) & 255, cb = (b >> shift) & 255;
    out |= (((ca * uint32_t(255 - w) + cb * uint32_t(w)) >> 8) & 255) << shift;
  }
  return out;
}

std::vector<TColorBar::TFill> TColorBar::Paint() const {
  std::vector<TFill> out{{left_, top_, width_, height_, start_}};
  int64_t length = vertical_ ? height_ : width_;
  // A movie of unknown length has range 0: the bar then stays empty.
  int64_t f = range_ > 0 ? std::clamp<int64_t>(position_, 0, range_) * length / range_ : 0;
  for (int32_t i = 0; i < 16; ++i) {
    // Each step starts where the one before it ends, so the fill has no gaps: with f = 20, step 3
    // covers pixels 3 to 5. A short fill leaves some steps empty, and those are skipped.
    auto a = int32_t(f * i / 16), b = int32_t(f * (i + 1) / 16);
    if (b <= a) continue;
    uint32_t color = BlendColor(start_, end_, i * 255 / 15);
    if (vertical_)
      out.push_back({left_, top_ + height_ - b, width_, b - a, color});
    else
      out.push_back({left_ + a, top_, b - a, height_, color});
  }
  return out;
}

bool TColorBar::Hit(int32_t x, int32_t y) {
  if (x < left_ || x > left_ + width_ || y < top_ || y > top_ + height_) return false;
  int64_t length = vertical_ ? height_ : width_;
  // A vertical bar counts from its bottom edge: for the volume bar, y = 38 gives offset 18 and
  // position 18 * 255 / 36 = 127. With both edges counted as hits, the offset can reach the full
  // length and so the full range.
  int64_t offset = vertical_ ? int64_t{top_} + height_ - y : int64_t{x} - left_;
  position_ = length > 0 ? offset * range_ / length : 0;
  if (OnChange) OnChange(position_);
  return true;
}

bool TColorBar::MouseDown(bool leftButton, int32_t x, int32_t y) {
  return leftButton && Hit(x, y);
}

bool TColorBar::MouseMove(bool onlyLeftHeld, int32_t x, int32_t y) {
  return onlyLeftHeld && Hit(x, y);
}

TDirectShowControl::TDirectShowControl()
    : seek_(8, 48, 120, 8, false, 0x884444, 0xBBFF88, 1, 0),
      volume_(142, 20, 8, 36, true, 0x884444, 0x88BBFF, 255, 255) {
  seek_.OnChange = [this](int64_t p) {
    if (OnSeek) OnSeek(p);
  };
  volume_.OnChange = [this](int64_t p) {
    if (OnVolume) OnVolume(uint8_t(p & 255));
  };
}

void TDirectShowControl::SetDuration(int64_t length) {
  seek_.SetRange(length);
}

void TDirectShowControl::Press(TButton button) {
  switch (button) {
    case SpeedButton1:
      if (OnPlay) OnPlay();
      break;
    case SpeedButton2:
      if (OnPause) OnPause();
      break;
    case SpeedButton3:
      if (OnSeek) OnSeek(0);
      break;
    case SpeedButton4:
      if (OnSeek) OnSeek(seek_.Range());
      break;
  }
}

void TDirectShowControl::Timer1Timer() {
  // SetPosition does not fire OnChange, so following the movie cannot send a seek back to it.
  if (OnPosition) seek_.SetPosition(OnPosition());
}

void TDirectShowControl::LoadSkin(const std::filesystem::path& file) {
  std::error_code ec;
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) hasSkin_ = true;
}

TDirectShowPlayer::TDirectShowPlayer() = default;

TDirectShowPlayer::~TDirectShowPlayer() {
  CloseGraph();
}

void TDirectShowPlayer::CreateGraph() {
  if (graph_ && opened_) CloseGraph();
  graph_ = CreateMovieGraph();
  opened_ = false;
  fileName_.clear();
  // Kept so that CloseGraph can put the graph's own volume back.
  graphVolume_ = graph_ ? graph_->GetVolume() : 0;
  if (graph_) graph_->SetVisible(false);
}

void TDirectShowPlayer::CloseGraph() {
  if (!graph_) return;
  // The graph has to be stopped, hidden and back at its saved volume before the reset, since
  // nothing can reach it afterwards.
  graph_->Stop();
  graph_->SetVisible(false);
  graph_->PutVolume(graphVolume_);
  graph_.reset();  // joins the decode thread
  opened_ = false;
  fileName_.clear();
  HideControl();
}

bool TDirectShowPlayer::Open(const std::filesystem::path& file) {
  CloseGraph();
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return false;
  CreateGraph();
  // A file that nothing decodes fails here rather than leaving a movie wait with no end.
  if (!graph_ || !graph_->RenderFile(file)) {
    graph_.reset();
    return false;
  }
  fileName_ = file;
  // Set before SetupVideoWindow, because SetVolume and SetRect only touch the graph of an opened
  // movie.
  opened_ = true;
  SetupVideoWindow();
  ShowControl();
  return true;
}

void TDirectShowPlayer::SetupVideoWindow() {
  earliest_ = 0;
  latest_ = graph_->GetDuration();
  graph_->SetPositions(earliest_, latest_);
  graph_->SetVisible(false);
  SetVolume(volume_);
  SetRect(left_, top_, width_, height_);
}

void TDirectShowPlayer::Close() {
  if (graph_) CloseGraph();
}

void TDirectShowPlayer::Play() {
  if (!opened_) return;
  graph_->SetVisible(true);
  Sleep(100);
  graph_->Run();
}

void TDirectShowPlayer::Pause() {
  if (opened_) graph_->Pause();
}

void TDirectShowPlayer::Stop() {
  if (!opened_) return;
  graph_->Stop();
  graph_->SetVisible(false);
}

void TDirectShowPlayer::SetRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left, top_ = top, width_ = width, height_ = height;
  if (!opened_) return;
  videoWidth_ = graph_->SourceWidth();
  videoHeight_ = graph_->SourceHeight();
  // A zero width or height is replaced by the movie's own, each independently of the other.
  graph_->SetWindowPosition(left, top, width ? width : videoWidth_, height ? height : videoHeight_);
  // Stopping and pausing shows the current picture at the new place.
  graph_->Stop();
  graph_->Pause();
  Sleep(100);
}

void TDirectShowPlayer::SetVolume(uint8_t volume) {
  // Remembered even with no movie open; SetupVideoWindow applies it on the next Open. 255 maps to
  // 0, 128 to -2032 and 0 to -4080.
  volume_ = volume;
  if (opened_) graph_->PutVolume((int32_t{volume} - 255) * 16);
}

void TDirectShowPlayer::Seek(int64_t position) {
  if (opened_) graph_->SetPositions(position, latest_);
}

int64_t TDirectShowPlayer::GetPosition() {
  return opened_ ? graph_->GetCurrentPosition() : 0;
}

bool TDirectShowPlayer::IsAtEnd() {
  if (!opened_) return false;
  int64_t length = graph_->GetDuration();
  return length > 0 && length - graph_->GetCurrentPosition() < 16;
}

int32_t TDirectShowPlayer::GetState() {
  // A movie at its end reports 0 whatever state the graph itself gives.
  if (!opened_ || IsAtEnd()) return 0;
  int32_t state = graph_->GetState();
  return state == 2 || state == 1 ? state : 0;
}

void TDirectShowPlayer::ShowControl() {
  control_ = std::make_unique<TDirectShowControl>();
  control_->OnVolume = [this](uint8_t v) { SetVolume(v); };
  control_->OnPlay = [this] { Play(); };
  control_->OnPause = [this] { Pause(); };
  control_->OnSeek = [this](int64_t p) { Seek(p); };
  control_->OnPosition = [this] { return GetPosition(); };
  // latest_ comes from SetupVideoWindow, which is why Open runs that before ShowControl.
  control_->SetDuration(latest_);
  if (!skinFile_.empty()) control_->LoadSkin(skinFile_);
}

void TDirectShowPlayer::HideControl() {
  control_.reset();
}

bool TDirectShowPlayer::DrawFrame(uint8_t* frame, int32_t width, int32_t height, int32_t pitch) {
  return opened_ && frame && graph_->DrawInto(frame, width, height, pitch);
}

}  // namespace vek

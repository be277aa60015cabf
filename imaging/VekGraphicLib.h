// The interpreter's screen: the band compositor every script object queues into, the
// live picture it renders, and the transitions between a frozen picture and the live
// one (cross fades, rule fades, colour fades, animated wipes).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"

namespace vek {

class TSerializer;
class TStream;
class IDisplaySurface;
class IWindowCanvas;

enum GraphicTransition : uint8_t {
  kTransitionNone = 0,      // live picture
  kTransitionFrozen = 1,    // frozen picture
  kTransitionFadeIn = 2,    // cross fade frozen -> live
  kTransitionFadeOut = 3,   // cross fade live -> frozen
  kTransitionRuleIn = 4,    // rule fade frozen -> live
  kTransitionRuleOut = 5,   // rule fade live -> frozen
  kTransitionColor = 8,     // colour fade
  kTransitionAnimation = 9  // ".b" animation over the live picture
};

// The object that plays an animated transition: an image object drawing into the
// screen's compositor. The screen owns one; without it animated transitions start
// nothing and its saved part is written as zeros.
class ITransitionAnimation {
 public:
  static constexpr int32_t kStateSize = 1331;
  virtual ~ITransitionAnimation() = default;
  virtual void Clear() = 0;
  // Loads the file, places it at (0, 0) and depth 100000 at once, gives its embedded
  // image 0 a copy of frozen (when it has embedded images), plays motion 0 from its start
  // on the given channels and shows it.
  virtual void Start(std::string_view file, const TARGB8888& frozen, int32_t effectChannel,
                     int32_t voiceChannel) = 0;
  virtual void Draw(int32_t planeMask, float x, float y) = 0;
  virtual void Update(int32_t planeMask, int32_t ms) = 0;
  virtual bool Finished() const = 0;
  // After a load: embedded image 0 becomes a copy of frozen, when there are embedded images.
  virtual void SetEmbeddedImage(const TARGB8888& frozen) = 0;
  // The channels the screen starts with.
  virtual int32_t EffectChannel() const = 0;
  virtual int32_t VoiceChannel() const = 0;
  // kStateSize bytes.
  virtual void SaveToStream(TStream& stream) = 0;
  [[nodiscard]] virtual bool LoadFromStream(TStream& stream) = 0;
};

// Creates the transition object on the screen's compositor.
using TTransitionFactory =
    std::function<std::unique_ptr<ITransitionAnimation>(TARGB8888CellDraw& compositor)>;

// The saved part of the screen, 156 bytes.
struct TVekGraphicState {
  static constexpr int32_t kSize = 156;
  static constexpr int32_t kFileLength = 127;
  uint32_t BackColor = 0xFF000000u;  // alpha always 255
  uint8_t MotionBlur = 0;
  std::string TransitionFile;  // at most 127 bytes
  uint8_t Transition = kTransitionNone;
  int32_t Elapsed = 0;
  int32_t Duration = 0;
  uint32_t FadeColor = 0;
  uint32_t FadeStartColor = 0;
  uint8_t ColorMode = 0;  // 0 colour, 1 add, 2 brightness, 3 negative
  uint8_t EffectChannel = 0;
  uint8_t VoiceChannel = 0;

  void Serialize(TSerializer& io);  // both directions, in file order
};

class TVekGraphic {
 public:
  static constexpr int32_t kEffectSlots = 15;
  static constexpr int32_t kStreamTracks = 8;
  static constexpr double kTransitionDepth = 100000;

  explicit TVekGraphic(TTransitionFactory transitionFactory = {});
  ~TVekGraphic();
  TVekGraphic(const TVekGraphic&) = delete;
  TVekGraphic& operator=(const TVekGraphic&) = delete;

  void SetScreenSize(int32_t width, int32_t height);
  void ClearDrawQueue() { compositor_->ClearQueue(); }
  void Render(bool interlace);
  void Update(int32_t ms);
  void PresentToDC(IWindowCanvas* dc, bool force, bool interlace);
  void PresentToSurface(IDisplaySurface* display, bool force, bool interlace);
  // Live in states 0 and 9, frozen in 1, the result picture otherwise.
  TARGB8888* GetOutputBuffer() const;

  void Freeze();
  void StartFadeIn(int32_t ms);
  void StartFadeOut(int32_t ms);
  void StartRuleFadeIn(int32_t ms, std::string_view file);
  void StartRuleFadeOut(int32_t ms, std::string_view file);
  void StartColorFade(int32_t ms, uint32_t color, int32_t mode);
  void StartAnimationTransition(int32_t ms, std::string_view file);
  void ClearTransition();
  void Reset();
  void SetBackColor(uint32_t color) { state_.BackColor = color | 0xFF000000u; }
  void SetMotionBlur(bool on) { state_.MotionBlur = on ? 1 : 0; }
  void SetEffectChannel(int32_t n) { state_.EffectChannel = static_cast<uint8_t>(n); }
  void SetVoiceChannel(int32_t n) { state_.VoiceChannel = static_cast<uint8_t>(n); }
  void StopAnimation();

  void SaveToStream(TStream& stream);
  // False when the stream ends inside the record; the screen is then reset.
  [[nodiscard]] bool LoadFromStream(TStream& stream);

  TARGB8888CellDraw& Compositor() { return *compositor_; }
  TARGB8888& Live() { return *live_; }
  TARGB8888& Frozen() { return *frozen_; }
  TARGB8888& Result() { return *result_; }
  const TVekGraphicState& State() const { return state_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool ForcePresent() const { return forcePresent_; }
  // min(255, elapsed * 255 div duration), 0 without a duration.
  int32_t Progress() const;

 private:
  void Begin(int32_t ms);
  void StartRuleFade(int32_t ms, std::string_view file, uint8_t transition);

  TVekGraphicState state_;
  std::unique_ptr<TARGB8888CellDraw> compositor_;
  std::unique_ptr<ITransitionAnimation> transition_;
  std::unique_ptr<TARGB8888> live_, frozen_, result_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool forcePresent_ = true;
};

}  // namespace vek

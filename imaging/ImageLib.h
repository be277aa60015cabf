// The base screen object: one animation placed on the screen with tweened position,
// depth and opacity, visibility and input state, anchoring, hit and show areas, plane
// masks, mouse and state motions, and a fixed-size saved state.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/AnimationBmpLib.h"
#include "foundation/AnimationSound.h"
#include "imaging/VekGraphicLib.h"

namespace vek {

class TARGB8888CellDraw;
class TSerializer;
class TStream;

// The saved state, stored field by field as kSize little-endian bytes.
struct TImageLibState {
  static constexpr int32_t kSize = 1331;
  static constexpr int32_t kLayers = 64;
  static constexpr size_t kNameLength = 127;
  static constexpr size_t kTriggerLength = 31;
  static constexpr size_t kScriptLength = 255;

  uint8_t Visible = 0;
  uint8_t Enabled = 0;
  int32_t Volume = 255;
  int32_t Motion = 0;
  std::array<int32_t, kLayers> LayerTimes{};
  std::array<int32_t, kLayers> LayerWaits{};
  int32_t X = 0, Y = 0, Z = 0;
  int32_t Alpha = 255;
  int32_t VoiceTrack = 0;
  int32_t EffectSlot = 0;
  std::string Source;
  std::string Replacement;
  int32_t HitX1 = 0, HitY1 = 0, HitX2 = 0, HitY2 = 0;
  int32_t MouseX = -10000, MouseY = -10000;
  int32_t ShowX1 = 0, ShowY1 = 0, ShowX2 = 0, ShowY2 = 0;
  int32_t StartX = 0, StartY = 0, StartZ = 0;
  int32_t TargetX = 0, TargetY = 0, TargetZ = 0;
  int32_t MoveLeft = 0, MoveDuration = 0;
  int32_t FadeStart = 255, FadeTarget = 255;
  int32_t FadeLeft = 0, FadeDuration = 0;
  uint8_t MoveCurve = 1;
  std::string UserStr;
  int32_t UserInt = 0;
  int32_t AlignH = 0, AlignV = 0;
  int32_t InputMask = -1;
  int32_t DrawMask = -1;
  int32_t LastMotion = 0;
  std::string TriggerName;
  std::string EventScript;

  // Both directions, in file order. Texts longer than their fields are cut on a
  // character boundary; length bytes above a field's size are clamped to it.
  void Serialize(TSerializer& io);

  using TBytes = std::array<uint8_t, kSize>;
  void Encode(TBytes& bytes) const;
  void Decode(const TBytes& bytes);

  bool operator==(const TImageLibState&) const = default;
};

class TImageLib {
 public:
  using TEvent = std::function<void(TImageLib&)>;

  // Construction leaves the default state without calling the virtual operations; use
  // New so that a subclass's Clear runs once it is complete.
  TImageLib(TARGB8888CellDraw* compositor, IImageSound* sound);
  virtual ~TImageLib();
  TImageLib(const TImageLib&) = delete;
  TImageLib& operator=(const TImageLib&) = delete;

  template <class T, class... Args>
  static std::unique_ptr<T> New(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    object->Clear();
    return object;
  }

  // The virtual operations, in the order the registry knows them.
  virtual void Clear();
  virtual void Update(int32_t planeMask, int32_t ms);
  virtual void Draw(int32_t planeMask, float xOffset, float yOffset);
  virtual void Show();
  virtual void Hide();
  virtual void Enable();
  virtual void Disable();
  virtual void CaptureSources();
  virtual void ReloadSources();

  bool LoadImage(std::string_view source, std::string_view replacement, bool force);
  bool LoadRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
  void LoadRectImage(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);

  void MoveTo(int32_t x, int32_t y, int32_t z, int32_t ms);
  void SetMoveCurve(uint8_t curve) { state_.MoveCurve = curve; }
  void FadeTo(int32_t alpha, int32_t ms);
  void SetAlign(int32_t horizontal, int32_t vertical);
  int32_t GetX(int32_t edge) const;
  int32_t GetY(int32_t edge) const;
  int32_t GetZ() const { return state_.Z; }
  int32_t GetWidth() const { return animation_->GetWidth(); }
  int32_t GetHeight() const { return animation_->GetHeight(); }
  int32_t GetAlpha() const { return state_.Alpha; }

  void PlayMotion(int32_t index, bool force);
  void PlayMotionByName(std::string_view name, bool force);
  int32_t FindMotion(std::string_view name) const { return animation_->FindMotion(name); }
  int32_t GetMotion() const { return animation_->GetMotion(); }
  std::string GetMotionName() const { return GetMotionNameOf(GetMotion()); }
  std::string GetMotionNameOf(int32_t index) const;
  void SetMotionTrigger(std::string_view name, std::string_view script);

  void SetHitRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetHitSize(int32_t w, int32_t h) { SetHitRect(0, 0, w, h); }
  void SetShowArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetShowAreaSize(int32_t w, int32_t h) { SetShowArea(0, 0, w, h); }
  void SetInputMask(int32_t mask) { state_.InputMask = mask; }
  void SetDrawMask(int32_t mask) { state_.DrawMask = mask; }

  // Buttons play their state motions instead.
  virtual void MouseMove(int32_t planeMask, int32_t& x, int32_t& y);
  bool HitTest(int32_t x, int32_t y) const;
  bool InShowArea(int32_t x, int32_t y) const;
  bool GetEnabled() const { return state_.Enabled != 0; }
  bool GetVisible() const { return state_.Visible != 0; }

  void SetVoiceChannel(int32_t track);
  void SetEffectChannel(int32_t slot);
  void SetVolume(int32_t volume);
  void SetUserInt(int32_t value) { state_.UserInt = value; }
  void SetUserStr(std::string_view text);

  // Virtual so that a registry holding any screen object saves and loads its whole state.
  virtual void SaveToStream(TStream* stream);
  // False, the object cleared, for a short record.
  [[nodiscard]] virtual bool LoadFromStream(TStream* stream);

  // Progress p on the 0..1024 scale; curves other than 0, 1, 3 and 4 give 0.
  static int32_t Interpolate(int32_t a, int32_t b, uint8_t curve, int32_t p);

  const TImageLibState& State() const { return state_; }
  TAnimationBmp& Animation() { return *animation_; }
  const TAnimationBmp& Animation() const { return *animation_; }
  TARGB8888CellDraw* Compositor() const { return compositor_; }

  TEvent OnMouseLeave;
  TEvent OnMouseEnter;
  TEvent OnMotionTrigger;

 protected:
  // The default state; Clear's body. Calls nothing virtual.
  void ResetState();

 private:
  void ResetOwnState();  // all but the animation
  int32_t AnchorShiftX() const;
  int32_t AnchorShiftY() const;
  bool ValidTrack(int32_t track) const;
  bool ValidSlot(int32_t slot) const;

  TARGB8888CellDraw* compositor_;
  IImageSound* sound_;
  std::unique_ptr<TAnimationBmp> animation_;
  TImageLibState state_;
  // Whether the source fields name what the animation holds; a failed load keeps its
  // names for a retry but must not make the next load look like a no-op.
  bool loaded_ = false;
  std::string capturedFile_;
  std::string capturedReplacement_;
  std::string capturedMotion_;
  uint8_t capturedEnabled_ = 0;
};

// The screen's animated transition played by an image object.
class TImageTransition : public ITransitionAnimation {
 public:
  TImageTransition(TARGB8888CellDraw& compositor, IImageSound* sound);
  void Clear() override;
  void Start(std::string_view file, const TARGB8888& frozen, int32_t effectChannel,
             int32_t voiceChannel) override;
  void Draw(int32_t planeMask, float x, float y) override;
  void Update(int32_t planeMask, int32_t ms) override;
  bool Finished() const override;
  void SetEmbeddedImage(const TARGB8888& frozen) override;
  int32_t EffectChannel() const override;
  int32_t VoiceChannel() const override;
  void SaveToStream(TStream& stream) override;
  [[nodiscard]] bool LoadFromStream(TStream& stream) override;

  TImageLib& Image() { return *image_; }

 private:
  std::unique_ptr<TImageLib> image_;
};

// A factory for the screen compositor.
TTransitionFactory ImageTransitionFactory(IImageSound* sound);

}  // namespace vek

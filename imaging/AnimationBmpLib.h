// Animations: named motions, each a stack of layers, each layer a list of timed keys,
// with the pictures and sounds they use. Read from ".b" files ("abmp11", "abmp10",
// "ABMP7") or from a plain picture, which becomes a one-motion animation; played by
// advancing layer clocks and queueing one draw command per visible layer.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "foundation/AnimationSound.h"

namespace vek {

class TARGB8888CellDraw;
struct TDecodedPicture;

// A chunk of the loaded tree. Its full name, the cache key prefix of embedded files, is
// the parent's full name, "_" and its own name.
class TABMPBaseClass {
 public:
  TABMPBaseClass(std::string name, const TABMPBaseClass* parent)
      : name_(std::move(name)), parent_(parent) {}
  virtual ~TABMPBaseClass() = default;
  TABMPBaseClass(const TABMPBaseClass&) = delete;
  TABMPBaseClass& operator=(const TABMPBaseClass&) = delete;

  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::string FullName() const;

 private:
  std::string name_;
  const TABMPBaseClass* parent_;
};

// Draw types of a key.
inline constexpr uint8_t kDrawNothing = 0;
inline constexpr uint8_t kDrawFill = 1;
inline constexpr uint8_t kDrawImage = 2;
inline constexpr uint8_t kDrawScaled = 3;
inline constexpr uint8_t kDrawMotionBlur = 4;
inline constexpr uint8_t kDrawHitRect = 5;

// Layer modes: how a layer meets the key stack.
inline constexpr uint8_t kLayerApply = 0;
inline constexpr uint8_t kLayerPush = 1;
inline constexpr uint8_t kLayerPop = 2;

// One key, stored in files as 57 packed little-endian bytes.
struct TABMPKey {
  static constexpr size_t kSize = 57;

  int32_t Time = 0;  // ms from the start of the motion
  uint8_t DrawType = 0;
  uint8_t Blend = 0;  // 0 alpha, 1 screen, 2 multiply, 3 difference, 4 lighten, 5 darken
  uint8_t ImageIndex = 0;
  uint8_t Reserved7 = 0;
  std::array<int16_t, 4> Src{};  // x1, y1, x2, y2
  std::array<int16_t, 4> SrcReserved{};
  std::array<int16_t, 4> Dest{};
  int16_t Depth = 0;
  int16_t User = 0;
  uint32_t AddColor = 0;
  uint32_t Tint = 0xFFFFFF;
  uint8_t Alpha = 255;
  uint8_t SrcCurve = 0;
  std::array<uint8_t, 2> Reserved46{};
  uint8_t DestCurve = 0;
  std::array<uint8_t, 2> Reserved49{};
  uint8_t ColorTween = 0;
  uint8_t Command = 0;
  std::array<uint8_t, 4> Param{};

  // Everything but the time back to its fresh value.
  void Reset();
  void Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};

// The 32-byte cell of "ABMP7" files.
struct TABMP7Cell {
  static constexpr size_t kSize = 32;

  int32_t Time = 0;
  std::array<int16_t, 4> Src{};
  std::array<int16_t, 4> Dest{};
  int16_t Depth = 0;
  uint32_t Color = 0;  // 0xAARRGGBB
  uint8_t Type = 0;
  uint8_t SrcCurve = 0;
  uint8_t DestCurve = 0;
  uint8_t ColorTween = 0;
  uint8_t Command = 0;
  uint8_t Param = 0;

  void Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};

// A cell converted into a freshly reset key; previous is the cell before it in its layer
// (the cell itself for the first), whose colour tween may decide the colour kind.
void ConvertABMP7Cell(const TABMP7Cell& cell, const TABMP7Cell& previous, TABMPKey& key);

// The state of one layer at one moment.
struct TABMPCell {
  uint8_t DrawType = 0;
  uint8_t BlendMode = 0;  // a blend mode of TARGB8888
  int32_t ImageIndex = 0;
  int32_t Reserved = 0;
  std::array<float, 4> Src{};
  std::array<float, 4> SrcReserved{};
  std::array<float, 4> Dest{};
  float Depth = 0;
  float User = 0;
  uint32_t AddColor = 0;
  uint32_t Tint = 0;
  int32_t Alpha = 0;
  uint8_t Command = 0;
  std::array<int32_t, 4> Param{};
};

class TABMPLayer10 : public TABMPBaseClass {
 public:
  static constexpr int32_t kMaxKeys = 32;

  explicit TABMPLayer10(const TABMPBaseClass* parent);

  std::string LayerName = "NoName";  // names beginning with "*" have special meanings
  int32_t KeyCount = kMaxKeys;       // 0 .. kMaxKeys
  uint8_t Mode = kLayerApply;
  std::array<TABMPKey, kMaxKeys> Keys;

  // Index of the last key not after time; -1 before key 0 or without keys.
  int32_t KeyIndexAt(int32_t time) const;
  // Time of the last key; false for a layer without keys.
  bool LastKeyTime(int32_t& time) const;
  // Tweened state at time; empty before the first key. Curve 6 draws from the shared
  // random sequence.
  TABMPCell ComputeCell(int32_t time) const;
};

class TABMPMotion10 : public TABMPBaseClass {
 public:
  explicit TABMPMotion10(const TABMPBaseClass* parent);
  // Name "NoName" and two fresh layers.
  void Reset();
  // The layer list resized to count entries; new ones are fresh.
  void SetLayerCount(int32_t count);

  std::string MotionName = "NoName";
  std::vector<std::unique_ptr<TABMPLayer10>> Layers;
};

class TABMPData10 : public TABMPBaseClass {
 public:
  explicit TABMPData10(const TABMPBaseClass* parent);
  void Reset();
  void SetMotionCount(int32_t count);

  std::string DataName = "NoName";
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<std::unique_ptr<TABMPMotion10>> Motions;
};

class TABMPImageData10 : public TABMPBaseClass {
 public:
  TABMPImageData10(std::string name, const TABMPBaseClass* parent)
      : TABMPBaseClass(std::move(name), parent) {}
  ~TABMPImageData10() override;

  // Gives the picture back to the image cache.
  void Clear();
  // Decodes the whole stream by the lower-cased extension of key, shared through the
  // image cache under key. False, entry empty, for another extension or a picture that
  // cannot be decoded.
  bool LoadData(TStream& stream, const std::string& key);
  // A private copy, not cached.
  void AssignARGB(const TARGB8888* image);
  void AssignBitmap(const TDecodedPicture* bitmap);
  const TARGB8888* Image() const { return image_.get(); }

  std::string StoredName;

 private:
  std::shared_ptr<TARGB8888> image_;
};

class TABMPSoundData10 : public TABMPBaseClass {
 public:
  TABMPSoundData10(std::string name, const TABMPBaseClass* parent)
      : TABMPBaseClass(std::move(name), parent) {}
  ~TABMPSoundData10() override;

  void Clear();
  // Decodes the whole stream through the decoded-sound cache when key ends in ".wav" or
  // ".ogg".
  bool LoadData(TStream& stream, const std::string& key);
  const TMemoryStream* Sound() const { return sound_.get(); }

  std::string StoredName;

 private:
  std::shared_ptr<TMemoryStream> sound_;
};

class TABMPImage10 : public TABMPBaseClass {
 public:
  explicit TABMPImage10(const TABMPBaseClass* parent) : TABMPBaseClass("Image", parent) {}
  // One empty entry.
  void Reset() { Entries.clear(), SetCount(1); }
  void SetCount(int32_t count);
  std::vector<std::unique_ptr<TABMPImageData10>> Entries;
};

class TABMPSound10 : public TABMPBaseClass {
 public:
  explicit TABMPSound10(const TABMPBaseClass* parent) : TABMPBaseClass("Sound", parent) {}
  void Reset() { Entries.clear(), SetCount(1); }
  void SetCount(int32_t count);
  std::vector<std::unique_ptr<TABMPSoundData10>> Entries;
};

// Composed parent layers: each stored cell is a parent of the layers that follow.
class TKeyStack {
 public:
  static constexpr int32_t kCapacity = 31;
  void Clear() { count_ = 0; }
  int32_t Count() const { return count_; }
  void ApplyTop(TABMPCell& cell) const;
  void Push(TABMPCell& cell);
  void Pop(TABMPCell& cell);

 private:
  std::array<TABMPCell, kCapacity> cells_{};
  int32_t count_ = 0;
};

struct THitRect {
  int32_t X1, Y1, X2, Y2, Id;
};

class THitStack {
 public:
  static constexpr int32_t kCapacity = 31;
  void Clear() { count_ = 0; }
  void Push(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t id);
  bool Contains(int32_t x, int32_t y) const;
  int32_t Count() const { return count_; }
  const THitRect& At(int32_t i) const { return entries_[i]; }

 private:
  std::array<THitRect, kCapacity> entries_{};
  int32_t count_ = 0;
};

// One visible layer of a drawing pass: its final cell and the picture it shows.
struct TFrameCell {
  int32_t Layer = 0;
  TABMPCell Cell;
  const TARGB8888* Image = nullptr;
};

class TAnimationBmp : public TABMPBaseClass {
 public:
  // Steps of at most this many ms; per-layer clocks of a motion.
  static constexpr int32_t kStepMs = 50;

  explicit TAnimationBmp(IAnimationSound* sound = nullptr);
  ~TAnimationBmp() override;

  void Clear();

  // Loading. The reader follows the lower-cased extension of fileName: ".b" tries the
  // three animation formats, ".bmp", ".jpg" and ".png" load a picture. False for no
  // stream, another extension or a file no reader accepts; a reader that fails after its
  // tag leaves a cleared, partly filled animation.
  [[nodiscard]] bool LoadFromStream(TStream* stream, std::string_view fileName);
  bool LoadAbmp11(TStream& stream, std::string_view fileName);
  bool LoadAbmp10(TStream& stream, std::string_view fileName);
  bool LoadABMP7(TStream& stream, std::string_view fileName);
  bool LoadImageFile(TStream& stream, std::string_view fileName);
  // Replaces embedded image index by the picture, cached under fileName.
  bool LoadImageData(int32_t index, TStream* stream, std::string_view fileName);

  void MakeRect(float x1, float y1, float x2, float y2, uint32_t color);
  void SetupImageMotion(int32_t motion, uint8_t blend);
  void SetupRectMotion(int32_t motion, uint8_t blend, uint32_t color, float x1, float y1, float x2,
                       float y2);

  // Read access to the loaded tree.
  TABMPData10& Data() { return *data_; }
  const TABMPData10& Data() const { return *data_; }
  TABMPImage10& Images() { return *image_; }
  TABMPSound10& Sounds() { return *sound_; }
  int32_t MotionCount() const { return static_cast<int32_t>(data_->Motions.size()); }
  int32_t GetWidth() const { return data_->Width; }
  int32_t GetHeight() const { return data_->Height; }
  const TARGB8888* ImageAt(int32_t index) const;
  const TMemoryStream* SoundAt(int32_t index) const;

  // Playback.
  void SetMotion(int32_t index);
  int32_t GetMotion() const { return motion_; }
  int32_t FindMotion(std::string_view name) const;
  void GetMotionName(int32_t index, std::string& name) const;
  void SetLayerTime(int32_t layer, int32_t ms);
  int32_t GetLayerTime(int32_t layer) const;
  int32_t GetLayerWait(int32_t layer) const;
  // After SetLayerTime, which clears the wait.
  void SetLayerWait(int32_t layer, int32_t ms);
  void Update(int32_t elapsedMs);
  void StepLayers(int32_t ms);
  bool IsFinished() const;

  void Draw(TARGB8888CellDraw* target, float x, float y, float depth, int32_t opacity);
  // The drawing pass: every visible layer's final cell in order, handed to sink; in hit
  // mode only hit rectangles are collected (into the hit stack) and sink is not called.
  // Message-window layers are faded by messageAlpha 0..255.
  void DrawFrame(const std::function<void(const TFrameCell&)>& sink, float x, float y, float depth,
                 int32_t opacity, bool hitMode, int32_t messageAlpha = 255);

  void SetVoiceChannel(int32_t track) { voiceTrack_ = track; }
  int32_t GetVoiceChannel() const { return voiceTrack_; }
  void SetEffectChannel(int32_t slot) { effectSlot_ = slot; }
  int32_t GetEffectChannel() const { return effectSlot_; }
  void SetVolume(int32_t volume);
  int32_t GetVolume() const { return keySoundVolume_; }
  int32_t GetVoiceLevel() const;
  void PlayKeySound(int32_t index, int32_t volume, bool loop);
  void StopKeySound();

  void SetMessageSurface(const TARGB8888* image) { messageSurface_ = image; }
  void SetMessageWindow(bool flag) { messageWindow_ = flag; }

  THitStack HitStack;

 private:
  void ResetPlayback();  // all of a clear but the data, pictures and sounds
  struct TLayerSlot {
    int32_t Time = 0;
    int32_t Wait = 0;
    int32_t LastKey = -1;
  };
  TABMPMotion10* CurrentMotion() const;
  void BeginLoad(std::string_view fileName);
  bool ReadChunkedFile(TStream& stream, std::string_view fileName, std::string_view tag);
  bool ReadAbmp7Body(TStream& stream, uint8_t motionCount, uint8_t imageType, uint8_t soundCount);
  bool ComputeLayerCell(const TABMPLayer10& layer, int32_t time, bool hitMode, TABMPCell& cell);

  IAnimationSound* soundFront_;
  std::unique_ptr<TABMPData10> data_;
  std::unique_ptr<TABMPImage10> image_;
  std::unique_ptr<TABMPSound10> sound_;
  int32_t motion_ = 0;
  int32_t previousMotion_ = -1;
  std::vector<TLayerSlot> slots_;
  int32_t keySoundVolume_ = 255;
  int32_t voiceTrack_ = 0;
  int32_t effectSlot_ = 0;
  const TARGB8888* messageSurface_ = nullptr;
  bool messageWindow_ = false;
  TKeyStack keyStack_;
};

// Start-up and shutdown of the animation unit: the image cache with budget 0.
void InitializeAnimationUnit();
void FinalizeAnimationUnit();

}  // namespace vek

// The scene's camera: a 2-D offset tween; script objects are shifted by its negated
// position.
#pragma once
#include <cstdint>

namespace vek {

class TSerializer;
class TStream;

// The camera's whole saved state, 33 bytes.
struct TCameraState {
  static constexpr int32_t kSize = 33;
  int32_t X = 0, Y = 0;
  int32_t StartX = 0, StartY = 0;
  int32_t TargetX = 0, TargetY = 0;
  int32_t Elapsed = 0;
  int32_t Duration = 0;
  uint8_t MoveCurve = 0;

  void Serialize(TSerializer& io);  // both directions, in file order
  bool operator==(const TCameraState&) const = default;
};

class TCamera {
 public:
  TCamera() = default;

  // From the current position; the curve stays.
  void MoveTo(int32_t x, int32_t y, int32_t ms);
  void SetEasing(uint8_t curve) { state_.MoveCurve = curve; }
  void Update(int32_t ms);
  void Reset();
  int32_t GetOffsetX() const;
  int32_t GetOffsetY() const;

  // t in 0..1024 (clamped). Curves: 0 jump at the end, 1 linear, 3 ease-out, 4 ease-in,
  // 6 ease-out with a shake that fades out; any other curve gives 0.
  static int32_t Interpolate(int32_t a, int32_t b, uint8_t curve, int32_t t);

  void SaveToStream(TStream& stream) const;
  // False, camera unchanged, when fewer than 33 bytes remain.
  [[nodiscard]] bool LoadFromStream(TStream& stream);

  const TCameraState& State() const { return state_; }

 private:
  TCameraState state_;
};

}  // namespace vek

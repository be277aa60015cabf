/*
 * Moves a 2-D position from a start to a target over a duration, along a chosen curve. MoveTo sets
 * up the move, Update advances the clock and recomputes the position, and the offsets are that
 * position negated. Everything lives in one TCameraState, which is saved and loaded whole.
 */
#include "imaging/VekCameraLib.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Saturate.h"
#include "foundation/Serializer.h"
#include "foundation/uMisc_Math.h"
#include "foundation/uStreams.h"

namespace vek {

namespace {

// (1024 - t)^2.4 / 16384 or t^2.4 / 16384, rounded: the weight of the eased curves.
int64_t EaseWeight(int32_t t) {
  // 1024^2.4 is 2^24, so the weight runs from 0 at t = 0 to 1024 at t = 1024; t = 512 gives 194.
  return static_cast<int64_t>(std::nearbyint(std::pow(static_cast<double>(t), 2.4) / 16384.0));
}

}  // namespace

// X and Y stay put until the next Update, even when ms is 0.
void TCamera::MoveTo(int32_t x, int32_t y, int32_t ms) {
  state_.StartX = state_.X;
  state_.StartY = state_.Y;
  state_.TargetX = x;
  state_.TargetY = y;
  state_.Elapsed = 0;
  state_.Duration = ms;
}

void TCamera::Update(int32_t ms) {
  state_.Elapsed = Saturate(std::min<int64_t>(int64_t{state_.Elapsed} + ms, state_.Duration));
  // 250 of 1000 ms gives 256; a duration of 0 counts as finished.
  const int64_t t = state_.Duration <= 0 ? 1024 : int64_t{state_.Elapsed} * 1024 / state_.Duration;
  const int32_t tt = static_cast<int32_t>(std::clamp<int64_t>(t, 0, 1024));
  state_.X = Interpolate(state_.StartX, state_.TargetX, state_.MoveCurve, tt);
  state_.Y = Interpolate(state_.StartY, state_.TargetY, state_.MoveCurve, tt);
}

void TCamera::Reset() {
  state_ = TCameraState{};
  MoveTo(0, 0, 0);
}

int32_t TCamera::GetOffsetX() const {
  return Saturate(-int64_t{state_.X});
}
int32_t TCamera::GetOffsetY() const {
  return Saturate(-int64_t{state_.Y});
}

// Halfway from 0 to 100, curve 3 gives 81 and curve 4 gives 18.
int32_t TCamera::Interpolate(int32_t a, int32_t b, uint8_t curve, int32_t t) {
  t = std::clamp(t, 0, 1024);
  const int64_t A = a, B = b;
  switch (curve) {
    case 0:
      return t < 1024 ? a : b;
    case 1:
      return Saturate((A * (1024 - t) + B * t) / 1024);
    case 3: {
      const int64_t e = EaseWeight(1024 - t);
      return Saturate((A * e + B * (1024 - e)) / 1024);
    }
    case 4: {
      const int64_t e = EaseWeight(t);
      return Saturate((A * (1024 - e) + B * e) / 1024);
    }
    case 6: {
      const int64_t e = EaseWeight(1024 - t);
      // Scaled by the time left, so the shake is gone at t = 1024 and the move ends exactly on b.
      const int64_t r = TableRandom(-40);
      return Saturate((A * e + B * (1024 - e)) / 1024 + ((1024 - t) * r) / 1024);
    }
    default:
      return 0;
  }
}

void TCameraState::Serialize(TSerializer& io) {
  for (int32_t* v : {&X, &Y, &StartX, &StartY, &TargetX, &TargetY, &Elapsed, &Duration})
    io.Field(*v);
  io.Field(MoveCurve);
}

void TCamera::SaveToStream(TStream& stream) const {
  SaveRecord(state_, stream);
}

bool TCamera::LoadFromStream(TStream& stream) {
  if (stream.Remaining() < TCameraState::kSize) return false;
  TCameraState s;
  if (!LoadRecord(s, stream)) return false;
  state_ = s;
  return true;
}

}  // namespace vek

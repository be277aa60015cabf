/*
 * Turns a message window into a button by mapping two flags, checked and locked, to named motions
 * of its animation. Locked outranks checked, and both outrank hover, which the base image handles.
 * The setters play a state's motion when a flag changes, and each enabled mouse pass asks for it
 * again. Saving appends the flags to the window's state.
 */
#include "imaging/ButtonLib.h"

#include "foundation/Serializer.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"

namespace vek {

TButtonLib::TButtonLib(TARGB8888CellDraw* compositor, IImageSound* sound)
    : TMessageLib(compositor, nullptr, sound) {
  // A caption prints at once and runs past its area instead of waiting for a click.
  pageFullTest_ = false;
  defaultSpeed_ = -1;
  SetInstant(true);
}

TButtonLib::~TButtonLib() = default;

void TButtonLib::Clear() {
  TMessageLib::Clear();
  checked_ = locked_ = 0;
}

void TButtonLib::Update(int32_t planeMask, int32_t ms) {
  TMessageLib::Update(planeMask, ms);
}

// Nothing is forced, so a motion already playing runs on instead of restarting.
void TButtonLib::PlayOrOffMouse(const char* name) {
  int32_t motion = FindMotion(name);
  if (motion < 0) motion = FindMotion("*OffMouse");
  PlayMotion(motion, false);
}

void TButtonLib::MouseMove(int32_t planeMask, int32_t& x, int32_t& y) {
  // A pass with no plane only records the pointer.
  TImageLib::MouseMove(0, x, y);
  if (!GetEnabled() || (planeMask & State().InputMask) == 0) return;
  if (locked_) {
    PlayMotionByName("*OnLock", false);
    return;
  }
  if (checked_) {
    PlayMotionByName("*OnCheck", false);
    return;
  }
  // The playing motion tells which state was just left. It is ended first, so that the base pass
  // below can then start the hover motion if the pointer is inside.
  const std::string motion = SjisLowerCase(GetMotionName());
  if (motion == "*onlock")
    PlayOrOffMouse("*OffLock");
  else if (motion == "*oncheck")
    PlayOrOffMouse("*OffCheck");
  else if (motion == "*onclick")
    PlayOrOffMouse("*offclick");
  TImageLib::MouseMove(planeMask, x, y);
}

bool TButtonLib::Click(int32_t planeMask, int32_t& x, int32_t& y) {
  TImageLib::MouseMove(0, x, y);
  if (!GetEnabled() || (planeMask & State().InputMask) == 0 || locked_ || !HitTest(x, y))
    return false;
  // The coordinates are the caller's own, so moving them far away keeps the same click from
  // hitting whatever is tested next with them.
  x = y = 65536;
  // A checked button keeps its *OnCheck motion but still reports the click.
  if (!checked_) PlayMotionByName("*OnClick", true);
  if (OnButtonClick) OnButtonClick(*this);
  return true;
}

void TButtonLib::SetLocked(bool flag) {
  const uint8_t value = flag ? 1 : 0;
  if (value == locked_) return;
  locked_ = value;
  if (locked_)
    PlayMotionByName("*OnLock", false);
  else if (checked_)
    PlayMotionByName("*OnCheck", false);
  else
    PlayOrOffMouse("*OffLock");
}

void TButtonLib::SetChecked(bool flag) {
  const uint8_t value = flag ? 1 : 0;
  if (value == checked_) return;
  checked_ = value;
  // While locked, the change is stored without motion or event. Unlocking later plays *OnCheck for
  // a checked button, but OnButtonCheck does not fire.
  if (locked_) return;
  if (checked_) {
    PlayMotionByName("*OnCheck", false);
    if (OnButtonCheck) OnButtonCheck(*this);
  } else {
    PlayOrOffMouse("*OffCheck");
    if (OnButtonUncheck) OnButtonUncheck(*this);
  }
}

void TButtonLib::SerializeButton(TSerializer& io, uint8_t& checked, uint8_t& locked) {
  io.Field(checked);
  io.Field(locked);
}

void TButtonLib::SaveToStream(TStream* stream) {
  if (!stream) return;
  TMessageLib::SaveToStream(stream);
  TSerializer out(*stream, TSerializer::TDirection::Save);
  SerializeButton(out, checked_, locked_);
}

bool TButtonLib::LoadFromStream(TStream* stream) {
  if (!TMessageLib::LoadFromStream(stream)) return false;
  // Locals take the bytes, so a failed read does not touch the members.
  uint8_t checked = 0, locked = 0;
  TSerializer in(*stream, TSerializer::TDirection::Load);
  SerializeButton(in, checked, locked);
  if (!in.Ok()) return false;
  // The setters compare against 0 or 1, so a stored 5 has to become 1 or SetLocked(true) would see
  // a change.
  checked_ = checked ? 1 : 0;
  locked_ = locked ? 1 : 0;
  return true;
}

}  // namespace vek

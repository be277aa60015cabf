#include "script/uVekObjectManager.h"

#include <utility>

#include "foundation/uMisc.h"

namespace vek {

TVekObjectDataCustom::TVekObjectDataCustom(std::string name, uint8_t kind, uint8_t group)
    : name_(std::move(name)),
      kind_(kind),
      group_(group),
      hash_(WeightedStringSum(SjisLowerCase(name_))) {}

void TVekObjectDataCustom::Reset() {
  OffsetX = 0;
  OffsetY = 0;
}
std::string TVekObjectDataCustom::GetStateText() {
  return {};
}
bool TVekObjectDataCustom::SaveToStream(TStream&) {
  return true;
}
bool TVekObjectDataCustom::LoadFromStream(TStream&) {
  return true;
}
void TVekObjectDataCustom::Update(int32_t, int32_t) {}
void TVekObjectDataCustom::Draw(int32_t, bool) {}
void TVekObjectDataCustom::MouseMove(int32_t, int32_t, int32_t) {}
bool TVekObjectDataCustom::Click(int32_t, int32_t, int32_t) {
  return false;
}
void TVekObjectDataCustom::Reload() {}
void TVekObjectDataCustom::Capture() {}

}  // namespace vek

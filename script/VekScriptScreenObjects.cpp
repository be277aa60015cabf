// Commands of images, system images, message windows, buttons and system buttons.
// Not built yet: every command is refused, so the dispatcher reports it.
#include "script/VekScriptLib.h"

namespace vek {

bool TVekScript::DoImageCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoSysImageCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoMessageCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoButtonCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoSysButtonCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}

}  // namespace vek

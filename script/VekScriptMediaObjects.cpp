// Commands of tracks, effect channels, transitions, cursor layers, camera and movie.
// Not built yet: every command is refused, so the dispatcher reports it.
#include "script/VekScriptLib.h"

namespace vek {

bool TVekScript::DoSoundCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoDirectSoundCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoEffectCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoSysCursorCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoCursorCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoCameraCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoMovieCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}

}  // namespace vek

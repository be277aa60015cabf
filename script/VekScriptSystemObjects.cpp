// Commands of the engine's own objects: sys, dat, sdat, log, path, rep, file, tcp, dlg, math, ext.
// Not built yet: every command is refused, so the dispatcher reports it.
#include "script/VekScriptLib.h"

namespace vek {

bool TVekScript::DoSysCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoLogCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoReplaceCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoPathCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoFileCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoTcpCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoDialogCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoMathCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoExtendCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}

}  // namespace vek

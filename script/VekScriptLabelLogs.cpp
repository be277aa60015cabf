// Commands of the read-text and file-use logs.
// Not built yet: every command is refused, so the dispatcher reports it.
#include "script/VekScriptLib.h"

namespace vek {

bool TVekScript::DoSkipLogCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoFileLogCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}

}  // namespace vek

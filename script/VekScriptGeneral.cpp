// Object-less commands: variables, evaluation, scope, text functions, waits.
// Not built yet: every command is refused, so the dispatcher reports it.
#include "script/VekScriptLib.h"

namespace vek {

bool TVekScript::DoGeneralCommand(int32_t, const TWordList&) {
  return false;
}

}  // namespace vek

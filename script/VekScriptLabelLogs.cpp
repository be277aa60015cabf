// Commands of the read-text and file-use logs, and the hooks that feed them.
// Not built yet: every command is refused, so the dispatcher reports it; nothing is
// recorded and no line counts as read.
#include "script/VekScriptLib.h"

namespace vek {

bool TVekScript::DoSkipLogCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}
bool TVekScript::DoFileLogCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return false;
}

void TVekScript::OnLineRead(const std::string&, int32_t) {}
void TVekScript::OnFileOpened(const std::string&) {}
bool TVekScript::IsCurrentLineRead() {
  return false;
}

}  // namespace vek

#include "screens/VekScreens.h"

#include "screens/VekMenuLib.h"
#include "screens/VekLogLib.h"
#include "screens/VekScreenLib.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

class TQuickSaves : public IVekShellQuickSave {
 public:
  std::string NextSlot() override { return QuickSaveNextSlot(); }
};

}  // namespace

TVekScreenSet MakeGameScreens(TVekSystem& system) {
  TVekScreenSet set;
  TVekScript* script = system.Interpreter();
  TInput* input = system.Input();
  if (script && input) {
    set.Menu = std::make_unique<TVekMenu>(TVekScreenContext(*script, *input));
    set.Log = std::make_unique<TVekLog>(*script, *input);
  }
  set.QuickSave = std::make_unique<TQuickSaves>();
  return set;
}

}  // namespace vek

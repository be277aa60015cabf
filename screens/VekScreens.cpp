#include "screens/VekScreens.h"

#include "screens/VekFileSelect.h"
#include "screens/VekLogLib.h"
#include "screens/VekMenuLib.h"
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
    const TVekScreenContext context(*script, *input);
    set.Menu = std::make_unique<TVekMenu>(context);
    set.Log = std::make_unique<TVekLog>(*script, *input);
    auto files = std::make_unique<TVekFileselect>(context);
    files->ChooseQuickLoad = [] { return TQuickSaves().Choose(); };
    set.Fileselect = std::move(files);
  }
  set.QuickSave = std::make_unique<TQuickSaves>();
  return set;
}

}  // namespace vek

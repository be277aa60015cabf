/*
 * Assembles the set of screens from whatever parts of the engine exist. The configuration screen,
 * quick saves and text editor are made every time; the menu, backlog and file screens need both
 * interpreter and input and stay unset without them.
 */
#include "screens/VekScreens.h"

#include "screens/QuickLoadFormLib.h"
#include "screens/TextEditor.h"
#include "screens/VekConfigLib.h"
#include "screens/VekFileSelect.h"
#include "screens/VekLogLib.h"
#include "screens/VekMenuLib.h"
#include "screens/VekScreenLib.h"
#include "script/VekScriptLib.h"
#include "shell/uInputDevice.h"

namespace vek {
namespace {

class TQuickSaves : public IVekShellQuickSave {
 public:
  // Each call goes straight to the quick-save functions, so the answer follows the files and
  // setting of that moment.
  bool On() override { return QuickSavesOn(); }
  std::string NextSlot() override { return QuickSaveNextSlot(); }
  std::string Choose() override { return ChooseQuickSave(); }
};

}  // namespace

TVekScreenSet MakeGameScreens(TVekSystem& system) {
  TVekScreenSet set;
  TVekScript* script = system.Interpreter();
  TInput* input = system.Input();
  auto config = std::make_unique<TVekConfig>();
  config->Bind(script, system.Pack());
  set.Config = std::move(config);
  if (script && input) {
    const TVekScreenContext context(*script, *input);
    set.Menu = std::make_unique<TVekMenu>(context);
    set.Log = std::make_unique<TVekLog>(*script, *input);
    auto files = std::make_unique<TVekFileselect>(context);
    files->ChooseQuickLoad = ChooseQuickSave;
    set.Fileselect = std::move(files);
  }
  set.QuickSave = std::make_unique<TQuickSaves>();
  // Both callbacks hold system by reference and look up display and input when called, so system
  // has to outlive the editor.
  set.Editor = std::make_unique<TTextEditor>(TTextEditorWindow{
      [&system]() -> TDisplayDevice* { return system.Pack() ? system.Pack()->Display() : nullptr; },
      [&system] {
        if (system.Input()) system.Input()->SetCursorHideTime(0);
      }});
  return set;
}

}  // namespace vek

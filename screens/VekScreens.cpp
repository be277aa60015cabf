#include "screens/VekScreens.h"

#include "screens/VekLogLib.h"
#include "screens/VekScreenLib.h"

namespace vek {
namespace {

class TQuickSaves : public IVekShellQuickSave {
 public:
  std::string NextSlot() override { return QuickSaveNextSlot(); }
};

}  // namespace

TVekScreenSet MakeGameScreens(TVekSystem& system) {
  TVekScreenSet set;
  if (TVekScript* script = system.Interpreter())
    set.Log = std::make_unique<TVekLog>(*script, *system.Input());
  set.QuickSave = std::make_unique<TQuickSaves>();
  return set;
}

}  // namespace vek

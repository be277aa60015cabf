#include "screens/VekScreens.h"

#include "screens/VekConfigLib.h"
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
  auto config = std::make_unique<TVekConfig>();
  config->Bind(system.Interpreter(), system.Pack());
  set.Config = std::move(config);
  set.QuickSave = std::make_unique<TQuickSaves>();
  return set;
}

}  // namespace vek

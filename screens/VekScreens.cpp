#include "screens/VekScreens.h"

#include "screens/QuickLoadFormLib.h"
#include "screens/VekScreenLib.h"

namespace vek {
namespace {

class TQuickSaves : public IVekShellQuickSave {
 public:
  std::string NextSlot() override { return QuickSaveNextSlot(); }
  std::string Choose() override { return ChooseQuickSave(); }
};

}  // namespace

TVekScreenSet MakeGameScreens(TVekSystem& /*system*/) {
  TVekScreenSet set;
  set.QuickSave = std::make_unique<TQuickSaves>();
  return set;
}

}  // namespace vek

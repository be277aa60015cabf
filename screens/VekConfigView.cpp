// The settings form drawn with the form layer's controls.
#include "screens/VekConfigLib.h"

namespace vek {

void TVekConfig::Draw(TFormUi& /*ui*/) {}

}  // namespace vek

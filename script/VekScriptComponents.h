// The interpreter's components on the imaging layer: the screen compositor and the
// camera. Those not built yet keep their do-nothing forms.
#pragma once
#include "script/VekScriptPorts.h"

namespace vek {

// A component maker (SetComponentMaker) for a playing interpreter.
TVekScriptComponents MakeEngineComponents(IVekScriptHost* host, IVekScriptSound* sound);

}  // namespace vek

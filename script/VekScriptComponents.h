// The interpreter's components on the imaging and sound layers: the screen compositor,
// the backlog data, the cursor layers, the camera and the movie player. Those not built
// yet keep their do-nothing forms.
#pragma once
#include "script/VekScriptPorts.h"

namespace vek {

// A component maker (SetComponentMaker) for a playing interpreter.
TVekScriptComponents MakeEngineComponents(IVekScriptHost* host, IVekScriptSound* sound);

}  // namespace vek

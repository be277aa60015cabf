// The interpreter's components on the imaging and sound layers: the screen compositor,
// the backlog data, the cursor layers, the camera, the movie player and the object
// registry. An interpreter set up without this maker keeps do-nothing forms of them.
#pragma once
#include "script/VekScriptPorts.h"

namespace vek {

// The object registry on the given services, behind the interpreter's port.
std::unique_ptr<IVekRegistry> MakeObjectRegistry(const TVekObjectServices& services);

// A component maker (SetComponentMaker) for a playing interpreter.
TVekScriptComponents MakeEngineComponents(IVekScriptSound* sound);

}  // namespace vek

// The game's screens and forms as the program makes them once its interpreter stands.
#pragma once
#include "shell/VekSystemLib.h"

namespace vek {

TVekScreenSet MakeGameScreens(TVekSystem& system);

}  // namespace vek

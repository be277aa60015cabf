// Scoped overrides of the foundation layer's process-wide hooks (see TestServices.h).
#pragma once
#include "foundation/PackLib.h"
#include "foundation/uDialogs.h"
#include "tools/lib/TestServices.h"

namespace vek {

[[nodiscard]] TScopedOverride OverrideDataPackOpener(TDataPackOpener opener);
[[nodiscard]] TScopedOverride OverrideDataFileOpenedHook(TDataFileOpenedHook hook);
[[nodiscard]] TScopedOverride OverridePackCRCErrorHook(TPackNameHook hook);
[[nodiscard]] TScopedOverride OverrideErrorLogFile(bool on);
[[nodiscard]] TScopedOverride OverrideBoxAnswerer(TBoxAnswerer answerer);

}  // namespace vek

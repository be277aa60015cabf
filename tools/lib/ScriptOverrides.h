// Scoped overrides of the script layer's process-wide hooks (see TestServices.h).
#pragma once
#include "tools/lib/TestServices.h"

namespace vek {

class IReaderBindings;

[[nodiscard]] TScopedOverride OverrideReaderBindings(IReaderBindings* bindings);

}  // namespace vek

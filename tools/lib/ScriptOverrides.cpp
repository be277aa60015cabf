/*
 * Replaces the script reader's bindings until the returned override is restored.
 */
#include "tools/lib/ScriptOverrides.h"

#include "script/VekReaderLib.h"

namespace vek {

TScopedOverride OverrideReaderBindings(IReaderBindings* bindings) {
  return OverrideHook<SetReaderBindings>(bindings);
}

}  // namespace vek

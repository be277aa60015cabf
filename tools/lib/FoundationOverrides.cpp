/*
 * Binds each scoped override to the foundation setter it drives, as a template argument of
 * OverrideHook.
 */
#include "tools/lib/FoundationOverrides.h"

#include <utility>

#include "foundation/ErrorLogLib.h"

namespace vek {
namespace {

// Flips the sense: OverrideErrorLogFile(false) passes off = true, which ends in
// SetErrorLogFileEnabled(false).
void SetErrorLogFileOff(bool off) {
  SetErrorLogFileEnabled(!off);
}

}  // namespace

TScopedOverride OverrideDataPackOpener(TDataPackOpener opener) {
  return OverrideHook<SetDataPackOpener>(std::move(opener));
}
TScopedOverride OverrideDataFileOpenedHook(TDataFileOpenedHook hook) {
  return OverrideHook<SetOnDataFileOpened>(std::move(hook));
}
TScopedOverride OverridePackCRCErrorHook(TPackNameHook hook) {
  return OverrideHook<SetOnPackCRCError>(std::move(hook));
}
TScopedOverride OverrideErrorLogFile(bool on) {
  return OverrideHook<SetErrorLogFileOff>(!on);
}
TScopedOverride OverrideBoxAnswerer(TBoxAnswerer answerer) {
  return OverrideHook<SetBoxAnswerer>(std::move(answerer));
}

}  // namespace vek

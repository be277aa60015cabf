// Every fuzz target runs inside one temporary folder of its own (program folder,
// secret folder) with the error log kept in memory: thousands of inputs a second do
// not each wait on the disk, and nothing is left in the home or working folder.
// Called from LLVMFuzzerInitialize, once the engine's own statics exist.
#pragma once
#include "tools/lib/FoundationOverrides.h"
#include "tools/lib/TestServices.h"

namespace vek::fuzz {

inline const TProcessSandbox& Sandbox() {
  static const TProcessSandbox sandbox("fuzz");
  static const TScopedOverride quietLog = OverrideErrorLogFile(false);
  return sandbox;
}

}  // namespace vek::fuzz

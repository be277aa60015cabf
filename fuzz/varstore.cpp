// Loads arbitrary bytes as a saved variable table, with object hooks that read a
// stream string of state the way real objects read theirs; then saves and reloads.
#include <cstdint>
#include <string>

#include "foundation/uMisc.h"
#include "fuzz/FuzzSandbox.h"
#include "script/VekValueLib.h"

using namespace vek;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int live = 0;
  TValueObjectHooks hooks;
  hooks.Create = [&](auto, auto, auto) { return ++live, true; };
  hooks.Free = [&](auto, auto, auto) { return --live, true; };
  hooks.Save = [](TStream& s, auto, auto, auto e) { return WriteStreamString(s, e), true; };
  hooks.Load = [&](TStream& s, auto, auto, auto e) {
    if (ReadStreamString(s) != e) return false;
    return ++live, true;
  };
  {
    TValue table(&hooks);
    table.SetReportErrors(false);
    TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
    if (table.LoadFromStream(in)) {
      TMemoryStream out;
      if (!table.SaveToStream(out)) __builtin_trap();
      out.SetPosition(0);
      TValue again(&hooks);
      if (!again.LoadFromStream(out)) __builtin_trap();
      TMemoryStream twice;
      if (!again.SaveToStream(twice)) __builtin_trap();
      if (twice.View() != out.View()) __builtin_trap();
    } else if (table.Count() != 0) {
      __builtin_trap();
    }
  }
  if (live != 0) __builtin_trap();  // every restored object freed again
  return 0;
}

// Evaluates arbitrary text as an expression over a few variables, quietly.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSandbox.h"
#include "script/VekCalculationLib.h"

using namespace vek;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  // Built anew for each input, so no declared or written variable carries over to the next.
  TVekCalculation calc;
  calc.SetReportErrors(false);
  calc.Declare("x", "int", 0, kValueInt, kScopeGlobal, 255);
  calc.Declare("s", "str", 0, kValueStr, kScopeGlobal, 255);
  calc.Declare("a[3,4]", "int", 0, kValueInt, kScopeGlobal, 255);
  // Declared with the same 1 that the calls below pass, unlike the globals, which use 0.
  calc.Declare("l", "int", 1, kValueInt, kScopeLocal, 255);
  std::string text(reinterpret_cast<const char*>(data), size);
  calc.Evaluate(text, 1);
  calc.ReadVariable(text, 1);
  calc.WriteInt(text, 1, 7);
  // Comes after the read and write, so those see the input as a name not yet declared, unless it
  // matches a variable above.
  calc.Declare(text, "int", 1, kValueInt, kScopeLocal, 255);
  calc.MakeElementName(text, 1);
  return 0;
}

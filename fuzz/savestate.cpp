// Arbitrary bytes as the start of a save body: the interpreter block, the reader's
// position and the local variables, restored in that order into a running game whose
// archive holds two scripts; a restored game then runs on for a while.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "fuzz/FuzzSandbox.h"
#include "fuzz/FuzzSeeds.h"
#include "tools/lib/ScriptRunner.h"

using namespace vek;

namespace {

const char* const kMain =
    "@@TOP\n"
    "\\sub,@@LOOP,,3\n"
    "\\put,end\n"
    "\\sub,@@OTHER,\"sub.s\"\n"
    "\\jmp,@@END\n"
    "@@LOOP\n"
    "\\var,int,i\n"
    "\\var,str,s\n"
    "\\for,i=0,i<ParamInt[0],i=i+1\\if,i>1\\put,i\\else\\put,s\\fi\\next\n"
    "\\case,i\\ans,1\\put,one\\else\\put,other\\end\n"
    "\\ret\n"
    "@@END\n// end\n";
const char* const kSub = "@@OTHER\n\\if,1\\put,in\\fi\n\\ret\n";

TScriptRunner& Runner() {
  // Made once; its game folder goes when the process exits.
  static TScriptRunner runner;
  static bool mounted = [] {
    runner.AddScript("main.s", kMain);
    runner.AddScript("sub.s", kSub);
    return runner.Game().Mount();
  }();
  (void)mounted;
  return runner;
}

std::string Save(TVekScript& s) {
  TMemoryStream out;
  s.SaveStateBlock(out);
  s.Reader().SaveToStream(&out);
  if (!s.Calculation().LocalTable().SaveToStream(out)) __builtin_trap();
  return std::string(out.View());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Sandbox();
  std::vector<std::string> seeds;
  TScriptRunner& r = Runner();
  if (r.Start("main.s")) {
    for (int steps = 0; steps < 12; steps += 3) {
      seeds.push_back(Save(r.Script()));
      for (int i = 0; i < 3; ++i) r.Step();
    }
  }
  fuzz::WriteSeeds(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  TScriptRunner& r = Runner();
  TVekScript& s = r.Script();
  s.ResetState();
  s.Calculation().LocalTable().Clear();
  TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  const size_t before = s.Blocks.size();
  if (!s.LoadStateBlock(in)) {
    if (s.Blocks.size() != before) __builtin_trap();  // a refused block changes nothing
  } else if (s.Reader().LoadFromStream(&in) && s.Calculation().LocalTable().LoadFromStream(in)) {
    // The restored game runs on; a save made now loads again.
    ErrorFlag() = 0;
    r.Run(200);
    TMemoryStream again(Save(s));
    if (!s.LoadStateBlock(again)) __builtin_trap();
  }
  ErrorList().Clear();
  ClearErrorLog();
  ErrorFlag() = 0;
  r.Trace().clear();
  return 0;
}

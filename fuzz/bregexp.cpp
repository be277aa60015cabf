// Script-supplied patterns and texts through every expression operation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/SystemConfigLib.h"
#include "foundation/uBregExpLib.h"
#include "fuzz/FuzzSandbox.h"

using namespace vek;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Sandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A static local, so the load is tried once, on the first input, and not for each one.
  static bool loaded = vek::LoadBRegExpDLL("DLL\\BREGEXP.dll");
  (void)loaded;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  size_t cut = all.find('\0');
  std::string_view pattern = all.substr(0, cut);
  // The first NUL parts pattern from text: "a+", NUL, "baa" gives "a+" and "baa". Without a NUL
  // the whole input is the pattern; the npos test matters because npos + 1 wraps to 0.
  std::string_view text = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
  vek::RegExpMatch(pattern, text);
  vek::RegExpSubst(pattern, text);
  // The last argument runs from -3 to 3: size 8 gives 1 - 3 = -2, size 10 gives 0.
  vek::RegExpSplit(pattern, text, size % 5 == 0 ? 0 : static_cast<int>(size % 7) - 3);
  // The same bytes as a settings file.
  vek::TSystemData record;
  vek::TMemoryStream stream(all);
  vek::LoadUserConfigStream(record, &stream);
  stream.SetPosition(0);
  vek::LoadSystemConfig(record, &stream);
  return 0;
}

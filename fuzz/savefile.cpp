// Arbitrary bytes as a save file, as "SystemData.dat", or as the body of a checked save
// loaded into a running game. A load that is refused must leave the game as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMiscCodec.h"
#include "fuzz/FuzzSandbox.h"
#include "fuzz/FuzzSeeds.h"
#include "imaging/VekGraphicLib.h"
#include "script/LabelLog.h"
#include "script/VekSaveData.h"
#include "script/VekScriptComponents.h"
#include "tools/lib/ScriptRunner.h"

using namespace vek;

namespace {

const char* const kMain =
    "@@TOP\n"
    "\\gvar,int,g\n"
    "\\svar,str,s\n"
    "\\cal,g=3,s=\"x\"\n"
    "\\sub,@@SCENE\n"
    "@@SCENE\n"
    "\\var,int,i\n"
    "\\wait,100\n"
    "\\cal,i=i+1\n";

TScriptRunner& Runner() {
  // Made once; its game folder goes when the process exits.
  static TScriptRunner runner;
  static bool started = [] {
    Settings().CodeKey = 0x3C5A;
    Settings().ThumWidth = 8;
    Settings().ThumHeight = 6;
    runner.Script().SetComponentMaker(MakeEngineComponents);
    runner.Script().Initialize(nullptr, nullptr);
    // Nothing here is drawn: a small screen spares every body that reaches the screen's
    // block the clearing of two full-size transition pictures.
    if (TVekGraphic* graphic = runner.Script().Graphic().Target()) graphic->SetScreenSize(64, 48);
    runner.AddScript("main.s", kMain);
    if (!runner.Start("main.s")) return false;
    for (int i = 0; i < 6; ++i) runner.Step();
    return true;
  }();
  (void)started;
  return runner;
}

std::string Body(TVekScript& s) {
  TMemoryStream body;
  s.WriteSaveBody(body);
  return std::string(body.View());
}

std::string FileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The body of the running game as the last input left it, while bodyKnown holds.
std::string before;
bool bodyKnown = false;

std::filesystem::path SaveFolder() {
  return Runner().Game().Folder() / "SaveData";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::Sandbox();
  TVekScript& s = Runner().Script();
  std::vector<std::string> seeds;
  if (s.SaveGame("seed.svd", true)) seeds.push_back('\0' + FileBytes(SaveFolder() / "seed.svd"));
  if (s.SaveSystemData("seed.dat")) seeds.push_back('\1' + FileBytes(SaveFolder() / "seed.dat"));
  seeds.push_back('\2' + Body(s));
  fuzz::WriteSeeds(*argc, *argv, seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 262144) return 0;
  TScriptRunner& r = Runner();
  TVekScript& s = r.Script();
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      TMemoryStream in(bytes);
      TVekSaveData save(Settings().CodeKey);
      if (save.LoadFromStream(&in, true, true, true)) {
        // What was read is written again and reads the same. Coding a whole decoded body
        // again was most of what an accepted file cost (byte-pair coding is slow under
        // the sanitizers), so a long body goes through the container as it is and only
        // its first kCodedPrefix bytes through the coder.
        constexpr size_t kCodedPrefix = 2048;
        const std::string_view decoded = save.Body()->View();
        const bool whole = decoded.size() <= kCodedPrefix, compressed = save.Compressed();
        TMemoryStream out;
        if (!save.SaveToStream(&out, save.Scrambled(), compressed && whole)) __builtin_trap();
        out.SetPosition(0);
        TVekSaveData again(Settings().CodeKey);
        if (!again.LoadFromStream(&out, true, false, true)) __builtin_trap();
        if (again.Body()->View() != decoded || again.Header() != save.Header()) __builtin_trap();
        if (compressed && !whole) {
          const std::string_view prefix = decoded.substr(0, kCodedPrefix);
          auto coded = BytePairDecode(BytePairEncode(std::make_unique<TMemoryStream>(prefix)));
          if (!coded || coded->View() != prefix) __builtin_trap();
        }
      } else if (save.Body() || save.Thumbnail()) {
        __builtin_trap();
      }
      break;
    }
    case 1: {
      bodyKnown = false;
      WriteBytes(SaveFolder() / "fuzz.dat", bytes);
      const int32_t mark = s.ReadTextLog()->GetMark("kept");
      if (!s.LoadSystemData("fuzz.dat") && s.ReadTextLog()->GetMark("kept") != mark)
        __builtin_trap();  // a refused file changes nothing
      s.ReadTextLog()->SetMark("kept", 1, true);
      break;
    }
    default: {
      // The running game's body is written again only when something may have changed
      // the game: most inputs are refused, and writing the whole state twice an input
      // was most of what each one cost.
      if (!bodyKnown) before = Body(s);
      bodyKnown = true;
      TMemoryStream body(bytes);
      if (!s.LoadGameBody(body)) {
        if (Body(s) != before) __builtin_trap();  // the running game is put back
      } else {
        ErrorFlag() = 0;
        r.Run(50);
        bodyKnown = false;
      }
      break;
    }
  }
  ErrorList().Clear();
  ClearErrorLog();
  ErrorFlag() = 0;
  r.Trace().clear();
  return 0;
}

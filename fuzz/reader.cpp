// Feeds arbitrary bytes to the script reader as a script (with includes of itself
// and of a second script), walks every statement, then restores a saved block made
// of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "fuzz/FuzzSandbox.h"
#include "script/VekReaderLib.h"

using namespace vek;

namespace {

std::map<std::string, std::string> entries;

class TFuzzPack : public IDataPack {
 public:
  bool Exists(std::string_view name) override { return entries.count(SjisLowerCase(name)) != 0; }
  std::unique_ptr<TMemoryStream> OpenFile(std::string_view name) override {
    auto it = entries.find(SjisLowerCase(name));
    if (it == entries.end()) return nullptr;
    return std::make_unique<TMemoryStream>(std::string_view(it->second));
  }
  void SetCRCCheck(bool) override {}
  void SetCRCErrorHook(TPackNameHook) override {}
};

bool mounted = false;

}  // namespace

// One archive, served from memory, in the sandbox as the game folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path& dir = fuzz::Sandbox().Path();
  std::filesystem::create_directories(dir / "GameData");
  if (!WriteWholeFile(dir / "GameData" / "data0.pack", "")) std::abort();
  static const TScopedOverride opener = OverrideDataPackOpener(
      [](const std::filesystem::path&, bool) { return std::make_unique<TFuzzPack>(); });
  mounted = MountPacks("GameData\\");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!mounted) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t half = size / 2;
  entries.clear();
  entries["a.s"] = bytes;
  entries["b.s"] = "@@b\r\n@@@a.s\r\n" + bytes.substr(half);

  TVekReader reader;
  reader.AddReplace("a", "bb", 0);
  reader.SetTextLinePrefix("\\m ");
  reader.SetEmptyLinePrefix("\\e");
  if (reader.OpenFile("a.s", true)) {
    for (const auto& l : reader.Labels()) reader.JumpToLabel(l.name, 1, 0);
    reader.GotoLine(0, 0);
    for (int i = 0; i < 4096; ++i) {
      std::string s = reader.GetStatement();
      if (s.empty() && reader.CurrentLineIndex() + 1 >= static_cast<int32_t>(reader.Lines().size()))
        break;
    }
    reader.GetPositionText();
  }
  TMemoryStream block{std::string_view(bytes)};
  TVekReader restored;
  (void)restored.LoadFromStream(&block);  // either answer leaves a usable reader
  restored.GetStatement();
  // The error list is process-wide; left to grow it reads as a leak on every run.
  ErrorList().Clear();
  ClearErrorLog();
  return 0;
}

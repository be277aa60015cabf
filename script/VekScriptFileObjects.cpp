// Commands of "file" objects: a text file read into lines, then read by line or by name.
#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"
#include "script/VekObjectKinds.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr int32_t kLoad = StrToFourCC("l"), kClear = StrToFourCC("i"), kCount = StrToFourCC("c"),
                  kLine = StrToFourCC("gl"), kValue = StrToFourCC("g");

}  // namespace

bool TVekScript::DoFileCommand(int32_t code, const TWordList& words, TVekObjectDataCustom* object) {
  if (code != kLoad && code != kClear && code != kCount && code != kLine && code != kValue)
    return false;
  auto* owner = dynamic_cast<TVekObjectDataFile*>(object);
  if (!owner) return false;
  TFileIOLib& file = owner->File();
  if (code == kLoad) {
    const std::string name = Evaluate(words[1]).Text;
    if (!file.LoadFromFile(name)) LogError(Sjis(u8"\\l:ファイルの読み込みに失敗：") + name);
  } else if (code == kClear) {
    file.Clear();
  } else if (code == kCount) {
    SetIntVar("ResultInt", 0, file.Count());
  } else {
    const std::string text = code == kLine ? file.GetLine(Evaluate(words[1]).Int)
                                           : file.GetValue(Evaluate(words[1]).Text);
    SetStrVar("ResultStr", 0, text);
    SetIntVar("ResultInt", 0, StrToIntDef(text, 0));
  }
  return true;
}

}  // namespace vek

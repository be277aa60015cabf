// Commands of the "dat" object (saved games) and the "sdat" object (the persistent
// system data). Names from scripts are plain file names inside "SaveData\".
#include "foundation/ErrorLogLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr int32_t kSave = StrToFourCC("s"), kLoad = StrToFourCC("l"), kGet = StrToFourCC("g"),
                  kDelete = StrToFourCC("d"), kInit = StrToFourCC("i");

}  // namespace

bool TVekScript::DoGameDataCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  if (code != kSave && code != kLoad && code != kGet && code != kDelete) return false;
  const std::string file = Evaluate(words[1]).Text;
  if (code == kSave) {
    if (!SaveGame(file, true)) LogError(Sjis(u8"\\s：GameDataのセーブに失敗：") + file);
  } else if (code == kLoad) {
    if (!LoadGame(file)) LogError(Sjis(u8"\\l：GameDataのロードに失敗：") + file);
  } else if (!IsPlainSaveName(file)) {
    LogError(Sjis(u8"GameDataのファイル名が不正です：") + file);
    if (code == kGet) SetIntVar("ResultInt", 0, 0);
  } else if (code == kGet) {
    SetIntVar("ResultInt", 0, SaveFileExists(file) ? 1 : 0);
  } else {
    DeleteSaveFile(file);
  }
  return true;
}

bool TVekScript::DoSystemDataCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  if (code == kSave) {
    const std::string file = Evaluate(words[1]).Text;
    if (!SaveSystemData(file)) LogError(Sjis(u8"\\s：SystemDataのセーブに失敗：") + file);
  } else if (code == kLoad) {
    const std::string file = Evaluate(words[1]).Text;
    if (!LoadSystemData(file)) LogError(Sjis(u8"\\l：SystemDataのロードに失敗：") + file);
  } else if (code == kInit) {
    calc_->SystemTable().Clear();
  } else {
    return false;
  }
  return true;
}

}  // namespace vek

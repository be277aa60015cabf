// Commands of the "dat" object (saved games) and the "sdat" object (the persistent
// system data). Names from scripts are plain file names inside "SaveData\".
#include "foundation/ErrorLogLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptCommands.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr TKindMask kDat = KindBit(kObjGameData), kSdat = KindBit(kObjSystemData);

// The save file a dat word names; a name that would leave the save folder is refused.
bool PlainName(const std::string& file) {
  if (IsPlainSaveName(file)) return true;
  LogError(Sjis(u8"GameDataのファイル名が不正です：") + file);
  return false;
}

const TCommandRow kRows[] = {
    {StrToFourCC("s"), kDat,
     [](TCommandCall& c) {
       const std::string file = c.Text(1);
       if (!c.s.SaveGame(file, true)) LogError(Sjis(u8"\\s：GameDataのセーブに失敗：") + file);
     }},
    {StrToFourCC("l"), kDat,
     [](TCommandCall& c) {
       const std::string file = c.Text(1);
       if (!c.s.LoadGame(file)) LogError(Sjis(u8"\\l：GameDataのロードに失敗：") + file);
     }},
    {StrToFourCC("g"), kDat,
     [](TCommandCall& c) {
       const std::string file = c.Text(1);
       const bool plain = PlainName(file);
       c.s.SetIntVar("ResultInt", 0, plain && c.s.SaveFileExists(file) ? 1 : 0);
     }},
    {StrToFourCC("d"), kDat,
     [](TCommandCall& c) {
       const std::string file = c.Text(1);
       if (PlainName(file)) c.s.DeleteSaveFile(file);
     }},

    {StrToFourCC("s"), kSdat,
     [](TCommandCall& c) {
       const std::string file = c.Text(1);
       if (!c.s.SaveSystemData(file)) LogError(Sjis(u8"\\s：SystemDataのセーブに失敗：") + file);
     }},
    {StrToFourCC("l"), kSdat,
     [](TCommandCall& c) {
       const std::string file = c.Text(1);
       if (!c.s.LoadSystemData(file)) LogError(Sjis(u8"\\l：SystemDataのロードに失敗：") + file);
     }},
    {StrToFourCC("i"), kSdat, [](TCommandCall& c) { c.s.Calculation().SystemTable().Clear(); }},
};

}  // namespace

TCommandTable DataCommands() {
  return kRows;
}

}  // namespace vek

// Commands of "file" objects: a text file read into lines, then read by line or by name.
#include "foundation/ErrorLogLib.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"
#include "script/VekObjectKinds.h"
#include "script/VekScriptCommands.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr TKindMask kFile = KindBit(kObjFile);

// The text file of the object; null for an object that holds none.
TFileIOLib* File(TCommandCall& c) {
  auto* owner = dynamic_cast<TVekObjectDataFile*>(c.object);
  return owner ? &owner->File() : nullptr;
}

void ResultText(TCommandCall& c, const std::string& text) {
  c.s.SetStrVar("ResultStr", 0, text);
  c.s.SetIntVar("ResultInt", 0, StrToIntDef(text, 0));
}

const TCommandRow kRows[] = {
    {StrToFourCC("l"), kFile,
     [](TCommandCall& c) {
       TFileIOLib* file = File(c);
       if (!file) return;
       const std::string name = c.Text(1);
       if (!file->LoadFromFile(name)) LogError(Sjis(u8"\\l:ファイルの読み込みに失敗：") + name);
     }},
    {StrToFourCC("i"), kFile,
     [](TCommandCall& c) {
       if (TFileIOLib* file = File(c)) file->Clear();
     }},
    {StrToFourCC("c"), kFile,
     [](TCommandCall& c) {
       if (TFileIOLib* file = File(c)) c.s.SetIntVar("ResultInt", 0, file->Count());
     }},
    {StrToFourCC("gl"), kFile,
     [](TCommandCall& c) {
       if (TFileIOLib* file = File(c)) ResultText(c, file->GetLine(c.Value(1)));
     }},
    {StrToFourCC("g"), kFile,
     [](TCommandCall& c) {
       if (TFileIOLib* file = File(c)) ResultText(c, file->GetValue(c.Text(1)));
     }},
};

}  // namespace

TCommandTable FileObjectCommands() {
  return kRows;
}

}  // namespace vek

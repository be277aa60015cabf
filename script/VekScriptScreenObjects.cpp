// Commands of images, system images, message windows, buttons and system buttons.
// One table of command words, each marked with the families that take it; a word runs
// on the object's own screen object.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "imaging/MessageLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

// The families, one bit each.
enum : uint8_t {
  kImage = 1,
  kSysImage = 2,
  kMessage = 4,
  kButton = 8,
  kSysButton = 16,
  kAllFamilies = kImage | kSysImage | kMessage | kButton | kSysButton,
};

// One command on one object.
struct TScreenCall {
  TVekScript& s;
  const TWordList& w;
  TImageLib& image;
  uint8_t family;

  TValueRec Arg(int i) const { return s.Evaluate(w[i]); }
  int32_t Value(int i) const { return s.Evaluate(w[i]).Int; }
  std::string Text(int i) const { return s.Evaluate(w[i]).Text; }
  bool Given(int i) const { return i < w.Count && !TrimScriptSpaces(w[i]).empty(); }
  // Exactly two arguments pick the size form of a size-or-rectangle word.
  bool SizeForm() const { return w.Count == 3; }
};

using THandler = void (*)(TScreenCall&);

struct TScreenWord {
  int32_t code;
  uint8_t families;
  THandler run;
};

void Load(TScreenCall& c) {
  const std::string file = c.Text(1), replacement = c.Text(2);
  if (!c.image.LoadImage(file, replacement, false)) {
    const char8_t* message = (c.family & (kImage | kSysImage))
                                 ? u8"\\l:画像ファイルのロードに失敗："
                             : c.family == kMessage ? u8"\\l:画像のロードに失敗："
                                                    : u8"\\l：画像にロードに失敗：";
    LogError(Sjis(message) + file + ":" + replacement);
  }
  // The time spent loading must not make the next frame jump.
  c.s.SuppressElapsedTime();
}

void EffectChannel(TScreenCall& c) {
  const int32_t slot = c.Value(1);
  if (slot < 0 || slot >= c.s.Sound().ChannelCount())
    LogError(Sjis(u8"\\dc:範囲外のチャンネルを指定しました"));
  else
    c.image.SetEffectChannel(slot);
}

void VoiceChannel(TScreenCall& c) {
  const int32_t track = c.Value(1);
  if (track < 0 || track >= c.s.Sound().TrackCount())
    LogError(Sjis(u8"\\sc:範囲外のチャンネルを指定しました"));
  else
    c.image.SetVoiceChannel(track);
}

void Motion(TScreenCall& c) {
  const TValueRec v = c.Arg(1);
  if (v.Kind == kValueInt)
    c.image.PlayMotion(v.Int, true);
  else if (v.Kind == kValueStr)
    c.image.PlayMotionByName(v.Text, true);
}

void SysButtonMotion(TScreenCall& c) {
  const TValueRec v = c.Arg(1);
  if (v.Kind == kValueInt)
    c.image.PlayMotion(v.Int, false);
  else
    c.image.PlayMotionByName(v.Text, false);
}

const TScreenWord kWords[] = {
    {StrToFourCC("a"), kAllFamilies,
     [](TScreenCall& c) { c.image.FadeTo(c.Value(1), c.Value(2)); }},
    {StrToFourCC("d"), kAllFamilies, [](TScreenCall& c) { c.image.Disable(); }},
    {StrToFourCC("e"), kAllFamilies, [](TScreenCall& c) { c.image.Enable(); }},
    {StrToFourCC("i"), kAllFamilies, [](TScreenCall& c) { c.image.Clear(); }},
    {StrToFourCC("l"), kAllFamilies, Load},
    {StrToFourCC("p"), kAllFamilies,
     [](TScreenCall& c) { c.image.MoveTo(c.Value(1), c.Value(2), c.Value(3), c.Value(4)); }},
    {StrToFourCC("dc"), kAllFamilies, EffectChannel},
    {StrToFourCC("sc"), kAllFamilies, VoiceChannel},
    {StrToFourCC("ge"), kAllFamilies,
     [](TScreenCall& c) {
       const bool on = c.image.GetEnabled();
       c.s.SetIntVar("ResultInt", 0, on ? 1 : 0);
       c.s.SetStrVar("ResultStr", 0, on ? "Enable" : "Disable");
     }},
    {StrToFourCC("gf"), kAllFamilies,
     [](TScreenCall& c) {
       const std::string& source = c.image.State().Source;
       c.s.SetIntVar("ResultInt", 0, source.empty() ? 0 : 1);
       c.s.SetStrVar("ResultStr", 0, source);
     }},
    {StrToFourCC("gm"), kAllFamilies,
     [](TScreenCall& c) {
       c.s.SetIntVar("ResultInt", 0, c.image.GetMotion());
       c.s.SetStrVar("ResultStr", 0, c.image.GetMotionName());
     }},
    {StrToFourCC("mm"), kAllFamilies,
     [](TScreenCall& c) { c.image.SetMoveCurve(static_cast<uint8_t>(c.Value(1))); }},
    {StrToFourCC("in"), kAllFamilies,
     [](TScreenCall& c) { c.image.SetInputMask(c.Given(1) ? c.Value(1) : -1); }},
    {StrToFourCC("out"), kAllFamilies,
     [](TScreenCall& c) { c.image.SetDrawMask(c.Given(1) ? c.Value(1) : -1); }},
    {StrToFourCC("ds"), kAllFamilies,
     [](TScreenCall& c) {
       if (c.SizeForm())
         c.image.SetShowAreaSize(c.Value(1), c.Value(2));
       else
         c.image.SetShowArea(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }},
    {StrToFourCC("ss"), kAllFamilies,
     [](TScreenCall& c) {
       if (c.SizeForm())
         c.image.SetHitSize(c.Value(1), c.Value(2));
       else
         c.image.SetHitRect(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }},
    {StrToFourCC("alg"), kAllFamilies,
     [](TScreenCall& c) { c.image.SetAlign(c.Value(1), c.Value(2)); }},
    {StrToFourCC("m"), kImage | kMessage | kButton, Motion},
    {StrToFourCC("m"), kSysButton, SysButtonMotion},
    {StrToFourCC("ev"), kImage | kMessage | kButton,
     [](TScreenCall& c) { c.image.SetMotionTrigger(c.Text(1), c.Text(2)); }},
    {StrToFourCC("fr"), kImage | kSysImage,
     [](TScreenCall& c) {
       c.image.LoadRect(c.Value(1), c.Value(2), c.Value(3), c.Value(4),
                        static_cast<uint32_t>(c.Value(5)));
     }},
    {StrToFourCC("gx"), kImage | kSysImage,
     [](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetX(c.Value(1))); }},
    {StrToFourCC("gy"), kImage | kSysImage,
     [](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetY(c.Value(1))); }},
    {StrToFourCC("gz"), kImage | kSysImage,
     [](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetZ()); }},
    {StrToFourCC("ui"), kSysImage | kButton | kSysButton,
     [](TScreenCall& c) { c.image.SetUserInt(c.Value(1)); }},
    {StrToFourCC("us"), kSysImage | kButton | kSysButton,
     [](TScreenCall& c) { c.image.SetUserStr(c.Text(1)); }},
};

// The words of message windows and buttons; an object whose screen object is not of the
// class a word needs takes the word and changes nothing.
TMessageLib* Window(TScreenCall& c) {
  return dynamic_cast<TMessageLib*>(&c.image);
}
TButtonLib* Button(TScreenCall& c) {
  return dynamic_cast<TButtonLib*>(&c.image);
}

void AddText(TScreenCall& c, const std::string& text) {
  if (TMessageLib* m = Window(c)) m->AddText(text);
}

// A markup code with one 32-bit colour, in upper-case hexadecimal.
std::string ColorCode(const char* code, int32_t color) {
  char text[32];
  std::snprintf(text, sizeof text, "[%s,$%X]", code, static_cast<uint32_t>(color));
  return text;
}

void Output(TScreenCall& c) {
  const TValueRec v = c.Arg(1);
  switch (v.Kind) {
    case kValueInt:
      AddText(c, std::to_string(v.Int));
      break;
    case kValueStr:
    case kValueObject:
      AddText(c, v.Text);
      break;
    case kValueWord:
      LogError(Sjis(u8"\\o：不正な値が入力されました：") + c.w[1]);
      AddText(c, "");
      break;
    default:  // the evaluator has said what went wrong
      AddText(c, "");
      break;
  }
}

void Text(TScreenCall& c) {
  const std::string& raw = c.w[1];
  AddText(c, !raw.empty() && raw[0] == '{' ? GetBracketContent(raw) : raw);
}

// Each named variable gets one coordinate of the move target, through the evaluator so
// that a name may carry indices.
void GetPosition(TScreenCall& c) {
  const TImageLibState& st = c.image.State();
  const int32_t target[] = {st.TargetX, st.TargetY, st.TargetZ};
  for (int i = 1; i <= 3; ++i) {
    const std::string name(TrimScriptSpaces(c.w[i]));
    if (!name.empty()) c.s.Evaluate(name + " = " + std::to_string(target[i - 1]));
  }
}

void GlyphSheet(TScreenCall& c) {
  TMessageLib* m = Window(c);
  if (!m) return;
  const std::string file = c.Text(1);
  const int32_t w = c.Value(2), h = c.Value(3);
  if (!m->LoadGlyphImage(file, w == 0 ? 32 : w, h == 0 ? 32 : h))
    LogError(Sjis(u8"\\bl:外部定義ビットマップフォントのロードに失敗：") + file);
  c.s.SuppressElapsedTime();
}

void Voice(TScreenCall& c) {
  if (TMessageLib* m = Window(c)) m->PlayVoice(c.Text(1), !c.Given(2) || c.Value(2) == 1);
  c.s.SuppressElapsedTime();
}

// A flag word: with no argument it sets.
bool FlagArg(TScreenCall& c) {
  return c.Given(1) ? c.Value(1) != 0 : true;
}

constexpr uint8_t kTextFamilies = kMessage | kButton | kSysButton;

const TScreenWord kTextWords[] = {
    {StrToFourCC("n"), kTextFamilies,
     [](TScreenCall& c) { AddText(c, "[n," + std::to_string(c.Value(1)) + "]"); }},
    {StrToFourCC("o"), kTextFamilies, Output},
    {StrToFourCC("t"), kTextFamilies, Text},
    {StrToFourCC("cc"), kTextFamilies,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->ClearPage();
     }},
    {StrToFourCC("oc"), kTextFamilies,
     [](TScreenCall& c) { AddText(c, ColorCode("c", c.Value(1))); }},
    {StrToFourCC("orc"), kTextFamilies,
     [](TScreenCall& c) { AddText(c, ColorCode("rc", c.Value(1))); }},
    {StrToFourCC("orb"), kTextFamilies,
     [](TScreenCall& c) { AddText(c, "[rb," + c.Text(1) + "," + c.Text(2) + "]"); }},
    {StrToFourCC("opc"), kTextFamilies,
     [](TScreenCall& c) { AddText(c, "[pc," + c.Text(1) + "]"); }},
    {StrToFourCC("opr"), kTextFamilies,
     [](TScreenCall& c) { AddText(c, "[pr," + c.Text(1) + "]"); }},
    {StrToFourCC("bg"), kTextFamilies,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetBackColor(static_cast<uint32_t>(c.Value(1)));
     }},
    {StrToFourCC("gp"), kTextFamilies, GetPosition},
    {StrToFourCC("ls"), kTextFamilies,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVertical(c.Value(1) != 0);
     }},
    {StrToFourCC("ns"), kTextFamilies,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetIndent(c.Value(1));
     }},
    {StrToFourCC("ts"), kTextFamilies,
     [](TScreenCall& c) {
       TMessageLib* m = Window(c);
       if (!m) return;
       if (c.SizeForm())
         m->SetTextSize(c.Value(1), c.Value(2));
       else
         m->SetTextArea(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }},
    {StrToFourCC("w"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->PutWait(c.Value(1));
     }},
    {StrToFourCC("ac"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetSpeaker(c.Text(1));
     }},
    {StrToFourCC("wf"), kMessage, Voice},
    {StrToFourCC("lg"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->LogPage();
     }},
    {StrToFourCC("sk"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVoiceStartTime(c.Value(1));
     }},
    {StrToFourCC("sv"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVoiceSkipSilence(c.Value(1));
     }},
    {StrToFourCC("wv"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVoiceVolume(c.Value(1));
     }},
    {StrToFourCC("bl"), kMessage, GlyphSheet},
    {StrToFourCC("ap"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetCountTextTime(c.Value(1) == 1);
     }},
    {StrToFourCC("as"), kMessage,
     [](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetAutoScroll(c.Value(1) != 0);
     }},
    {StrToFourCC("gt"), kMessage,
     [](TScreenCall& c) {
       TMessageLib* m = Window(c);
       c.s.SetIntVar("ResultInt", 0, m && m->HasText() ? 1 : 0);
     }},
    {StrToFourCC("ck"), kButton,
     [](TScreenCall& c) {
       if (TButtonLib* b = Button(c)) b->SetChecked(FlagArg(c));
     }},
    {StrToFourCC("lk"), kButton,
     [](TScreenCall& c) {
       if (TButtonLib* b = Button(c)) b->SetLocked(FlagArg(c));
     }},
    {StrToFourCC("lc"), kSysButton,
     [](TScreenCall& c) {
       if (TButtonLib* b = Button(c)) b->SetLocked(FlagArg(c));
     }},
};

bool RunScreenWord(TVekScript& s, uint8_t family, int32_t code, const TWordList& words,
                   TVekObjectDataCustom* object) {
  const std::span<const TScreenWord> tables[] = {
      kWords,
      kTextWords,
  };
  for (std::span<const TScreenWord> table : tables)
    for (const TScreenWord& word : table) {
      if (word.code != code || !(word.families & family)) continue;
      TImageLib* image = object ? object->Screen() : nullptr;
      // An object without its screen object has nothing to change; the word is still its own.
      if (!image) return true;
      TScreenCall call{s, words, *image, family};
      word.run(call);
      return true;
    }
  return false;
}

}  // namespace

bool TVekScript::DoImageCommand(int32_t code, const TWordList& words,
                                TVekObjectDataCustom* object) {
  return RunScreenWord(*this, kImage, code, words, object);
}
bool TVekScript::DoSysImageCommand(int32_t code, const TWordList& words,
                                   TVekObjectDataCustom* object) {
  return RunScreenWord(*this, kSysImage, code, words, object);
}
bool TVekScript::DoMessageCommand(int32_t code, const TWordList& words,
                                  TVekObjectDataCustom* object) {
  return RunScreenWord(*this, kMessage, code, words, object);
}
bool TVekScript::DoButtonCommand(int32_t code, const TWordList& words,
                                 TVekObjectDataCustom* object) {
  return RunScreenWord(*this, kButton, code, words, object);
}
bool TVekScript::DoSysButtonCommand(int32_t code, const TWordList& words,
                                    TVekObjectDataCustom* object) {
  return RunScreenWord(*this, kSysButton, code, words, object);
}

}  // namespace vek

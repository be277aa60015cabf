// Commands of images, system images, message windows, buttons and system buttons.
// One table of command words, each marked with the families that take it; a word runs
// on the object's own screen object.
#include <cstdint>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "imaging/ImageLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr int32_t Code(std::string_view word) {
  uint32_t v = 0;
  for (size_t i = 0; i < word.size(); ++i) v |= uint32_t{static_cast<uint8_t>(word[i])} << (8 * i);
  return static_cast<int32_t>(v);
}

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
    {Code("a"), kAllFamilies, [](TScreenCall& c) { c.image.FadeTo(c.Value(1), c.Value(2)); }},
    {Code("d"), kAllFamilies, [](TScreenCall& c) { c.image.Disable(); }},
    {Code("e"), kAllFamilies, [](TScreenCall& c) { c.image.Enable(); }},
    {Code("i"), kAllFamilies, [](TScreenCall& c) { c.image.Clear(); }},
    {Code("l"), kAllFamilies, Load},
    {Code("p"), kAllFamilies,
     [](TScreenCall& c) { c.image.MoveTo(c.Value(1), c.Value(2), c.Value(3), c.Value(4)); }},
    {Code("dc"), kAllFamilies, EffectChannel},
    {Code("sc"), kAllFamilies, VoiceChannel},
    {Code("ge"), kAllFamilies,
     [](TScreenCall& c) {
       const bool on = c.image.GetEnabled();
       c.s.SetIntVar("ResultInt", 0, on ? 1 : 0);
       c.s.SetStrVar("ResultStr", 0, on ? "Enable" : "Disable");
     }},
    {Code("gf"), kAllFamilies,
     [](TScreenCall& c) {
       const std::string& source = c.image.State().Source;
       c.s.SetIntVar("ResultInt", 0, source.empty() ? 0 : 1);
       c.s.SetStrVar("ResultStr", 0, source);
     }},
    {Code("gm"), kAllFamilies,
     [](TScreenCall& c) {
       c.s.SetIntVar("ResultInt", 0, c.image.GetMotion());
       c.s.SetStrVar("ResultStr", 0, c.image.GetMotionName());
     }},
    {Code("mm"), kAllFamilies,
     [](TScreenCall& c) { c.image.SetMoveCurve(static_cast<uint8_t>(c.Value(1))); }},
    {Code("in"), kAllFamilies,
     [](TScreenCall& c) { c.image.SetInputMask(c.Given(1) ? c.Value(1) : -1); }},
    {Code("out"), kAllFamilies,
     [](TScreenCall& c) { c.image.SetDrawMask(c.Given(1) ? c.Value(1) : -1); }},
    {Code("ds"), kAllFamilies,
     [](TScreenCall& c) {
       if (c.SizeForm())
         c.image.SetShowAreaSize(c.Value(1), c.Value(2));
       else
         c.image.SetShowArea(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }},
    {Code("ss"), kAllFamilies,
     [](TScreenCall& c) {
       if (c.SizeForm())
         c.image.SetHitSize(c.Value(1), c.Value(2));
       else
         c.image.SetHitRect(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }},
    {Code("alg"), kAllFamilies, [](TScreenCall& c) { c.image.SetAlign(c.Value(1), c.Value(2)); }},
    {Code("m"), kImage | kMessage | kButton, Motion},
    {Code("m"), kSysButton, SysButtonMotion},
    {Code("ev"), kImage | kMessage | kButton,
     [](TScreenCall& c) { c.image.SetMotionTrigger(c.Text(1), c.Text(2)); }},
    {Code("fr"), kImage | kSysImage,
     [](TScreenCall& c) {
       c.image.LoadRect(c.Value(1), c.Value(2), c.Value(3), c.Value(4),
                        static_cast<uint32_t>(c.Value(5)));
     }},
    {Code("gx"), kImage | kSysImage,
     [](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetX(c.Value(1))); }},
    {Code("gy"), kImage | kSysImage,
     [](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetY(c.Value(1))); }},
    {Code("gz"), kImage | kSysImage,
     [](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetZ()); }},
    {Code("ui"), kSysImage | kButton | kSysButton,
     [](TScreenCall& c) { c.image.SetUserInt(c.Value(1)); }},
    {Code("us"), kSysImage | kButton | kSysButton,
     [](TScreenCall& c) { c.image.SetUserStr(c.Text(1)); }},
};

bool RunScreenWord(TVekScript& s, uint8_t family, int32_t code, const TWordList& words,
                   TVekObjectDataCustom* object) {
  for (const TScreenWord& word : kWords) {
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

// Commands of images, system images, message windows, buttons, system buttons and the
// two cursor layers: one table of command words, each marked with the kinds that take
// it; a word runs on the object's own screen object, or on the cursor layer.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "foundation/ErrorLogLib.h"
#include "imaging/ButtonLib.h"
#include "imaging/ImageLib.h"
#include "imaging/MessageLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptCommands.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

// Each row of kRows ties a command word and a kind mask to a function, most of them short lambdas.
// OnScreen finds the TImageLib to act on from the kind of the calling object, bundles it with the
// interpreter and the words in a TScreenCall, and runs the row's function. That function evaluates
// its arguments only when it asks for them. It then calls the image directly or, for the text
// words, a TMessageLib or TButtonLib reached by a cast. Answers return to the script through the
// variables ResultInt and ResultStr.
constexpr TKindMask kImage = KindBit(kObjImage), kSysImage = KindBit(kObjSysImage),
                    kMessage = KindBit(kObjMessage), kButton = KindBit(kObjButton),
                    kSysButton = KindBit(kObjSysButton), kCursor = KindBit(kObjCursor),
                    kSysCursor = KindBit(kObjSysCursor);
// The cursor layers are left out on purpose of this mask: a word they take must add kCursors in
// its row, as d and e do.
constexpr TKindMask kObjects = kImage | kSysImage | kMessage | kButton | kSysButton;
constexpr TKindMask kCursors = kCursor | kSysCursor;
constexpr TKindMask kTexts = kMessage | kButton | kSysButton;  // the text kinds

// The cursor layers' own channel limits; the sound front end may hold fewer.
constexpr int32_t kCursorLastSlot = 5;
// Like the slot limit above, this is the highest index and not a count: 6 admits tracks 0 to 6.
constexpr int32_t kCursorLastTrack = 6;

// One command on one screen object.
struct TScreenCall {
  // The call only borrows what it refers to. OnScreen builds it on the stack for one command, so a
  // function must not keep it or its references after returning.
  TVekScript& s;
  const TWordList& w;
  TImageLib& image;
  TKindMask kind;

  // Index 0 is the command word and the arguments start at 1. Nothing is cached: every call
  // evaluates the expression again, so a function that needs a value twice must keep it in a
  // local, or an assignment inside the expression would run twice.
  TValueRec Arg(int i) const { return s.Evaluate(w[i]); }
  int32_t Value(int i) const { return s.Evaluate(w[i]).Int; }
  std::string Text(int i) const { return s.Evaluate(w[i]).Text; }
  // A blank argument counts as not given, so a word can leave one out and still supply those after
  // it.
  bool Given(int i) const { return i < w.Count && !TrimScriptSpaces(w[i]).empty(); }
  // Exactly two arguments pick the size form of a size-or-rectangle word.
  bool SizeForm() const { return w.Count == 3; }
  // The highest effect slot and track the object's words may name.
  int32_t LastSlot() const {
    // Channels are numbered from 0. With 16 channels an object may name slots up to 15 and a
    // cursor up to 5; with 4 channels both stop at 3. With none the result is -1, and the caller's
    // range test refuses every slot.
    const int32_t last = s.Sound().ChannelCount() - 1;
    return (kind & kCursors) ? std::min(kCursorLastSlot, last) : last;
  }
  int32_t LastTrack() const {
    const int32_t last = s.Sound().TrackCount() - 1;
    return (kind & kCursors) ? std::min(kCursorLastTrack, last) : last;
  }
};

// The screen object a word runs on: the object's own, or the cursor layer. An object
// without one has nothing to change; the word is still its own.
template <void (*Run)(TScreenCall&)>
void OnScreen(TCommandCall& c) {
  // The cursor kinds are tested first because their image belongs to a layer of the interpreter
  // and not to the object. For the other kinds a null object is allowed and leaves image null.
  TImageLib* image = c.kind == kObjCursor      ? c.s.WaitCursorLayer().Target()
                     : c.kind == kObjSysCursor ? c.s.SecondCursorLayer().Target()
                     : c.object                ? c.object->Screen()
                                               : nullptr;
  // Leaving here also means that no argument is evaluated, so an assignment written inside one
  // does not take place.
  if (!image) return;
  TScreenCall call{c.s, c.w, *image, KindBit(c.kind)};
  Run(call);
}

void Load(TScreenCall& c) {
  // Both names are evaluated before loading and kept, because the log line below needs them again
  // if the load fails.
  const std::string file = c.Text(1), replacement = c.Text(2);
  if (!c.image.LoadImage(file, replacement, false)) {
    // The prefix depends on the kind: images, system images and cursors share the first, message
    // windows have the second, and the two button kinds fall through to the third.
    const char8_t* message = (c.kind & (kImage | kSysImage | kCursors))
                                 ? u8"\\l:画像ファイルのロードに失敗："
                             : c.kind == kMessage ? u8"\\l:画像のロードに失敗："
                                                  : u8"\\l：画像にロードに失敗：";
    LogError(Sjis(message) + file + ":" + replacement);
  }
  // The time spent loading must not make the next frame jump.
  c.s.SuppressElapsedTime();
}

void EffectChannel(TScreenCall& c) {
  // The slot is read once so that the range test and the setter see the same value. A slot out of
  // range is logged and the channel set before stays in force.
  const int32_t slot = c.Value(1);
  if (slot < 0 || slot > c.LastSlot())
    LogError(Sjis(u8"\\dc:範囲外のチャンネルを指定しました"));
  else
    c.image.SetEffectChannel(slot);
}

void VoiceChannel(TScreenCall& c) {
  const int32_t track = c.Value(1);
  if (track < 0 || track > c.LastTrack())
    LogError(Sjis(u8"\\sc:範囲外のチャンネルを指定しました"));
  else
    c.image.SetVoiceChannel(track);
}

void Motion(TScreenCall& c) {
  // The type of the value picks the lookup: an integer plays a motion by number, a string by name.
  // A value of another kind leaves the current motion alone.
  const TValueRec v = c.Arg(1);
  if (v.Kind == kValueInt)
    c.image.PlayMotion(v.Int, true);
  else if (v.Kind == kValueStr)
    c.image.PlayMotionByName(v.Text, true);
}

void SysButtonMotion(TScreenCall& c) {
  const TValueRec v = c.Arg(1);
  // Unlike Motion, this treats every value that is not an integer as a name, and it passes false
  // as the second argument where Motion passes true.
  if (v.Kind == kValueInt)
    c.image.PlayMotion(v.Int, false);
  else
    c.image.PlayMotionByName(v.Text, false);
}

// The words of message windows and buttons; an object whose screen object is not of the
// class a word needs takes the word and changes nothing.
TMessageLib* Window(TScreenCall& c) {
  // A failed pointer cast gives null and does not throw, so callers must test the result before
  // using it.
  return dynamic_cast<TMessageLib*>(&c.image);
}
TButtonLib* Button(TScreenCall& c) {
  return dynamic_cast<TButtonLib*>(&c.image);
}

void AddText(TScreenCall& c, const std::string& text) {
  // The text is already built when the class is tested here, so the arguments of words such as n
  // and orb are evaluated even if there is no message window to receive them.
  if (TMessageLib* m = Window(c)) m->AddText(text);
}

// A markup code with one 32-bit colour, in upper-case hexadecimal.
std::string ColorCode(const char* code, int32_t color) {
  char text[32];
  // The cast prints the bit pattern without a sign or padding: code c with 255 gives [c,$FF], and
  // with -1 gives [c,$FFFFFFFF]. The longest result with the codes used here, c and rc, is 14
  // characters, well within the buffer.
  std::snprintf(text, sizeof text, "[%s,$%X]", code, static_cast<uint32_t>(color));
  return text;
}

void Output(TScreenCall& c) {
  const TValueRec v = c.Arg(1);
  // Only the type of the evaluated value decides what is written, so the integer 0 appears as the
  // text 0.
  switch (v.Kind) {
    case kValueInt:
      AddText(c, std::to_string(v.Int));
      break;
    case kValueStr:
    case kValueObject:
      AddText(c, v.Text);
      break;
    case kValueWord:
      // A bare word has no value to show. The log gets it as it was written, and the window gets
      // an empty string in its place.
      LogError(Sjis(u8"\\o：不正な値が入力されました：") + c.w[1]);
      AddText(c, "");
      break;
    default:  // the evaluator has said what went wrong
      AddText(c, "");
      break;
  }
}

void Text(TScreenCall& c) {
  // The word is used as written and not evaluated, so a variable name in it appears as plain text;
  // Output is the word for values. The brace must be the very first character to be recognised,
  // and the test for an empty string has to come before the look at raw[0].
  const std::string& raw = c.w[1];
  AddText(c, !raw.empty() && raw[0] == '{' ? GetBracketContent(raw) : raw);
}

// Each named variable gets one coordinate of the move target, through the evaluator so
// that a name may carry indices.
void GetPosition(TScreenCall& c) {
  const TImageLibState& st = c.image.State();
  // These are the coordinates the object is moving to, not where it stands during the move. They
  // are copied before the loop, so the assignments run below cannot change the values still to be
  // handed out.
  const int32_t target[] = {st.TargetX, st.TargetY, st.TargetZ};
  for (int i = 1; i <= 3; ++i) {
    // A blank name skips its coordinate and leaves the others in place: with x, blank and z, the
    // first and third values are stored.
    const std::string name(TrimScriptSpaces(c.w[i]));
    // The assignment is built as script text: with a target of 120 and the name x, the evaluator
    // runs "x = 120".
    if (!name.empty()) c.s.Evaluate(name + " = " + std::to_string(target[i - 1]));
  }
}

void GlyphSheet(TScreenCall& c) {
  TMessageLib* m = Window(c);
  // Without a message window the word ends before its arguments are evaluated and before the
  // elapsed time is suppressed.
  if (!m) return;
  const std::string file = c.Text(1);
  const int32_t w = c.Value(2), h = c.Value(3);
  // Zero means the default of 32, for width and height separately: 0 and 24 load cells of 32 by
  // 24.
  if (!m->LoadGlyphImage(file, w == 0 ? 32 : w, h == 0 ? 32 : h))
    LogError(Sjis(u8"\\bl:外部定義ビットマップフォントのロードに失敗：") + file);
  c.s.SuppressElapsedTime();
}

void Voice(TScreenCall& c) {
  // The second argument defaults to true when left out. When given, only exactly 1 is true, so 0
  // and 2 both pass false.
  if (TMessageLib* m = Window(c)) m->PlayVoice(c.Text(1), !c.Given(2) || c.Value(2) == 1);
  c.s.SuppressElapsedTime();
}

// A flag word: with no argument it sets.
bool FlagArg(TScreenCall& c) {
  // A given 0 clears the flag and any other number sets it; a blank argument counts as no
  // argument.
  return c.Given(1) ? c.Value(1) != 0 : true;
}

// The word m has two rows, and their masks share no kind, so an object can match only one of them.
// Keep the masks apart when adding a kind to either row.
const TCommandRow kRows[] = {
    {StrToFourCC("a"), kObjects,
     OnScreen<[](TScreenCall& c) { c.image.FadeTo(c.Value(1), c.Value(2)); }>},
    {StrToFourCC("d"), kObjects | kCursors, OnScreen<[](TScreenCall& c) { c.image.Disable(); }>},
    {StrToFourCC("e"), kObjects | kCursors, OnScreen<[](TScreenCall& c) { c.image.Enable(); }>},
    {StrToFourCC("i"), kObjects | kCursors, OnScreen<[](TScreenCall& c) { c.image.Clear(); }>},
    {StrToFourCC("l"), kObjects | kCursors, OnScreen<Load>},
    {StrToFourCC("p"), kObjects | kCursors, OnScreen<[](TScreenCall& c) {
       c.image.MoveTo(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }>},
    {StrToFourCC("dc"), kObjects | kCursors, OnScreen<EffectChannel>},
    {StrToFourCC("sc"), kObjects | kCursors, OnScreen<VoiceChannel>},
    {StrToFourCC("ge"), kObjects, OnScreen<[](TScreenCall& c) {
       // The state is read once so that the number and the text stored below cannot disagree.
       const bool on = c.image.GetEnabled();
       c.s.SetIntVar("ResultInt", 0, on ? 1 : 0);
       c.s.SetStrVar("ResultStr", 0, on ? "Enable" : "Disable");
     }>},
    {StrToFourCC("gf"), kObjects, OnScreen<[](TScreenCall& c) {
       // An image without a source gives 0 and an empty string, so a script can test either
       // variable.
       const std::string& source = c.image.State().Source;
       c.s.SetIntVar("ResultInt", 0, source.empty() ? 0 : 1);
       c.s.SetStrVar("ResultStr", 0, source);
     }>},
    {StrToFourCC("gm"), kObjects, OnScreen<[](TScreenCall& c) {
       c.s.SetIntVar("ResultInt", 0, c.image.GetMotion());
       c.s.SetStrVar("ResultStr", 0, c.image.GetMotionName());
     }>},
    {StrToFourCC("mm"), kObjects | kCursors,
     OnScreen<[](TScreenCall& c) { c.image.SetMoveCurve(static_cast<uint8_t>(c.Value(1))); }>},
    {StrToFourCC("in"), kObjects | kCursors,
     OnScreen<[](TScreenCall& c) { c.image.SetInputMask(c.Given(1) ? c.Value(1) : -1); }>},
    {StrToFourCC("out"), kObjects | kCursors,
     OnScreen<[](TScreenCall& c) { c.image.SetDrawMask(c.Given(1) ? c.Value(1) : -1); }>},
    {StrToFourCC("ds"), kObjects, OnScreen<[](TScreenCall& c) {
       // The count includes the word itself, so ds with 100 and 50 has three words and sets a
       // size. Any other number of arguments, even three, is read as a rectangle.
       if (c.SizeForm())
         c.image.SetShowAreaSize(c.Value(1), c.Value(2));
       else
         c.image.SetShowArea(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }>},
    {StrToFourCC("ss"), kObjects, OnScreen<[](TScreenCall& c) {
       if (c.SizeForm())
         c.image.SetHitSize(c.Value(1), c.Value(2));
       else
         c.image.SetHitRect(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }>},
    {StrToFourCC("alg"), kObjects,
     OnScreen<[](TScreenCall& c) { c.image.SetAlign(c.Value(1), c.Value(2)); }>},
    {StrToFourCC("m"), kImage | kMessage | kButton, OnScreen<Motion>},
    {StrToFourCC("m"), kSysButton | kSysCursor, OnScreen<SysButtonMotion>},
    {StrToFourCC("ev"), kImage | kMessage | kButton,
     OnScreen<[](TScreenCall& c) { c.image.SetMotionTrigger(c.Text(1), c.Text(2)); }>},
    {StrToFourCC("fr"), kImage | kSysImage, OnScreen<[](TScreenCall& c) {
       // The fifth value is passed on as its bit pattern: -1 arrives as 0xFFFFFFFF.
       c.image.LoadRect(c.Value(1), c.Value(2), c.Value(3), c.Value(4),
                        static_cast<uint32_t>(c.Value(5)));
     }>},
    {StrToFourCC("gx"), kImage | kSysImage,
     OnScreen<[](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetX(c.Value(1))); }>},
    {StrToFourCC("gy"), kImage | kSysImage,
     OnScreen<[](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetY(c.Value(1))); }>},
    {StrToFourCC("gz"), kImage | kSysImage,
     OnScreen<[](TScreenCall& c) { c.s.SetIntVar("ResultInt", 0, c.image.GetZ()); }>},
    {StrToFourCC("ui"), kSysImage | kButton | kSysButton,
     OnScreen<[](TScreenCall& c) { c.image.SetUserInt(c.Value(1)); }>},
    {StrToFourCC("us"), kSysImage | kButton | kSysButton,
     OnScreen<[](TScreenCall& c) { c.image.SetUserStr(c.Text(1)); }>},

    // The words of message windows and buttons.
    {StrToFourCC("n"), kTexts,
     OnScreen<[](TScreenCall& c) { AddText(c, "[n," + std::to_string(c.Value(1)) + "]"); }>},
    {StrToFourCC("o"), kTexts, OnScreen<Output>},
    {StrToFourCC("t"), kTexts, OnScreen<Text>},
    {StrToFourCC("cc"), kTexts, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->ClearPage();
     }>},
    {StrToFourCC("oc"), kTexts,
     OnScreen<[](TScreenCall& c) { AddText(c, ColorCode("c", c.Value(1))); }>},
    {StrToFourCC("orc"), kTexts,
     OnScreen<[](TScreenCall& c) { AddText(c, ColorCode("rc", c.Value(1))); }>},
    {StrToFourCC("orb"), kTexts,
     OnScreen<[](TScreenCall& c) { AddText(c, "[rb," + c.Text(1) + "," + c.Text(2) + "]"); }>},
    {StrToFourCC("opc"), kTexts,
     OnScreen<[](TScreenCall& c) { AddText(c, "[pc," + c.Text(1) + "]"); }>},
    {StrToFourCC("opr"), kTexts,
     OnScreen<[](TScreenCall& c) { AddText(c, "[pr," + c.Text(1) + "]"); }>},
    {StrToFourCC("bg"), kTexts, OnScreen<[](TScreenCall& c) {
       // This colour goes straight to the window as a setting, while oc and orc write theirs into
       // the text as markup.
       if (TMessageLib* m = Window(c)) m->SetBackColor(static_cast<uint32_t>(c.Value(1)));
     }>},
    {StrToFourCC("gp"), kTexts, OnScreen<GetPosition>},
    {StrToFourCC("ls"), kTexts, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVertical(c.Value(1) != 0);
     }>},
    {StrToFourCC("ns"), kTexts, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetIndent(c.Value(1));
     }>},
    {StrToFourCC("ts"), kTexts, OnScreen<[](TScreenCall& c) {
       TMessageLib* m = Window(c);
       // The test comes first because both branches use the window; without one, no argument is
       // evaluated.
       if (!m) return;
       if (c.SizeForm())
         m->SetTextSize(c.Value(1), c.Value(2));
       else
         m->SetTextArea(c.Value(1), c.Value(2), c.Value(3), c.Value(4));
     }>},
    {StrToFourCC("w"), kMessage, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->PutWait(c.Value(1));
     }>},
    {StrToFourCC("ac"), kMessage, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetSpeaker(c.Text(1));
     }>},
    {StrToFourCC("wf"), kMessage, OnScreen<Voice>},
    {StrToFourCC("lg"), kMessage, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->LogPage();
     }>},
    {StrToFourCC("sk"), kMessage, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVoiceStartTime(c.Value(1));
     }>},
    {StrToFourCC("sv"), kMessage, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVoiceSkipSilence(c.Value(1));
     }>},
    {StrToFourCC("wv"), kMessage, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetVoiceVolume(c.Value(1));
     }>},
    {StrToFourCC("bl"), kMessage, OnScreen<GlyphSheet>},
    {StrToFourCC("ap"), kMessage, OnScreen<[](TScreenCall& c) {
       // Only exactly 1 turns this on, whereas as, the next word, accepts any value but 0.
       if (TMessageLib* m = Window(c)) m->SetCountTextTime(c.Value(1) == 1);
     }>},
    {StrToFourCC("as"), kMessage, OnScreen<[](TScreenCall& c) {
       if (TMessageLib* m = Window(c)) m->SetAutoScroll(c.Value(1) != 0);
     }>},
    {StrToFourCC("gt"), kMessage, OnScreen<[](TScreenCall& c) {
       TMessageLib* m = Window(c);
       // ResultInt is written even when there is no message window, so the script reads 0 and not
       // a result left by an earlier command.
       c.s.SetIntVar("ResultInt", 0, m && m->HasText() ? 1 : 0);
     }>},
    {StrToFourCC("ck"), kButton, OnScreen<[](TScreenCall& c) {
       if (TButtonLib* b = Button(c)) b->SetChecked(FlagArg(c));
     }>},
    {StrToFourCC("lk"), kButton, OnScreen<[](TScreenCall& c) {
       if (TButtonLib* b = Button(c)) b->SetLocked(FlagArg(c));
     }>},
    {StrToFourCC("lc"), kSysButton, OnScreen<[](TScreenCall& c) {
       // This does for system buttons what lk does for buttons; in this table neither kind takes
       // the other's word.
       if (TButtonLib* b = Button(c)) b->SetLocked(FlagArg(c));
     }>},
};

}  // namespace

TCommandTable ScreenCommands() {
  // The array lives as long as the program, so a caller may keep a table that refers to it.
  return kRows;
}

}  // namespace vek

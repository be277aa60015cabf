// Commands of the engine's own objects: sys, log, rep, path, tcp, dlg, math and ext.
// They act on parts the interpreter owns and never touch their object: a reset frees
// it while its command is still running.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogs.h"
#include "foundation/uMisc.h"
#include "foundation/uMisc_Math.h"
#include "imaging/VekLogData.h"
#include "platform/Sjis.h"
#include "script/VekScriptCommands.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

// The functions here read their arguments and then change the interpreter's fields, the reader,
// log and dialog it hands out, or the program-wide settings and search folders. Many sys words
// only leave a request in the interpreter's Request field and carry nothing out themselves. The
// math words return one number through Result. The words that run a dialog or call the host end
// with DelayFrames.
constexpr double kPi = 3.141592;  // the scripts' own value, so results match theirs
constexpr int32_t kMaxDialogLength = 65535;

constexpr TKindMask kSys = KindBit(kObjSys), kLog = KindBit(kObjLog), kRep = KindBit(kObjReplace),
                    kPath = KindBit(kObjPath), kTcp = KindBit(kObjTcp), kDlg = KindBit(kObjDialog),
                    kMath = KindBit(kObjMath), kExt = KindBit(kObjExtend);

// ---- sys ----

void SetRequest(TCommandCall& c, TVekSystemRequest request) {
  // There is one field and no queue: a second request made before the first is taken replaces it.
  c.s.Request = request;
}

// The plane masks and the lock: with no argument, all bits.
int32_t MaskOrAll(TCommandCall& c) {
  // Given has to be tested because 0 is a valid mask: an explicit 0 clears every bit, while
  // leaving the argument out sets all 32.
  return c.Given(1) ? c.Value(1) : -1;
}

void SettingsPage(TCommandCall& c) {
  // Lower-casing makes the page name match in any case, so Volume and VOLUME both work.
  const std::string page = c.Given(1) ? SjisLowerCase(c.Text(1)) : std::string();
  // An unknown name is not an error: it opens the general settings, just as no name does.
  c.s.Request = page == "volume"  ? kRequestSettingsVolume
                : page == "voice" ? kRequestSettingsVoice
                                  : kRequestSettings;
}

void ScreenMode(TCommandCall& c) {
  // Without an argument the word reports the mode. With one it only compares and asks for a
  // change: the setting is not written here, and naming the current mode raises no request.
  const TSystemData& settings = Settings();
  if (!c.Given(1))
    c.s.SetIntVar("ResultInt", 0, settings.FullScreen);
  else if (c.Value(1) != settings.FullScreen)
    c.s.Request = kRequestScreenMode;
}

void Interlace(TCommandCall& c) {
  // Unlike ScreenMode, this changes the setting at once. The argument only decides whether to flip
  // it and is never stored, so the setting stays 0 or 1: from 0, an argument of 5 stores 1.
  TSystemData& settings = Settings();
  if (!c.Given(1))
    c.s.SetIntVar("ResultInt", 0, settings.Interlace);
  else if (c.Value(1) != settings.Interlace)
    settings.Interlace = settings.Interlace == 1 ? 0 : 1;
}

void PlayModeWord(TCommandCall& c) {
  if (!c.Given(1)) {
    c.s.SetIntVar("ResultInt", 0, c.s.PlayMode);
    return;
  }
  const int32_t mode = c.Value(1);
  // Mode 0 goes through CancelAutoSkip and is not simply assigned. Other values must lie between
  // the two named modes, which keeps the cast within the listed range; a value outside it is
  // ignored without a log entry.
  if (mode == 0)
    c.s.CancelAutoSkip();
  else if (mode >= kPlayAuto && mode <= kPlaySceneSkipNoLoad)
    c.s.PlayMode = static_cast<TPlayMode>(mode);
}

void SceneSkip(TCommandCall& c) {
  // Any value but 0 is stored as 1. A scene skip already running is then cancelled whether the
  // word turns the feature on or off, while other play modes carry on.
  c.s.SceneSkipEnabled = c.Value(1) != 0 ? 1 : 0;
  if (c.s.PlayMode == kPlaySceneSkipLoad || c.s.PlayMode == kPlaySceneSkipNoLoad)
    c.s.CancelAutoSkip();
}

// ---- rep ----

std::string Content(TCommandCall& c, int i) {
  // The word is not evaluated, so a variable name inside a replacement rule stays as text.
  return GetBracketContent(c.w[i]);
}

// ---- math ----
//
// Every result goes to ResultInt and is defined for every input: results beyond the
// 32-bit range are held at INT32_MIN or INT32_MAX, sqrt of a negative value is 0,
// abs of INT32_MIN is INT32_MIN (it wraps, as sqr does), atan of (0, 0) is 0, and
// min or max without an argument is 0.

void Result(TCommandCall& c, int32_t value) {
  c.s.SetIntVar("ResultInt", 0, value);
}

// Arguments are evaluated left to right: an expression may change a variable.
std::pair<int32_t, int32_t> Pair(TCommandCall& c) {
  // The first value gets a statement of its own because C++ does not fix the order of two calls
  // within one argument list.
  const int32_t first = c.Value(1);
  return {first, c.Value(2)};
}

template <bool Smallest>
void Extreme(TCommandCall& c) {
  // The flag marks the first value, since starting from 0 would be wrong: the maximum of -5 and -2
  // would come out as 0 and not -2. Blank arguments are skipped and do not count as 0, so the
  // minimum of 7, blank and 3 is 3.
  bool any = false;
  int32_t result = 0;
  for (int i = 1; i < c.Count(); ++i) {
    if (!c.Given(i)) continue;
    const int32_t v = c.Value(i);
    result = !any ? v : Smallest ? std::min(result, v) : std::max(result, v);
    any = true;
  }
  Result(c, result);
}

// ---- ext ----

void HandOver(TCommandCall& c) {
  // The text must be stored before the callback runs, because the callback receives only the
  // interpreter and has to find the text there. With no callback set, the text is still kept and
  // the delay still happens.
  c.s.ExtText = c.Text(1);
  if (c.s.OnTextHandOver) c.s.OnTextHandOver(c.s);
  c.s.DelayFrames();
}

// The same word means different things to different kinds: s requests a save for sys, fills a slot
// for rep and path, and hands over text for ext. A row is therefore identified by its word and
// mask together.
const TCommandRow kRows[] = {
    {StrToFourCC("e"), kSys, [](TCommandCall& c) { SetRequest(c, kRequestEnd); }},
    {StrToFourCC("m"), kSys, [](TCommandCall& c) { SetRequest(c, kRequestMenu); }},
    {StrToFourCC("h"), kSys, [](TCommandCall& c) { SetRequest(c, kRequestBacklog); }},
    {StrToFourCC("s"), kSys, [](TCommandCall& c) { SetRequest(c, kRequestSave); }},
    {StrToFourCC("l"), kSys, [](TCommandCall& c) { SetRequest(c, kRequestLoad); }},
    {StrToFourCC("c"), kSys, SettingsPage},
    {StrToFourCC("qs"), kSys, [](TCommandCall& c) { SetRequest(c, kRequestQuickSave); }},
    {StrToFourCC("ql"), kSys, [](TCommandCall& c) { SetRequest(c, kRequestQuickLoad); }},
    {StrToFourCC("sm"), kSys, ScreenMode},
    {StrToFourCC("il"), kSys, Interlace},
    {StrToFourCC("r"), kSys, [](TCommandCall& c) { c.s.Reset(); }},
    {StrToFourCC("p"), kSys, PlayModeWord},
    {StrToFourCC("skp"), kSys,
     [](TCommandCall& c) { c.s.SetIntVar("ResultInt", 0, Settings().Skipping ? 1 : 0); }},
    {StrToFourCC("run"), kSys,
     [](TCommandCall& c) {
       const int32_t count = c.Value(1);
       // Any count below 1 selects 256: 0 and -3 both give 256, while 10 stays 10.
       c.s.RunCount = count < 1 ? 256 : count;
     }},
    {StrToFourCC("lk"), kSys, [](TCommandCall& c) { c.s.LockMask = MaskOrAll(c); }},
    {StrToFourCC("in"), kSys, [](TCommandCall& c) { c.s.InputPlaneMask = MaskOrAll(c); }},
    {StrToFourCC("out"), kSys, [](TCommandCall& c) { c.s.OutputPlaneMask = MaskOrAll(c); }},
    {StrToFourCC("n"), kSys,
     [](TCommandCall& c) {
       // Title 0 comes from argument 1, and so on up to title 3 from argument 4. All four are
       // written every time, with tags stripped after evaluation.
       for (int i = 0; i < 4; ++i)
         c.s.SaveTitles[static_cast<size_t>(i)] = StripTags(c.Text(i + 1));
     }},
    {StrToFourCC("lf"), kSys, [](TCommandCall& c) { c.s.LoadLayoutName = c.Text(1); }},
    {StrToFourCC("sf"), kSys, [](TCommandCall& c) { c.s.SaveLayoutName = c.Text(1); }},
    {StrToFourCC("mf"), kSys, [](TCommandCall& c) { c.s.MenuLayoutName = c.Text(1); }},
    {StrToFourCC("hf"), kSys, [](TCommandCall& c) { c.s.LogLayoutName = c.Text(1); }},
    {StrToFourCC("sret"), kSys,
     [](TCommandCall& c) { c.s.SceneReturnLabel = c.s.EvaluateToString(c.w[1]); }},
    {StrToFourCC("sskp"), kSys, SceneSkip},
    {StrToFourCC("id"), kSys,
     [](TCommandCall& c) { c.s.SetStrVar("ResultStr", 0, CreateUniqueId()); }},
    {StrToFourCC("v"), kSys, [](TCommandCall& c) { c.s.ExtText = c.Text(1); }},
    {kAnyWord, kSys, [](TCommandCall& c) { LogError(Sjis(u8"未定義の命令です：(sys)/") + c.w[0]); },
     false},

    {StrToFourCC("i"), kLog, [](TCommandCall& c) { c.s.LogData().Clear(); }},
    {StrToFourCC("t"), kLog,
     [](TCommandCall& c) {
       TVekLogData* log = c.s.LogData().Target();
       // With no log to write to, the word ends before any argument is evaluated.
       if (!log) return;
       const std::string voice = c.Text(1);
       const int32_t volume = c.Value(2);
       const std::string speaker = c.Text(3);
       // The line of text is taken as written, only trimmed, while voice, volume and speaker above
       // are evaluated.
       log->Add(TrimScriptSpaces(c.w[4]), speaker, voice, 0, 0, volume);
     }},

    {StrToFourCC("a"), kRep,
     [](TCommandCall& c) {
       // The third value is cut to 8 bits, so 257 arrives as 1. A false return is logged as having
       // no room for another rule.
       if (!c.s.Reader().AddReplace(Content(c, 1), Content(c, 2), static_cast<uint8_t>(c.Value(3))))
         LogError(Sjis(u8"これ以上追加できません。:") + c.w[0]);
     }},
    {StrToFourCC("s"), kRep,
     [](TCommandCall& c) {
       const int32_t slot = c.Value(1);
       const uint8_t mode = static_cast<uint8_t>(c.Value(4));
       // The script gives both texts before the mode, as arguments 2, 3 and 4, but SetReplace
       // takes the mode between them. Keep this crossing when changing either side.
       if (!c.s.Reader().SetReplace(slot, Content(c, 2), mode, Content(c, 3)))
         LogError(Sjis(u8"範囲外を指定しました。:") + c.w[0]);
     }},
    {StrToFourCC("d"), kRep, [](TCommandCall& c) { c.s.Reader().DeleteReplace(Content(c, 1)); }},
    {StrToFourCC("i"), kRep, [](TCommandCall& c) { c.s.Reader().ClearReplaces(); }},
    {StrToFourCC("lk"), kRep,
     [](TCommandCall& c) { c.s.Reader().SetReplaceEnabled(c.Value(1) == 0); }},
    {StrToFourCC("et"), kRep,
     [](TCommandCall& c) { c.s.Reader().SetTextLinePrefix(Content(c, 1)); }},
    {StrToFourCC("nt"), kRep,
     [](TCommandCall& c) { c.s.Reader().SetEmptyLinePrefix(Content(c, 1)); }},

    {StrToFourCC("a"), kPath,
     [](TCommandCall& c) {
       if (!AddSearchFolder(c.Text(1))) LogError(Sjis(u8"これ以上追加できません。: ") + c.w[0]);
     }},
    {StrToFourCC("d"), kPath, [](TCommandCall& c) { RemoveSearchFolder(c.Text(1)); }},
    {StrToFourCC("s"), kPath,
     [](TCommandCall& c) {
       const int32_t slot = c.Value(1);
       // The range of the slot is judged by SetSearchFolder; its false return is what gets logged.
       if (!SetSearchFolder(slot, c.Text(2))) LogError(Sjis(u8"範囲外を指定しました。: ") + c.w[0]);
     }},
    {StrToFourCC("i"), kPath, [](TCommandCall&) { ResetSearchFolders(); }},

    // tcp: every word is taken and changes nothing.
    {kAnyWord, kTcp, [](TCommandCall&) {}},

    {StrToFourCC("t"), kDlg, [](TCommandCall& c) { c.s.TextDialog().SetTitle(c.Text(1)); }},
    {StrToFourCC("c"), kDlg, [](TCommandCall& c) { c.s.TextDialog().SetPrompt(c.Text(1)); }},
    {StrToFourCC("p"), kDlg, [](TCommandCall& c) { c.s.TextDialog().SetText(c.Text(1)); }},
    {StrToFourCC("l"), kDlg,
     [](TCommandCall& c) {
       // Every negative means no limit; an entry never needs more than a stream string holds.
       const int32_t bytes = c.Value(1);
       // So -7 becomes -1, 20 stays 20 and 100000 becomes 65535.
       c.s.TextDialog().SetMaxLength(bytes < 0 ? -1 : std::min(bytes, kMaxDialogLength));
     }},
    {StrToFourCC("i"), kDlg, [](TCommandCall& c) { c.s.TextDialog().Reset(); }},
    {StrToFourCC("e"), kDlg,
     [](TCommandCall& c) {
       TVekTextDialog& dialog = c.s.TextDialog();
       const bool confirmed = dialog.Execute();
       c.s.SetIntVar("ResultInt", 0, confirmed ? 1 : 0);
       // A cancelled dialog stores an empty string, so the script cannot mistake an earlier answer
       // for a new one.
       c.s.SetStrVar("ResultStr", 0, confirmed ? dialog.Text : std::string());
       c.s.DelayFrames();
     }},

    {StrToFourCC("rnd"), kMath,
     [](TCommandCall& c) { Result(c, TableRandom(c.Given(1) ? c.Value(1) : 0xFFFFFF)); }},
    {StrToFourCC("sin"), kMath,
     [](TCommandCall& c) {
       const auto [angle, scale] = Pair(c);
       // The table value is widened to double before the multiplication, which keeps large scales
       // exact; a sine of 0.5 with a scale of 1000 gives 500.
       Result(c, RoundSaturated(double{TableSin(angle)} * scale));
     }},
    {StrToFourCC("cos"), kMath,
     [](TCommandCall& c) {
       const auto [angle, scale] = Pair(c);
       Result(c, RoundSaturated(double{TableCos(angle)} * scale));
     }},
    {StrToFourCC("tan"), kMath,
     [](TCommandCall& c) {
       const auto [degrees, scale] = Pair(c);
       // Degrees are turned into radians first: 45 with a scale of 1000 gives 1000. At 90 the
       // shortened kPi keeps the tangent finite, at about 3 million, so a scale of 1000 passes the
       // 32-bit range and gives INT32_MAX.
       Result(c, RoundSaturated(std::tan(degrees * kPi / 180) * scale));
     }},
    {StrToFourCC("atan"), kMath,
     [](TCommandCall& c) {
       const auto [x, y] = Pair(c);
       // The angle is converted from radians to whole degrees: 0.785398 gives 45.
       Result(c, RoundSaturated(double{TableAtan2(x, y)} * 180 / kPi));
     }},
    {StrToFourCC("sqr"), kMath,
     [](TCommandCall& c) {
       // The product is formed unsigned because signed overflow is undefined in C++. Here it
       // wraps: 50000 gives -1794967296 and 65536 gives 0.
       const auto v = static_cast<uint32_t>(c.Value(1));
       Result(c, static_cast<int32_t>(v * v));
     }},
    {StrToFourCC("sqrt"), kMath,
     [](TCommandCall& c) {
       const int32_t v = c.Value(1);
       // The negative case is caught first because std::sqrt would return NaN. Other roots are
       // rounded, not cut: 2 gives 1 and 3 gives 2.
       Result(c, v < 0 ? 0 : RoundSaturated(std::sqrt(static_cast<double>(v))));
     }},
    {StrToFourCC("abs"), kMath,
     [](TCommandCall& c) {
       const int32_t v = c.Value(1);
       // Negating as unsigned avoids the undefined overflow that -v would have for INT32_MIN.
       Result(c, v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v);
     }},
    {StrToFourCC("pow"), kMath,
     [](TCommandCall& c) {
       const auto [base, exponent] = Pair(c);
       // Working in double lets a large power be limited and not wrap as sqr does: 2 to the 31
       // gives INT32_MAX. A small fraction rounds away, so 2 to the -2 gives 0.
       Result(c, RoundSaturated(std::pow(static_cast<double>(base), exponent)));
     }},
    {StrToFourCC("min"), kMath, Extreme<true>},
    {StrToFourCC("max"), kMath, Extreme<false>},

    {StrToFourCC("s"), kExt, HandOver},
    {StrToFourCC("i"), kExt,
     [](TCommandCall& c) {
       // The host's callback is optional; the delay follows whether or not one is set.
       if (c.s.OnHostInitialize) c.s.OnHostInitialize(c.s);
       c.s.DelayFrames();
     }},
};

}  // namespace

TCommandTable SystemCommands() {
  return kRows;
}

}  // namespace vek

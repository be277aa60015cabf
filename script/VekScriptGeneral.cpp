// Object-less commands: variables, evaluation, scope, text functions, regular
// expressions, and the commands that start a wait.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ErrorLogLib.h"
#include "foundation/KeyParams.h"
#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uBregExpLib.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/Sjis.h"
#include "script/VekScriptCommands.h"
#include "script/VekScriptLib.h"

namespace vek {
namespace {

// The first byte position at or after `from` (a character boundary) where `part`
// occurs in `text`, starting on a character boundary and, when `whole`, also ending
// on one; npos when none. Both texts are compared as given.
size_t FindOnBoundary(std::string_view text, std::string_view part, size_t from, bool whole) {
  // An empty part counts as not found, so "pos" answers 0 for it.
  if (part.empty()) return std::string_view::npos;
  // Stepping by characters keeps a match from starting on the second byte of a double-byte
  // character. With the bytes 95 5C and a search for the single byte 5C, i goes from 0 to 2 and
  // nothing is found.
  for (size_t i = from; i + part.size() <= text.size(); i += SjisCharLen(text, i)) {
    if (text.compare(i, part.size(), part) != 0) continue;
    if (!whole) return i;
    // Walks the match character by character. Overshooting its end means the last byte taken was
    // only half of a character, so the search goes on.
    size_t end = i;
    while (end < i + part.size()) end += SjisCharLen(text, end);
    if (end == i + part.size()) return i;
  }
  return std::string_view::npos;
}

// ---- the format of "fmt": "%" [index ":"] ["-"] [width] ["." precision] type, with
// types d, u, x (upper-case digits) and s, over exactly one value. Formats are script
// text: they are read here and never reach a C formatter.

struct TFormatValue {
  // Selects which conversions accept the value: d, u and x need an integer, s needs a text.
  // Nothing is converted between the two.
  bool isInt = false;
  int32_t number = 0;
  std::string text;
};

// Widths, precisions and results beyond these do not fit: a script cannot make one
// format allocate without bound (an index lets every conversion reuse the value).
constexpr int64_t kMaxFormatWidth = 0x10000;
// Compared after each conversion. Sixteen conversions of width 0x10000 reach exactly this size and
// pass; a seventeenth fails the whole format.
constexpr size_t kMaxFormatResult = 0x100000;

// Holds the value by reference, so the value must outlive it. next_ is not reset by Run, so use
// one formatter for one format.
class TFormatter {
 public:
  explicit TFormatter(const TFormatValue& value) : value_(value) {}

  // On false, out may already hold part of the result; the caller has to discard it.
  bool Run(std::string_view format, std::string& out) {
    size_t i = 0;
    while (i < format.size()) {
      if (format[i] != '%') {
        size_t n = SjisCharLen(format, i);
        out.append(format.substr(i, n));
        i += n;
        continue;
      }
      ++i;
      // A "%" at the very end has no conversion and fails, while "%%" gives one percent sign.
      if (i >= format.size()) return false;
      if (format[i] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (!Conversion(format, i, out) || out.size() > kMaxFormatResult) return false;
    }
    return true;
  }

 private:
  // A number or "*" (which takes the next value, an integer); -1 when neither.
  bool ReadCount(std::string_view f, size_t& i, int64_t& count) {
    // A missing count is not an error: the result is true with count at -1. False is kept for a
    // bad "*" or a number that is too large.
    count = -1;
    if (i < f.size() && f[i] == '*') {
      ++i;
      // "*" uses up the only value. With 5, "%*d" reads width 5, then finds no value left for d
      // and fails.
      const TFormatValue* v = Next();
      if (!v || !v->isInt) return false;
      count = v->number;
      return true;
    }
    if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      count = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        count = count * 10 + (f[i] - '0');
        // Testing after each digit keeps count below 655370, so a long run of digits cannot
        // overflow it.
        if (count > kMaxFormatWidth) return false;
        ++i;
      }
    }
    return true;
  }

  // Only position 0 holds a value, and each call moves on. An index sets the position back, so "%d
  // %0:x" shows the same number twice, while "%d %x" fails.
  const TFormatValue* Next() { return next_++ == 0 ? &value_ : nullptr; }

  bool Conversion(std::string_view f, size_t& i, std::string& out) {
    int64_t first;
    if (!ReadCount(f, i, first)) return false;
    // A leading number may be an index or a width, and only the ":" tells. "%5d" keeps 5 as the
    // width; "%0:5d" takes 0 as the index, then sets first to -1 so that 5 is read as the width
    // below.
    if (first >= 0 && i < f.size() && f[i] == ':') {
      next_ = first;
      ++i;
      first = -1;
    }
    bool left = false;
    if (first < 0 && i < f.size() && f[i] == '-') {
      left = true;
      ++i;
    }
    int64_t width = first;
    if (width < 0 && !ReadCount(f, i, width)) return false;
    int64_t precision = -1;
    if (i < f.size() && f[i] == '.') {
      ++i;
      if (!ReadCount(f, i, precision)) return false;
      // A "." without digits means precision 0: "%.s" gives an empty text, while "%.d" still
      // prints every digit.
      if (precision < 0) precision = 0;
    }
    // Counts from "*" skip the digit test in ReadCount, so the limit is applied again here.
    // Reaching the end of the format means the type letter is missing.
    if (width > kMaxFormatWidth || precision > kMaxFormatWidth || i >= f.size()) return false;
    // Folds upper-case type letters to lower case, so "%D" works as "%d" and "%X" as "%x".
    const char type = static_cast<char>(f[i] | 0x20);
    ++i;
    const TFormatValue* v = Next();
    if (!v) return false;
    std::string body;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!v->isInt) return false;
        const bool negative = type == 'd' && v->number < 0;
        // The sign is handled in unsigned arithmetic because -2147483648 has no positive int32
        // form; here it becomes 2147483648. For u and x the bits stand as they are: -1 prints as
        // 4294967295 or FFFFFFFF.
        uint32_t magnitude = static_cast<uint32_t>(v->number);
        if (negative) magnitude = 0u - magnitude;
        std::string digits;
        const char* hex = "0123456789ABCDEF";
        const uint32_t base = type == 'x' ? 16 : 10;
        // The body runs at least once, so zero prints as "0" and not as an empty text.
        do {
          digits.insert(digits.begin(), hex[magnitude % base]);
          magnitude /= base;
        } while (magnitude != 0);
        // Zeros are added before the sign, so "%.3d" turns -5 into "-005".
        if (precision > static_cast<int64_t>(digits.size()))
          digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
        body = negative ? "-" + digits : digits;
        break;
      }
      case 's': {
        if (v->isInt) return false;
        body = v->text;
        if (precision >= 0 && static_cast<size_t>(precision) < body.size()) {
          // A cut never splits a double-byte character.
          size_t end = 0;
          while (end < body.size()) {
            size_t n = SjisCharLen(body, end);
            // Precision counts bytes. With precision 3 and two double-byte characters, the first
            // ends at 2 and the second would end at 4, so 2 bytes are kept.
            if (end + n > static_cast<size_t>(precision)) break;
            end += n;
          }
          body.resize(end);
        }
        break;
      }
      default:
        return false;  // float and pointer conversions never fit an integer or a text
    }
    // Width also counts bytes and only ever adds spaces: 42 becomes "   42" with "%5d" and "42   "
    // with "%-5d". A longer body is not cut.
    if (width > static_cast<int64_t>(body.size())) {
      std::string pad(static_cast<size_t>(width) - body.size(), ' ');
      body = left ? body + pad : pad + body;
    }
    out += body;
    return true;
  }

  const TFormatValue& value_;
  int64_t next_ = 0;
};

// Any kind other than an integer is offered as text. A format that fails gives an empty string,
// never the part already built.
std::string FormatScriptValue(std::string_view format, const TValueRec& value) {
  TFormatValue v;
  v.isInt = value.Kind == kValueInt;
  v.number = value.Int;
  v.text = value.Text;
  std::string out;
  if (!TFormatter(v).Run(format, out)) return {};
  return out;
}

}  // namespace

// Gives the swap command below its way to the registry and passes on whether the swap succeeded.
bool TVekScript::SwapObjects(std::string_view name1, std::string_view name2) {
  return objects_->Swap(name1, name2);
}

namespace {

constexpr TKindMask kGeneral = KindBit(kObjNone);

// var, gvar, svar: the names after the type, in the scope of the word.
template <int Scope>
void Declare(TCommandCall& c) {
  const std::string type = SjisLowerCase(TrimScriptSpaces(c.w[1]));
  const bool object = type == "img" || type == "msg" || type == "btn" || type == "simg" ||
                      type == "sbtn" || type == "file";
  bool declared = false;
  // Objects cannot be declared in the system scope: "gvar img a" goes through, while "svar img a"
  // skips this block and is logged below.
  if (type == "int" || type == "str" || (object && Scope != kScopeSystem)) {
    const uint8_t element = type == "int" ? kValueInt : type == "str" ? kValueStr : kValueObject;
    const uint16_t flags = object ? 0xFD : 0xFF;
    for (int i = 2; i < c.Count(); ++i) {
      const std::string name = c.Raw(i);
      if (name.empty()) continue;
      c.s.Calculation().Declare(name, type, c.s.SubDepth, element, Scope, flags);
      // Records only that some name was not blank. A known type followed by nothing but blank
      // names is therefore logged as a failure too.
      declared = true;
    }
  }
  if (!declared) LogError(Sjis(u8"指定されたオブジェクトは生成出来ません：") + c.w[1]);
}

void ScopeWord(TCommandCall& c) {
  // The old scope is dropped before the arguments are evaluated, so it is gone even if none of
  // them turns out to be an object.
  c.s.ClearScope();
  if (c.Count() <= 1) c.s.Scope[0] = "sys";
  // Arguments past the scope's slots have nowhere to go.
  for (int i = 1; i < c.Count() && i <= TVekScript::kScopeSlots; ++i) {
    // Each argument keeps its own slot: if the second of three is not an object, slots 0 and 2 are
    // set and slot 1 stays as ClearScope left it.
    TValueRec v = c.Arg(i);
    if (v.Kind == kValueObject)
      c.s.Scope[static_cast<size_t>(i - 1)] = v.Text;
    else
      LogError(Sjis(u8"オブジェクト型以外の変数はスコープ出来ません：") + c.w[i]);
  }
}

void Swap(TCommandCall& c) {
  TValueRec a = c.Arg(1);
  TValueRec b = c.Arg(2);
  // Both arguments are checked separately, so two wrong ones give two log entries; the swap is
  // tried only when both are objects.
  if (a.Kind != kValueObject) LogError(Sjis(u8"オブジェクト型を渡してください:") + c.w[1]);
  if (b.Kind != kValueObject) LogError(Sjis(u8"オブジェクト型を渡してください:") + c.w[2]);
  if (a.Kind == kValueObject && b.Kind == kValueObject && !c.s.SwapObjects(a.Text, b.Text))
    LogError(Sjis(u8"オブジェクトのスワップに失敗しました:") + c.w[1] + "/" + c.w[2]);
}

void Str(TCommandCall& c, std::string_view text) {
  c.s.SetStrVar("ResultStr", 0, text);
}

void Int(TCommandCall& c, int32_t value) {
  c.s.SetIntVar("ResultInt", 0, value);
}

// Positions start at 1 and count bytes, not characters. For "abcdef", index 3 and length 2 become
// substr(2, 2), which is "cd"; an index below 1 is read as 1.
void Copy(TCommandCall& c) {
  const std::string t = c.Text(1);
  const int64_t index = std::max<int64_t>(c.Value(2), 1);
  const int64_t n = c.Value(3);
  std::string out;
  // substr throws when its start lies past the end, so that case gives an empty text here. A
  // length that runs past the end is simply cut short.
  if (n > 0 && index <= static_cast<int64_t>(t.size()))
    out = t.substr(static_cast<size_t>(index - 1), static_cast<size_t>(n));
  Str(c, out);
}

void Divide(TCommandCall& c) {
  const std::string separator = c.Text(1), t = c.Text(2);
  TWordList pieces;
  // The list holds as many pieces as a statement holds words: the rest are dropped.
  if (separator.size() == 1)
    SplitWords(pieces, t, separator[0]);
  else if (!t.empty())
    InsertWord(pieces, 0, t);
  // Each name takes the piece at its own position, and a blank name skips its piece. Splitting
  // "a,b" at "," into x, y and z sets z to an empty text, so no name keeps an old value.
  for (int j = 0; j + 3 < c.Count(); ++j) {
    const std::string name = c.Raw(j + 3);
    if (!name.empty())
      c.s.Calculation().WriteStr(name, c.s.SubDepth, j < pieces.Count ? pieces[j] : "");
  }
}

// bmat and bspl: the parts of the match into the named variables.
void MatchInto(TCommandCall& c) {
  // The pattern comes from the word as written, between its brackets, and is not evaluated; the
  // text to match is.
  const std::string pattern = GetBracketContent(c.w[1]);
  const TStringList list = RegExpMatch(pattern, c.Text(2));
  // Stops at the shorter of the two lists. Unlike in Divide, variables beyond the last part keep
  // their old values.
  for (int i = 0; i < list.Count() && i + 3 < c.Count(); ++i) {
    const std::string name = c.Raw(i + 3);
    if (!name.empty()) c.s.Calculation().WriteStr(name, c.s.SubDepth, list[i]);
  }
}

// The waits start from a clear click result.
void ClearClickResult(TCommandCall& c) {
  c.s.SetIntVar("ResultClkInt", 0, 0);
}

void ClickWait(TCommandCall& c) {
  TVekScript& s = c.s;
  ClearClickResult(c);
  s.WaitState = kWaitClick;
  s.WaitCounter = c.Count() > 1 ? c.Value(1) : 0;
  // A missing or zero count is stored as -1, as the btn command does too. Only this case adds the
  // click time to the auto-play delay, with a saturating sum so that it cannot wrap.
  if (s.WaitCounter == 0) {
    s.WaitCounter = -1;
    AutoDelay() = SaturatingAdd(AutoDelay(), Settings().AutoPlayClickTime);
  }
  // The fallback reads WaitCounter after the change above, so a bare "clk" leaves both counters at
  // -1.
  s.ClickCounter = c.Count() > 2 ? c.Value(2) : s.WaitCounter;
  // Removes a label that an earlier "time" or "sndt" may have left behind.
  s.TimeOutLabel.clear();
}

void Stopwatch(TCommandCall& c) {
  TVekScript& s = c.s;
  ClearClickResult(c);
  // Count includes the word itself. A bare "time" zeroes the stopwatch and starts no stopwatch
  // wait; with at least two arguments the first becomes the target and the wait begins.
  if (c.Count() <= 1) {
    s.StopwatchMs = 0;
    s.DelayFrames();
  }
  if (c.Count() > 2) {
    s.TimeTarget = c.Value(1);
    s.WaitState = kWaitStopwatch;
  }
  // Written on every call, so without a third argument a label from an earlier wait is cleared.
  s.TimeOutLabel = c.Count() > 3 ? s.EvaluateToString(c.w[3]) : std::string();
}

void TrackTimeWait(TCommandCall& c) {
  TVekScript& s = c.s;
  ClearClickResult(c);
  // A track number from the script is brought into the tracks that exist.
  const int32_t last = std::max(s.Sound().TrackCount() - 1, 0);
  // The channel is stored in one byte, hence the cap at 255. With 8 tracks, 12 becomes 7 and -3
  // becomes 0; with no tracks the result is 0.
  s.SoundTimeChannel = static_cast<uint8_t>(std::clamp(c.Value(1), 0, std::min(last, 255)));
  s.SoundTimeTarget = c.Value(2);
  s.TimeOutLabel = c.Count() > 3 ? s.EvaluateToString(c.w[3]) : std::string();
  s.WaitState = kWaitTrackPosition;
}

void TrackWait(TCommandCall& c) {
  // A track that does not exist cannot play: there is nothing to wait for.
  const int32_t track = c.Value(1);
  // The cap of 256 keeps the cast below exact, since track 256 would turn into 0. A number out of
  // range is not clamped as in TrackTimeWait: WaitState is left alone.
  if (track >= 0 && track < std::min(c.s.Sound().TrackCount(), 256)) {
    c.s.WaveChannel = static_cast<uint8_t>(track);
    c.s.WaitState = kWaitTrack;
  }
}

// The handlers are stored as plain function pointers, so a lambda here cannot capture anything and
// must get its state from the call.
const TCommandRow kRows[] = {
    {StrToFourCC("var"), kGeneral, Declare<kScopeLocal>},
    {StrToFourCC("gvar"), kGeneral, Declare<kScopeGlobal>},
    {StrToFourCC("svar"), kGeneral, Declare<kScopeSystem>},
    {StrToFourCC("del"), kGeneral,
     [](TCommandCall& c) {
       // Names are passed as written; evaluating them would give the variable's value instead of
       // its name.
       for (int i = 1; i < c.Count(); ++i) c.s.Calculation().Delete(c.Raw(i), c.s.SubDepth);
     }},
    {StrToFourCC("cal"), kGeneral,
     [](TCommandCall& c) {
       // Evaluated for their effects, since the values are dropped. A failed expression is logged
       // and the ones after it still run.
       for (int i = 1; i < c.Count(); ++i)
         if (c.s.EvaluateNoText(c.w[i]).Kind == kValueError)
           LogError(Sjis(u8"計算に失敗しました：") + c.w[i]);
     }},
    {StrToFourCC("scp"), kGeneral, ScopeWord},
    {StrToFourCC("swap"), kGeneral, Swap},

    {StrToFourCC("rep"), kGeneral,
     [](TCommandCall& c) {
       const std::string t = c.Text(1), from = c.Text(2), to = c.Text(3);
       Str(c, ReplaceAllIgnoreCase(t, from, to));
     }},
    {StrToFourCC("pos"), kGeneral,
     [](TCommandCall& c) {
       const std::string part = c.Text(1), t = c.Text(2);
       const size_t at = FindOnBoundary(t, part, 0, false);
       // Turns the offset into a position counted from 1, with 0 for not found: "c" in "abc" is at
       // offset 2 and gives 3. Copy counts its index the same way.
       Int(c, at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1);
     }},
    {StrToFourCC("fmt"), kGeneral,
     [](TCommandCall& c) {
       const std::string format = c.Text(1);
       Str(c, FormatScriptValue(format, c.Arg(2)));
     }},
    {StrToFourCC("copy"), kGeneral, Copy},
    {StrToFourCC("trim"), kGeneral, [](TCommandCall& c) { Str(c, TrimScriptSpaces(c.Text(1))); }},
    {StrToFourCC("code"), kGeneral,
     [](TCommandCall& c) {
       const int32_t mode = c.Value(1);
       const std::string t = c.Text(2);
       // The two modes mirror each other: the steps swap places and both flags flip. The key must
       // stay the same in both branches.
       Str(c, mode == 0 ? HexCodec(ScrambleString(t, false, keyparams::kCodeCommandKey), false)
                        : ScrambleString(HexCodec(t, true), true, keyparams::kCodeCommandKey));
     }},
    {StrToFourCC("crc"), kGeneral,
     [](TCommandCall& c) {
       const std::string t = c.Text(1);
       Str(c, CRC16Hex(t.data(), t.size()));
     }},
    {StrToFourCC("div"), kGeneral, Divide},
    {StrToFourCC("bsub"), kGeneral,
     [](TCommandCall& c) {
       const std::string pattern = GetBracketContent(c.w[1]);
       Str(c, RegExpSubst(pattern, c.Text(2)));
     }},
    {StrToFourCC("btra"), kGeneral,
     [](TCommandCall& c) {
       const std::string pattern = GetBracketContent(c.w[1]);
       Str(c, RegExpSubstAlt(pattern, c.Text(2)));
     }},
    {StrToFourCC("bmat"), kGeneral, MatchInto},
    {StrToFourCC("bspl"), kGeneral, MatchInto},
    {StrToFourCC("fstr"), kGeneral,
     [](TCommandCall& c) {
       // The default is evaluated first, whether or not it is needed, while the expression goes on
       // unevaluated. "fint" below works the same way.
       const std::string def = c.Text(2);
       Str(c, c.s.EvaluateStrDefault(c.w[1], def));
     }},
    {StrToFourCC("fint"), kGeneral,
     [](TCommandCall& c) {
       const int32_t def = c.Value(2);
       Int(c, c.s.EvaluateIntDefault(c.w[1], def));
     }},
    {StrToFourCC("fexs"), kGeneral,
     [](TCommandCall& c) { Int(c, ResolveDataFile(c.Text(1)).empty() ? 0 : 1); }},
    {StrToFourCC("vexs"), kGeneral,
     [](TCommandCall& c) { Int(c, c.s.Calculation().FindScope(c.Raw(1), c.s.SubDepth)); }},

    {StrToFourCC("wait"), kGeneral,
     [](TCommandCall& c) {
       ClearClickResult(c);
       c.s.WaitCounter = c.Value(1);
       // Zero or a negative count starts no wait, unlike in "clk" and "btn", where zero becomes -1
       // and the wait still begins.
       if (c.s.WaitCounter > 0) c.s.WaitState = kWaitFixed;
     }},
    {StrToFourCC("clk"), kGeneral, ClickWait},
    {StrToFourCC("time"), kGeneral, Stopwatch},
    {StrToFourCC("sndt"), kGeneral, TrackTimeWait},
    {StrToFourCC("msg"), kGeneral, [](TCommandCall& c) { c.s.WaitState = kWaitMessagePrinting; }},
    {StrToFourCC("btn"), kGeneral,
     [](TCommandCall& c) {
       c.s.WaitState = kWaitButton;
       c.s.WaitCounter = c.Count() > 1 ? c.Value(1) : 0;
       if (c.s.WaitCounter == 0) c.s.WaitCounter = -1;
     }},
    {StrToFourCC("wav"), kGeneral, TrackWait},
    {StrToFourCC("draw"), kGeneral, [](TCommandCall& c) { c.s.DelayFrames(); }},
    // Taken, and change nothing.
    {StrToFourCC("ddlg"), kGeneral, [](TCommandCall&) {}},
    {StrToFourCC("dbrk"), kGeneral, [](TCommandCall&) {}},
    {StrToFourCC("dout"), kGeneral, [](TCommandCall&) {}},
};

}  // namespace

// The span points at a static array, so it stays valid after the return.
TCommandTable GeneralCommands() {
  return kRows;
}

}  // namespace vek

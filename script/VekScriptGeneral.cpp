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
#include "script/VekScriptLib.h"

namespace vek {
namespace {

constexpr int32_t kVar = StrToFourCC("var"), kGvar = StrToFourCC("gvar"),
                  kSvar = StrToFourCC("svar"), kDel = StrToFourCC("del"), kCal = StrToFourCC("cal"),
                  kScp = StrToFourCC("scp"), kSwap = StrToFourCC("swap");
constexpr int32_t kRep = StrToFourCC("rep"), kPos = StrToFourCC("pos"), kFmt = StrToFourCC("fmt"),
                  kCopy = StrToFourCC("copy"), kTrim = StrToFourCC("trim"),
                  kCodeCmd = StrToFourCC("code"), kCrc = StrToFourCC("crc"),
                  kDiv = StrToFourCC("div");
constexpr int32_t kBsub = StrToFourCC("bsub"), kBtra = StrToFourCC("btra"),
                  kBmat = StrToFourCC("bmat"), kBspl = StrToFourCC("bspl");
constexpr int32_t kFstr = StrToFourCC("fstr"), kFint = StrToFourCC("fint"),
                  kFexs = StrToFourCC("fexs"), kVexs = StrToFourCC("vexs");
constexpr int32_t kWait = StrToFourCC("wait"), kClk = StrToFourCC("clk"),
                  kTime = StrToFourCC("time"), kSndt = StrToFourCC("sndt"),
                  kMsg = StrToFourCC("msg"), kBtn = StrToFourCC("btn"), kWav = StrToFourCC("wav");
constexpr int32_t kDraw = StrToFourCC("draw"), kDdlg = StrToFourCC("ddlg"),
                  kDbrk = StrToFourCC("dbrk"), kDout = StrToFourCC("dout");

// The first byte position at or after `from` (a character boundary) where `part`
// occurs in `text`, starting on a character boundary and, when `whole`, also ending
// on one; npos when none. Both texts are compared as given.
size_t FindOnBoundary(std::string_view text, std::string_view part, size_t from, bool whole) {
  if (part.empty()) return std::string_view::npos;
  for (size_t i = from; i + part.size() <= text.size(); i += SjisCharLen(text, i)) {
    if (text.compare(i, part.size(), part) != 0) continue;
    if (!whole) return i;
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
  bool isInt = false;
  int32_t number = 0;
  std::string text;
};

// Widths, precisions and results beyond these do not fit: a script cannot make one
// format allocate without bound (an index lets every conversion reuse the value).
constexpr int64_t kMaxFormatWidth = 0x10000;
constexpr size_t kMaxFormatResult = 0x100000;

class TFormatter {
 public:
  explicit TFormatter(const TFormatValue& value) : value_(value) {}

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
    count = -1;
    if (i < f.size() && f[i] == '*') {
      ++i;
      const TFormatValue* v = Next();
      if (!v || !v->isInt) return false;
      count = v->number;
      return true;
    }
    if (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      count = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        count = count * 10 + (f[i] - '0');
        if (count > kMaxFormatWidth) return false;
        ++i;
      }
    }
    return true;
  }

  const TFormatValue* Next() { return next_++ == 0 ? &value_ : nullptr; }

  bool Conversion(std::string_view f, size_t& i, std::string& out) {
    int64_t first;
    if (!ReadCount(f, i, first)) return false;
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
      if (precision < 0) precision = 0;
    }
    if (width > kMaxFormatWidth || precision > kMaxFormatWidth || i >= f.size()) return false;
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
        uint32_t magnitude = static_cast<uint32_t>(v->number);
        if (negative) magnitude = 0u - magnitude;
        std::string digits;
        const char* hex = "0123456789ABCDEF";
        const uint32_t base = type == 'x' ? 16 : 10;
        do {
          digits.insert(digits.begin(), hex[magnitude % base]);
          magnitude /= base;
        } while (magnitude != 0);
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

bool TVekScript::SwapObjects(std::string_view name1, std::string_view name2) {
  return objects_->Swap(name1, name2);
}

bool TVekScript::DoGeneralCommand(int32_t code, const TWordList& words) {
  auto raw = [&](int i) { return std::string(TrimScriptSpaces(words[i])); };
  auto text = [&](int i) { return Evaluate(words[i]).Text; };
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  const int count = words.Count;

  if (code == kVar || code == kGvar || code == kSvar) {
    const std::string type = SjisLowerCase(TrimScriptSpaces(words[1]));
    const int scope = code == kVar ? kScopeLocal : code == kGvar ? kScopeGlobal : kScopeSystem;
    const bool object = type == "img" || type == "msg" || type == "btn" || type == "simg" ||
                        type == "sbtn" || type == "file";
    bool declared = false;
    if (type == "int" || type == "str" || (object && code != kSvar)) {
      const uint8_t element = type == "int" ? kValueInt : type == "str" ? kValueStr : kValueObject;
      const uint16_t flags = object ? 0xFD : 0xFF;
      for (int i = 2; i < count; ++i) {
        const std::string name = raw(i);
        if (name.empty()) continue;
        calc_->Declare(name, type, SubDepth, element, scope, flags);
        declared = true;
      }
    }
    if (!declared) LogError(Sjis(u8"指定されたオブジェクトは生成出来ません：") + words[1]);
  } else if (code == kDel) {
    for (int i = 1; i < count; ++i) calc_->Delete(raw(i), SubDepth);
  } else if (code == kCal) {
    for (int i = 1; i < count; ++i)
      if (Evaluate(words[i]).Kind == kValueError)
        LogError(Sjis(u8"計算に失敗しました：") + words[i]);
  } else if (code == kScp) {
    ClearScope();
    if (count <= 1) Scope[0] = "sys";
    // Arguments past the scope's slots have nowhere to go.
    for (int i = 1; i < count && i <= kScopeSlots; ++i) {
      TValueRec v = Evaluate(words[i]);
      if (v.Kind == kValueObject)
        Scope[static_cast<size_t>(i - 1)] = v.Text;
      else
        LogError(Sjis(u8"オブジェクト型以外の変数はスコープ出来ません：") + words[i]);
    }
  } else if (code == kSwap) {
    TValueRec a = Evaluate(words[1]);
    TValueRec b = Evaluate(words[2]);
    if (a.Kind != kValueObject) LogError(Sjis(u8"オブジェクト型を渡してください:") + words[1]);
    if (b.Kind != kValueObject) LogError(Sjis(u8"オブジェクト型を渡してください:") + words[2]);
    if (a.Kind == kValueObject && b.Kind == kValueObject && !SwapObjects(a.Text, b.Text))
      LogError(Sjis(u8"オブジェクトのスワップに失敗しました:") + words[1] + "/" + words[2]);
  } else if (code == kRep) {
    const std::string t = text(1), from = text(2), to = text(3);
    SetStrVar("ResultStr", 0, ReplaceAllIgnoreCase(t, from, to));
  } else if (code == kPos) {
    const std::string part = text(1), t = text(2);
    size_t at = FindOnBoundary(t, part, 0, false);
    SetIntVar("ResultInt", 0, at == std::string::npos ? 0 : static_cast<int32_t>(at) + 1);
  } else if (code == kFmt) {
    const std::string format = text(1);
    SetStrVar("ResultStr", 0, FormatScriptValue(format, Evaluate(words[2])));
  } else if (code == kCopy) {
    const std::string t = text(1);
    const int64_t index = std::max<int64_t>(value(2), 1);
    const int64_t n = value(3);
    std::string out;
    if (n > 0 && index <= static_cast<int64_t>(t.size()))
      out = t.substr(static_cast<size_t>(index - 1), static_cast<size_t>(n));
    SetStrVar("ResultStr", 0, out);
  } else if (code == kTrim) {
    const std::string t = text(1);
    SetStrVar("ResultStr", 0, TrimScriptSpaces(t));
  } else if (code == kCodeCmd) {
    const int32_t mode = value(1);
    const std::string t = text(2);
    SetStrVar("ResultStr", 0,
              mode == 0 ? HexCodec(ScrambleString(t, false, keyparams::kCodeCommandKey), false)
                        : ScrambleString(HexCodec(t, true), true, keyparams::kCodeCommandKey));
  } else if (code == kCrc) {
    const std::string t = text(1);
    SetStrVar("ResultStr", 0, CRC16Hex(t.data(), t.size()));
  } else if (code == kDiv) {
    const std::string separator = text(1), t = text(2);
    TWordList pieces;
    // The list holds as many pieces as a statement holds words: the rest are dropped.
    if (separator.size() == 1)
      SplitWords(pieces, t, separator[0]);
    else if (!t.empty())
      InsertWord(pieces, 0, t);
    for (int j = 0; j + 3 < count; ++j) {
      const std::string name = raw(j + 3);
      if (!name.empty()) calc_->WriteStr(name, SubDepth, j < pieces.Count ? pieces[j] : "");
    }
  } else if (code == kBsub || code == kBtra) {
    const std::string pattern = GetBracketContent(words[1]);
    const std::string t = text(2);
    SetStrVar("ResultStr", 0, code == kBsub ? RegExpSubst(pattern, t) : RegExpSubstAlt(pattern, t));
  } else if (code == kBmat || code == kBspl) {
    const std::string pattern = GetBracketContent(words[1]);
    const TStringList list = RegExpMatch(pattern, text(2));
    for (int i = 0; i < list.Count() && i + 3 < count; ++i) {
      const std::string name = raw(i + 3);
      if (!name.empty()) calc_->WriteStr(name, SubDepth, list[i]);
    }
  } else if (code == kFstr) {
    const std::string def = text(2);
    SetStrVar("ResultStr", 0, EvaluateStrDefault(words[1], def));
  } else if (code == kFint) {
    const int32_t def = value(2);
    SetIntVar("ResultInt", 0, EvaluateIntDefault(words[1], def));
  } else if (code == kFexs) {
    SetIntVar("ResultInt", 0, ResolveDataFile(text(1)).empty() ? 0 : 1);
  } else if (code == kVexs) {
    SetIntVar("ResultInt", 0, calc_->FindScope(raw(1), SubDepth));
  } else if (code == kWait) {
    SetIntVar("ResultClkInt", 0, 0);
    WaitCounter = value(1);
    if (WaitCounter > 0) WaitState = kWaitFixed;
  } else if (code == kClk) {
    SetIntVar("ResultClkInt", 0, 0);
    WaitState = kWaitClick;
    WaitCounter = count > 1 ? value(1) : 0;
    if (WaitCounter == 0) {
      WaitCounter = -1;
      AutoDelay() = SaturatingAdd(AutoDelay(), Settings().AutoPlayClickTime);
    }
    ClickCounter = count > 2 ? value(2) : WaitCounter;
    TimeOutLabel.clear();
  } else if (code == kTime) {
    SetIntVar("ResultClkInt", 0, 0);
    if (count <= 1) {
      StopwatchMs = 0;
      DelayFrames();
    }
    if (count > 2) {
      TimeTarget = value(1);
      WaitState = kWaitStopwatch;
    }
    TimeOutLabel = count > 3 ? EvaluateToString(words[3]) : std::string();
  } else if (code == kSndt) {
    SetIntVar("ResultClkInt", 0, 0);
    // A track number from the script is brought into the tracks that exist.
    const int32_t last = std::max(sound_->TrackCount() - 1, 0);
    SoundTimeChannel = static_cast<uint8_t>(std::clamp(value(1), 0, std::min(last, 255)));
    SoundTimeTarget = value(2);
    TimeOutLabel = count > 3 ? EvaluateToString(words[3]) : std::string();
    WaitState = kWaitTrackPosition;
  } else if (code == kMsg) {
    WaitState = kWaitMessagePrinting;
  } else if (code == kBtn) {
    WaitState = kWaitButton;
    WaitCounter = count > 1 ? value(1) : 0;
    if (WaitCounter == 0) WaitCounter = -1;
  } else if (code == kWav) {
    // A track that does not exist cannot play: there is nothing to wait for.
    const int32_t track = value(1);
    if (track >= 0 && track < std::min(sound_->TrackCount(), 256)) {
      WaveChannel = static_cast<uint8_t>(track);
      WaitState = kWaitTrack;
    }
  } else if (code == kDraw) {
    DelayFrames();
  } else if (code == kDdlg || code == kDbrk || code == kDout) {
    // accepted, no effect
  } else {
    return false;
  }
  return true;
}

}  // namespace vek

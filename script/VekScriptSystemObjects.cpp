// Commands of the engine's own objects: sys, dat, sdat, log, path, rep, file, tcp, dlg, math, ext.
// Apart from file they act on parts the interpreter owns and never touch their object:
// a reset frees it while its command is still running.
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
#include "script/VekScriptLib.h"

namespace vek {
namespace {

bool HasArg(const TWordList& words, int i) {
  return i < words.Count && !TrimScriptSpaces(words[i]).empty();
}

constexpr double kPi = 3.141592;  // the scripts' own value, so results match theirs
constexpr int32_t kMaxDialogLength = 65535;

}  // namespace

// ---- sys ----

bool TVekScript::DoSysCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto arg = [&](int i) { return Evaluate(words[i]); };
  auto value = [&](int i) { return arg(i).Int; };
  auto text = [&](int i) { return arg(i).Text; };
  auto maskOrAll = [&]() { return HasArg(words, 1) ? value(1) : -1; };
  TSystemData& settings = Settings();

  switch (code) {
    case StrToFourCC("e"):
      Request = kRequestEnd;
      break;
    case StrToFourCC("m"):
      Request = kRequestMenu;
      break;
    case StrToFourCC("h"):
      Request = kRequestBacklog;
      break;
    case StrToFourCC("s"):
      Request = kRequestSave;
      break;
    case StrToFourCC("l"):
      Request = kRequestLoad;
      break;
    case StrToFourCC("c"): {
      const std::string page = HasArg(words, 1) ? SjisLowerCase(text(1)) : std::string();
      Request = page == "volume"  ? kRequestSettingsVolume
                : page == "voice" ? kRequestSettingsVoice
                                  : kRequestSettings;
      break;
    }
    case StrToFourCC("qs"):
      Request = kRequestQuickSave;
      break;
    case StrToFourCC("ql"):
      Request = kRequestQuickLoad;
      break;
    case StrToFourCC("sm"):
      if (!HasArg(words, 1))
        SetIntVar("ResultInt", 0, settings.FullScreen);
      else if (value(1) != settings.FullScreen)
        Request = kRequestScreenMode;
      break;
    case StrToFourCC("il"):
      if (!HasArg(words, 1))
        SetIntVar("ResultInt", 0, settings.Interlace);
      else if (value(1) != settings.Interlace)
        settings.Interlace = settings.Interlace == 1 ? 0 : 1;
      break;
    case StrToFourCC("r"):
      Reset();
      break;
    case StrToFourCC("p"):
      if (!HasArg(words, 1)) {
        SetIntVar("ResultInt", 0, PlayMode);
      } else {
        const int32_t mode = value(1);
        if (mode == 0)
          CancelAutoSkip();
        else if (mode >= kPlayAuto && mode <= kPlaySceneSkipNoLoad)
          PlayMode = static_cast<TPlayMode>(mode);
      }
      break;
    case StrToFourCC("skp"):
      SetIntVar("ResultInt", 0, settings.Skipping ? 1 : 0);
      break;
    case StrToFourCC("run"): {
      const int32_t count = value(1);
      RunCount = count < 1 ? 256 : count;
      break;
    }
    case StrToFourCC("lk"):
      LockMask = maskOrAll();
      break;
    case StrToFourCC("in"):
      InputPlaneMask = maskOrAll();
      break;
    case StrToFourCC("out"):
      OutputPlaneMask = maskOrAll();
      break;
    case StrToFourCC("n"):
      for (int i = 0; i < 4; ++i) SaveTitles[static_cast<size_t>(i)] = StripTags(text(i + 1));
      break;
    case StrToFourCC("lf"):
      LoadLayoutName = text(1);
      break;
    case StrToFourCC("sf"):
      SaveLayoutName = text(1);
      break;
    case StrToFourCC("mf"):
      MenuLayoutName = text(1);
      break;
    case StrToFourCC("hf"):
      LogLayoutName = text(1);
      break;
    case StrToFourCC("sret"):
      SceneReturnLabel = EvaluateToString(words[1]);
      break;
    case StrToFourCC("sskp"):
      SceneSkipEnabled = value(1) != 0 ? 1 : 0;
      if (PlayMode == kPlaySceneSkipLoad || PlayMode == kPlaySceneSkipNoLoad) CancelAutoSkip();
      break;
    case StrToFourCC("id"):
      SetStrVar("ResultStr", 0, CreateUniqueId());
      break;
    case StrToFourCC("v"):
      ExtText = text(1);
      break;
    default:
      LogError(Sjis(u8"未定義の命令です：(sys)/") + words[0]);
      return false;
  }
  return true;
}

// ---- log ----

bool TVekScript::DoLogCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  if (code == StrToFourCC("i")) {
    LogData().Clear();
  } else if (code == StrToFourCC("t")) {
    if (TVekLogData* log = LogData().Target()) {
      const std::string voice = Evaluate(words[1]).Text;
      const int32_t volume = Evaluate(words[2]).Int;
      const std::string speaker = Evaluate(words[3]).Text;
      log->Add(TrimScriptSpaces(words[4]), speaker, voice, 0, 0, volume);
    }
  } else {
    return false;
  }
  return true;
}

// ---- rep ----

bool TVekScript::DoReplaceCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  auto content = [&](int i) { return GetBracketContent(words[i]); };
  TVekReader& reader = Reader();
  switch (code) {
    case StrToFourCC("a"):
      if (!reader.AddReplace(content(1), content(2), static_cast<uint8_t>(value(3))))
        LogError(Sjis(u8"これ以上追加できません。:") + words[0]);
      break;
    case StrToFourCC("s"): {
      const int32_t slot = value(1);
      const uint8_t mode = static_cast<uint8_t>(value(4));
      if (!reader.SetReplace(slot, content(2), mode, content(3)))
        LogError(Sjis(u8"範囲外を指定しました。:") + words[0]);
      break;
    }
    case StrToFourCC("d"):
      reader.DeleteReplace(content(1));
      break;
    case StrToFourCC("i"):
      reader.ClearReplaces();
      break;
    case StrToFourCC("lk"):
      reader.SetReplaceEnabled(value(1) == 0);
      break;
    case StrToFourCC("et"):
      reader.SetTextLinePrefix(content(1));
      break;
    case StrToFourCC("nt"):
      reader.SetEmptyLinePrefix(content(1));
      break;
    default:
      return false;
  }
  return true;
}

// ---- path ----

bool TVekScript::DoPathCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto text = [&](int i) { return Evaluate(words[i]).Text; };
  switch (code) {
    case StrToFourCC("a"):
      if (!AddSearchFolder(text(1))) LogError(Sjis(u8"これ以上追加できません。: ") + words[0]);
      break;
    case StrToFourCC("d"):
      RemoveSearchFolder(text(1));
      break;
    case StrToFourCC("s"): {
      const int32_t slot = Evaluate(words[1]).Int;
      if (!SetSearchFolder(slot, text(2))) LogError(Sjis(u8"範囲外を指定しました。: ") + words[0]);
      break;
    }
    case StrToFourCC("i"):
      ResetSearchFolders();
      break;
    default:
      return false;
  }
  return true;
}

// ---- tcp: accepted and ignored ----

bool TVekScript::DoTcpCommand(int32_t, const TWordList&, TVekObjectDataCustom*) {
  return true;
}

// ---- dlg ----

bool TVekScript::DoDialogCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto text = [&](int i) { return Evaluate(words[i]).Text; };
  TVekTextDialog& dialog = TextDialog();
  switch (code) {
    case StrToFourCC("t"):
      dialog.SetTitle(text(1));
      break;
    case StrToFourCC("c"):
      dialog.SetPrompt(text(1));
      break;
    case StrToFourCC("p"):
      dialog.SetText(text(1));
      break;
    case StrToFourCC("l"): {
      // Every negative means no limit; an entry never needs more than a stream string holds.
      const int32_t bytes = Evaluate(words[1]).Int;
      dialog.SetMaxLength(bytes < 0 ? -1 : std::min(bytes, kMaxDialogLength));
      break;
    }
    case StrToFourCC("i"):
      dialog.Reset();
      break;
    case StrToFourCC("e"): {
      const bool confirmed = dialog.Execute();
      SetIntVar("ResultInt", 0, confirmed ? 1 : 0);
      SetStrVar("ResultStr", 0, confirmed ? dialog.Text : std::string());
      DelayFrames();
      break;
    }
    default:
      return false;
  }
  return true;
}

// ---- math ----
//
// Every result goes to ResultInt and is defined for every input: results beyond the
// 32-bit range are held at INT32_MIN or INT32_MAX, sqrt of a negative value is 0,
// abs of INT32_MIN is INT32_MIN (it wraps, as sqr does), atan of (0, 0) is 0, and
// min or max without an argument is 0.

bool TVekScript::DoMathCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  // Arguments are evaluated left to right: an expression may change a variable.
  auto pair = [&]() {
    const int32_t first = value(1);
    return std::pair<int32_t, int32_t>(first, value(2));
  };
  int32_t result = 0;
  switch (code) {
    case StrToFourCC("rnd"):
      result = TableRandom(HasArg(words, 1) ? value(1) : 0xFFFFFF);
      break;
    case StrToFourCC("sin"): {
      const auto [angle, scale] = pair();
      result = RoundSaturated(double{TableSin(angle)} * scale);
      break;
    }
    case StrToFourCC("cos"): {
      const auto [angle, scale] = pair();
      result = RoundSaturated(double{TableCos(angle)} * scale);
      break;
    }
    case StrToFourCC("tan"): {
      const auto [degrees, scale] = pair();
      result = RoundSaturated(std::tan(degrees * kPi / 180) * scale);
      break;
    }
    case StrToFourCC("atan"): {
      const auto [x, y] = pair();
      result = RoundSaturated(double{TableAtan2(x, y)} * 180 / kPi);
      break;
    }
    case StrToFourCC("sqr"): {
      const uint32_t v = static_cast<uint32_t>(value(1));
      result = static_cast<int32_t>(v * v);
      break;
    }
    case StrToFourCC("sqrt"): {
      const int32_t v = value(1);
      result = v < 0 ? 0 : RoundSaturated(std::sqrt(static_cast<double>(v)));
      break;
    }
    case StrToFourCC("abs"): {
      const int32_t v = value(1);
      result = v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
      break;
    }
    case StrToFourCC("pow"): {
      const auto [base, exponent] = pair();
      result = RoundSaturated(std::pow(static_cast<double>(base), exponent));
      break;
    }
    case StrToFourCC("min"):
    case StrToFourCC("max"): {
      bool any = false;
      for (int i = 1; i < words.Count; ++i) {
        if (!HasArg(words, i)) continue;
        const int32_t v = value(i);
        if (!any)
          result = v;
        else
          result = code == StrToFourCC("min") ? std::min(result, v) : std::max(result, v);
        any = true;
      }
      break;
    }
    default:
      return false;
  }
  SetIntVar("ResultInt", 0, result);
  return true;
}

// ---- ext ----

bool TVekScript::DoExtendCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  if (code == StrToFourCC("s")) {
    ExtText = Evaluate(words[1]).Text;
    if (OnTextHandOver) OnTextHandOver(*this);
  } else if (code == StrToFourCC("i")) {
    if (OnHostInitialize) OnHostInitialize(*this);
  } else {
    return false;
  }
  DelayFrames();
  return true;
}

}  // namespace vek

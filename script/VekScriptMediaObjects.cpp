// Commands of streamed tracks, effect channels, transitions, the two cursor layers,
// the camera and the movie. The families keep no state: each acts on the component
// it names, and a component the host did not supply takes the words and does nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "imaging/ImageLib.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

constexpr int32_t kI = StrToFourCC("i"), kL = StrToFourCC("l"), kP = StrToFourCC("p"),
                  kS = StrToFourCC("s"), kT = StrToFourCC("t"), kV = StrToFourCC("v"),
                  kSk = StrToFourCC("sk"), kSv = StrToFourCC("sv"), kEq = StrToFourCC("eq"),
                  kGf = StrToFourCC("gf"), kGp = StrToFourCC("gp"), kGt = StrToFourCC("gt"),
                  kGv = StrToFourCC("gv"), kSw = StrToFourCC("sw"), kMv = StrToFourCC("mv");
constexpr int32_t kC = StrToFourCC("c"), kMb = StrToFourCC("mb"), kBg = StrToFourCC("bg"),
                  kDc = StrToFourCC("dc"), kSc = StrToFourCC("sc"), kFdi = StrToFourCC("fdi"),
                  kFdo = StrToFourCC("fdo");
constexpr int32_t kD = StrToFourCC("d"), kE = StrToFourCC("e"), kMm = StrToFourCC("mm"),
                  kIn = StrToFourCC("in"), kOut = StrToFourCC("out"), kM = StrToFourCC("m"),
                  kSs = StrToFourCC("ss");

// The cursor layers' own channel limits; the sound front end may hold fewer.
constexpr int32_t kCursorLastSlot = 5;
constexpr int32_t kCursorLastTrack = 6;
constexpr int32_t kEqWords = 17;

template <size_t N>
std::array<int32_t, N> Head(const std::array<int32_t, kEqWords>& values) {
  std::array<int32_t, N> out{};
  std::copy_n(values.begin(), N, out.begin());
  return out;
}

int32_t SecondsToMs(float seconds) {
  const double ms = std::nearbyint(static_cast<double>(seconds) * 1000.0);
  if (!(ms == ms)) return 0;
  return static_cast<int32_t>(std::clamp(ms, -2147483648.0, 2147483647.0));
}

// "gp": the state of a track or slot as a number and a word.
void SetStateResult(TVekScript& s, uint8_t state) {
  static constexpr std::string_view kNames[] = {"NoFile", "Stop", "Play", "LoopPlay"};
  const uint8_t known = state < 4 ? state : 0;
  s.SetIntVar("ResultInt", 0, known);
  s.SetStrVar("ResultStr", 0, kNames[known]);
}

void SetNameResult(TVekScript& s, const std::string& name) {
  s.SetIntVar("ResultInt", 0, name.empty() ? 0 : 1);
  s.SetStrVar("ResultStr", 0, name);
}

void SetNumberResult(TVekScript& s, int32_t value) {
  s.SetIntVar("ResultInt", 0, value);
  s.SetStrVar("ResultStr", 0, "");
}

// The words both cursor layers share, and "m" of the second one.
bool CursorCommand(TVekScript& s, IVekLayer& layer, bool second, int32_t code,
                   const TWordList& words) {
  auto value = [&](int i) { return s.Evaluate(words[i]).Int; };
  auto text = [&](int i) { return s.Evaluate(words[i]).Text; };
  TImageLib* image = layer.Target();
  const int32_t lastSlot = std::min(kCursorLastSlot, s.Sound().ChannelCount() - 1);
  const int32_t lastTrack = std::min(kCursorLastTrack, s.Sound().TrackCount() - 1);

  if (code == kD || code == kE || code == kI) {
    if (!image) return true;
    if (code == kD)
      image->Disable();
    else if (code == kE)
      image->Enable();
    else
      image->Clear();
  } else if (code == kL) {
    const std::string file = text(1), replacement = text(2);
    if (image && !image->LoadImage(file, replacement, false))
      LogError(Sjis(u8"\\l:画像ファイルのロードに失敗：") + file + ":" + replacement);
    s.SuppressElapsedTime();
  } else if (code == kP) {
    const int32_t x = value(1), y = value(2), z = value(3), ms = value(4);
    if (image) image->MoveTo(x, y, z, ms);
  } else if (code == kMm) {
    const int32_t curve = value(1);
    if (image) image->SetMoveCurve(static_cast<uint8_t>(curve));
  } else if (code == kDc) {
    const int32_t slot = value(1);
    if (slot < 0 || slot > lastSlot)
      LogError(Sjis(u8"\\sd:範囲外のチャンネルを指定しました"));
    else if (image)
      image->SetEffectChannel(slot);
  } else if (code == kSc) {
    const int32_t track = value(1);
    if (track < 0 || track > lastTrack)
      LogError(Sjis(u8"\\sc:範囲外のチャンネルを指定しました"));
    else if (image)
      image->SetVoiceChannel(track);
  } else if (code == kIn || code == kOut) {
    const int32_t mask = words.Count > 1 ? value(1) : -1;
    if (image) code == kIn ? image->SetInputMask(mask) : image->SetDrawMask(mask);
  } else if (code == kM && second) {
    const TValueRec motion = s.Evaluate(words[1]);
    if (!image) return true;
    if (motion.Kind == kValueInt)
      image->PlayMotion(motion.Int, false);
    else
      image->PlayMotionByName(motion.Text, false);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool TVekScript::DoSoundCommand(int32_t code, const TWordList& words,
                                TVekObjectDataCustom* object) {
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  auto text = [&](int i) { return Evaluate(words[i]).Text; };
  TSound* sound = Sound().Target();
  TSSound* tracks = sound ? &sound->Tracks() : nullptr;
  const int32_t track = object ? GetObjectChannel(*object) : 0;

  if (code == kI) {
    if (tracks) tracks->ResetTrack(track);
  } else if (code == kL) {
    const std::string file = text(1);
    if (tracks && !tracks->LoadTrack(track, file, 0, false, 0))
      LogError(Sjis(u8"\\l：サウンドデータのロードに失敗：") + file);
    SuppressElapsedTime();
  } else if (code == kP) {
    const bool loop = words.Count > 1 && value(1) == 1;
    if (tracks) tracks->PlayTrack(track, loop);
  } else if (code == kS) {
    if (tracks) tracks->StopTrack(track);
  } else if (code == kT) {
    const int32_t category = value(1);
    if (tracks) tracks->SetTrackCategory(track, category);
  } else if (code == kV) {
    const int32_t volume = value(1), ms = value(2);
    if (tracks) tracks->FadeTrackVolume(track, volume, ms);
  } else if (code == kSk) {
    const int32_t ms = value(1);
    if (tracks) tracks->SeekTrack(track, ms);
  } else if (code == kSv) {
    const int32_t threshold = value(1);
    if (tracks) tracks->SkipTrackSilence(track, threshold);
  } else if (code == kEq) {
    std::array<int32_t, kEqWords> v{};
    for (int i = 0; i < kEqWords && i + 1 < words.Count; ++i)
      v[static_cast<size_t>(i)] = value(i + 1);
    if (!tracks) return true;
    switch (words.Count) {
      case 5:
      case 6:
        tracks->SetTrackEq4(track, Head<4>(v), v[4]);
        break;
      case 9:
      case 10:
        tracks->SetTrackEq8(track, Head<8>(v), v[8]);
        break;
      case 17:
      case 18:
        tracks->SetTrackEq16(track, Head<16>(v), v[16]);
        break;
      default:
        break;
    }
  } else if (code == kGf) {
    SetNameResult(*this, tracks ? tracks->GetTrackName(track) : std::string());
  } else if (code == kGp) {
    SetStateResult(*this, tracks ? tracks->GetTrackState(track) : 0);
  } else if (code == kGt) {
    SetNumberResult(*this, tracks ? SecondsToMs(tracks->GetTrackLength(track)) : 0);
  } else if (code == kGv) {
    SetNumberResult(*this, tracks ? tracks->GetTrackVolume(track) : 0);
  } else if (code == kSw) {
    const int32_t a = value(1), b = value(2);
    if (!tracks) return true;
    const int32_t last = std::max(sound->TrackCount() - 1, 0);
    tracks->SwapTracks(std::clamp(a, 0, last), std::clamp(b, 0, last));
  } else {
    return false;
  }
  return true;
}

bool TVekScript::DoDirectSoundCommand(int32_t code, const TWordList& words,
                                      TVekObjectDataCustom* object) {
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  auto text = [&](int i) { return Evaluate(words[i]).Text; };
  TSound* sound = Sound().Target();
  TDSound* effects = sound ? &sound->Effects() : nullptr;
  const int32_t slot = object ? GetObjectChannel(*object) : 0;

  if (code == kI) {
    if (effects) effects->Clear(slot);
  } else if (code == kL) {
    const std::string file = text(1);
    if (effects && !effects->Load(slot, file, 2, false, 0))
      LogError(Sjis(u8"\\l:サウンドデータのロードに失敗：") + file);
    SuppressElapsedTime();
  } else if (code == kP) {
    const bool loop = words.Count > 1 && value(1) == 1;
    if (effects) effects->Play(slot, loop);
  } else if (code == kS) {
    if (effects) effects->Stop(slot);
  } else if (code == kV) {
    const int32_t volume = value(1);
    if (effects) effects->SetVolume(slot, volume);
  } else if (code == kMv) {
    const int32_t scale = value(1);
    if (effects) effects->SetScaleAll(scale);
  } else if (code == kGf) {
    SetNameResult(*this, effects ? effects->GetName(slot) : std::string());
  } else if (code == kGp) {
    SetStateResult(*this, effects ? effects->GetState(slot) : 0);
  } else if (code == kGv) {
    SetNumberResult(*this, effects ? effects->GetVolume(slot) : 0);
  } else {
    return false;
  }
  return true;
}

bool TVekScript::DoEffectCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  auto text = [&](int i) { return Evaluate(words[i]).Text; };
  TVekGraphic* graphic = Graphic().Target();

  if (code == kC) {
    // A picture already frozen stays as it is: rendering now would only cost time.
    if (!graphic || graphic->State().Transition != kTransitionFrozen) RefreshScreen(false, true);
    if (graphic) graphic->Freeze();
  } else if (code == kI) {
    Graphic().ClearTransition();
  } else if (code == kMb) {
    const bool on = value(1) == 1;
    if (graphic) graphic->SetMotionBlur(on);
  } else if (code == kBg) {
    const auto color = static_cast<uint32_t>(value(1));
    if (graphic) graphic->SetBackColor(color);
  } else if (code == kDc) {
    const int32_t slot = value(1);
    if (slot < 0 || slot >= Sound().ChannelCount())
      LogError(Sjis(u8"\\dc:範囲外のチャンネルを指定しました"));
    else if (graphic)
      graphic->SetEffectChannel(slot);
  } else if (code == kSc) {
    const int32_t track = value(1);
    if (track < 0 || track >= Sound().TrackCount())
      LogError(Sjis(u8"\\sc:範囲外のチャンネルを指定しました"));
    else if (graphic)
      graphic->SetVoiceChannel(track);
  } else if (code == kFdi || code == kFdo) {
    const int32_t type = value(1), ms = value(2);
    const bool in = code == kFdi;
    if (graphic) {
      switch (type) {
        case 0:
          in ? graphic->StartFadeIn(ms) : graphic->StartFadeOut(ms);
          break;
        case 1: {
          const std::string rule = text(3);
          in ? graphic->StartRuleFadeIn(ms, rule) : graphic->StartRuleFadeOut(ms, rule);
          break;
        }
        case 2: {
          const auto color = static_cast<uint32_t>(value(3));
          const int32_t mode = value(4);
          const uint32_t clear = color & 0x00FFFFFFu;
          // In: the colour at once, then away; out: from nothing to the colour.
          graphic->StartColorFade(in ? 0 : ms, in ? color : clear, mode);
          graphic->StartColorFade(ms, in ? clear : color, mode);
          break;
        }
        case 3:
          if (in) graphic->StartAnimationTransition(ms, text(3));
          break;
        default:
          break;
      }
    }
    SuppressElapsedTime();
  } else {
    return false;
  }
  return true;
}

bool TVekScript::DoSysCursorCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  return CursorCommand(*this, SecondCursorLayer(), true, code, words);
}

bool TVekScript::DoCursorCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  return CursorCommand(*this, WaitCursorLayer(), false, code, words);
}

bool TVekScript::DoCameraCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  TCamera* camera = Camera().Target();
  if (code == kI) {
    Camera().Reset();
  } else if (code == kP) {
    const int32_t x = value(1), y = value(2), ms = value(3);
    if (camera) camera->MoveTo(x, y, ms);
  } else if (code == kMm) {
    const int32_t curve = value(1);
    if (camera) camera->SetEasing(static_cast<uint8_t>(curve));
  } else {
    return false;
  }
  return true;
}

bool TVekScript::DoMovieCommand(int32_t code, const TWordList& words, TVekObjectDataCustom*) {
  auto value = [&](int i) { return Evaluate(words[i]).Int; };
  auto text = [&](int i) { return Evaluate(words[i]).Text; };
  IVekMovie& movie = MoviePlayer();
  if (code == kI) {
    movie.Close();
  } else if (code == kL) {
    const std::string file = text(1);
    if (!movie.SetMovieFile(file)) LogError(Sjis(u8"\\l:ムービーファイルのロードに失敗：") + file);
  } else if (code == kP) {
    movie.SetVolume(static_cast<uint8_t>(Settings().SEVolume & 0xFF));
    movie.Play();
    WaitState = kWaitMovie;
  } else if (code == kS) {
    movie.Stop();
  } else if (code == kSs) {
    const int32_t x1 = value(1), y1 = value(2), x2 = value(3), y2 = value(4);
    const int64_t width = int64_t{x2} - x1, height = int64_t{y2} - y1;
    // A reversed corner would give a negative size, which no picture or click test
    // can use.
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
      LogError(Sjis(u8"\\ss:ムービーの表示範囲が正しくありません：") + words[1] + "," + words[2] +
               "," + words[3] + "," + words[4]);
    else
      movie.SetRect(x1, y1, static_cast<int32_t>(width), static_cast<int32_t>(height));
  } else {
    return false;
  }
  DelayFrames();
  return true;
}

}  // namespace vek

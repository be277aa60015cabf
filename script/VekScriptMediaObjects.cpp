// Commands of streamed tracks, effect channels, transitions, the camera and the movie
// (the cursor layers take the screen objects' words). The families keep no state: each
// acts on the component it names, and a component the host did not supply takes the
// words and does nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ErrorLogLib.h"
#include "foundation/Saturate.h"
#include "foundation/SystemConfigLib.h"
#include "imaging/ImageLib.h"
#include "imaging/VekCameraLib.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptCommands.h"
#include "script/VekScriptLib.h"
#include "sound/uSoundLib.h"

namespace vek {
namespace {

// The rows pair a command word with an object kind, and the handlers behind them read their
// arguments from the call, word 1 being the first argument. Sound, screen and camera commands
// mostly ask the port for its Target() and skip the action when it is null, while the movie words
// call the player port directly. Queries answer through the script variables ResultInt and
// ResultStr, which are written even when there is no component to ask. MediaCommands hands the
// finished table to the caller.
constexpr TKindMask kSnd = KindBit(kObjSound), kDsnd = KindBit(kObjDirectSound),
                    kEff = KindBit(kObjEffect), kCam = KindBit(kObjCamera),
                    kShow = KindBit(kObjMovie);
// Sixteen band values plus the one value that may follow them.
constexpr int32_t kEqWords = 17;

template <size_t N>
std::array<int32_t, N> Head(const std::array<int32_t, kEqWords>& values) {
  // N must not exceed kEqWords, or the copy would read past the end of the source array.
  std::array<int32_t, N> out{};
  std::copy_n(values.begin(), N, out.begin());
  return out;
}

// "gp": the state of a track or slot as a number and a word.
void SetStateResult(TVekScript& s, uint8_t state) {
  static constexpr std::string_view kNames[] = {"NoFile", "Stop", "Play", "LoopPlay"};
  // A state outside the four names is reported as 0, which also keeps the index inside kNames: 2
  // gives 2 and "Play", 7 gives 0 and "NoFile".
  const uint8_t known = state < 4 ? state : 0;
  s.SetIntVar("ResultInt", 0, known);
  s.SetStrVar("ResultStr", 0, kNames[known]);
}

// ResultInt tells whether there is a name at all, so a script can test the number without
// comparing text.
void SetNameResult(TVekScript& s, const std::string& name) {
  s.SetIntVar("ResultInt", 0, name.empty() ? 0 : 1);
  s.SetStrVar("ResultStr", 0, name);
}

// Both variables are written, so the text of an earlier query does not stay beside the new number.
void SetNumberResult(TVekScript& s, int32_t value) {
  s.SetIntVar("ResultInt", 0, value);
  s.SetStrVar("ResultStr", 0, "");
}

// The channel a snd or dsnd object addresses.
int32_t Channel(TCommandCall& c) {
  // A call without an object falls back to channel 0.
  return c.object ? c.s.GetObjectChannel(*c.object) : 0;
}

// ---- snd ----

TSSound* Tracks(TCommandCall& c) {
  // Null in the silent form of the sound port, so callers check the result before use.
  TSound* sound = c.s.Sound().Target();
  return sound ? &sound->Tracks() : nullptr;
}

void LoadTrack(TCommandCall& c) {
  const std::string file = c.Text(1);
  // A failed load is logged only when there is a sound component; without one the word passes
  // silently.
  TSSound* tracks = Tracks(c);
  if (tracks && !tracks->LoadTrack(Channel(c), file, 0, false, 0))
    LogError(Sjis(u8"\\l：サウンドデータのロードに失敗：") + file);
  // Reached on every path, after a failed load and without sound too.
  c.s.SuppressElapsedTime();
}

// The word count, command included, picks the equalizer: 5 or 6 words mean four bands, 9 or 10
// eight, 17 or 18 sixteen. The longer form of each pair supplies the value after the bands; in the
// shorter one it stays 0. With 6 words, v[0] to v[3] are the bands and v[4] the extra value. Other
// counts change nothing.
void TrackEq(TCommandCall& c) {
  std::array<int32_t, kEqWords> v{};
  // Bounded twice: by the array, and by the words actually given, so absent ones are never read
  // and keep their 0.
  for (int i = 0; i < kEqWords && i + 1 < c.Count(); ++i)
    v[static_cast<size_t>(i)] = c.Value(i + 1);
  TSSound* tracks = Tracks(c);
  if (!tracks) return;
  const int32_t track = Channel(c);
  switch (c.Count()) {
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
}

void SwapTracks(TCommandCall& c) {
  const int32_t a = c.Value(1), b = c.Value(2);
  TSSound* tracks = Tracks(c);
  if (!tracks) return;
  // Target() is not null here, since Tracks() has just reached the tracks through it. The floor of
  // 0 keeps the range valid for std::clamp when there are no tracks.
  const int32_t last = std::max(c.s.Sound().Target()->TrackCount() - 1, 0);
  // Out-of-range numbers are pulled to the nearest end, not refused: with 8 tracks, -1 becomes 0
  // and 12 becomes 7.
  tracks->SwapTracks(std::clamp(a, 0, last), std::clamp(b, 0, last));
}

// ---- dsnd ----

TDSound* Effects(TCommandCall& c) {
  TSound* sound = c.s.Sound().Target();
  return sound ? &sound->Effects() : nullptr;
}

void LoadEffect(TCommandCall& c) {
  const std::string file = c.Text(1);
  // As with tracks, the failure message needs a component that tried and failed.
  TDSound* effects = Effects(c);
  if (effects && !effects->Load(Channel(c), file, 2, false, 0))
    LogError(Sjis(u8"\\l:サウンドデータのロードに失敗：") + file);
  c.s.SuppressElapsedTime();
}

// ---- eff ----

TVekGraphic* Graphic(TCommandCall& c) {
  return c.s.Graphic().Target();
}

void Freeze(TCommandCall& c) {
  TVekGraphic* graphic = Graphic(c);
  // A picture already frozen stays as it is: rendering now would only cost time.
  if (!graphic || graphic->State().Transition != kTransitionFrozen) c.s.RefreshScreen(false, true);
  // Comes after the refresh, so that what is frozen is the screen as the script has set it up so
  // far.
  if (graphic) graphic->Freeze();
}

// fdi and fdo: a transition from the frozen picture.
template <bool In>
void Fade(TCommandCall& c) {
  // The type decides what the later words mean: nothing more for 0, a rule name for 1, a colour
  // and a mode for 2, a name for 3. An unknown type starts no transition.
  const int32_t type = c.Value(1), ms = c.Value(2);
  if (TVekGraphic* graphic = Graphic(c)) {
    switch (type) {
      case 0:
        In ? graphic->StartFadeIn(ms) : graphic->StartFadeOut(ms);
        break;
      case 1: {
        const std::string rule = c.Text(3);
        In ? graphic->StartRuleFadeIn(ms, rule) : graphic->StartRuleFadeOut(ms, rule);
        break;
      }
      case 2: {
        const auto color = static_cast<uint32_t>(c.Value(3));
        const int32_t mode = c.Value(4);
        // Same colour with its top byte cleared: 0xFF102030 becomes 0x00102030. Keeping the lower
        // three bytes means only the top byte changes during the fade.
        const uint32_t clear = color & 0x00FFFFFFu;
        // In: the colour at once, then away; out: from nothing to the colour.
        graphic->StartColorFade(In ? 0 : ms, In ? color : clear, mode);
        // Must follow the call above, which sets the starting colour. For a fade in over 500 ms
        // from 0xFF102030, that one gets time 0 and 0xFF102030, this one 500 and 0x00102030.
        graphic->StartColorFade(ms, In ? clear : color, mode);
        break;
      }
      case 3:
        // Exists only for fading in; fdo with type 3 starts nothing.
        if (In) graphic->StartAnimationTransition(ms, c.Text(3));
        break;
      default:
        break;
    }
  }
  c.s.SuppressElapsedTime();
}

// ---- show ----

// Every word of the movie leaves the next frames to the movie.
template <void (*Run)(TCommandCall&)>
void MovieWord(TCommandCall& c) {
  // The handler is a template argument, so each MovieWord<...> is a plain function that fits a
  // table row. The delay follows even when the handler only logged an error.
  Run(c);
  c.s.DelayFrames();
}

void MovieRect(TCommandCall& c) {
  const int32_t x1 = c.Value(1), y1 = c.Value(2), x2 = c.Value(3), y2 = c.Value(4);
  // Subtracted in 64 bits because two int32_t corners can lie further apart than int32_t holds:
  // -2000000000 to 2000000000 is 4000000000, which is then refused. Corners (10, 20) and (110, 80)
  // give 100 by 60, and equal corners give an accepted size of 0.
  const int64_t width = int64_t{x2} - x1, height = int64_t{y2} - y1;
  // A reversed corner would give a negative size, which no picture or click test can use.
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
    LogError(Sjis(u8"\\ss:ムービーの表示範囲が正しくありません：") + c.w[1] + "," + c.w[2] + "," +
             c.w[3] + "," + c.w[4]);
  else
    c.s.MoviePlayer().SetRect(x1, y1, static_cast<int32_t>(width), static_cast<int32_t>(height));
}

// Words repeat between kinds ("i" occurs under all five), so a row is identified by word and kind
// mask together. Handlers that take arguments generally read them before looking for the
// component, so they are evaluated without one too.
const TCommandRow kRows[] = {
    {StrToFourCC("i"), kSnd,
     [](TCommandCall& c) {
       if (TSSound* t = Tracks(c)) t->ResetTrack(Channel(c));
     }},
    {StrToFourCC("l"), kSnd, LoadTrack},
    {StrToFourCC("p"), kSnd,
     [](TCommandCall& c) {
       // The count is tested first so that a missing word is not read. Only the value 1 loops;
       // anything else plays once.
       const bool loop = c.Count() > 1 && c.Value(1) == 1;
       if (TSSound* t = Tracks(c)) t->PlayTrack(Channel(c), loop);
     }},
    {StrToFourCC("s"), kSnd,
     [](TCommandCall& c) {
       if (TSSound* t = Tracks(c)) t->StopTrack(Channel(c));
     }},
    {StrToFourCC("t"), kSnd,
     [](TCommandCall& c) {
       const int32_t category = c.Value(1);
       if (TSSound* t = Tracks(c)) t->SetTrackCategory(Channel(c), category);
     }},
    {StrToFourCC("v"), kSnd,
     [](TCommandCall& c) {
       const int32_t volume = c.Value(1), ms = c.Value(2);
       if (TSSound* t = Tracks(c)) t->FadeTrackVolume(Channel(c), volume, ms);
     }},
    {StrToFourCC("sk"), kSnd,
     [](TCommandCall& c) {
       const int32_t ms = c.Value(1);
       if (TSSound* t = Tracks(c)) t->SeekTrack(Channel(c), ms);
     }},
    {StrToFourCC("sv"), kSnd,
     [](TCommandCall& c) {
       const int32_t threshold = c.Value(1);
       if (TSSound* t = Tracks(c)) t->SkipTrackSilence(Channel(c), threshold);
     }},
    {StrToFourCC("eq"), kSnd, TrackEq},
    {StrToFourCC("gf"), kSnd,
     [](TCommandCall& c) {
       TSSound* t = Tracks(c);
       // Without sound the name is empty, so ResultInt becomes 0.
       SetNameResult(c.s, t ? t->GetTrackName(Channel(c)) : std::string());
     }},
    {StrToFourCC("gp"), kSnd,
     [](TCommandCall& c) {
       TSSound* t = Tracks(c);
       // Without sound the answer is state 0, the same as for a track with no file.
       SetStateResult(c.s, t ? t->GetTrackState(Channel(c)) : 0);
     }},
    {StrToFourCC("gt"), kSnd,
     [](TCommandCall& c) {
       TSSound* t = Tracks(c);
       const float seconds = t ? t->GetTrackLength(Channel(c)) : 0;
       // The length comes in seconds and is reported in milliseconds: 1.5 gives 1500. Widening to
       // double first keeps the multiplication from adding float rounding.
       SetNumberResult(c.s, RoundSaturated(static_cast<double>(seconds) * 1000.0));
     }},
    {StrToFourCC("gv"), kSnd,
     [](TCommandCall& c) {
       TSSound* t = Tracks(c);
       SetNumberResult(c.s, t ? t->GetTrackVolume(Channel(c)) : 0);
     }},
    {StrToFourCC("sw"), kSnd, SwapTracks},

    {StrToFourCC("i"), kDsnd,
     [](TCommandCall& c) {
       if (TDSound* e = Effects(c)) e->Clear(Channel(c));
     }},
    {StrToFourCC("l"), kDsnd, LoadEffect},
    {StrToFourCC("p"), kDsnd,
     [](TCommandCall& c) {
       const bool loop = c.Count() > 1 && c.Value(1) == 1;
       if (TDSound* e = Effects(c)) e->Play(Channel(c), loop);
     }},
    {StrToFourCC("s"), kDsnd,
     [](TCommandCall& c) {
       if (TDSound* e = Effects(c)) e->Stop(Channel(c));
     }},
    {StrToFourCC("v"), kDsnd,
     [](TCommandCall& c) {
       const int32_t volume = c.Value(1);
       if (TDSound* e = Effects(c)) e->SetVolume(Channel(c), volume);
     }},
    {StrToFourCC("mv"), kDsnd,
     [](TCommandCall& c) {
       // Acts on all effect channels at once, so the channel of the object named is not used.
       const int32_t scale = c.Value(1);
       if (TDSound* e = Effects(c)) e->SetScaleAll(scale);
     }},
    {StrToFourCC("gf"), kDsnd,
     [](TCommandCall& c) {
       TDSound* e = Effects(c);
       SetNameResult(c.s, e ? e->GetName(Channel(c)) : std::string());
     }},
    {StrToFourCC("gp"), kDsnd,
     [](TCommandCall& c) {
       TDSound* e = Effects(c);
       SetStateResult(c.s, e ? e->GetState(Channel(c)) : 0);
     }},
    {StrToFourCC("gv"), kDsnd,
     [](TCommandCall& c) {
       TDSound* e = Effects(c);
       SetNumberResult(c.s, e ? e->GetVolume(Channel(c)) : 0);
     }},

    {StrToFourCC("c"), kEff, Freeze},
    {StrToFourCC("i"), kEff, [](TCommandCall& c) { c.s.Graphic().ClearTransition(); }},
    {StrToFourCC("mb"), kEff,
     [](TCommandCall& c) {
       // Only 1 switches it on; any other value switches it off.
       const bool on = c.Value(1) == 1;
       if (TVekGraphic* g = Graphic(c)) g->SetMotionBlur(on);
     }},
    {StrToFourCC("bg"), kEff,
     [](TCommandCall& c) {
       // The cast keeps the bit pattern, so a colour written as a negative number still works: -1
       // becomes 0xFFFFFFFF.
       const auto color = static_cast<uint32_t>(c.Value(1));
       if (TVekGraphic* g = Graphic(c)) g->SetBackColor(color);
     }},
    {StrToFourCC("dc"), kEff,
     [](TCommandCall& c) {
       const int32_t slot = c.Value(1);
       // The limit comes from the sound port, not the screen. A silent port reports 0 channels by
       // default, so every slot is then refused and logged.
       if (slot < 0 || slot >= c.s.Sound().ChannelCount())
         LogError(Sjis(u8"\\dc:範囲外のチャンネルを指定しました"));
       else if (TVekGraphic* g = Graphic(c))
         g->SetEffectChannel(slot);
     }},
    {StrToFourCC("sc"), kEff,
     [](TCommandCall& c) {
       const int32_t track = c.Value(1);
       // Checked against the streamed tracks, whereas "dc" checks against the effect channels; the
       // two counts are independent.
       if (track < 0 || track >= c.s.Sound().TrackCount())
         LogError(Sjis(u8"\\sc:範囲外のチャンネルを指定しました"));
       else if (TVekGraphic* g = Graphic(c))
         g->SetVoiceChannel(track);
     }},
    {StrToFourCC("fdi"), kEff, Fade<true>},
    {StrToFourCC("fdo"), kEff, Fade<false>},

    {StrToFourCC("i"), kCam, [](TCommandCall& c) { c.s.Camera().Reset(); }},
    {StrToFourCC("p"), kCam,
     [](TCommandCall& c) {
       const int32_t x = c.Value(1), y = c.Value(2), ms = c.Value(3);
       if (TCamera* camera = c.s.Camera().Target()) camera->MoveTo(x, y, ms);
     }},
    {StrToFourCC("mm"), kCam,
     [](TCommandCall& c) {
       const int32_t curve = c.Value(1);
       if (TCamera* camera = c.s.Camera().Target()) camera->SetEasing(static_cast<uint8_t>(curve));
     }},

    {StrToFourCC("i"), kShow, MovieWord<[](TCommandCall& c) { c.s.MoviePlayer().Close(); }>},
    {StrToFourCC("l"), kShow, MovieWord<[](TCommandCall& c) {
       const std::string file = c.Text(1);
       // The do-nothing player returns false here, so loading without a movie component logs this
       // error as well.
       if (!c.s.MoviePlayer().SetMovieFile(file))
         LogError(Sjis(u8"\\l:ムービーファイルのロードに失敗：") + file);
     }>},
    {StrToFourCC("p"), kShow, MovieWord<[](TCommandCall& c) {
       IVekMovie& movie = c.s.MoviePlayer();
       // Set before Play so that the movie starts at the configured volume.
       movie.SetVolume(static_cast<uint8_t>(Settings().SEVolume & 0xFF));
       movie.Play();
       // Set after Play because the movie wait watches the player's state, which should already be
       // running by then.
       c.s.WaitState = kWaitMovie;
     }>},
    {StrToFourCC("s"), kShow, MovieWord<[](TCommandCall& c) { c.s.MoviePlayer().Stop(); }>},
    {StrToFourCC("ss"), kShow, MovieWord<MovieRect>},
};

}  // namespace

TCommandTable MediaCommands() {
  return kRows;
}

}  // namespace vek

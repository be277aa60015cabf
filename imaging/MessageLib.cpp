// The message window as a screen object: text arriving, typing at the message speed,
// clicks, fades, the speaker's voice, the backlog and the saved state.
#include "imaging/MessageLib.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>

#include "foundation/ErrorLogLib.h"
#include "foundation/PackLib.h"
#include "foundation/Saturate.h"
#include "foundation/Serializer.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/MessageLibText.h"
#include "imaging/VekLogData.h"
#include "platform/Sjis.h"

namespace vek {

namespace {

constexpr int32_t kMaxFlushSteps = 4097;
constexpr int32_t kMaxFrameSteps = 4096;
// Area corners are held to this, far beyond any screen, so that sums stay exact.
constexpr int32_t kMaxAreaCoord = 1 << 20;

// The word and its decimal arguments, comma-separated: "%d" without printf, since
// every page clear writes ten codes.
std::string Format(std::string_view word, std::initializer_list<int32_t> args) {
  std::string text(word);
  for (const int32_t a : args) {
    char digits[16];
    char* end = std::to_chars(std::begin(digits), std::end(digits), a).ptr;
    text += ',';
    text.append(digits, static_cast<size_t>(end - digits));
  }
  return text;
}

// "word,$" and eight lower-case hexadecimal digits.
std::string FormatColor(std::string_view word, uint32_t color) {
  std::string text(word);
  text += ",$";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(color >> shift) & 0xF];
  return text;
}

}  // namespace

void TMessageLibState::Serialize(TSerializer& io) {
  using TCut = TSerializer::TCut;
  io.Field(State);
  io.Field(Vertical);
  for (int32_t* v : {&FontSlot, &PrevFontSlot, &AreaX1, &AreaY1, &AreaX2, &AreaY2, &PenX, &PenY,
                     &PitchX, &PitchY, &PrevPitchX, &PrevPitchY, &Width, &Height, &PrevWidth,
                     &PrevHeight, &ReadPos})
    io.Field(*v);
  io.Field(Color);
  io.Field(PrevColor);
  io.Field(RubyWidth);
  io.Field(RubyHeight);
  io.Field(RubyColor);
  io.Field(PrevRubyColor);
  for (int32_t* v : {&RubyFont, &RubyPitchX, &RubyPitchY, &RubyOffsetX, &RubyOffsetY, &WaitLeft})
    io.Field(*v);
  io.FixedText(Speaker, kTextLength + 1, TCut::Characters);
  io.FixedText(VoiceFile, kTextLength + 1, TCut::Characters);
  for (int32_t* v : {&VoiceVolume, &VoiceSkipSilence, &VoiceStart, &FadeProgress, &FadeSpeed,
                     &FadeRate, &Indent, &Speed})
    io.Field(*v);
  io.Field(BackColor);
  io.Field(AutoScroll);
  io.FixedText(GlyphFile, kTextLength + 1, TCut::Characters);
  io.Field(GlyphWidth);
  io.Field(GlyphHeight);
  io.Field(CountTextTime);
}

void TMessageLibState::Encode(TBytes& bytes) const {
  TMemoryStream out;
  SaveRecord(*this, out);
  std::copy_n(out.Memory(), bytes.size(), bytes.begin());
}

void TMessageLibState::Decode(const TBytes& bytes) {
  TMemoryStream in(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  [[maybe_unused]] const bool whole = LoadRecord(*this, in);  // the array holds the whole record
}

void TMessageLib::SerializeWindow(TSerializer& io, TMessageLibState& text, std::string& page,
                                  std::string& log) {
  text.Serialize(io);
  io.StreamString(page);
  io.StreamString(log);
}

// Nothing that prints moves the window, so the joined rectangle lands where the glyphs'
// own would have. Batches nest; the outermost one sends.
class TMessageLib::TDirtyBatch {
 public:
  explicit TDirtyBatch(TMessageLib& window) : w_(window) { ++w_.dirtyBatch_; }
  ~TDirtyBatch() {
    if (--w_.dirtyBatch_ > 0 || !w_.dirtyPending_) return;
    w_.dirtyPending_ = false;
    w_.SendDirty(w_.dirtyX1_, w_.dirtyY1_, w_.dirtyX2_, w_.dirtyY2_);
  }
  TDirtyBatch(const TDirtyBatch&) = delete;
  TDirtyBatch& operator=(const TDirtyBatch&) = delete;

 private:
  TMessageLib& w_;
};

TMessageLib::TMessageLib(TARGB8888CellDraw* compositor, TVekLogData* backlog, IImageSound* sound)
    : TImageLib(compositor, sound),
      backlog_(backlog),
      sound_(sound),
      surface_(std::make_unique<TARGB8888>()) {
  surface_->SetSize(8, 8);
  surfaceMap_.Reset(8, 8);
  Animation().SetMessageSurface(surface_.get());
  Animation().SetMessageWindow(true);
}

TMessageLib::~TMessageLib() = default;

int32_t TMessageLib::WindowX() const {
  // The frame is drawn at its tweened position less its anchor shift.
  return Saturate(int64_t{State().X} - (int64_t{State().TargetX} - GetX(0)));
}

int32_t TMessageLib::WindowY() const {
  return Saturate(int64_t{State().Y} - (int64_t{State().TargetY} - GetY(0)));
}

void TMessageLib::ResetState() {
  ClearPage();
  TImageLib::Clear();
  ClearGlyphImage();
  TMessageLibState& t = text_;
  const int32_t speed = t.Speed, rate = t.FadeRate;
  const uint8_t state = 1;
  t = TMessageLibState{};
  // The typing speed and the fade time are window settings that a reset keeps.
  t.Speed = speed;
  t.FadeRate = rate;
  t.State = state;
  page_.clear();
  inserted_.clear();
  insertedPos_ = 0;
  lineHeight_ = pageChars_ = lineChars_ = hang_ = 0;
  wrapped_ = false;
  limit_ = used_ = 0;
  extent_ = TTextRect{};
  SetHitSize(0, 0);
  Hide();
}

void TMessageLib::Clear() {
  ResetState();
}

void TMessageLib::Fade(int32_t speed, int32_t delta) {
  text_.FadeSpeed = speed;
  text_.FadeProgress =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{text_.FadeProgress} + delta, 0, 1024));
}

void TMessageLib::Show() {
  TImageLib::Show();
  text_.FadeSpeed = text_.FadeRate;
  text_.FadeProgress = 1024;
}

void TMessageLib::Hide() {
  TImageLib::Hide();
  text_.FadeSpeed = -text_.FadeRate;
  text_.FadeProgress = 0;
}

void TMessageLib::Enable() {
  Fade(text_.FadeRate, text_.FadeRate / 1000);
  TImageLib::Enable();
}

void TMessageLib::Disable() {
  TImageLib::Disable();
  Fade(Saturate(-int64_t{text_.FadeRate}), Saturate(-int64_t{text_.FadeRate / 1000}));
}

void TMessageLib::SetFadeTime(int32_t ms) {
  text_.FadeRate = ms > 0 ? std::max(1024000 / ms, 1) : 1024000;
}

int32_t TMessageLib::GetSpeed() const {
  if (text_.Speed > 0) return text_.Speed;
  return std::max(scriptWindow_ ? Settings().MessageSpeed : defaultSpeed_, 0);
}

void TMessageLib::Update(int32_t planeMask, int32_t ms) {
  TImageLib::Update(planeMask, ms);
  const int64_t fade = int64_t{std::min(ms, 1000)} * text_.FadeSpeed / 1000;
  text_.FadeProgress =
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{text_.FadeProgress} + fade, 0, 1024));

  switch (text_.State) {
    case 0:
      Step(false);
      break;
    case 1: {
      if (text_.WaitLeft > 0) {
        text_.WaitLeft = Saturate(std::max<int64_t>(int64_t{text_.WaitLeft} - ms, 0));
        break;
      }
      elapsed_ += std::max(ms, 0);
      TDirtyBatch batch(*this);
      for (int32_t i = 0; i < kMaxFrameSteps; ++i) {
        const int32_t speed = GetSpeed();
        if (speed > elapsed_) break;
        elapsed_ -= speed;
        Step(false);
        if (text_.State != 1) {
          elapsed_ = 0;
          break;
        }
      }
      break;
    }
    default:
      break;
  }

  if (text_.State == 2)
    PlayMotionByName("*OnScroll", false);
  else if (SameText(GetMotionName(), "*OnScroll"))
    PlayMotionByName("*OffScroll", true);
}

void TMessageLib::Draw(int32_t planeMask, float xOffset, float yOffset) {
  surfaceMap_.Settle();  // the window's animation may show the surface too
  TImageLib::Draw(planeMask, xOffset, yOffset);
  // The object's opacity over the fade, as a frame's layers take it: a hidden window
  // hides its text.
  const int32_t alpha = std::clamp(State().Alpha, 0, 255);
  if ((planeMask & State().DrawMask) == 0 || !State().Source.empty() || text_.FadeProgress < 1 ||
      alpha == 0 || extent_.Empty() || !Compositor())
    return;
  const int32_t opacity = text_.FadeProgress * 255 / 1024 * alpha / 255;
  const double x = double{xOffset} + WindowX() + text_.AreaX1 + extent_.X1;
  const double y = double{yOffset} + WindowY() + text_.AreaY1 + extent_.Y1;
  Compositor()->AddDrawCommand(surface_.get(), opacity, static_cast<float>(x),
                               static_cast<float>(y), static_cast<float>(extent_.X1),
                               static_cast<float>(extent_.Y1), static_cast<float>(extent_.X2),
                               static_cast<float>(extent_.Y2), static_cast<double>(State().Z) + 10,
                               0, 0, 0xFFFFFFu, kBlendAlpha);
}

bool TMessageLib::Click(int32_t planeMask, int32_t& /*x*/, int32_t& /*y*/) {
  if ((planeMask & State().InputMask) == 0) return true;
  if (text_.State == 1) {
    Flush();
    text_.FadeSpeed = text_.FadeRate;
    text_.FadeProgress = 1024;
  } else if (text_.State == 2) {
    ScrollPage();
  }
  return true;
}

std::string TMessageLib::ConvertLineBreaks(std::string_view text) {
  // Most texts hold no CR; the others are copied a run between breaks at a time.
  if (text.find('\r') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SjisCharLen(text, i);
    if (n == 1 && text[i] == '\r') {
      out.append(text.substr(run, i - run));
      out += "[n]";
      // Only a line feed belongs to the break; any other byte is text.
      i += (i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      run = i;
      continue;
    }
    i += n;
  }
  out.append(text.substr(run));
  return out;
}

void TMessageLib::AddText(std::string_view text) {
  if (GetEnabled()) Enable();
  const std::string converted = ConvertLineBreaks(text);
  page_ += converted;
  log_ += converted;
  text_.State = 1;
  if (GetSpeed() == 0) Flush();
}

void TMessageLib::AppendCode(std::string_view code) {
  std::string text = "[";
  text += SjisLowerCase(code);
  text += "]";
  page_ += text;
  log_ += text;
}

void TMessageLib::PutCode(std::string_view code) {
  AppendCode(code);
  text_.State = 1;
}

void TMessageLib::PutPos(int32_t x, int32_t y) {
  PutCode(Format("p", {x, y}));
}
void TMessageLib::PutSize(int32_t w, int32_t h) {
  PutCode(Format("s", {w, h}));
}
void TMessageLib::PutColor(uint32_t color) {
  PutCode(FormatColor("c", color));
}
void TMessageLib::PutPitch(int32_t x, int32_t y) {
  PutCode(Format("pi", {x, y}));
}
void TMessageLib::PutFont(int32_t n) {
  PutCode(Format("f", {n}));
}
void TMessageLib::PutRubyColor(uint32_t color) {
  PutCode(FormatColor("rc", color));
}
void TMessageLib::PutRubyFont(int32_t n) {
  PutCode(Format("rf", {n}));
}
void TMessageLib::PutRubyPitch(int32_t x, int32_t y) {
  PutCode(Format("rpi", {x, y}));
}
void TMessageLib::PutRubySize(int32_t w, int32_t h) {
  PutCode(Format("rs", {w, h}));
}
void TMessageLib::PutRubyOffset(int32_t x, int32_t y) {
  PutCode(Format("rp", {x, y}));
}
void TMessageLib::PutWait(int32_t ms) {
  if (instant_) return;
  PutCode(Format("w", {ms}));
}

void TMessageLib::Flush() {
  TDirtyBatch batch(*this);
  const bool wasInstant = instant_;
  instant_ = true;
  for (int32_t i = 0; i < kMaxFlushSteps && text_.State != 0; ++i) Step(true);
  instant_ = wasInstant;
  elapsed_ = 0;
}

bool TMessageLib::HasText() const {
  return msgtext::HasPlainChar(log_);
}

void TMessageLib::ClearPage() {
  Flush();
  TMessageLibState& t = text_;
  const uint32_t back = t.BackColor & 0x00FFFFFFu;
  // The clear is paid as the next page's text is drawn over it, or before the surface
  // is next shown or read.
  surfaceMap_.Refill(*surface_, back, surfaceTracking_);
  if (!surfaceTracking_) surfaceMap_.Reset(surface_->GetWidth(), surface_->GetHeight());
  surface_->Changed();
  page_.clear();
  log_.clear();
  inserted_.clear();
  t.ReadPos = insertedPos_ = 0;
  limit_ = used_ = lineHeight_ = 0;

  StartPage();

  extent_ = TTextRect{};
  pageChars_ = lineChars_ = hang_ = 0;
  wrapped_ = false;
  t.VoiceFile.clear();

  if (!restoring_ && sound_) {
    const int32_t actor = TVekLogData::FindActorIndex(t.Speaker);
    for (int32_t track = 0; track < sound_->TrackCount(); ++track)
      if (sound_->TrackPlaying(track) && sound_->TrackCategory(track) == 1 &&
          sound_->TrackOption(track) == actor)
        sound_->FadeTrackVolume(track, 0, 500);
  }
  t.FadeSpeed = Saturate(-int64_t{t.FadeRate});
  t.FadeProgress = 0;
}

// Every page and every log text starts with the window's settings as codes. They are
// applied here as reading them to the page's end, whatever the lock mask, would apply
// them: a page clear is the commonest thing a window does, and the text holds nothing
// to parse.
void TMessageLib::StartPage() {
  TMessageLibState& t = text_;
  const int32_t x = t.Vertical ? Saturate(int64_t{AreaWidth()} - t.Height - t.PitchY) : t.Indent;
  const int32_t y = t.Vertical ? t.Indent : std::max(t.PitchY, 0);
  // Written in lower case already, as a code put on the page is.
  std::string codes;
  for (const std::string& code :
       {Format("p", {x, y}), Format("f", {t.FontSlot}), FormatColor("c", t.Color),
        Format("pi", {t.PitchX, t.PitchY}), Format("s", {t.Width, t.Height}),
        Format("rf", {t.RubyFont}), FormatColor("rc", t.RubyColor),
        Format("rpi", {t.RubyPitchX, t.RubyPitchY}), Format("rs", {t.RubyWidth, t.RubyHeight}),
        Format("rp", {t.RubyOffsetX, t.RubyOffsetY})}) {
    codes += '[';
    codes += code;
    codes += ']';
  }
  page_ += codes;
  log_ += codes;

  // A pending wait ends as the reading's forced step ends it.
  if (t.WaitLeft > 0) t.WaitLeft = 0;
  t.PenX = std::clamp(x, 0, std::max(AreaWidth(), 0));  // [p]
  t.PenY = std::clamp(y, 0, std::max(AreaHeight(), 0));
  hang_ = 0;
  if (t.FontSlot >= 0 && t.FontSlot < kFontSlots) t.PrevFontSlot = t.FontSlot;  // [f]
  t.PrevColor = t.Color;                                                        // [c]
  t.PrevPitchX = t.PitchX;                                                      // [pi]
  t.PrevPitchY = t.PitchY;
  if (t.Vertical)
    t.PenX = std::min(t.PenX, Saturate(int64_t{surface_->GetWidth()} - t.PitchY));
  else
    t.PenY = std::max(t.PenY, t.PitchY);
  t.PrevWidth = t.Width;  // [s]
  t.PrevHeight = t.Height;
  t.Width = std::clamp(t.Width, 0, kMaxCharSide);
  t.Height = std::clamp(t.Height, 0, kMaxCharSide);
  t.PrevRubyColor = t.RubyColor;  // [rc]; [rf], [rpi] and [rp] set what they hold
  t.RubyWidth = std::clamp(t.RubyWidth, 0, kMaxCharSide);  // [rs]
  t.RubyHeight = std::clamp(t.RubyHeight, 0, kMaxCharSide);
  t.ReadPos = static_cast<int32_t>(page_.size());
  t.State = 0;
}

void TMessageLib::ResizeSurface() {
  surface_->SetSize(std::max(AreaWidth(), 4), std::max(AreaHeight(), 4));
  surfaceMap_.Reset(surface_->GetWidth(), surface_->GetHeight());
}

void TMessageLib::SetTextArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Corners come in any order; the sides are held so that the surface stays small.
  const auto coord = [](int32_t v) { return std::clamp(v, -kMaxAreaCoord, kMaxAreaCoord); };
  int32_t left = std::min(coord(x1), coord(x2)), right = std::max(coord(x1), coord(x2));
  int32_t top = std::min(coord(y1), coord(y2)), bottom = std::max(coord(y1), coord(y2));
  right = std::min(right, left + kMaxAreaSide);
  bottom = std::min(bottom, top + kMaxAreaSide);
  TMessageLibState& t = text_;
  if (left == t.AreaX1 && top == t.AreaY1 && right == t.AreaX2 && bottom == t.AreaY2) return;
  // The area first, so that the new page starts with the new surface and its pen.
  t.AreaX1 = left, t.AreaY1 = top, t.AreaX2 = right, t.AreaY2 = bottom;
  ResizeSurface();
  ClearPage();
}

void TMessageLib::SetSurfaceTracking(bool on) {
  surfaceTracking_ = on;
  surfaceMap_.Settle();
  surfaceMap_.Reset(surface_->GetWidth(), surface_->GetHeight());
}

void TMessageLib::SetVertical(bool flag) {
  text_.Vertical = flag ? 1 : 0;
  ClearPage();
}

void TMessageLib::SetIndent(int32_t pixels) {
  text_.Indent = std::clamp(pixels, -kMaxAreaCoord, kMaxAreaCoord);
}

void TMessageLib::SetBackColor(uint32_t color) {
  text_.BackColor = color;
}

void TMessageLib::SetSpeaker(std::string_view name) {
  text_.Speaker = CutText(name, TMessageLibState::kTextLength);
}

void TMessageLib::SetVoiceVolume(int32_t volume) {
  text_.VoiceVolume = std::clamp(volume, 0, 255);
}

bool TMessageLib::PlayVoice(std::string_view fileName, bool play) {
  TMessageLibState& t = text_;
  if (fileName.empty()) {
    t.VoiceFile.clear();
    return true;
  }
  const std::string resolved = ResolveDataFile(fileName);
  if (resolved.empty()) {
    t.VoiceFile = CutText(fileName, TMessageLibState::kTextLength);
    return false;
  }
  t.VoiceFile = CutText(resolved, TMessageLibState::kTextLength);
  const int32_t actor = TVekLogData::FindActorIndex(t.Speaker);
  const int32_t track = Animation().GetVoiceChannel();
  if (!sound_) return false;
  sound_->StopTrack(track);
  const TSystemData& s = Settings();
  if (s.ActorMute[static_cast<size_t>(actor)] != 0 || !play || s.Skipping) return false;
  if (!sound_->LoadTrack(track, resolved, 1, true, actor)) {
    // The page goes on without its voice; the log tells the author which file failed.
    WriteErrorLog(Sjis(u8"ボイスを再生できません：") + resolved);
    return true;
  }
  sound_->FadeTrackVolume(track,
                          static_cast<int32_t>(int64_t{s.ActorVolume[static_cast<size_t>(actor)]} *
                                               t.VoiceVolume / 255),
                          0);
  if (t.VoiceStart > 0) sound_->SeekTrack(track, t.VoiceStart);
  if (t.VoiceSkipSilence > 0) sound_->SkipTrackSilence(track, t.VoiceSkipSilence);
  sound_->PlayTrack(track, false);
  return true;
}

void TMessageLib::LogPage() {
  if (backlog_ && HasText())
    backlog_->Add(log_, text_.Speaker, text_.VoiceFile, text_.VoiceStart, text_.VoiceSkipSilence,
                  text_.VoiceVolume);
  log_.clear();
}

void TMessageLib::SaveToStream(TStream* stream) {
  if (!stream) return;
  TImageLib::SaveToStream(stream);
  TSerializer out(*stream, TSerializer::TDirection::Save);
  SerializeWindow(out, text_, page_, log_);
}

void TMessageLib::ReprintTo(std::string_view text, int32_t position) {
  ClearPage();
  page_ = text;
  log_.clear();
  text_.ReadPos = 0;
  insertedPos_ = 0;
  inserted_.clear();
  text_.State = 1;
  const size_t end = std::min(static_cast<size_t>(std::max(position, 0)), page_.size());
  // Bounded by the text, not by the flush limit, so that a long page comes back whole:
  // each token needs at most a line break, a scroll and its print.
  const int64_t limit = 8 * (static_cast<int64_t>(page_.size()) + 16);
  const bool wasInstant = instant_;
  TDirtyBatch batch(*this);
  instant_ = true;
  pageEnd_ = end;
  for (int64_t i = 0; i < limit && text_.State != 0; ++i) Step(true);
  pageEnd_ = std::string::npos;
  instant_ = wasInstant;
  elapsed_ = 0;
}

bool TMessageLib::LoadFromStream(TStream* stream) {
  if (!stream) return false;
  restoring_ = true;
  log_.clear();
  page_.clear();
  const auto fail = [&] {
    restoring_ = false;
    return false;
  };
  if (!TImageLib::LoadFromStream(stream)) return fail();
  TMessageLibState r;
  std::string page, log;
  TSerializer in(*stream, TSerializer::TDirection::Load);
  SerializeWindow(in, r, page, log);
  if (!in.Ok()) return fail();

  TMessageLibState& t = text_;
  SetTextArea(r.AreaX1, r.AreaY1, r.AreaX2, r.AreaY2);
  SetIndent(r.Indent);
  t.Vertical = r.Vertical ? 1 : 0;
  SetSpeaker(r.Speaker);
  t.VoiceFile = r.VoiceFile;
  SetVoiceVolume(r.VoiceVolume);
  t.VoiceSkipSilence = r.VoiceSkipSilence;
  t.VoiceStart = r.VoiceStart;
  t.BackColor = r.BackColor;
  t.AutoScroll = r.AutoScroll ? 1 : 0;
  // Saved with the page and needed for the same auto-mode timing after a load.
  t.CountTextTime = r.CountTextTime ? 1 : 0;
  t.Speed = r.Speed;
  if (!r.GlyphFile.empty()) LoadGlyphImage(r.GlyphFile, r.GlyphWidth, r.GlyphHeight);

  const std::string voice = t.VoiceFile;
  ReprintTo(page, r.ReadPos);
  t.VoiceFile = voice;
  log_ = std::move(log);
  t.FadeProgress = std::clamp(r.FadeProgress, 0, 1024);
  t.FadeSpeed = r.FadeSpeed;
  t.FadeRate = r.FadeRate > 0 ? r.FadeRate : 1024000;
  t.State = r.State <= 2 ? r.State : 1;
  restoring_ = false;
  return true;
}

}  // namespace vek

// The message window: an image object whose animation is the window frame, plus a text
// surface on which the page text (Shift-JIS with codes in square brackets) is typed out
// at the message speed, with ruby, picture glyphs, line-break rules, full pages that wait
// for a click, fades, the speaker's voice, pages handed to the backlog and a saved state.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "imaging/ARGB8888Lib.h"
#include "imaging/ImageLib.h"
#include "imaging/TextSurfaceMap.h"

namespace vek {

class TVekLogData;

// The window's part of a save file, stored field by field as kSize little-endian bytes
// after the image object's record; the page text and the log text follow it as stream
// strings. It is also the live text state of the window.
struct TMessageLibState {
  static constexpr int32_t kSize = 548;
  static constexpr size_t kTextLength = 127;  // the fixed text fields

  uint8_t State = 1;  // 0 done, 1 printing, 2 waiting at a full page
  uint8_t Vertical = 0;
  int32_t FontSlot = 0, PrevFontSlot = 0;
  int32_t AreaX1 = 0, AreaY1 = 0, AreaX2 = 0, AreaY2 = 0;
  int32_t PenX = 0, PenY = 0;
  int32_t PitchX = 0, PitchY = 0;
  int32_t PrevPitchX = 0, PrevPitchY = 0;
  int32_t Width = 32, Height = 32;
  int32_t PrevWidth = 32, PrevHeight = 32;
  int32_t ReadPos = 0;
  uint32_t Color = 0xFFFFFFFFu, PrevColor = 0xFFFFFFFFu;
  int32_t RubyWidth = 12, RubyHeight = 12;
  uint32_t RubyColor = 0xFFFFFFFFu, PrevRubyColor = 0xFFFFFFFFu;
  int32_t RubyFont = 7;
  int32_t RubyPitchX = 0, RubyPitchY = 0;
  int32_t RubyOffsetX = 0, RubyOffsetY = -8;
  int32_t WaitLeft = 0;
  std::string Speaker;
  std::string VoiceFile;
  int32_t VoiceVolume = 255;
  int32_t VoiceSkipSilence = 0;
  int32_t VoiceStart = 0;
  int32_t FadeProgress = 0, FadeSpeed = 0, FadeRate = 1024000;
  int32_t Indent = 0;
  int32_t Speed = 0;  // ms per character from the spd code; 0 or less: the window default
  uint32_t BackColor = 0x444444u;
  uint8_t AutoScroll = 0;
  std::string GlyphFile;
  int32_t GlyphWidth = 32, GlyphHeight = 32;
  uint8_t CountTextTime = 0;

  // Both directions, in file order. Texts longer than their fields are cut on a
  // character boundary; length bytes above a field's size are clamped to it.
  void Serialize(TSerializer& io);

  using TBytes = std::array<uint8_t, kSize>;
  void Encode(TBytes& bytes) const;
  void Decode(const TBytes& bytes);

  bool operator==(const TMessageLibState&) const = default;
};

// The part of the surface that holds text; empty while X1 > X2.
struct TTextRect {
  int32_t X1 = 1000, Y1 = 1000, X2 = 0, Y2 = 0;
  bool Empty() const { return X1 > X2 || Y1 > Y2; }
  bool operator==(const TTextRect&) const = default;
};

// The code lock mask: a set bit makes the window skip that code.
enum : int32_t {
  kLockNewLine = 0x1,        // n, np
  kLockNewLineEdge = 0x2,    // nn, nnp
  kLockPitch = 0x4,          // pi, pip
  kLockColor = 0x8,          // c
  kLockSize = 0x10,          // s, sp
  kLockPos = 0x20,           // p, pp
  kLockFont = 0x40,          // f
  kLockWait = 0x80,          // w
  kLockSpeed = 0x100,        // spd
  kLockRubyPitch = 0x200,    // rpi
  kLockRubySize = 0x400,     // rs
  kLockRuby = 0x800,         // rb
  kLockRubyOffset = 0x1000,  // rp
  kLockRubyFont = 0x2000,    // rf
  kLockRubyColor = 0x4000,   // rc
  kLockGlyph = 0x8000,       // x
  kLockIndent = 0x10000,     // i, ip
  kLockCentre = 0x20000,     // pc
  kLockRight = 0x40000,      // pr
  kLockLimit = 0x100000,     // lim
};

class TMessageLib : public TImageLib {
 public:
  // Text area sides are held to this, so that a script or a save cannot make the
  // surface exhaust memory.
  static constexpr int32_t kMaxAreaSide = 2048;
  // Character and ruby sides passed to the fonts are held to this.
  static constexpr int32_t kMaxCharSide = 1024;

  // backlog and sound may be null. Create with TImageLib::New<TMessageLib>.
  TMessageLib(TARGB8888CellDraw* compositor, TVekLogData* backlog, IImageSound* sound);
  ~TMessageLib() override;

  // The virtual operations.
  void Clear() override;
  void Update(int32_t planeMask, int32_t ms) override;
  void Draw(int32_t planeMask, float xOffset, float yOffset) override;
  void Show() override;
  void Hide() override;
  void Enable() override;
  void Disable() override;
  // The window takes every click: it finishes the page being typed, or turns a full one.
  virtual bool Click(int32_t planeMask, int32_t& x, int32_t& y);

  // Text arriving.
  void AddText(std::string_view text);
  void PutCode(std::string_view code);
  void PutPos(int32_t x, int32_t y);
  void PutSize(int32_t w, int32_t h);
  void PutColor(uint32_t color);
  void PutPitch(int32_t x, int32_t y);
  void PutFont(int32_t n);
  void PutRubyColor(uint32_t color);
  void PutRubyFont(int32_t n);
  void PutRubyPitch(int32_t x, int32_t y);
  void PutRubySize(int32_t w, int32_t h);
  void PutRubyOffset(int32_t x, int32_t y);
  void PutWait(int32_t ms);  // nothing while printing instantly

  // Printing. Step executes codes and prints at most one character; true when nothing
  // is left. Flush prints everything pending at once, scrolling past full pages.
  bool Step(bool force);
  void Flush();
  void ClearPage();
  void ScrollPage();
  uint8_t GetState() const { return text_.State; }
  // The log text holds a character outside codes.
  bool HasText() const;
  // Milliseconds per character in force: spd when above 0, else the window default.
  int32_t GetSpeed() const;

  // Text settings.
  void SetTextArea(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetTextSize(int32_t w, int32_t h) { SetTextArea(0, 0, w, h); }
  void SetVertical(bool flag);
  void SetIndent(int32_t pixels);
  void SetBackColor(uint32_t color);
  bool LoadGlyphImage(std::string_view fileName, int32_t cellWidth, int32_t cellHeight);
  void ClearGlyphImage();
  int32_t TextWidth(std::string_view text) const;
  void SetLockMask(int32_t mask) { lockMask_ = mask; }
  // Off: every glyph reads the surface and each page clear fills all of it; the plain
  // drawing that the tests hold the fast paths to. On by default.
  void SetSurfaceTracking(bool on);
  int32_t GetLockMask() const { return lockMask_; }

  // Window settings.
  void SetAutoScroll(bool flag) { text_.AutoScroll = flag ? 1 : 0; }
  void SetFadeTime(int32_t ms);
  void SetCountTextTime(bool flag) { text_.CountTextTime = flag ? 1 : 0; }
  // A script window's default speed is the live MessageSpeed setting; others use 50 ms.
  void SetScriptWindow(bool flag) { scriptWindow_ = flag; }

  // The speaker and the voice.
  void SetSpeaker(std::string_view name);
  bool PlayVoice(std::string_view fileName, bool play);
  void SetVoiceVolume(int32_t volume);
  void SetVoiceStartTime(int32_t ms) { text_.VoiceStart = ms; }
  void SetVoiceSkipSilence(int32_t threshold) { text_.VoiceSkipSilence = threshold; }

  // Hands the page to the backlog when it holds text; the log text is emptied.
  void LogPage();

  // The image record, the window's record, the page text and the log text. Loading
  // reprints the page up to where it was.
  void SaveToStream(TStream* stream) override;
  [[nodiscard]] bool LoadFromStream(TStream* stream) override;

  // CR becomes "[n]"; an LF right after it is dropped.
  static std::string ConvertLineBreaks(std::string_view text);

  // Inspection, for the screens that build on the window and for the tests.
  const TMessageLibState& TextState() const { return text_; }
  const TARGB8888& Surface() const {
    surfaceMap_.Settle();  // what a page clear still owes is paid before anyone looks
    return *surface_;
  }
  const TTextRect& TextExtent() const { return extent_; }
  const std::string& PageText() const { return page_; }
  const std::string& LogText() const { return log_; }
  const TARGB8888* GlyphImage() const { return glyphs_.get(); }
  int32_t LineHeight() const { return lineHeight_; }
  int32_t Limit() const { return limit_; }
  bool Instant() const { return instant_; }

 protected:
  // The defaults; Clear's body. Calls Hide through its slot.
  void ResetState();

  // A token from the inserted text, else the page text; empty when none is left. It
  // views the text it came from: valid until that text changes.
  std::string_view NextToken();
  bool PrintChar(std::string_view ch);
  // True when the pen moved to a new line and the character must wait for it.
  bool WrapLine(std::string_view ch);
  void NewLine(int32_t h);
  void NewLineToEdge(int32_t h);
  // True when the character must wait: the page is full and waits for a click, or it
  // scrolled.
  bool PageFull();
  bool PrintRuby(std::string_view base, std::string_view ruby);
  bool DrawGlyphImage(int32_t n);
  // A rectangle of the text area was drawn: the surface changed, the text extent grows
  // and the compositor is told, at once or when the printing under way ends.
  void MarkDirty(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Clears the page and prints text at once up to position (or its end).
  void ReprintTo(std::string_view text, int32_t position);

  // Buttons print their captions at once and never wait at a full page.
  void SetInstant(bool flag) { instant_ = flag; }
  // Windows that lay out rows of their own (the backlog) set the pen, colour and size
  // between texts without codes, which their lock mask might skip.
  TMessageLibState& MutableTextState() { return text_; }
  bool pageFullTest_ = true;
  int32_t defaultSpeed_ = 50;
  TVekLogData* backlog_;

 private:
  // What follows the image record, in both directions.
  static void SerializeWindow(TSerializer& io, TMessageLibState& text, std::string& page,
                              std::string& log);

  // Gathers the glyphs' dirty rectangles for as long as it lives.
  class TDirtyBatch;
  void SendDirty(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Executes one code token; false when the code must be tried again later.
  bool ExecuteCode(std::string_view token, bool& endStep);
  void AppendCode(std::string_view code);
  void StartPage();
  bool PageLeft() const;
  void ResizeSurface();
  void CountTextTime();
  void AdvanceCounters();
  void AdvancePen(int32_t advance);
  void Fade(int32_t speed, int32_t delta);
  int32_t AreaWidth() const { return text_.AreaX2 - text_.AreaX1; }
  int32_t AreaHeight() const { return text_.AreaY2 - text_.AreaY1; }
  // The area's extent along the line.
  int32_t LineExtent() const { return text_.Vertical ? AreaHeight() : AreaWidth(); }
  bool AreaEmpty() const { return AreaWidth() <= 0 || AreaHeight() <= 0; }
  // The window's top-left corner on screen, where its frame is drawn.
  int32_t WindowX() const;
  int32_t WindowY() const;

  IImageSound* sound_;
  TMessageLibState text_;
  std::unique_ptr<TARGB8888> surface_;
  // Every write to the surface is told to it, so that drawing and clearing can skip
  // what still holds the back colour.
  mutable TTextSurfaceMap surfaceMap_;
  bool surfaceTracking_ = true;
  std::unique_ptr<TARGB8888> glyphs_;
  std::string page_;
  // While reprinting, reading stops here as if the page ended.
  size_t pageEnd_ = std::string::npos;
  std::string inserted_;
  int32_t insertedPos_ = 0;
  std::string log_;
  int32_t lineHeight_ = 0;
  int32_t pageChars_ = 0;
  int32_t lineChars_ = 0;
  int32_t hang_ = 0;
  // The last line feed was a wrap and nothing was printed since: a character that does
  // not fit an empty line is then printed anyway instead of breaking for ever.
  bool wrapped_ = false;
  int32_t limit_ = 0;
  int32_t used_ = 0;
  TTextRect extent_;
  bool instant_ = false;
  int32_t lockMask_ = 0;
  int64_t elapsed_ = 0;  // typing time not yet spent
  bool scriptWindow_ = false;
  bool restoring_ = false;
  // While a flush, a reprint or a frame's typing runs, the glyphs' rectangles are
  // joined into one, which reaches the compositor before control returns to the caller:
  // one command instead of one a glyph, and no frame can be composed in between.
  int32_t dirtyBatch_ = 0;
  bool dirtyPending_ = false;
  int32_t dirtyX1_ = 0, dirtyY1_ = 0, dirtyX2_ = 0, dirtyY2_ = 0;
};

}  // namespace vek

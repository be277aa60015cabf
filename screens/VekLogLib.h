// The backlog screen: the pages the player has read as rows, oldest at the top, each
// with its speaker's name line, character picture, voice icon and border line; a click
// on a voiced row plays its voice again; a scroll bar made of two pictures.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/MessageLib.h"
#include "platform/Window.h"
#include "screens/VekScreenLib.h"
#include "shell/VekSystemLib.h"

namespace vek {

class TARGB8888;
class TImageLib;
class TVekScript;
class TInput;

// A message window that records where each row of text begins and ends on its text
// surface, with a colour, a backlog age, a voice and a selected flag per row.
class TMessageSelect : public TMessageLib {
 public:
  static constexpr int32_t kMaxRows = 128;

  struct TRow {
    uint32_t Color = 0;  // 0: no fill
    int32_t Entry = 0;   // the age of its backlog page
    std::string Voice;   // resolved voice file, empty: none
    bool Selected = false;
  };

  TMessageSelect(TARGB8888CellDraw* compositor, IImageSound* sound);
  // Prints every added text at once, never stops at a full page, fades in no time.
  static std::unique_ptr<TMessageSelect> Create(TARGB8888CellDraw* compositor, IImageSound* sound);

  // Empties the rows and the page and shows the window; the text settings stay (the
  // window's full reset is TMessageLib::Clear).
  void Clear() override;
  // The window's text, then the rows' colours and the hover colour under the pointer.
  void Draw(int32_t planeMask, float xOffset, float yOffset) override;

  // Closes the row being built at the text cursor's line. False, nothing done, when
  // the rows are full or the cursor is below the text surface.
  bool AddRow(uint32_t color);
  bool CanAddRow() const;
  // Values of the row being built.
  void SetRowEntry(int32_t age);
  void SetRowVoice(std::string_view file);
  void SetSelectColor(uint32_t color) { selectColor_ = color; }
  void SetMousePos(int32_t x, int32_t y);
  // The left button toggles the row under the stored point.
  void ToggleRowAt(TMouseButton button);
  void SetRowSelected(int32_t row, bool selected);

  // Where the next text goes, and a gap below it.
  int32_t CursorY() const { return TextState().PenY; }
  void AddSpace(int32_t pixels);
  // The colour and glyph size of the next text, whatever the lock mask skips.
  void SetTextColor(uint32_t color);
  void SetGlyphSize(int32_t width, int32_t height);

  int32_t RowCount() const { return count_; }
  const TRow& Row(int32_t i) const { return rows_[static_cast<size_t>(i)]; }
  // Row i lies between boundary i and boundary i + 1 of the text surface.
  int32_t Boundary(int32_t i) const { return bounds_[static_cast<size_t>(i)]; }
  uint32_t SelectColor() const { return selectColor_; }
  // The first row whose rectangle strictly contains the point; -1 when none.
  int32_t RowAt(int32_t x, int32_t y) const;

 private:
  struct TRect {
    int64_t X1, Y1, X2, Y2;
  };
  TRect RowRect(int32_t row) const;
  void ResetRows();

  std::array<TRow, kMaxRows> rows_;
  std::array<int32_t, kMaxRows + 1> bounds_{};
  int32_t count_ = 0;
  uint32_t selectColor_ = 0;
  int32_t mouseX_ = -10000, mouseY_ = -10000;
};

// A scroll bar of two pictures: a bar and a thumb placed along it by the value.
class TImageScrollBar {
 public:
  using TChangeEvent = std::function<void(TImageScrollBar&)>;

  TImageScrollBar(TARGB8888CellDraw* compositor, IImageSound* sound);
  ~TImageScrollBar();
  TImageScrollBar(const TImageScrollBar&) = delete;
  TImageScrollBar& operator=(const TImageScrollBar&) = delete;

  void Clear();
  bool LoadImages(std::string_view thumbFile, std::string_view barFile);
  void SetPosition(int32_t x, int32_t y, int32_t z);
  void SetVertical(bool vertical) { vertical_ = vertical; }
  // The thumb's hit rectangle is centred on its point.
  void SetButtonSize(int32_t w, int32_t h);
  void SetBarSize(int32_t w, int32_t h);
  // Clamped to 0 .. maximum; the change event is not called.
  void SetValue(int32_t value);
  void Show();
  void Update(int32_t ms);
  void Draw(float xOffset, float yOffset);
  void MouseMove(uint8_t shiftState, int32_t x, int32_t y);
  void MouseDown(TMouseButton button, int32_t x, int32_t y);
  // The value under the point, when it lies strictly inside the bar; the change event
  // is called when that moves the value.
  void TrackThumb(int32_t x, int32_t y);

  // The thumb's point relative to the position.
  int32_t ThumbX() const;
  int32_t ThumbY() const;
  int32_t Value() const { return value_; }
  bool Vertical() const { return vertical_; }
  const std::string& ThumbFile() const { return thumbFile_; }
  const std::string& BarFile() const { return barFile_; }
  TImageLib& Thumb() { return *thumb_; }
  TImageLib& Bar() { return *bar_; }

  int32_t Maximum = 100;
  TChangeEvent OnChange;

 private:
  int32_t SafeMaximum() const { return std::max(Maximum, 1); }

  int32_t x_ = 0, y_ = 0, z_ = 0;
  bool vertical_ = false;
  int32_t value_ = 0;
  std::string thumbFile_, barFile_;
  std::unique_ptr<TImageLib> thumb_;
  std::unique_ptr<TImageLib> bar_;
};

// The values of a backlog layout file.
struct TLogLayout {
  std::string DivideNameText;
  int32_t DivideNameIndex = 0;
  std::string DivideNameFormat;
  int32_t DefaultViewCount = 4;
  int32_t BeginMuteTime = 0;
  std::string EmptyText;
  uint32_t BGColor = 0;
  std::string BGImage;
  int32_t CharaX = 0, CharaY = 0;
  int32_t IconX = 0, IconY = 0;
  uint32_t BorderLineColor = 0;
  bool LockColor = false, LockSize = false, LockFontNo = false, LockPitch = false;
  int32_t MsgX = 0, MsgY = 0;
  std::array<int32_t, 4> HitSize{0, 0, 600, 800};
  std::array<int32_t, 4> TextSize{0, 0, 600, 800};
  uint32_t SelectColor = 0x88FFFFFFu;
  uint32_t MsgBGColor = 0;
  int32_t Space = 0;
  std::string BmpFont;
  int32_t BmpFontWidth = 32, BmpFontHeight = 32;
  int32_t PitchX = 0, PitchY = 0;
  int32_t FontW = 24, FontH = 24;
  int32_t FontNo = 0;
  int32_t ReturnSpace = 0;
  int32_t RubyX = 0, RubyY = 0;
  int32_t RubyPitchX = 0, RubyPitchY = 0;
  int32_t RubyW = 24, RubyH = 24;
  int32_t RubyFontNo = 0;
  std::string VoiceIconImage;
  std::string ThumbFile, BarFile;
  bool Vertical = false;
  int32_t BarX = 0, BarY = 0, BarZ = 0;
  int32_t ButtonW = 0, ButtonH = 0;
  int32_t BarW = 0, BarH = 0;
};

class TVekLog : public IVekShellLog {
 public:
  static constexpr int32_t kSlots = 32;

  struct TSlot {
    std::vector<std::string> Names;
    uint32_t RowColor = 0;
    uint32_t TextColor = 0;
    std::unique_ptr<TARGB8888> Picture;  // null: none
  };

  TVekLog(TVekScript& script, TInput& input);
  ~TVekLog() override;

  void Open() override;
  // -1 once the player has left the screen, else 0.
  int32_t Update(int32_t elapsedMs) override;
  void Draw() override;
  void Close() override;
  void Reset() override { Clear(); }

  void Clear();
  // Reads the layout the scripts named (else "System\Log\Layout.dat") unless it is
  // the one last read.
  void LoadLayout();
  // The first slot naming the speaker or holding "*"; 31 for an empty name or none.
  int32_t FindCharacterSlot(std::string_view speaker) const;
  // The row's first line: the layout's template with the shown part of the name.
  std::string NameLine(std::string_view speaker, int32_t slot) const;

  void MouseMove(uint8_t shiftState, int32_t x, int32_t y);
  void MouseDown(TMouseButton button, int32_t x, int32_t y);
  void MouseWheel(int32_t delta);
  void ScrollChanged(TImageScrollBar& bar);

  // Inspection, for the tests.
  bool IsOpen() const { return open_; }
  int32_t MuteTime() const { return muteTime_; }
  const std::string& LayoutName() const { return layoutName_; }
  const TLogLayout& Layout() const { return layout_; }
  const TSlot& Slot(int32_t i) const { return slots_[static_cast<size_t>(i)]; }
  TMessageSelect* Rows() const { return rows_.get(); }
  TImageScrollBar* ScrollBar() const { return scrollBar_.get(); }
  TImageLib* Background() const { return background_.get(); }
  const TARGB8888* VoiceIcon() const { return voiceIcon_.get(); }
  const TARGB8888* Capture() const { return capture_.get(); }
  bool Replayed() const { return replayed_; }

 private:
  void ReadLayoutValues(const TScreenLayout& file);
  void ReadSlots(const TScreenLayout& file);
  void MakeRows();
  void FillRows();
  void Replay(int32_t age);

  TVekScreenContext context_;
  bool open_ = false;
  bool closeRequest_ = false;
  int32_t muteTime_ = 0;
  std::string layoutName_;
  // The compositor the layout's objects were made on; another one reads the layout anew.
  TARGB8888CellDraw* layoutBands_ = nullptr;
  TLogLayout layout_;
  std::unique_ptr<TARGB8888> capture_;
  std::unique_ptr<TImageLib> background_;
  std::unique_ptr<TARGB8888> voiceIcon_;
  std::unique_ptr<TImageScrollBar> scrollBar_;
  std::unique_ptr<TMessageSelect> rows_;
  std::array<TSlot, kSlots> slots_;
  // This opening started a voice on the replay track.
  bool replayed_ = false;
};

}  // namespace vek

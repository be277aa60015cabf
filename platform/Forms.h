// The modal form layer: a form is a model of ours with a thin view written against
// TFormUi; ShowModal runs it as a nested loop in the main window, or in a small
// window of its own before the main window exists. Texts are Shift-JIS.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

// The controls a view draws, top to bottom. Click actions run after the frame, so a
// handler may open another modal form.
class TFormUi {
 public:
  virtual ~TFormUi() = default;
  virtual void Label(std::string_view text) = 0;
  // Lines left-justified and centred vertically in a box of the given size.
  virtual void LabelBox(const std::vector<std::string>& lines, int32_t width, int32_t height) = 0;
  // Read-only lines in a framed box.
  virtual void Memo(const std::vector<std::string>& lines, int32_t width, int32_t height) = 0;
  virtual void Bevel() = 0;
  virtual void BeginGroup(std::string_view caption, int32_t height) = 0;
  virtual void EndGroup() = 0;
  virtual void SameLine() = 0;
  virtual void Button(std::string_view caption, std::function<void()> onClick,
                      bool focused = false) = 0;
  // One line of entry edited in place; unmappable tells that a typed character has
  // no Shift-JIS form (it stands as "?" in the text).
  virtual void Edit(std::string& sjisText, bool& unmappable) = 0;

  // The controls below are named by their form's control names ("TrackBar1",
  // "FileListBox"...): names address them in tests and headless answers. A control
  // changes its value in place when the player changes it, then its handler runs after
  // the frame; a value set by the model never runs a handler. Null handlers are allowed.

  // Every control drawn between these is shown greyed and takes no input.
  virtual void BeginDisabled(bool /*disabled*/) {}
  virtual void EndDisabled() {}
  // Controls between these take the given width in pixels (0: the rest of the line).
  virtual void PushWidth(int32_t /*width*/) {}
  virtual void PopWidth() {}

  // Rows of text; selected is the row shown selected, -1 none. onClick after a press on
  // a row (selected already moved there), onDoubleClick after a double click on a row,
  // onEmptyPress after a press inside the box below the last row.
  virtual void ListBox(std::string_view /*name*/, const std::vector<std::string>& /*rows*/,
                       int32_t& /*selected*/, int32_t /*width*/, int32_t /*height*/,
                       std::function<void()> /*onClick*/, std::function<void()> /*onDoubleClick*/,
                       std::function<void()> /*onEmptyPress*/) {}
  // Pages: BeginTabs, then Tab for each visible page in order (true: draw its contents,
  // then EndTab), then EndTabs. active is the page index shown; a model that changes it
  // makes that page come to the front; a player's choice writes it and runs onChange.
  virtual bool BeginTabs(std::string_view /*name*/, int32_t& /*active*/,
                         std::function<void()> /*onChange*/) {
    return false;
  }
  virtual bool Tab(std::string_view /*caption*/, int32_t /*index*/) { return false; }
  virtual void EndTab() {}
  virtual void EndTabs() {}
  virtual void TrackBar(std::string_view /*name*/, int32_t& /*position*/, int32_t /*min*/,
                        int32_t /*max*/, std::function<void()> /*onChange*/) {}
  // A vertical or horizontal scroll bar over 0..max.
  virtual void ScrollBar(std::string_view /*name*/, int32_t& /*position*/, int32_t /*max*/,
                         bool /*vertical*/, int32_t /*length*/,
                         std::function<void()> /*onChange*/) {}
  // A drop-down list; index -1 shows no item.
  virtual void ComboBox(std::string_view /*name*/, const std::vector<std::string>& /*items*/,
                        int32_t& /*index*/, std::function<void()> /*onChange*/) {}
  virtual void CheckBox(std::string_view /*name*/, std::string_view /*caption*/, bool& /*checked*/,
                        std::function<void()> /*onChange*/) {}
  // One line of text; a password field shows "*" for each character.
  virtual void TextField(std::string_view /*name*/, std::string& /*sjisText*/, bool /*password*/,
                         std::function<void()> /*onChange*/) {}
  // A picture of 0xAARRGGBB pixels (rows of stride pixels), shown at showWidth x
  // showHeight from its top-left corner (cropped, not scaled). stamp changes whenever
  // the pixels change, so the view uploads them only then.
  virtual void Image(std::string_view /*name*/, const uint32_t* /*argb*/, int32_t /*width*/,
                     int32_t /*height*/, int32_t /*stride*/, uint64_t /*stamp*/,
                     int32_t /*showWidth*/, int32_t /*showHeight*/) {}
  // A caption in a colour (0xRRGGBB).
  virtual void ColorLabel(std::string_view text, uint32_t /*rgb*/) { Label(text); }
  // A region with its own scroll bar when its contents are taller than height.
  virtual void BeginScrollArea(std::string_view /*name*/, int32_t /*width*/, int32_t /*height*/) {}
  virtual void EndScrollArea() {}

  // The form's menu bar; a menu item's shortcut text is shown beside it.
  virtual bool BeginMenuBar() { return false; }
  virtual bool BeginMenu(std::string_view /*caption*/) { return false; }
  virtual void MenuItem(std::string_view /*caption*/, std::string_view /*shortcut*/,
                        std::function<void()> /*onClick*/) {}
  virtual void EndMenu() {}
  virtual void EndMenuBar() {}
  // A key pressed with Ctrl (virtual key 'A'..'Z'), seen before any text field takes it.
  virtual void CtrlShortcut(int32_t /*virtualKey*/, std::function<void()> /*onPress*/) {}
  // A multi-line text editor filling width x height (0: the rest of the form). caret is
  // the caret's place in characters from the start; onEdit after the player changed the
  // text, onCaret after the caret moved by a key or a press.
  struct TEditorLook {
    std::string FontName;  // Shift-JIS family name; empty: the forms' font
    int32_t FontPixels = 16;
    uint32_t TextRgb = 0xFFFFFF, BackRgb = 0x000000;
  };
  virtual void TextEditor(std::string_view /*name*/, std::string& /*sjisText*/, int32_t& /*caret*/,
                          const TEditorLook& /*look*/, int32_t /*width*/, int32_t /*height*/,
                          std::function<void()> /*onEdit*/, std::function<void()> /*onCaret*/) {}
  // Panels of text along the bottom of the form; widths in pixels, the last takes the rest.
  virtual void StatusBar(const std::vector<std::string>& /*panels*/,
                         const std::vector<int32_t>& /*widths*/) {}
};

class TForm {
 public:
  virtual ~TForm() = default;
  virtual std::string Caption() const = 0;
  virtual int32_t Width() const = 0;  // the form's drawing area
  virtual int32_t Height() const = 0;
  virtual void Draw(TFormUi& ui) = 0;
  // The window's close box (or the player closing the program) without a button.
  virtual void CloseByWindow() { Close(); }
  // Once a frame while the form is up, with the engine clock's milliseconds: the
  // form's timers run here.
  virtual void Tick(uint32_t /*nowMs*/) {}
  // The form's window has the focus (a form's timer may run only then).
  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  void Close() { closed_ = true; }
  void Reopen() { closed_ = false; }
  bool Closed() const { return closed_; }

 private:
  bool closed_ = false;
  bool active_ = true;
};

// Runs the form until it closes. Without any display the form's texts go to stderr
// and it closes at once with the result it was created with.
void ShowModal(TForm& form);

// Tests put a runner of their own in place; null restores the real one.
using TModalRunner = std::function<void(TForm&)>;
void SetModalRunner(TModalRunner runner);

// A running form as a test drives it, once per frame.
class TFormSession {
 public:
  virtual ~TFormSession() = default;
  // Moves the mouse to the button's centre and clicks it; false when no button of
  // that caption was drawn in the last frame.
  virtual bool ClickButton(std::string_view sjisCaption) = 0;
  virtual void TypeText(std::string_view utf8) = 0;
  virtual bool SaveScreenshot(const std::filesystem::path& png) = 0;
  virtual int32_t Frame() const = 0;
  virtual std::vector<std::string> ButtonCaptions() const = 0;  // Shift-JIS
  virtual std::vector<std::string> Texts() const = 0;           // labels and lines
  virtual bool InMainWindow() const = 0;
};
using TFormFrameHook = std::function<void(TFormSession&)>;
void SetFormFrameHook(TFormFrameHook hook);

// The pickers the editor forms open, each a modal form of this layer run through
// ShowModal (so tests answer them like any form); false when the player cancelled.
struct TFileFilter {
  std::string Caption;  // Shift-JIS, for example "テキストファイル"
  std::string Pattern;  // "*.txt", "*.*"
};
bool ChooseOpenFile(std::string_view sjisTitle, const std::vector<TFileFilter>& filters,
                    std::filesystem::path& file);
bool ChooseSaveFile(std::string_view sjisTitle, const std::vector<TFileFilter>& filters,
                    std::string_view defaultExtension, std::filesystem::path& file);
struct TFontChoice {
  std::string Name;  // Shift-JIS family name
  int32_t Points = 12;
  uint32_t Rgb = 0xFFFFFF;
  bool Bold = false, Italic = false;
};
bool ChooseFont(TFontChoice& font);
bool ChooseColor(uint32_t& rgb);

// Puts Shift-JIS text on the system clipboard as UTF-8; false when there is none.
bool CopyTextToClipboard(std::string_view sjisText);

// The font file the forms draw Japanese with; empty when none was found.
std::string FormFontFile();

}  // namespace vek

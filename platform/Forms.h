// The modal form layer: a form is a model of ours with a thin view written against
// TFormUi; ShowModal runs it as a nested loop in the main window, or in a small
// window of its own before the main window exists. Texts are Shift-JIS.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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
  // Text fields and the text editor refuse a typed or pasted character that has no
  // Shift-JIS form: it never enters the text (Edit instead keeps it as "?" and raises
  // unmappable, so that its form refuses the whole entry with its own message).

  // Every control drawn between these is shown greyed and takes no input.
  virtual void BeginDisabled(bool /*disabled*/) {}
  virtual void EndDisabled() {}
  // Controls between these take the given width in pixels (0: the rest of the line).
  virtual void PushWidth(int32_t /*width*/) {}
  virtual void PopWidth() {}
  // Lists between these draw their rows at the given text height in pixels.
  virtual void PushTextPixels(int32_t /*pixels*/) {}
  virtual void PopTextPixels() {}

  // Rows of text; selected is the row shown selected, -1 none. onClick after a press on
  // a row (selected already moved there), onDoubleClick after a double click on a row
  // (which is a press too: onClick runs first), onEmptyPress after a press inside the
  // box below the last row.
  virtual void ListBox(std::string_view /*name*/, const std::vector<std::string>& /*rows*/,
                       int32_t& /*selected*/, int32_t /*width*/, int32_t /*height*/,
                       std::function<void()> /*onClick*/, std::function<void()> /*onDoubleClick*/,
                       std::function<void()> /*onEmptyPress*/) {}
  // Pages: BeginTabs, then Tab for each visible page in order (true: draw its contents,
  // then EndTab), then EndTabs. active is the page index shown; a model that changes it
  // makes that page come to the front; a player's choice writes it and runs onChange.
  // BeginTabs answers true when the pages are drawn; EndTabs follows only then.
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
  // A drop-down list; index -1 shows no item. onChange when the player picks another item.
  virtual void ComboBox(std::string_view /*name*/, const std::vector<std::string>& /*items*/,
                        int32_t& /*index*/, std::function<void()> /*onChange*/) {}
  virtual void CheckBox(std::string_view /*name*/, std::string_view /*caption*/, bool& /*checked*/,
                        std::function<void()> /*onChange*/) {}
  // One line of text; a password field shows "*" for each character. onChange after each
  // change by the player.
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

  // The form's menu bar; a menu item's shortcut text is shown beside it. BeginMenuBar
  // and BeginMenu answer true whenever the form has a menu bar, open or not, so the
  // items are known every frame (a closed menu shows none of them): the form then
  // calls EndMenu and EndMenuBar.
  virtual bool BeginMenuBar() { return false; }
  virtual bool BeginMenu(std::string_view /*caption*/) { return false; }
  virtual void MenuItem(std::string_view /*caption*/, std::string_view /*shortcut*/,
                        std::function<void()> /*onClick*/) {}
  virtual void EndMenu() {}
  virtual void EndMenuBar() {}
  // A key pressed with Ctrl (virtual key 'A'..'Z'), seen before any text field takes it.
  virtual void CtrlShortcut(int32_t /*virtualKey*/, std::function<void()> /*onPress*/) {}
  // A multi-line text editor filling width x height (0: the rest of the form). The
  // text's line breaks may be CR LF, LF or CR; a player's edit writes them back as
  // CR LF. caret is the caret's place in characters from the start, each line break
  // counting as one character. onEdit after the player changed the text, onCaret after
  // the caret moved by a key or a press. The editor's font is drawn at 6 to 48 pixels;
  // a family without some character borrows it from the forms' font.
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

// What the player does to a form, addressed by a control's name (a button and a menu
// item by its caption). View tests drive forms with these, headless runs answer them.
struct TFormAction {
  enum TKind : uint8_t {
    Click,        // a button
    Select,       // a list's row Value
    DoubleClick,  // a list's row Value
    PressEmpty,   // a list's space below its last row
    Tab,          // the page Value of the form's pages (Control unused)
    Set,          // a track bar or scroll bar to Value
    Choose,       // a combo box's item Value
    Check,        // a check box, toggled
    Type,         // Text typed into a text field (at its end) or an editor (at the caret)
    Menu,         // a menu item
    Shortcut,     // Ctrl and the key Value ('A'..'Z'), which the form takes as a shortcut
    CloseBox,     // the window's close box (Control unused)
  };
  TFormAction() = default;
  TFormAction(TKind kind, std::string control = {}, int32_t value = 0, std::string text = {})
      : Kind(kind), Control(std::move(control)), Value(value), Text(std::move(text)) {}
  TKind Kind = Click;
  std::string Control;  // Shift-JIS
  int32_t Value = 0;
  std::string Text;  // UTF-8
  bool operator==(const TFormAction&) const = default;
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
  // What a run without a person does to the form once no answer is left for it: by
  // default its close box, which the form then closes by.
  virtual TFormAction UnattendedAction() const { return {TFormAction::CloseBox}; }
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
// and it closes at once as by its close box.
void ShowModal(TForm& form);

// Tests put a runner of their own in place; null restores the real one.
using TModalRunner = std::function<void(TForm&)>;
void SetModalRunner(TModalRunner runner);

// An action as the words of a line, UTF-8: "click <caption>", "select <control> <row>",
// "double <control> <row>", "empty <control>", "tab <page>", "set <control> <value>",
// "choose <control> <item>", "check <control>", "type <control> <text>",
// "menu <caption>", "key <letter>" (with Ctrl), "close". A caption and a typed text run
// to the end of the line. False when the words make no action.
bool ParseFormAction(std::string_view utf8Words, TFormAction& action);
std::string FormActionText(const TFormAction& action);

// A running form as a test drives it, once per frame.
class TFormSession {
 public:
  virtual ~TFormSession() = default;
  // Moves the mouse to the button's centre and clicks it; false when no button of
  // that caption was drawn in the last frame.
  virtual bool ClickButton(std::string_view sjisCaption) = 0;
  // Text typed on the keyboard, into whichever field has the focus.
  virtual void TypeText(std::string_view utf8) = 0;
  // Does the action in the next frame as the player would: the control's value moves
  // and its handler runs after that frame. A button is clicked with the mouse and a
  // shortcut pressed on the keyboard; the other actions reach their control directly.
  // False when no control of that name and kind was drawn in the last frame, when it
  // was disabled, or when the row, item or page does not exist.
  virtual bool Act(const TFormAction& action) = 0;
  // By hand: the mouse moved onto a control (a button or check box by its caption or
  // name, a list's row, row -2 a list's space below its rows, a page's tab by its
  // caption) and pressed there; clicks 2 makes the press a double click. False when
  // that place was not drawn in the last frame.
  virtual bool PressControl(std::string_view sjisName, int32_t row = -1, int32_t clicks = 1) = 0;
  virtual bool SaveScreenshot(const std::filesystem::path& png) = 0;
  virtual int32_t Frame() const = 0;
  virtual std::vector<std::string> ButtonCaptions() const = 0;  // Shift-JIS
  virtual std::vector<std::string> Texts() const = 0;           // labels and lines
  // The texts as the player reads them: one entry for each line on screen, long
  // lines wrapped inside their box, a list's rows as far as they show inside it.
  virtual std::vector<std::string> ShownLines() const = 0;
  // False for a control or button drawn disabled, or not drawn in the last frame.
  virtual bool IsEnabled(std::string_view sjisNameOrCaption) const = 0;
  // A list's rows, a combo box's items or a menu's items, as drawn in the last frame.
  virtual std::vector<std::string> Rows(std::string_view sjisName) const = 0;
  // What a control shows: a list's selected row, the page, a position or an item
  // index in decimal; "1" or "0" for a check box; the text of a field or an editor.
  virtual std::string Value(std::string_view sjisName) const = 0;
  virtual bool InMainWindow() const = 0;

  bool SelectRow(std::string_view name, int32_t row) {
    return Act({TFormAction::Select, S(name), row});
  }
  bool DoubleClickRow(std::string_view name, int32_t row) {
    return Act({TFormAction::DoubleClick, S(name), row});
  }
  bool PressListSpace(std::string_view name) { return Act({TFormAction::PressEmpty, S(name)}); }
  bool PickTab(int32_t page) { return Act({TFormAction::Tab, {}, page}); }
  bool SetPosition(std::string_view name, int32_t position) {
    return Act({TFormAction::Set, S(name), position});
  }
  bool ChooseItem(std::string_view name, int32_t item) {
    return Act({TFormAction::Choose, S(name), item});
  }
  bool ToggleCheck(std::string_view name) { return Act({TFormAction::Check, S(name)}); }
  bool TypeInto(std::string_view name, std::string_view utf8) {
    return Act({TFormAction::Type, S(name), 0, S(utf8)});
  }
  bool ChooseMenuItem(std::string_view caption) { return Act({TFormAction::Menu, S(caption)}); }
  bool PressShortcut(int32_t virtualKey) { return Act({TFormAction::Shortcut, {}, virtualKey}); }

 private:
  static std::string S(std::string_view v) { return std::string(v); }
};
using TFormFrameHook = std::function<void(TFormSession&)>;
void SetFormFrameHook(TFormFrameHook hook);

// Runs a form with no display, for runs without a person: the form is drawn, then each
// action that next gives is done as the player would (its handlers run after the
// drawing) and the form drawn again, until it closes; when next gives none the form
// closes by its close box. report receives the form's lines (UTF-8) when it is shown,
// then a line for each action done or refused.
void RunFormByActions(TForm& form, const std::function<bool(TFormAction&)>& next,
                      const std::function<void(std::string_view)>& report);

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

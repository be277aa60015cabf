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
  void Close() { closed_ = true; }
  void Reopen() { closed_ = false; }
  bool Closed() const { return closed_; }

 private:
  bool closed_ = false;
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

// The font file the forms draw Japanese with; empty when none was found.
std::string FormFontFile();

}  // namespace vek

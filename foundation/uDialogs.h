// The four modal dialogs: one button, Yes/No, the exit question and text input.
// Each form is a model (its controls' values and handlers) with a thin view; the
// texts are Shift-JIS and expand "%%%app" (the application title) and "%%%n".
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/uStreams.h"
#include "platform/Forms.h"

namespace vek {

class TSerializer;

std::string ExpandAppTitle(std::string_view text);
// The title of the one-button and Yes/No boxes: "%%%app" when empty, expanded.
std::string DialogTitle(std::string_view title);
// Message lines of the one-button and Yes/No boxes: "%%%app" expanded, "%%%n" a
// line break, empty lines kept.
std::vector<std::string> DialogMessageLines(std::string_view message);
// A text of the exit box: "%%%app", then "%%%n" as LF CR.
std::string ExitBoxText(std::string_view text);
// Lines of a text whose breaks are CR LF, LF CR, LF or CR, each one break.
std::vector<std::string> DisplayLines(std::string_view text);

class TDialog1Button : public TForm {
 public:
  TDialog1Button();
  std::string FormCaption;
  std::vector<std::string> Memo1;
  std::string Button1;

  void Button1Click() { Close(); }

  std::string Caption() const override { return FormCaption; }
  int32_t Width() const override { return 440; }
  int32_t Height() const override { return 160; }
  void Draw(TFormUi& ui) override;
};

class TDialog2Button : public TForm {
 public:
  TDialog2Button();
  std::string FormCaption;
  std::vector<std::string> Memo1;
  std::string Button1, Button2;
  int32_t Result = 0;  // closing the window otherwise answers No

  void Button1Click();
  void Button2Click();

  std::string Caption() const override { return FormCaption; }
  int32_t Width() const override { return 440; }
  int32_t Height() const override { return 160; }
  void Draw(TFormUi& ui) override;
};

class TExitDialog : public TForm {
 public:
  TExitDialog();
  std::string FormCaption;
  std::string Label1;
  std::string Button1, Button2, Button3;  // return to title, cancel, quit
  int32_t Result = -1;

  void Button1Click();
  void Button2Click();
  void Button3Click();

  std::string Caption() const override { return FormCaption; }
  int32_t Width() const override { return 425; }
  int32_t Height() const override { return 110; }
  void Draw(TFormUi& ui) override;
};

class TTextInputDlg : public TForm {
 public:
  TTextInputDlg();
  std::string FormCaption;
  std::string GroupBox1, Label1, Label2, Label3, Label4;
  std::string Edit1;
  bool Edit1Unmappable = false;  // a typed character has no Shift-JIS form
  std::string Button1, Button2;
  bool Confirmed = false;
  int32_t MaxLength = -1;  // bytes; any negative value is no limit

  void FormShow();
  void Button1Click();
  void Button2Click() { Close(); }

  // The refusal an entry gets on OK, empty when it is accepted.
  std::string CheckEntry() const;

  std::string Caption() const override { return FormCaption; }
  int32_t Width() const override { return 460; }
  int32_t Height() const override { return 230; }
  void Draw(TFormUi& ui) override;
};

// The byte-limit and forbidden-character messages of the text input.
std::string LimitMessage(int32_t limit);
const std::string& ForbiddenMessage();
bool HasForbiddenChar(std::string_view sjis);

// A box as a run without a person meets it: every box and question of the program
// reaches the answerer when one is set, instead of being shown. Texts are Shift-JIS,
// expanded as on screen.
struct TUnattendedBox {
  enum TKind : uint8_t { Message, Question, Exit };
  TKind Kind = Message;
  std::vector<std::string> Lines;
  // Message: its button; Question: yes, no; Exit: quit, return to title, cancel.
  std::vector<std::string> Buttons;
};
// The index of the button the run presses.
using TBoxAnswerer = std::function<size_t(const TUnattendedBox&)>;
// Null: the boxes are shown.
void SetBoxAnswerer(TBoxAnswerer answerer);

void ShowOkDialog(std::string_view title, std::string_view message, std::string_view caption);
int32_t ShowYesNoDialog(std::string_view title, std::string_view message,
                        std::string_view yesCaption, std::string_view noCaption);
int32_t ShowExitDialog(std::string_view title, std::string_view message,
                       std::string_view quitCaption, std::string_view returnCaption,
                       std::string_view cancelCaption);

// The script's text dialog settings, saved with the game.
class TVekTextDialog {
 public:
  explicit TVekTextDialog(void* owner = nullptr);
  void* Owner;
  std::string Title, Prompt, Text;
  int32_t MaxLength;

  void Reset();
  void SetTitle(std::string_view text) { Title = std::string(text); }
  void SetPrompt(std::string_view text) { Prompt = std::string(text); }
  void SetText(std::string_view text) { Text = std::string(text); }
  void SetMaxLength(int32_t bytes) { MaxLength = bytes; }
  // True when the player confirmed; Text holds the entry either way.
  bool Execute();
  void SaveState(TStream* stream) const;
  void LoadState(TStream* stream);  // throws EStreamError on a short stream

 private:
  static void SerializeState(TSerializer& io, std::string& title, std::string& prompt,
                             std::string& text, int32_t& maxLength);
};

}  // namespace vek

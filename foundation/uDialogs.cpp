/*
 * Shows message, Yes/No, exit and text-input boxes and returns what was chosen. The Show functions
 * expand the placeholders in their texts, then either hand lines and captions to an installed
 * answerer or fill a form and run it modally. A button handler stores its Result or Confirmed and
 * closes the form, and the caller reads that once ShowModal returns. TVekTextDialog keeps the
 * settings of the text-input form between runs and can save and load them.
 */
#include "foundation/uDialogs.h"

#include <cstdio>
#include <utility>

#include "foundation/Serializer.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"
#include "platform/Window.h"

namespace vek {
namespace {

// Goes left to right and does not look into inserted text again. from must not be empty, or i
// would stand still. Comparing bytes is enough for the "%" marks, since "%" is never the second
// byte of a Shift-JIS character.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.substr(i, from.size()) == from) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string Or(std::string_view text, std::string_view fallback) {
  return std::string(text.empty() ? fallback : text);
}

}  // namespace

std::string ExpandAppTitle(std::string_view text) {
  return ReplaceAll(text, "%%%app", ApplicationTitle());
}

std::string DialogTitle(std::string_view title) {
  return ExpandAppTitle(title.empty() ? "%%%app" : title);
}

std::vector<std::string> DialogMessageLines(std::string_view message) {
  // The message table's texts may name the application in any dialog.
  return SplitLine("", ReplaceAll(ExpandAppTitle(message), "%%%n", "\r\n"), false, false, 0)
      .Lines();
}

// Breaks lines with LF CR where DialogMessageLines uses CR LF; DisplayLines takes either pair as
// one break.
std::string ExitBoxText(std::string_view text) {
  return ReplaceAll(ExpandAppTitle(text), "%%%n", "\n\r");
}

std::vector<std::string> DisplayLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // Only two different characters pair up: CR LF is one break, while LF LF is two and leaves
      // an empty line between.
      char other = c == '\r' ? '\n' : '\r';
      i += (i + 1 < text.size() && text[i + 1] == other) ? 2 : 1;
      lines.emplace_back();
      continue;
    }
    size_t n = SjisCharLen(text, i);
    lines.back().append(text.substr(i, n));
    i += n;
  }
  return lines;
}

// ---------------------------------------------------------------- one button

TDialog1Button::TDialog1Button() : FormCaption(Sjis(u8"確認")), Button1(Sjis(u8"ＯＫ")) {}

void TDialog1Button::Draw(TFormUi& ui) {
  ui.Memo(Memo1, Width() - 16, Height() - 60);
  ui.Bevel();
  ui.Button(
      Button1, [this] { Button1Click(); }, true);
}

// ---------------------------------------------------------------- Yes/No

TDialog2Button::TDialog2Button() : FormCaption(Sjis(u8"確認")), Button1("Yes"), Button2("No") {}

void TDialog2Button::Button1Click() {
  Result = 1;
  Close();
}

void TDialog2Button::Button2Click() {
  Result = 0;
  Close();
}

void TDialog2Button::Draw(TFormUi& ui) {
  ui.Memo(Memo1, Width() - 16, Height() - 60);
  ui.Bevel();
  ui.Button(
      Button1, [this] { Button1Click(); }, true);
  ui.SameLine();
  ui.Button(Button2, [this] { Button2Click(); });
}

// ---------------------------------------------------------------- exit

TExitDialog::TExitDialog()
    : FormCaption(Sjis(u8"終了しますか？")),
      Label1(Sjis(u8"現在のゲーム内容が失われますがよろしいですか？")),
      Button1(Sjis(u8"タイトルに戻る")),
      Button2(Sjis(u8"キャンセル")),
      Button3(Sjis(u8"ゲームの終了")) {}

// Result is 0 for the return to the title, -1 for cancel and 1 for quitting; ShowExitDialog gives
// the same numbers for an answerer's choice.
void TExitDialog::Button1Click() {
  Result = 0;
  Close();
}
void TExitDialog::Button2Click() {
  Result = -1;
  Close();
}
void TExitDialog::Button3Click() {
  Result = 1;
  Close();
}

void TExitDialog::Draw(TFormUi& ui) {
  ui.LabelBox(DisplayLines(Label1), 409, 65);
  ui.Bevel();
  ui.Button(Button1, [this] { Button1Click(); });
  ui.SameLine();
  ui.Button(
      Button2, [this] { Button2Click(); }, true);
  ui.SameLine();
  ui.Button(Button3, [this] { Button3Click(); });
}

// ---------------------------------------------------------------- text input

TTextInputDlg::TTextInputDlg()
    : FormCaption(Sjis(u8"テキスト入力")),
      GroupBox1(Sjis(u8"文字を入力してください")),
      Label1(Sjis(u8"入力してください")),
      Label2(Sjis(u8"[注意] 外字、制御文字、以下の文字は使用できません。")),
      Label3("\"  ,  \\  {  }"),
      Label4(Sjis(u8"最大16文字まで")),
      Button1(Sjis(u8"ＯＫ")),
      Button2(Sjis(u8"キャンセル")) {}

// limit counts bytes, so double-byte characters get half of it, rounded down: 16 gives 16 and 8,
// 15 gives 15 and 7.
std::string LimitMessage(int32_t limit) {
  char buf[256];
  std::snprintf(buf, sizeof buf, Sjis(u8"最大%d文字(2バイト文字は%d文字)までです。").c_str(), limit,
                limit / 2);
  return buf;
}

const std::string& ForbiddenMessage() {
  return Sjis(u8"使用禁止文字が含まれています。");
}

bool HasForbiddenChar(std::string_view sjis) {
  for (size_t i = 0; i < sjis.size();) {
    // Steps by whole characters because a second byte may equal the backslash, as in the character
    // 0x95 0x5C, and must not be refused.
    size_t n = SjisCharLen(sjis, i);
    if (n == 1) {
      // Unsigned, so that half-width katakana from 0xA1 up do not turn negative and count as
      // control characters.
      auto c = static_cast<uint8_t>(sjis[i]);
      if (c < 0x20 || c == '"' || c == ',' || c == '\\' || c == '{' || c == '}') return true;
    }
    i += n;
  }
  return false;
}

// Needs MaxLength set first, as the label is made from it; a negative value means no limit and
// leaves the label blank.
void TTextInputDlg::FormShow() {
  Confirmed = false;
  if (MaxLength < 0) {
    Label4.clear();
  } else {
    char buf[256];
    std::snprintf(buf, sizeof buf, Sjis(u8"最大%d文字(２バイト文字は%d文字)までです。").c_str(),
                  MaxLength, MaxLength / 2);
    Label4 = buf;
  }
}

std::string TTextInputDlg::CheckEntry() const {
  // Measured in bytes: with MaxLength 16, eight double-byte characters pass and nine, 18 bytes,
  // are refused. The length is tested first, so an entry that breaks both rules gets the length
  // message.
  if (MaxLength >= 0 && Edit1.size() > static_cast<size_t>(MaxLength))
    return LimitMessage(MaxLength);
  if (Edit1Unmappable || HasForbiddenChar(Edit1)) return ForbiddenMessage();
  return {};
}

void TTextInputDlg::Button1Click() {
  std::string refusal = CheckEntry();
  if (!refusal.empty()) {
    // The form stays open after the message so that the user can correct the entry; Confirmed
    // stays false.
    ShowOkDialog("", refusal, "");
    return;
  }
  Confirmed = true;
  Close();
}

void TTextInputDlg::Draw(TFormUi& ui) {
  ui.BeginGroup(GroupBox1, Height() - 70);
  ui.Label(Label1);
  ui.Edit(Edit1, Edit1Unmappable);
  ui.Label(Label2);
  ui.Label(Label3);
  ui.Label(Label4);
  ui.EndGroup();
  ui.Button(
      Button1, [this] { Button1Click(); }, true);
  ui.SameLine();
  ui.Button(Button2, [this] { Button2Click(); });
}

// ---------------------------------------------------------------- the calls

namespace {

// While this holds no function, the Show calls open real windows; SetBoxAnswerer with an empty one
// returns to that state.
TBoxAnswerer& BoxAnswerer() {
  static TBoxAnswerer answerer;
  return answerer;
}

}  // namespace

void SetBoxAnswerer(TBoxAnswerer answerer) {
  BoxAnswerer() = std::move(answerer);
}

void ShowOkDialog(std::string_view title, std::string_view message, std::string_view caption) {
  if (message.empty()) return;
  if (BoxAnswerer()) {
    BoxAnswerer()({TUnattendedBox::Message, DialogMessageLines(message), {Or(caption, "OK")}});
    return;
  }
  TDialog1Button form;
  form.FormCaption = DialogTitle(title);
  form.Memo1 = DialogMessageLines(message);
  form.Button1 = Or(caption, "OK");
  ShowModal(form);
}

int32_t ShowYesNoDialog(std::string_view title, std::string_view message,
                        std::string_view yesCaption, std::string_view noCaption) {
  // No message means no question: the answer is Yes.
  if (message.empty()) return 1;
  if (BoxAnswerer()) {
    const size_t pressed = BoxAnswerer()({TUnattendedBox::Question,
                                          DialogMessageLines(message),
                                          {Or(yesCaption, "Yes"), Or(noCaption, "No")}});
    return pressed == 0 ? 1 : 0;
  }
  TDialog2Button form;
  form.FormCaption = DialogTitle(title);
  form.Memo1 = DialogMessageLines(message);
  form.Button1 = Or(yesCaption, "Yes");
  form.Button2 = Or(noCaption, "No");
  ShowModal(form);
  return form.Result;
}

int32_t ShowExitDialog(std::string_view title, std::string_view message,
                       std::string_view quitCaption, std::string_view returnCaption,
                       std::string_view cancelCaption) {
  // Without a message nothing is shown and the result is 1, quit.
  if (message.empty()) return 1;
  if (BoxAnswerer()) {
    const size_t pressed =
        BoxAnswerer()({TUnattendedBox::Exit,
                       DialogMessageLines(message),
                       {ExitBoxText(Or(quitCaption, "Yes")), ExitBoxText(Or(returnCaption, "No")),
                        ExitBoxText(Or(cancelCaption, "Cancel"))}});
    // Maps button indexes in the order of the captions above: 0 quit, 1 return, anything else
    // cancel.
    return pressed == 0 ? 1 : pressed == 1 ? 0 : -1;
  }
  TExitDialog form;
  form.FormCaption = ExitBoxText(Or(title, "%%%app"));
  form.Label1 = ExitBoxText(message);
  // Captions go to the buttons by meaning, not by number: on the form Button3 quits, Button1
  // returns and Button2 cancels.
  form.Button3 = ExitBoxText(Or(quitCaption, "Yes"));
  form.Button1 = ExitBoxText(Or(returnCaption, "No"));
  form.Button2 = ExitBoxText(Or(cancelCaption, "Cancel"));
  ShowModal(form);
  return form.Result;
}

// ---------------------------------------------------------------- TVekTextDialog

TVekTextDialog::TVekTextDialog(void* owner) : Owner(owner) {
  Reset();
}

// Also run by the constructor, so a reset dialog has the settings of a new one; MaxLength -1 means
// no limit.
void TVekTextDialog::Reset() {
  Title = Sjis(u8"テキスト入力ダイアログ");
  Prompt = Sjis(u8"入力してください。");
  Text.clear();
  MaxLength = -1;
}

bool TVekTextDialog::Execute() {
  TTextInputDlg form;
  form.Edit1 = Text;
  form.GroupBox1 = Title;
  form.FormCaption = Title;
  form.Label1 = Prompt;
  form.MaxLength = MaxLength;
  form.FormShow();
  ShowModal(form);
  // Text takes the edit's content however the form was closed; only the return value tells whether
  // it was confirmed.
  Text = form.Edit1;
  return form.Confirmed;
}

// Saving and loading both go through here, so the field order cannot differ between them; changing
// it would misread streams already stored.
void TVekTextDialog::SerializeState(TSerializer& io, std::string& title, std::string& prompt,
                                    std::string& text, int32_t& maxLength) {
  io.StreamString(title);
  io.StreamString(prompt);
  io.StreamString(text);
  io.Field(maxLength);
}

void TVekTextDialog::SaveState(TStream* stream) const {
  if (!stream) return;
  auto& self = const_cast<TVekTextDialog&>(*this);  // saving changes no field
  TSerializer out(*stream, TSerializer::TDirection::Save);
  SerializeState(out, self.Title, self.Prompt, self.Text, self.MaxLength);
}

void TVekTextDialog::LoadState(TStream* stream) {
  if (!stream) return;
  // All or nothing: a short stream leaves the settings as they were.
  std::string title, prompt, text;
  int32_t maxLength = 0;
  TSerializer in(*stream, TSerializer::TDirection::Load);
  SerializeState(in, title, prompt, text, maxLength);
  if (!in.Ok()) throw EStreamError("stream read error");
  Title = std::move(title);
  Prompt = std::move(prompt);
  Text = std::move(text);
  MaxLength = maxLength;
}

}  // namespace vek

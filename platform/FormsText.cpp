// Forms without a display: drawn as lines of text and answered by actions.
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/FormsActing.h"
#include "platform/Sjis.h"

namespace vek {
namespace {

// Draws a form as UTF-8 lines and operates it with actions that can be written as one line of text
// each. ParseFormAction and FormActionText convert between such a line and a TFormAction, both
// using the word table below. RunFormByActions reports the first drawing and then takes actions
// one at a time. An action is checked against the controls of the last drawing, left in Pending
// and taken by its control during the next one. The handlers queued there run after that frame,
// and the form is drawn again so that the next check sees their effect.
struct TActionWord {
  const char* word;
  TFormAction::TKind kind;
};
// Read both ways, from word to kind and from kind to word, so words and kinds must both stay
// unique.
constexpr TActionWord kWords[] = {
    {"click", TFormAction::Click},
    {"select", TFormAction::Select},
    {"double", TFormAction::DoubleClick},
    {"empty", TFormAction::PressEmpty},
    {"tab", TFormAction::Tab},
    {"set", TFormAction::Set},
    {"choose", TFormAction::Choose},
    {"check", TFormAction::Check},
    {"type", TFormAction::Type},
    {"menu", TFormAction::Menu},
    {"key", TFormAction::Shortcut},
    {"close", TFormAction::CloseBox},
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The next word of text, leaving text after the one space or tab that ends it.
std::string_view NextWord(std::string_view& text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  size_t j = i;
  while (j < text.size() && !IsSpace(text[j])) ++j;
  std::string_view word = text.substr(i, j - i);
  // Only one separator is dropped, so further spaces belong to what follows: after the name in
  // "type Memo  hi" the rest is " hi". At the end of the text there is no separator to drop.
  text.remove_prefix(j < text.size() ? j + 1 : j);
  return word;
}

std::string_view Trim(std::string_view t) {
  while (!t.empty() && IsSpace(t.front())) t.remove_prefix(1);
  while (!t.empty() && IsSpace(t.back())) t.remove_suffix(1);
  return t;
}

bool Integer(std::string_view w, int32_t& out) {
  if (w.empty()) return false;
  auto r = std::from_chars(w.data(), w.data() + w.size(), out);
  // The whole word must be a number in range: "-1" passes, "12x" and "+1" do not. out may have
  // been written even when the result is false.
  return r.ec == std::errc() && r.ptr == w.data() + w.size();
}

// A form's controls as lines: one line of its texts and captions, then a line for
// each list row and each line of an editor.
class TTextFormUi : public TActingUi {
 public:
  std::string line;                // UTF-8
  std::vector<std::string> extra;  // UTF-8, "<control> <row>: <text>"

  // Leaves shownPage_ alone, so a page set by ShowPage stays in force across frames until it is
  // set back to -1.
  void Reset() {
    BeginFrame();
    line.clear();
    extra.clear();
    menu_ = -1;
  }
  // Draws this page of the form's tabs instead of its open one, which stays open (-1:
  // the open page).
  void ShowPage(int32_t page) { shownPage_ = page; }

  void Label(std::string_view text) override {
    // Texts keeps the Shift-JIS form, while the printed line takes UTF-8.
    Texts.emplace_back(text);
    Token(SjisToUtf8(text));
  }
  void LabelBox(const std::vector<std::string>& lines, int32_t, int32_t) override {
    for (const auto& l : lines) Label(l);
  }
  void Memo(const std::vector<std::string>& lines, int32_t, int32_t) override {
    for (const auto& l : lines) Label(l);
  }
  void Bevel() override {}
  void BeginGroup(std::string_view caption, int32_t) override { Label(caption); }
  void EndGroup() override {}
  void SameLine() override {}

  void Button(std::string_view caption, std::function<void()> onClick, bool) override {
    // The flag is copied at once instead of holding the record, whose reference may not outlive
    // the next one added to Controls.
    bool enabled = Record(TControlKind::Button, caption).Enabled;
    Token("[" + SjisToUtf8(caption) + (enabled ? "]" : " (disabled)]"));
    if (Take(TFormAction::Click, caption)) Queue(std::move(onClick));
  }

  void Edit(std::string& sjisText, bool& unmappable) override {
    // The name comes from a count of the edits drawn so far, so this must be called exactly once
    // for each edit, in drawing order.
    std::string name = NextEditName();
    // The action is applied before the value is recorded and printed, so this frame already shows
    // the new text. The other controls that hold a value keep the same order.
    EditAction(name, sjisText, unmappable);
    Record(TControlKind::Edit, name).Value = sjisText;
    Texts.push_back(sjisText);
    Token(SjisToUtf8(sjisText));
  }

  void ListBox(std::string_view name, const std::vector<std::string>& rows, int32_t& selected,
               int32_t, int32_t, std::function<void()> onClick, std::function<void()> onDoubleClick,
               std::function<void()> onEmptyPress) override {
    ListActions(name, rows.size(), selected, onClick, onDoubleClick, onEmptyPress);
    TControlRecord& r = Record(TControlKind::List, name);
    r.Rows = rows;
    r.Value = std::to_string(selected);
    // Rows are numbered from 0, the same numbering that "select" and "double" use.
    for (size_t i = 0; i < rows.size(); ++i)
      extra.push_back(SjisToUtf8(name) + " " + std::to_string(i) + ": " + SjisToUtf8(rows[i]));
  }

  bool BeginTabs(std::string_view name, int32_t& active, std::function<void()> onChange) override {
    // A tab action names no control, only a page. Asking for the page that is already open uses
    // the action up without queuing the handler.
    if (auto a = Take(TFormAction::Tab, {}); a && a->Value != active) {
      active = a->Value;
      Queue(std::move(onChange));
    }
    // Records the form's own open page even while ShowPage draws another one; RunFormByActions
    // reads it to tell which pages are the others.
    Record(TControlKind::Tabs, name).Value = std::to_string(active);
    active_ = shownPage_ >= 0 ? shownPage_ : active;
    return true;
  }
  bool Tab(std::string_view caption, int32_t index) override {
    // Recorded before the page test, so the tabs of closed pages can be found too. Just the page
    // being drawn prints its caption and returns true.
    Record(TControlKind::Tab, caption).Index = index;
    if (index != active_) return false;
    Token("<" + SjisToUtf8(caption) + ">");
    return true;
  }

  void TrackBar(std::string_view name, int32_t& position, int32_t min, int32_t max,
                std::function<void()> onChange) override {
    PositionAction(name, position, min, max, onChange);
    Ranged(TControlKind::TrackBar, name, position, min, max);
  }
  void ScrollBar(std::string_view name, int32_t& position, int32_t max, bool, int32_t,
                 std::function<void()> onChange) override {
    PositionAction(name, position, 0, max, onChange);
    Ranged(TControlKind::ScrollBar, name, position, 0, max);
  }

  void ComboBox(std::string_view name, const std::vector<std::string>& items, int32_t& index,
                std::function<void()> onChange) override {
    ComboAction(name, items.size(), index, onChange);
    TControlRecord& r = Record(TControlKind::Combo, name);
    r.Rows = items;
    r.Value = std::to_string(index);
    // An index outside the items, such as -1, prints nothing after the "=".
    bool shown = index >= 0 && static_cast<size_t>(index) < items.size();
    Token(SjisToUtf8(name) + "=" + (shown ? SjisToUtf8(items[index]) : ""));
  }

  void CheckBox(std::string_view name, std::string_view caption, bool& checked,
                std::function<void()> onChange) override {
    CheckAction(name, checked, onChange);
    Record(TControlKind::Check, name).Value = checked ? "1" : "0";
    Token((checked ? "[x] " : "[ ] ") + SjisToUtf8(caption));
  }

  void TextField(std::string_view name, std::string& sjisText, bool password,
                 std::function<void()> onChange) override {
    FieldAction(name, sjisText, onChange);
    // One star per character, not per byte: two kanji take four bytes and show as "**". The record
    // and Texts get the stars as well.
    std::string shown =
        password ? std::string(SjisCharsBefore(sjisText, sjisText.size()), '*') : sjisText;
    Record(TControlKind::Field, name).Value = shown;
    Texts.push_back(shown);
    Token(SjisToUtf8(name) + "=" + SjisToUtf8(shown));
  }

  void ColorLabel(std::string_view text, uint32_t) override { Label(text); }

  bool BeginMenuBar() override { return true; }
  bool BeginMenu(std::string_view caption) override {
    Record(TControlKind::Menu, caption);
    // An index rather than a pointer, because each item recorded later may move the contents of
    // Controls.
    menu_ = static_cast<int32_t>(Controls.size()) - 1;
    return true;
  }
  void MenuItem(std::string_view caption, std::string_view,
                std::function<void()> onClick) override {
    // An item drawn outside a menu still gets its own record but is added to no menu's rows.
    if (menu_ >= 0) Controls[static_cast<size_t>(menu_)].Rows.emplace_back(caption);
    Record(TControlKind::MenuItem, caption);
    MenuItemAction(caption, onClick);
  }
  void EndMenu() override { menu_ = -1; }

  void CtrlShortcut(int32_t virtualKey, std::function<void()> onPress) override {
    // Shortcuts share the empty name and are told apart by key alone, which is why Take is given
    // the key as its value.
    Record(TControlKind::Shortcut, {}).Index = virtualKey;
    if (Take(TFormAction::Shortcut, {}, virtualKey)) Queue(std::move(onPress));
  }

  void TextEditor(std::string_view name, std::string& sjisText, int32_t& caret, const TEditorLook&,
                  int32_t, int32_t, std::function<void()> onEdit,
                  std::function<void()> onCaret) override {
    EditorAction(name, sjisText, caret, onEdit, onCaret);
    Record(TControlKind::Editor, name).Value = sjisText;
    // With one kind of line break left, a search for LF is enough. An LF byte is never the second
    // byte of a Shift-JIS character.
    std::string text = BreaksToLf(sjisText);
    size_t start = 0, row = 0;
    // "a", an empty line and "b" give rows 0, 1 and 2. A break at the very end adds no empty row,
    // and an empty text prints none.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      extra.push_back(SjisToUtf8(name) + " " + std::to_string(row++) + ": " +
                      SjisToUtf8(std::string_view(text).substr(start, end - start)));
      start = end + 1;
    }
  }

  void StatusBar(const std::vector<std::string>& panels, const std::vector<int32_t>&) override {
    for (const auto& p : panels) Label(p);
  }

 private:
  void Token(const std::string& utf8) {
    // Empty texts are skipped so that they leave no double spaces in the line.
    if (utf8.empty()) return;
    if (!line.empty()) line += ' ';
    line += utf8;
  }
  void Ranged(TControlKind kind, std::string_view name, int32_t position, int32_t min,
              int32_t max) {
    TControlRecord& r = Record(kind, name);
    r.Min = min;
    r.Max = max;
    r.Value = std::to_string(position);
    Token(SjisToUtf8(name) + "=" + r.Value);
  }

  int32_t active_ = 0;
  // The page to draw instead of the open one, or -1 to follow the form.
  int32_t shownPage_ = -1;
  int32_t menu_ = -1;
};

}  // namespace

bool ParseFormAction(std::string_view text, TFormAction& a) {
  std::string_view rest = text;
  std::string_view word = NextWord(rest);
  const TActionWord* found = nullptr;
  for (const auto& w : kWords)
    if (word == w.word) found = &w;
  // An unknown word leaves a untouched. After this point a is overwritten, and it may be half
  // filled when the result is false.
  if (!found) return false;
  a = TFormAction{};
  a.Kind = found->kind;
  auto name = [&] {
    std::string_view n = NextWord(rest);
    a.Control = Utf8ToSjis(n);
    return !n.empty();
  };
  // NextWord has to take the number first; only then does rest hold what follows it, which must be
  // blank.
  auto number = [&] { return Integer(NextWord(rest), a.Value) && Trim(rest).empty(); };
  switch (a.Kind) {
    case TFormAction::Click:
    case TFormAction::Menu:
      // A caption may contain spaces, so it takes the whole rest of the line.
      a.Control = Utf8ToSjis(Trim(rest));
      return !a.Control.empty();
    case TFormAction::Select:
    case TFormAction::DoubleClick:
    case TFormAction::Set:
    case TFormAction::Choose:
      // "set Red 128" gives Control "Red" and Value 128. The name is read first, as both steps
      // consume rest.
      return name() && number();
    case TFormAction::PressEmpty:
    case TFormAction::Check:
      return name() && Trim(rest).empty();
    case TFormAction::Tab:
      return number();
    case TFormAction::Type:
      if (!name()) return false;
      // The text is kept as UTF-8 with its inner, leading and trailing spaces. Just the line ends
      // are cut off, and a text that is empty after that is refused.
      a.Text = std::string(rest);
      while (!a.Text.empty() && (a.Text.back() == '\r' || a.Text.back() == '\n')) a.Text.pop_back();
      return !a.Text.empty();
    case TFormAction::Shortcut: {
      std::string_view k = NextWord(rest);
      // Takes a single ASCII letter in either case and stores its capital: "key s" gives 'S',
      // which is 83.
      if (k.size() != 1 || !Trim(rest).empty()) return false;
      char c = k[0];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c < 'A' || c > 'Z') return false;
      a.Value = c;
      return true;
    }
    case TFormAction::CloseBox:
      return Trim(rest).empty();
  }
  return false;
}

std::string FormActionText(const TFormAction& a) {
  std::string word;
  for (const auto& w : kWords)
    if (w.kind == a.Kind) word = w.word;
  // Control is Shift-JIS and needs converting, unlike Text, which is added below as it stands.
  std::string control = SjisToUtf8(a.Control);
  switch (a.Kind) {
    case TFormAction::Click:
    case TFormAction::Menu:
    case TFormAction::PressEmpty:
    case TFormAction::Check:
      return word + " " + control;
    case TFormAction::Select:
    case TFormAction::DoubleClick:
    case TFormAction::Set:
    case TFormAction::Choose:
      return word + " " + control + " " + std::to_string(a.Value);
    case TFormAction::Tab:
      return word + " " + std::to_string(a.Value);
    case TFormAction::Type:
      return word + " " + control + " " + a.Text;
    case TFormAction::Shortcut:
      return word + " " + std::string(1, static_cast<char>(a.Value));
    case TFormAction::CloseBox:
      return word;
  }
  return word;
}

void RunFormByActions(TForm& form, const std::function<bool(TFormAction&)>& next,
                      const std::function<void(std::string_view)>& report) {
  TTextFormUi ui;
  const std::string caption = SjisToUtf8(form.Caption());
  // A full frame: the controls of the last one are forgotten and the form gets its timer step
  // before it draws.
  auto draw = [&] {
    ui.Reset();
    form.SetActive(true);
    form.Tick(TimeGetTime());
    form.Draw(ui);
  };
  auto say = [&](const std::string& text) { report("form " + caption + ": " + text); };
  draw();
  say(ui.line);
  for (const auto& e : ui.extra) report("form " + caption + " " + e);
  // The other pages of a form with tabs are printed too, each after the tab line that
  // opens it, so that their controls can be found before a line turns to them.
  std::vector<int32_t> otherPages;
  // The tabs record comes before the records of its pages, so open is set by the time they are
  // compared with it. The page numbers are gathered first because drawing a page replaces
  // Controls.
  int32_t open = 0;
  for (const auto& c : ui.Controls) {
    if (c.Kind == TControlKind::Tabs) open = std::atoi(c.Value.c_str());
    if (c.Kind == TControlKind::Tab && c.Index != open) otherPages.push_back(c.Index);
  }
  for (int32_t page : otherPages) {
    // These drawings skip Tick, so printing the other pages does not advance the form's time.
    ui.Reset();
    ui.ShowPage(page);
    form.Draw(ui);
    report("form " + caption + " tab " + std::to_string(page) + ": " + ui.line);
    for (const auto& e : ui.extra) report("form " + caption + " " + e);
  }
  if (!otherPages.empty()) {
    // Without this, the first action would be checked against the last page printed instead of the
    // open one.
    ui.ShowPage(-1);
    ui.Reset();
    form.Draw(ui);  // the first action goes to the controls of the open page
  }
  while (!form.Closed()) {
    TFormAction action;
    // When the actions run out, the form is closed as if by its close box, so the loop cannot wait
    // for more.
    if (!next(action)) {
      say("closed by its close box");
      form.CloseByWindow();
      break;
    }
    if (action.Kind == TFormAction::CloseBox) {
      say(FormActionText(action));
      form.CloseByWindow();
      break;
    }
    // Nothing has changed after a refusal, so the last drawing stays valid and the next action is
    // read without a new one.
    if (!ui.Accepts(action)) {
      say("cannot " + FormActionText(action));
      continue;
    }
    say(FormActionText(action));
    // One action per frame. It is cleared after the drawing so that an action no control took
    // cannot reach a later frame.
    ui.Pending = {action};
    draw();
    ui.Pending.clear();
    for (auto& handler : ui.TakeHandlers()) {
      // A handler may close the form, and those queued behind it are then dropped.
      if (form.Closed()) break;
      handler();
    }
    // The handlers may have changed the controls, and the next Accepts must judge by the new ones.
    if (!form.Closed()) draw();
  }
  // A form that refuses its close box would wait for ever for a person.
  if (!form.Closed()) form.Close();
}

}  // namespace vek

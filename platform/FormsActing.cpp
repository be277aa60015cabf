/*
 * Applies queued form actions to a form's controls as a player's input would, working from a
 * record of the controls drawn in the frame. BeginFrame empties that record, Record refills it as
 * the form draws, and Accepts judges an action against it. During drawing the action helpers claim
 * matching entries from Pending through Take, change the caller's value in place and queue the
 * handler. TakeHandlers then hands the queue over, to be run after drawing. Texts are walked by
 * Shift-JIS character, so a two-byte character is never split.
 */
#include "platform/FormsActing.h"

#include <algorithm>

#include "platform/Sjis.h"
#include "platform/SjisLead.h"

namespace vek {

// ---------------------------------------------------------------- text helpers

namespace {

// The length of the UTF-8 sequence that starts with b (1 for a stray byte).
size_t Utf8Length(unsigned char b) {
  return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

}  // namespace

// Builds the UTF-8 form by hand and lets the converter decide. U+3042, for example, becomes E3 81
// 82.
bool HasSjisForm(char32_t c) {
  if (c < 0x80) return true;
  std::string utf8;
  if (c < 0x800) {
    utf8 = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    utf8 = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  } else {
    return false;  // nothing beyond the basic plane has a code page 932 form
  }
  std::string sjis;
  return TryUtf8ToSjis(utf8, sjis);
}

// The result is still UTF-8, holding only characters that convert, so a later conversion to
// Shift-JIS has nothing to replace.
std::string KeepSjisChars(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    // The cap keeps a sequence cut off at the end of the text from reaching past it.
    size_t n = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    std::string_view one = utf8.substr(i, n);
    std::string sjis;
    if (TryUtf8ToSjis(one, sjis)) out.append(one);
    i += n;
  }
  return out;
}

// Gives each line break one byte, so that it counts as one character: "a\r\nb\rc" becomes
// "a\nb\nc".
std::string BreaksToLf(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size());
  for (size_t i = 0; i < sjis.size(); ++i) {
    char c = sjis[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < sjis.size() && sjis[i + 1] == '\n') ++i;
    } else if (IsSJISLeadByte(c) && i + 1 < sjis.size()) {
      out += c;
      out += sjis[++i];
    } else {
      out += c;
    }
  }
  return out;
}

// Expects breaks already reduced to LF by BreaksToLf; a CR LF passed in would come out as CR CR
// LF.
std::string BreaksToCrLf(std::string_view sjisLf) {
  std::string out;
  out.reserve(sjisLf.size() + sjisLf.size() / 16);
  for (size_t i = 0; i < sjisLf.size(); ++i) {
    char c = sjisLf[i];
    if (c == '\n') {
      out += "\r\n";
    } else if (IsSJISLeadByte(c) && i + 1 < sjisLf.size()) {
      out += c;
      out += sjisLf[++i];
    } else {
      out += c;
    }
  }
  return out;
}

// Counts characters that start before the byte offset. With the bytes 82 A0 62, offsets 1 and 2
// both give 1, and 3 gives 2.
int32_t SjisCharsBefore(std::string_view sjis, size_t bytes) {
  int32_t n = 0;
  for (size_t i = 0; i < sjis.size() && i < bytes; ++n)
    i += IsSJISLeadByte(sjis[i]) && i + 1 < sjis.size() ? 2 : 1;
  return n;
}

// The inverse of SjisCharsBefore. A count past the end gives the text's size, and zero or less
// gives 0.
size_t SjisOffsetOfChar(std::string_view sjis, int32_t chars) {
  size_t i = 0;
  for (int32_t n = 0; n < chars && i < sjis.size(); ++n)
    i += IsSJISLeadByte(sjis[i]) && i + 1 < sjis.size() ? 2 : 1;
  return i;
}

// ---------------------------------------------------------------- TActingUi

void TActingUi::BeginFrame() {
  // Pending and the queued handlers are left alone, so an action can wait for a frame that draws
  // its control.
  Controls.clear();
  Texts.clear();
  disabledStack_.clear();
  disabledDepth_ = 0;
  editCount_ = 0;
}

std::vector<std::function<void()>> TActingUi::TakeHandlers() {
  auto out = std::move(handlers_);
  handlers_.clear();
  return out;
}

void TActingUi::BeginDisabled(bool disabled) {
  // False is pushed too, so each EndDisabled undoes its own BeginDisabled; only true entries count
  // towards the depth.
  disabledStack_.push_back(disabled);
  if (disabled) ++disabledDepth_;
}

void TActingUi::EndDisabled() {
  if (disabledStack_.empty()) return;
  if (disabledStack_.back()) --disabledDepth_;
  disabledStack_.pop_back();
}

// Null handlers are dropped here, so the helpers can pass on whatever the form gave them.
void TActingUi::Queue(std::function<void()> handler) {
  if (handler) handlers_.push_back(std::move(handler));
}

TControlRecord& TActingUi::Record(TControlKind kind, std::string_view name) {
  TControlRecord& r = Controls.emplace_back();
  r.Kind = kind;
  r.Name = std::string(name);
  r.Enabled = !Disabled();
  return r;
}

// Edits are numbered in drawing order from Edit1 in each frame, so a form that draws the same
// edits in the same order keeps their names.
std::string TActingUi::NextEditName() {
  return "Edit" + std::to_string(++editCount_);
}

const TControlRecord* TActingUi::Find(TControlKind kind, std::string_view name) const {
  for (const auto& c : Controls)
    if (c.Kind == kind && c.Name == name) return &c;
  return nullptr;
}

const TControlRecord* TActingUi::FindAny(std::string_view name) const {
  for (const auto& c : Controls)
    if (c.Name == name) return &c;
  return nullptr;
}

// Only checks, changing nothing. A Set or Choose to the value already shown is accepted here,
// though its helper then queues no handler.
bool TActingUi::Accepts(const TFormAction& a) const {
  auto enabled = [&](TControlKind kind) -> const TControlRecord* {
    const TControlRecord* r = Find(kind, a.Control);
    return r && r->Enabled ? r : nullptr;
  };
  auto inRows = [&](const TControlRecord* r) {
    return r && a.Value >= 0 && static_cast<size_t>(a.Value) < r->Rows.size();
  };
  switch (a.Kind) {
    case TFormAction::Click:
      return enabled(TControlKind::Button) != nullptr;
    case TFormAction::Select:
    case TFormAction::DoubleClick:
      return inRows(enabled(TControlKind::List));
    case TFormAction::PressEmpty:
      return enabled(TControlKind::List) != nullptr;
    case TFormAction::Tab:
      return std::any_of(Controls.begin(), Controls.end(), [&](const TControlRecord& c) {
        return c.Kind == TControlKind::Tab && c.Enabled && c.Index == a.Value;
      });
    case TFormAction::Set: {
      // Set serves both kinds of bar, so a scroll bar is looked for when no enabled track bar has
      // the name.
      const TControlRecord* r = enabled(TControlKind::TrackBar);
      if (!r) r = enabled(TControlKind::ScrollBar);
      return r && a.Value >= r->Min && a.Value <= r->Max;
    }
    case TFormAction::Choose:
      return inRows(enabled(TControlKind::Combo));
    case TFormAction::Check:
      return enabled(TControlKind::Check) != nullptr;
    case TFormAction::Type:
      return enabled(TControlKind::Field) || enabled(TControlKind::Edit) ||
             enabled(TControlKind::Editor);
    case TFormAction::Menu:
      return enabled(TControlKind::MenuItem) != nullptr;
    case TFormAction::Shortcut:
      return std::any_of(Controls.begin(), Controls.end(), [&](const TControlRecord& c) {
        return c.Kind == TControlKind::Shortcut && c.Enabled && c.Index == a.Value;
      });
    case TFormAction::CloseBox:
      return true;
  }
  return false;
}

// Removes and returns the first pending match, one for each call, so two Selects on one list need
// two calls. A disabled control takes nothing and its action stays pending.
std::optional<TFormAction> TActingUi::Take(TFormAction::TKind kind, std::string_view name,
                                           std::optional<int32_t> value) {
  if (Disabled()) return std::nullopt;
  for (auto it = Pending.begin(); it != Pending.end(); ++it) {
    if (it->Kind != kind || it->Control != name || (value && it->Value != *value)) continue;
    TFormAction a = std::move(*it);
    Pending.erase(it);
    return a;
  }
  return std::nullopt;
}

// An action whose row does not exist is still used up, but moves nothing. A double click queues
// onClick before onDouble.
void TActingUi::ListActions(std::string_view name, size_t rows, int32_t& selected,
                            const std::function<void()>& onClick,
                            const std::function<void()>& onDouble,
                            const std::function<void()>& onEmpty) {
  auto row = [&](const TFormAction& a) {
    return a.Value >= 0 && static_cast<size_t>(a.Value) < rows;
  };
  if (auto a = Take(TFormAction::Select, name); a && row(*a)) {
    selected = a->Value;
    Queue(onClick);
  }
  if (auto a = Take(TFormAction::DoubleClick, name); a && row(*a)) {
    selected = a->Value;
    Queue(onClick);
    Queue(onDouble);
  }
  if (Take(TFormAction::PressEmpty, name)) Queue(onEmpty);
}

// With a range of 0 to 10 and position 4, a Set to 7 moves it; 4 and 11 are used up without
// effect.
bool TActingUi::PositionAction(std::string_view name, int32_t& position, int32_t min, int32_t max,
                               const std::function<void()>& onChange) {
  auto a = Take(TFormAction::Set, name);
  if (!a || a->Value < min || a->Value > max || a->Value == position) return false;
  position = a->Value;
  Queue(onChange);
  return true;
}

// An index of -1 differs from every valid item, so the first pick always runs onChange.
bool TActingUi::ComboAction(std::string_view name, size_t items, int32_t& index,
                            const std::function<void()>& onChange) {
  auto a = Take(TFormAction::Choose, name);
  if (!a || a->Value < 0 || static_cast<size_t>(a->Value) >= items || a->Value == index)
    return false;
  index = a->Value;
  Queue(onChange);
  return true;
}

bool TActingUi::CheckAction(std::string_view name, bool& checked,
                            const std::function<void()>& onChange) {
  if (!Take(TFormAction::Check, name)) return false;
  checked = !checked;
  Queue(onChange);
  return true;
}

bool TActingUi::FieldAction(std::string_view name, std::string& sjisText,
                            const std::function<void()>& onChange) {
  auto a = Take(TFormAction::Type, name);
  if (!a) return false;
  // Characters without a Shift-JIS form are dropped first; if none remain, the text is unchanged
  // and no handler is queued.
  std::string typed = Utf8ToSjis(KeepSjisChars(a->Text));
  if (typed.empty()) return false;
  sjisText += typed;
  Queue(onChange);
  return true;
}

// Raises unmappable but never clears it, and queues no handler.
bool TActingUi::EditAction(std::string_view name, std::string& sjisText, bool& unmappable) {
  auto a = Take(TFormAction::Type, name);
  if (!a) return false;
  std::string typed;
  // As the keyboard would: a character without a Shift-JIS form stands as "?".
  if (!TryUtf8ToSjis(a->Text, typed)) unmappable = true;
  sjisText += typed;
  return true;
}

// With "ab\r\ncd" and caret 3, typing "X" gives "ab\r\nXcd" and caret 4.
bool TActingUi::EditorAction(std::string_view name, std::string& sjisText, int32_t& caret,
                             const std::function<void()>& onEdit,
                             const std::function<void()>& onCaret) {
  auto a = Take(TFormAction::Type, name);
  if (!a) return false;
  std::string typed = BreaksToLf(Utf8ToSjis(KeepSjisChars(a->Text)));
  if (typed.empty()) return false;
  std::string text = BreaksToLf(sjisText);
  // A negative caret counts as 0 and one past the end inserts at the end.
  size_t at = SjisOffsetOfChar(text, std::max(caret, 0));
  caret = SjisCharsBefore(text, at) + SjisCharsBefore(typed, typed.size());
  text.insert(at, typed);
  // Every break in the text is rewritten as CR LF, not just the typed ones.
  sjisText = BreaksToCrLf(text);
  Queue(onEdit);
  Queue(onCaret);
  return true;
}

bool TActingUi::MenuItemAction(std::string_view caption, const std::function<void()>& onClick) {
  if (!Take(TFormAction::Menu, caption)) return false;
  Queue(onClick);
  return true;
}

}  // namespace vek

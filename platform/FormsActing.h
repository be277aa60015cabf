// What the form layer's views share, inside platform/ only: the controls a frame drew,
// the actions waiting for their controls, and the handlers that run after the frame.
// A control takes an action the way it takes the player's hand: its value moves in
// place and its handler is queued.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Forms.h"

namespace vek {

enum class TControlKind : uint8_t {
  Button,
  Edit,
  List,
  Tabs,
  Tab,
  TrackBar,
  ScrollBar,
  Combo,
  Check,
  Field,
  Menu,
  MenuItem,
  Shortcut,
  Editor,
};

using TBox = std::array<float, 4>;  // x0, y0, x1, y1 in window pixels

struct TControlRecord {
  TControlKind Kind = TControlKind::Button;
  std::string Name;  // Shift-JIS: a name, or a caption for buttons, tabs and menu items
  bool Enabled = true;
  std::vector<std::string> Rows;  // list rows, combo items, a menu's items
  std::string Value;              // as TFormSession::Value gives it
  int32_t Index = 0;              // a tab's page; a shortcut's key
  int32_t Min = 0, Max = 0;       // track bars and scroll bars
  TBox Box{};                     // where a view drew it
  std::vector<TBox> RowBoxes;     // a list's rows
  std::optional<TBox> EmptyBox;   // a list's space below its rows
};

class TActingUi : public TFormUi {
 public:
  // Forgets the last frame's controls and texts.
  void BeginFrame();
  // The handlers the frame queued, in order; the queue is empty afterwards.
  std::vector<std::function<void()>> TakeHandlers();

  // Whether a control drawn in the last frame would take the action.
  bool Accepts(const TFormAction& action) const;
  const TControlRecord* Find(TControlKind kind, std::string_view name) const;
  const TControlRecord* FindAny(std::string_view name) const;  // by name, any kind

  // Actions for the next frame; what no control took is dropped at its end.
  std::vector<TFormAction> Pending;
  std::vector<TControlRecord> Controls;
  std::vector<std::string> Texts;  // Shift-JIS

  void BeginDisabled(bool disabled) override;
  void EndDisabled() override;

 protected:
  bool Disabled() const { return disabledDepth_ > 0; }
  void Queue(std::function<void()> handler);
  // The waiting action of that kind for the named control (and, when given, that
  // value), when the control can take it.
  std::optional<TFormAction> Take(TFormAction::TKind kind, std::string_view name,
                                  std::optional<int32_t> value = std::nullopt);
  TControlRecord& Record(TControlKind kind, std::string_view name);
  // The name an unnamed Edit answers to: Edit1, Edit2... in drawing order.
  std::string NextEditName();

  // The actions each kind of control takes, shared by every view; true when the
  // value moved.
  void ListActions(std::string_view name, size_t rows, int32_t& selected,
                   const std::function<void()>& onClick, const std::function<void()>& onDouble,
                   const std::function<void()>& onEmpty);
  bool PositionAction(std::string_view name, int32_t& position, int32_t min, int32_t max,
                      const std::function<void()>& onChange);
  bool ComboAction(std::string_view name, size_t items, int32_t& index,
                   const std::function<void()>& onChange);
  bool CheckAction(std::string_view name, bool& checked, const std::function<void()>& onChange);
  // Typed text at the end of a field; characters without a Shift-JIS form are refused.
  bool FieldAction(std::string_view name, std::string& sjisText,
                   const std::function<void()>& onChange);
  bool EditAction(std::string_view name, std::string& sjisText, bool& unmappable);
  // Typed text at the caret of an editor.
  bool EditorAction(std::string_view name, std::string& sjisText, int32_t& caret,
                    const std::function<void()>& onEdit, const std::function<void()>& onCaret);
  bool MenuItemAction(std::string_view caption, const std::function<void()>& onClick);

 private:
  std::vector<std::function<void()>> handlers_;
  std::vector<bool> disabledStack_;
  int32_t disabledDepth_ = 0;
  int32_t editCount_ = 0;
};

// Text helpers of the views.
bool HasSjisForm(char32_t c);
// Typed UTF-8 text without the characters that have no Shift-JIS form.
std::string KeepSjisChars(std::string_view utf8);
// Line breaks CR LF, LF or CR as LF (the editors' view), and LF back as CR LF.
std::string BreaksToLf(std::string_view sjis);
std::string BreaksToCrLf(std::string_view sjisLf);
// Characters of a Shift-JIS text before a byte offset, and the byte offset after a
// number of characters (the end when the text is shorter).
int32_t SjisCharsBefore(std::string_view sjis, size_t bytes);
size_t SjisOffsetOfChar(std::string_view sjis, int32_t chars);

}  // namespace vek

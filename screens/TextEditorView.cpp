// The editor's view: menus, their shortcuts, the memo and the status line.
#include "platform/Sjis.h"
#include "screens/TextEditor.h"

namespace vek {

void TTextEditor::Draw(TFormUi& ui) {
  struct TItem {
    const char8_t* caption;
    int32_t key;  // with Ctrl; 0 none
    void (TTextEditor::*click)();
  };
  static const TItem fileItems[] = {{u8"新規", 'N', &TTextEditor::N1Click},
                                    {u8"開く", 'O', &TTextEditor::Open1Click},
                                    {u8"上書き保存", 'S', &TTextEditor::Save1Click},
                                    {u8"名前を付けて保存", 0, &TTextEditor::SaveAs1Click},
                                    {u8"メモ帳を終了", 'X', &TTextEditor::N2Click}};
  // Both rows have key 0. The shortcut loop below walks fileItems alone, so a key given here would
  // be shown in the menu but do nothing until that loop covers this table too.
  static const TItem formatItems[] = {{u8"フォント設定", 0, &TTextEditor::N3Click},
                                      {u8"背景色", 0, &TTextEditor::N4Click}};
  auto menu = [&](const char8_t* caption, const auto& items) {
    // EndMenu is called just when BeginMenu returned true, so a menu that is not open must leave
    // here.
    if (!ui.BeginMenu(Sjis(caption))) return;
    for (const TItem& item : items) {
      // Key 'N' gives "Ctrl+N"; key 0 gives an empty text.
      std::string shortcut = item.key ? std::string("Ctrl+") + static_cast<char>(item.key) : "";
      // The member pointer is copied into the callback, which therefore needs the editor to stay
      // alive but not the loop's item.
      ui.MenuItem(Sjis(item.caption), shortcut, [this, click = item.click] { (this->*click)(); });
    }
    ui.EndMenu();
  };
  if (ui.BeginMenuBar()) {
    menu(u8"ファイル", fileItems);
    menu(u8"書式", formatItems);
    ui.EndMenuBar();
  }
  // Taken before the memo sees the keys, so Ctrl+X closes instead of cutting.
  for (const TItem& item : fileItems)
    if (item.key) ui.CtrlShortcut(item.key, [this, click = item.click] { (this->*click)(); });

  ui.TextEditor(
      "Memo1", Memo1, Memo1Caret, Look(), 0, 0, [this] { MemoEdited(); },
      [this] { UpdateStatus(); });
  ui.StatusBar({StatusBar1[0], StatusBar1[1]}, {StatusWidths[0], StatusWidths[1]});
}

}  // namespace vek

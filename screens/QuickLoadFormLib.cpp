/*
 * Lets the player pick a quick save from a modal list and hands back its file name. Building the
 * form reads the layout first, because the templates and the entry count from it shape the
 * parallel lists that are then filled and sorted. Clicks in the list move the selected index,
 * confirming copies the matching name into the result and closes the form, and the caller reads
 * that result once the modal call returns.
 */
#include "screens/QuickLoadFormLib.h"

#include <utility>

#include "platform/Sjis.h"
#include "screens/VekScreenLib.h"

namespace vek {

TQuickLoadForm::TQuickLoadForm()
    : FormCaption(Sjis(u8"クイックロード")),
      OkButton(Sjis(u8"ロードする")),
      CancelButton(Sjis(u8"キャンセル")) {
  FormCreate();
}

void TQuickLoadForm::FormCreate() {
  ChosenFile.clear();
  LoadLayout();
  FillList();
  OkButtonEnabled = false;
}

void TQuickLoadForm::LoadLayout() {
  TScreenLayout layout;
  // Zeroed before the early return, so that without a layout FillList builds empty lists.
  entryCount_ = 0;
  // Without the file the form keeps its own captions and lists nothing.
  if (!layout.Load("System\\QuickSaveLoad\\Layout.dat")) return;
  FormCaption = layout.Value("FormCaption");
  CancelButton = layout.Value("CancelButton");
  OkButton = layout.Value("OkButton");
  FileExistsText = layout.Value("FileExistsText");
  FileEmptyText = layout.Value("FileEmptyText");
  entryCount_ = static_cast<size_t>(QuickSaveCount());
}

void TQuickLoadForm::FillList() {
  FileNames.assign(entryCount_, {});
  Texts.assign(entryCount_, FileEmptyText);
  Dates.assign(entryCount_, 0);
  for (size_t n = 0; n < entryCount_; ++n) {
    const std::string name = QuickSaveName(static_cast<int32_t>(n));
    // A missing or unreadable file gives a header of zeros: its date reads 1899-12-30.
    TSaveEntryHeader header = ReadSaveEntryHeader(name);
    if (header.Read) {
      FileNames[n] = name;
      Texts[n] = FileExistsText;
      Dates[n] = header.Time;
    }
    Texts[n] = FormatSaveEntryText(Texts[n], -1, &header);
  }
  // A row's number is its place after sorting, so the first pass formats with -1 and the header,
  // and the second passes the number without a header.
  SortByDate();
  for (size_t i = 0; i < entryCount_; ++i)
    Texts[i] = FormatSaveEntryText(Texts[i], static_cast<int32_t>(i) + 1, nullptr);
  FileListBox = Texts;
  FileListBoxIndex = -1;
}

// Selection sort. Entries without a save keep date 0 and sink below the dated ones. The bound is
// written i + 1 because size() - 1 would wrap round on an empty list.
void TQuickLoadForm::SortByDate() {
  for (size_t i = 0; i + 1 < Dates.size(); ++i) {
    size_t newest = i;
    for (size_t j = i + 1; j < Dates.size(); ++j)
      if (Dates[j] > Dates[newest]) newest = j;
    SwapEntries(i, newest);
  }
}

void TQuickLoadForm::SwapEntries(size_t a, size_t b) {
  if (a == b) return;
  std::swap(FileNames[a], FileNames[b]);
  std::swap(Dates[a], Dates[b]);
  std::swap(Texts[a], Texts[b]);
}

std::string TQuickLoadForm::GetSelectedFile() const {
  if (FileListBoxIndex < 0 || static_cast<size_t>(FileListBoxIndex) >= FileNames.size()) return {};
  return FileNames[static_cast<size_t>(FileListBoxIndex)];
}

void TQuickLoadForm::OkButtonClick() {
  std::string file = GetSelectedFile();
  // A double click in the list arrives here whatever OkButtonEnabled says, so an entry without a
  // save is refused again.
  if (file.empty()) return;
  ChosenFile = file;
  Close();
}

void TQuickLoadForm::CancelButtonClick() {
  Close();
}

void TQuickLoadForm::FileListBoxClick() {
  OkButtonEnabled = !GetSelectedFile().empty();
}

void TQuickLoadForm::FileListBoxMouseDown() {
  FileListBoxIndex = -1;
}

void TQuickLoadForm::Draw(TFormUi& ui) {
  // The list's own small type: a row of the longest date and excerpt fits its width.
  ui.PushTextPixels(kListTextPixels);
  ui.ListBox(
      "FileListBox", FileListBox, FileListBoxIndex, Width() - 16, Height() - 50,
      [this] { FileListBoxClick(); }, [this] { OkButtonClick(); },
      [this] { FileListBoxMouseDown(); });
  ui.PopTextPixels();
  ui.BeginDisabled(!OkButtonEnabled);
  ui.Button(
      OkButton, [this] { OkButtonClick(); }, true);
  ui.EndDisabled();
  ui.SameLine();
  ui.Button(CancelButton, [this] { CancelButtonClick(); });
}

std::string ChooseQuickSave() {
  if (!QuickSavesOn()) return {};
  TQuickLoadForm form;
  ShowModal(form);
  return form.ChosenFile;
}

}  // namespace vek

// The quick-load form: the quick saves listed newest first with the texts of
// "System\QuickSaveLoad\Layout.dat", and the one the player picks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace vek {

class TQuickLoadForm : public TForm {
 public:
  TQuickLoadForm();  // runs FormCreate, as the form's creation does

  // Controls.
  std::string FormCaption;
  std::vector<std::string> FileListBox;  // the entries' texts, in list order
  int32_t FileListBoxIndex = -1;         // the selected entry, -1 none
  std::string OkButton, CancelButton;
  bool OkButtonEnabled = true;

  // The entries, parallel: file name without folder (empty: no usable quick save),
  // text, time stamp (0 when none).
  std::vector<std::string> FileNames;
  std::vector<std::string> Texts;
  std::vector<double> Dates;
  // The layout's templates.
  std::string FileExistsText, FileEmptyText;
  // The result: the chosen file name without folder, empty when nothing was chosen.
  std::string ChosenFile;

  void FormCreate();
  void LoadLayout();
  void FillList();
  void SortByDate();
  void SwapEntries(size_t a, size_t b);
  std::string GetSelectedFile() const;
  void OkButtonClick();  // the OK button, and a double click in the list
  void CancelButtonClick();
  void FileListBoxClick();
  // A press in the list that is not on an entry.
  void FileListBoxMouseDown();

  std::string Caption() const override { return FormCaption; }
  static constexpr int32_t kListTextPixels = 13;
  int32_t Width() const override { return 600; }
  int32_t Height() const override { return 260; }
  void Draw(TFormUi& ui) override;

 private:
  size_t entryCount_ = 0;
};

// Shows the form modally; the chosen quick save without folder, empty when cancelled.
std::string ChooseQuickSave();

}  // namespace vek

// The save and load screens: pages of save slots drawn from a layout of buttons and
// pictures over a still copy of the game frame. A slot button shows its save's header
// through the layout's templates, a slot picture its thumbnail, and a marker flags the
// newest save. The player selects a slot, then saves or loads it, swaps two saves or
// deletes one; quick save and quick load are offered too. The shell writes or reads the
// chosen file once the click's mute time has run.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Window.h"
#include "screens/VekScreenLib.h"
#include "shell/VekSystemLib.h"

namespace vek {

class TARGB8888;
class TButtonLib;
class TImageLib;

// The file operations of the screen, on game paths ("SaveData\SaveData3.svd"), each
// made durable (the folder synced) before it answers. Tests replace one to make it fail.
class TSaveFileOps {
 public:
  virtual ~TSaveFileOps() = default;
  virtual bool Exists(std::string_view file);
  virtual bool Remove(std::string_view file);
  // Refused when to exists already: a rename never takes a save's place.
  virtual bool Rename(std::string_view from, std::string_view to);
  // Both existing files exchanged in one step; false, nothing changed, where the file
  // system has no such step.
  virtual bool Exchange(std::string_view a, std::string_view b);
};

// Exchanges two saves of one folder, each save always whole under one of its names.
// Where the file system exchanges two names in one step that is all; elsewhere a
// moves aside under a name that names both (SwapAsideName), b takes its place, a
// takes b's, and a crash between the renames leaves a save aside that the next start
// puts back. When only one of them exists it is one rename. A failing step is undone
// and named in a box ("DeleteSaveFileError" when a save cannot leave its name,
// "WriteSaveFileError" when it cannot take the other's); false then. The same name
// twice is a swap already done.
bool SwapSaveFiles(std::string_view a, std::string_view b, TSaveFileOps& files);

class TVekFileselect : public IVekShellFileselect {
 public:
  static constexpr int32_t kSlotTable = 32;    // slots a page can hold
  static constexpr int32_t kWordNumbers = 16;  // "data0".."data15", "page0".."page15"
  static constexpr std::string_view kFolder = "System\\FileSelect\\";
  static constexpr std::string_view kSaveLayout = "System\\FileSelect\\SaveLayout.dat";
  static constexpr std::string_view kLoadLayout = "System\\FileSelect\\LoadLayout.dat";

  // The roles that action words give buttons and pictures.
  enum class TRole : uint8_t {
    None,
    Data,
    Page,
    Open,
    Delete,
    Select,
    SelectCancel,
    Cancel,
    QuickSave,
    QuickLoad
  };
  struct TWord {
    TRole Role = TRole::None;
    int32_t Number = 0;  // of "data%d" and "page%d"
  };
  static TWord ParseWord(std::string_view lowerCaseWord);

  explicit TVekFileselect(const TVekScreenContext& context,
                          std::unique_ptr<TSaveFileOps> files = nullptr);
  ~TVekFileselect() override;
  TVekFileselect(const TVekFileselect&) = delete;
  TVekFileselect& operator=(const TVekFileselect&) = delete;

  // The shell's side.
  void Prepare() override;
  void Open(bool save) override;
  // 0 while the screen stays, 1 when a file was chosen, -1 when cancelled.
  int32_t Update(int32_t elapsedMs) override;
  void Draw() override;
  void Close() override;
  void Reset() override { Clear(); }
  std::string ChosenFile() override { return resultFile_; }
  std::string NoticeMotion() override { return noticeMotion_; }
  TFileChoice ChosenAction() override { return resultAction_; }
  // A save that failed takes its newest-save mark back.
  void ChoiceDone(bool succeeded) override;

  // The quick-load form: the quick save the player picked, without folder, or empty.
  std::function<std::string()> ChooseQuickLoad;

  // Everything freed; the next opening reads the layout again. The page and the
  // newest save are kept.
  void Clear();
  void LoadLayout();
  void RefreshPage(std::string_view motion);
  // The full name of the newest slot save, "none" when there is none; worked out when
  // not known.
  std::string GetNewestSaveFile();

  void MouseDown(TMouseButton button, int32_t x, int32_t y);
  void ButtonClick(TButtonLib& button);
  void SelectSlot(int32_t slot, TButtonLib& button);
  void ClickSelectCancel();
  void SwapWithSelected();
  void OpenSave();
  void OpenLoad();
  void ClickDelete();
  void ClickQuickSave();
  void ClickQuickLoad();

  // "SaveData\SaveData<n>.svd".
  static std::string SlotFile(int32_t n);

  bool Loaded() const { return loaded_; }
  const std::string& LayoutName() const { return layoutName_; }
  int32_t Page() const { return page_; }
  int32_t PageDataCount() const { return pageDataCount_; }
  int32_t SlotMode() const { return slotMode_; }
  int32_t Result() const { return result_; }
  int32_t MuteTime() const { return muteTime_; }
  const std::string& SelectedFile() const { return selectedFile_; }
  int32_t SelectedSlot() const { return selectedSlot_; }
  const std::string& NewestSave() const { return newestSave_; }
  uint32_t BlendColor() const { return blendColor_; }
  const TARGB8888* Capture() const { return capture_.get(); }
  const TARGB8888* NoDataImage() const { return noData_.get(); }
  int32_t ButtonCount() const { return static_cast<int32_t>(buttons_.size()); }
  int32_t ImageCount() const { return static_cast<int32_t>(images_.size()); }
  TButtonLib& Button(int32_t i) { return *buttons_[static_cast<size_t>(i)]; }
  TImageLib& Image(int32_t i) { return *images_[static_cast<size_t>(i)]; }
  TImageLib* Marker() { return marker_.get(); }

 private:
  struct TSlot {
    int32_t Number = 0;
    std::string File;
  };
  // A save file as the slots show it, read once per page refresh.
  struct TSlotRead {
    TSaveEntryHeader Header;
    std::unique_ptr<TARGB8888> Thumbnail;
  };

  const TSlotRead& ReadSlot(const std::string& file);
  void DrawSlot(int32_t number, const std::string& file, TButtonLib& button, bool select);
  void DrawSlotImage(const std::string& file, TImageLib& image);
  // A slot of this page: word numbers at or past the page's slot count are none.
  bool IsSlot(int32_t j) const { return j >= 0 && j < pageDataCount_; }
  bool HasSelection() const { return !selectedFile_.empty(); }
  // The choice handed to the shell once the click's mute time has run.
  void Choose(std::string_view file, std::string_view notice, TFileChoice action);

  TVekScreenContext context_;
  std::unique_ptr<TSaveFileOps> files_;
  bool loaded_ = false;
  std::string layoutName_;
  int32_t slotMode_ = 0;
  int32_t pageDataCount_ = 0;
  uint32_t blendColor_ = 0;
  int32_t beginMuteTime_ = 0, clickMuteTime_ = 0, endMuteTime_ = 0;
  std::string fileExistsText_, fileSelectText_, fileEmptyExistsText_, fileEmptySelectText_;
  std::unique_ptr<TARGB8888> noData_;
  std::vector<std::unique_ptr<TButtonLib>> buttons_;
  std::vector<TWord> buttonWords_;
  std::vector<std::unique_ptr<TImageLib>> images_;
  std::vector<TWord> imageWords_;
  std::unique_ptr<TImageLib> marker_;
  std::unique_ptr<TARGB8888> capture_;

  int32_t page_ = 0;
  std::array<TSlot, kSlotTable> slots_;
  std::string selectedFile_;
  int32_t selectedSlot_ = -1;
  std::string targetFile_;
  bool loadScreen_ = false;
  bool refreshing_ = false;
  std::string refreshMotion_;
  std::map<std::string, TSlotRead> reads_;  // while refreshing

  int32_t result_ = 0;
  std::string resultFile_;
  std::string noticeMotion_;
  TFileChoice resultAction_ = TFileChoice::None;
  int32_t muteTime_ = 0;
  std::string newestSave_;
  bool newestFromSave_ = false;  // set by the choice in hand, not yet written
};

}  // namespace vek

// The in-game system menu: picture buttons and pictures from a layout file, laid over a
// still, darkened copy of the game frame. A chosen action reaches the shell as a menu
// action code once the layout's mute time has run; "script:" buttons run commands and
// "value:" buttons flip a variable without closing the menu.
#pragma once
#include <cstdint>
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

// The code of a lower-case action word; kMenuNone for "script", "value" and any word
// that names no action.
TMenuActionCode MenuActionCode(std::string_view word);

class TVekMenu : public IVekShellMenu {
 public:
  // A layout asking for more buttons or pictures gets this many, with an error-log line.
  static constexpr int32_t kMaxObjects = kMaxLayoutObjects;
  static constexpr std::string_view kFolder = "System\\Menu\\";
  static constexpr std::string_view kDefaultLayout = "System\\Menu\\Layout.dat";

  explicit TVekMenu(const TVekScreenContext& context);
  ~TVekMenu() override;
  TVekMenu(const TVekMenu&) = delete;
  TVekMenu& operator=(const TVekMenu&) = delete;

  void Prepare() override;
  void Open() override;
  // 0 while the menu stays open, else the TMenuActionCode chosen.
  int32_t Update(int32_t elapsedMs) override;
  void Draw() override;
  void Reset() override { Clear(); }

  void MouseMove(int32_t x, int32_t y);
  // Left: every button takes the click at the point. Right: the menu is cancelled.
  void MouseDown(TMouseButton button, int32_t x, int32_t y);
  void ButtonClick(TButtonLib& button);
  // Every button and picture plays its way out ("*Disable"), or hides.
  void Hide();
  // Everything freed and forgotten: the next opening reads the layout again.
  void Clear();
  // Reads the layout unless the file to read is the one already loaded.
  void LoadLayout();

  bool IsOpen() const { return open_; }
  uint8_t ResultCode() const { return result_; }
  int32_t MuteTimer() const { return muteTimer_; }
  uint32_t BlendColor() const { return blendColor_; }
  const std::string& LayoutName() const { return layoutName_; }
  const TARGB8888* Capture() const { return capture_.get(); }
  int32_t ButtonCount() const { return static_cast<int32_t>(buttons_.size()); }
  int32_t ImageCount() const { return static_cast<int32_t>(images_.size()); }
  TButtonLib& Button(int32_t i) { return *buttons_[static_cast<size_t>(i)]; }
  TImageLib& Image(int32_t i) { return *images_[static_cast<size_t>(i)]; }

 private:
  // The layout file of this opening: the script's when it names one that exists.
  std::string LayoutFile() const;
  // Whether the button's action may be chosen now; "value" buttons also take their
  // variable's state here.
  bool ActionAllowed(TButtonLib& button);
  // The parts of a button's action: the lower-case word, then what follows each ":".
  static std::vector<std::string> ActionParts(const TButtonLib& button);
  void PlaceObject(TImageLib& object, const TScreenLayout& layout, std::string_view prefix);

  TVekScreenContext context_;
  std::unique_ptr<TARGB8888> capture_;
  uint32_t blendColor_ = 0;
  std::vector<std::unique_ptr<TButtonLib>> buttons_;
  std::vector<std::unique_ptr<TImageLib>> images_;
  bool open_ = false;
  int32_t beginMuteTime_ = 0;
  int32_t endMuteTime_ = 0;
  int32_t clickMuteTime_ = 0;
  int32_t muteTimer_ = 0;
  std::string layoutName_;
  uint8_t result_ = kMenuNone;
};

}  // namespace vek

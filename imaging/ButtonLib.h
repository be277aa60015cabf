// The button: a message window whose caption prints at once, whose animation plays state
// motions for hover, click, check and lock, and which fires click and check events.
#pragma once
#include <cstdint>
#include <functional>

#include "imaging/MessageLib.h"

namespace vek {

class TButtonLib : public TMessageLib {
 public:
  using TButtonEvent = std::function<void(TButtonLib&)>;

  // Create with TImageLib::New<TButtonLib>.
  TButtonLib(TARGB8888CellDraw* compositor, IImageSound* sound);
  ~TButtonLib() override;

  void Clear() override;
  void Update(int32_t planeMask, int32_t ms) override;
  bool Click(int32_t planeMask, int32_t& x, int32_t& y) override;
  void MouseMove(int32_t planeMask, int32_t& x, int32_t& y) override;

  void SetLocked(bool flag);
  void SetChecked(bool flag);
  bool GetLocked() const { return locked_ != 0; }
  bool GetChecked() const { return checked_ != 0; }

  // The window's state, then two bytes: checked, locked. Loading sets both without
  // motions or events.
  void SaveToStream(TStream* stream) override;
  [[nodiscard]] bool LoadFromStream(TStream* stream) override;

  TButtonEvent OnButtonCheck;
  TButtonEvent OnButtonUncheck;
  TButtonEvent OnButtonClick;

 private:
  // The two bytes after the window's state, in both directions.
  static void SerializeButton(TSerializer& io, uint8_t& checked, uint8_t& locked);
  // The motion, or "*OffMouse" when the animation has none of that name.
  void PlayOrOffMouse(const char* name);

  uint8_t checked_ = 0;
  uint8_t locked_ = 0;
};

}  // namespace vek

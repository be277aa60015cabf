// The band compositor: screen objects queue drawing commands each frame; Render sorts
// them by depth, deals them out to bands of 40 rows and redraws only the bands whose
// command list differs from the previous frame's (plus two trailing frames per change).
// Of such a band only the part that the changed commands touch is composed again (a
// moving sprite costs its own rectangle, not its rows); each pixel comes out as a
// redraw of the whole band would give it. The presenters then copy the redrawn bands.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/ARGB8888Lib.h"
#include "imaging/DisplaySurface.h"

namespace vek {

enum CellDrawCommandType : int32_t {
  kCellFill = 0,
  kCellDraw = 1,
  kCellStretch = 2,
  kCellMotionBlur = 3,
  kCellMarkDirty = 4,
};

// One queued command, the 22 words in their fixed order. The same record is kept in the
// band lists, where the depth key is 0 so that only what is drawn is compared.
// Coordinates are stored truncated to whole numbers, so two records compare equal
// exactly when every word has the same bits.
struct TCellDrawCommand {
  int32_t Type = kCellFill;
  int32_t Mode = 0;                        // a blend mode byte
  const TARGB8888* Image = nullptr;        // not owned
  const TARGB8888* SecondImage = nullptr;  // not owned; only its change stamp counts
  float SrcX1 = 0, SrcY1 = 0, SrcX2 = 0, SrcY2 = 0;
  float DestX1 = 0, DestY1 = 0, DestX2 = 0, DestY2 = 0;
  float Reserved[4] = {0, 0, 0, 0};
  int32_t User = 0;
  // Trunc(depth) * 1024 + queue position. 64 bits wide so that script depths beyond
  // +-2^21 keep their order instead of wrapping.
  int64_t DepthKey = 0;
  int32_t Opacity = 0;
  uint32_t AddColor = 0;
  uint32_t Tint = 0;
  uint32_t ChangeStamp = 0;

  bool operator==(const TCellDrawCommand&) const = default;
};

// One band's list of the frame.
struct TCellDrawBand {
  static constexpr int32_t kMaxCommands = 64;
  int32_t Count = 0;
  int32_t Redrawn = 0;  // 1 = redrawn this frame, or marked dirty
  std::array<TCellDrawCommand, kMaxCommands> Commands{};
};

// A rectangle of a band, in band rows 0..39; empty when x1 >= x2 or y1 >= y2.
struct TBandRect {
  int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  bool Empty() const { return X1 >= X2 || Y1 >= Y2; }
  void Join(const TBandRect& r);
  bool operator==(const TBandRect&) const = default;
};

class TARGB8888CellDraw {
 public:
  static constexpr int32_t kBandHeight = 40;
  static constexpr int32_t kMaxQueue = 1024;
  static constexpr int32_t kRedrawFrames = 3;
  static constexpr int32_t kMotionBlurFrames = 16;

  TARGB8888CellDraw();  // set up for a 64 x 64 target, no target yet
  ~TARGB8888CellDraw();
  TARGB8888CellDraw(const TARGB8888CellDraw&) = delete;
  TARGB8888CellDraw& operator=(const TARGB8888CellDraw&) = delete;

  // Life and set-up. SetTarget(nullptr) does nothing; the target is not owned.
  void SetTarget(TARGB8888* image);
  void SetSize(int32_t width, int32_t height);
  void ClearQueue() { count_ = 0; }
  // Forgets the previous frame so that the next Render redraws every band with commands.
  void Reset();

  // Queueing. Coordinates and the depth are truncated toward zero; a full queue or a
  // destination narrower and lower than 0.001 ignores the command.
  void AddCommand(int32_t type, int32_t mode, float destX1, float destY1, float destX2,
                  float destY2, float srcX1, float srcY1, float srcX2, float srcY2, float r1,
                  float r2, float r3, float r4, double depth, int32_t user, int32_t opacity,
                  uint32_t addColor, uint32_t tint, const TARGB8888* image,
                  const TARGB8888* secondImage);
  void AddDrawCommand(const TARGB8888* image, int32_t opacity, float destX, float destY,
                      float srcX1, float srcY1, float srcX2, float srcY2, double depth,
                      int32_t user, uint32_t addColor, uint32_t tint, int32_t mode);
  // Same-sized rectangles become a draw command.
  void AddStretchCommand(const TARGB8888* image, int32_t opacity, float destX1, float destY1,
                         float destX2, float destY2, float srcX1, float srcY1, float srcX2,
                         float srcY2, double depth, int32_t user, uint32_t addColor, uint32_t tint,
                         int32_t mode);
  // Fills with AddColorSaturated(addColor, color) at alpha opacity.
  void AddFillCommand(int32_t opacity, uint32_t addColor, float x1, float y1, float x2, float y2,
                      double depth, int32_t user, uint32_t color, int32_t mode);
  void AddFillARGB(uint32_t argb, int32_t mode, float x1, float y1, float x2, float y2,
                   double depth, int32_t user);
  // Every band drawn this frame fades in over 16 frames as half new over half old.
  void AddMotionBlur();
  void AddDirtyRect(float x1, float y1, float x2, float y2);
  void MarkAllDirty() { AddDirtyRect(0, 0, 4096, 4096); }

  // Composing a changed band whole instead of only its changed part: the same pixels,
  // more work; for comparisons of the two.
  void SetRedrawWhole(bool whole) { redrawWhole_ = whole; }
  bool RedrawWhole() const { return redrawWhole_; }

  // Opacity 0..255 of the message-window layers ("*message", "*mesalpha") of the
  // animations drawn into this compositor, set from the settings.
  void SetMessageLayerAlpha(int32_t alpha) { messageLayerAlpha_ = std::clamp(alpha, 0, 255); }
  int32_t MessageLayerAlpha() const { return messageLayerAlpha_; }

  // The row parity an interlaced frame draws; the shell flips it once a frame.
  int32_t InterlaceField() const { return interlaceField_; }
  void ToggleInterlaceField() { interlaceField_ ^= 1; }

  // Frame. Without a target all three do nothing.
  void Render(uint32_t backColor, bool interlace);
  void PresentToDC(IWindowCanvas* dc, bool force);
  void PresentToSurface(IDisplaySurface* display, bool force, bool interlace);

  // Inspection, for the owner's diagnostics and the tests.
  TARGB8888* Target() const { return target_; }
  int32_t QueueCount() const { return count_; }
  int32_t BandCount() const { return bandCount_; }
  const TCellDrawBand& Band(int32_t b) const { return current_[b]; }
  bool BandRedrawn(int32_t b) const { return current_[b].Redrawn != 0; }
  int32_t RedrawnBandCount() const;
  int32_t MotionBlurCounter(int32_t b) const { return blurCounter_[b]; }
  int32_t RedrawCountdown(int32_t b) const { return countdown_[b]; }
  // The part of band b composed by the last Render (empty when it was not redrawn).
  TBandRect ComposedRect(int32_t b) const { return composed_[b]; }

  // 0 draws nothing, 1 covers its rectangle opaquely, 2 blends.
  static int32_t ClassifyCommand(const TCellDrawCommand& command);

 private:
  void DrawBand(int32_t band, const TBandRect& window);
  // The part of band b that differs between its previous and current lists.
  TBandRect ChangedPart(int32_t b) const;

  std::vector<TCellDrawCommand> queue_;  // kMaxQueue records
  int32_t interlaceField_ = 0;
  bool redrawWhole_ = false;
  int32_t messageLayerAlpha_ = 255;
  int32_t count_ = 0;
  std::vector<int32_t> order_;  // the sort index
  int32_t bandCount_ = 0;
  std::vector<TCellDrawBand> current_;
  std::vector<TCellDrawBand> previous_;
  std::vector<int32_t> blurCounter_;
  std::vector<int32_t> countdown_;
  // Per band: what its commands' changes touched in this frame's dealing (mark-dirty
  // rectangles), in the last two frames, and what was composed.
  std::vector<TBandRect> marked_;
  std::vector<TBandRect> changedBefore_, changedTwiceBefore_;
  std::vector<TBandRect> composed_;
  TARGB8888* target_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::unique_ptr<TARGB8888> scratch_;
  std::vector<TSurfaceRect> presentRects_;
};

}  // namespace vek

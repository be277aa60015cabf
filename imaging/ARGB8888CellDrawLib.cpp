/*
 * Turns a frame's queued fills, draws and stretches into a finished picture, doing work only where
 * the frame differs from the last one. The Add methods all end in one fixed-size queue; Render
 * sorts it through an index, copies each command into the list of every band it reaches, and
 * compares those lists with the ones saved from the frame before. Bands are composed one after
 * another in a single shared scratch picture and copied to the target. The presenters read the
 * redrawn flags that Render leaves behind, so they must follow it, and images given to the queue
 * must stay alive until Render has run.
 */
#include "imaging/ARGB8888CellDrawLib.h"

#include <algorithm>
#include <cmath>

#include "imaging/DisplaySurface.h"

namespace vek {

namespace {

// Going through an integer drops the fraction toward zero, so 10.2 and 10.9 both become 10. A
// sprite that moves by less than a pixel then gives an equal record and causes no redraw.
float Whole(float x) {
  return static_cast<float>(Trunc(x));
}

// Only the first Count records are compared, since those behind them are leftovers of earlier
// frames.
bool SameList(const TCellDrawBand& a, const TCellDrawBand& b) {
  if (a.Count != b.Count) return false;
  for (int32_t i = 0; i < a.Count; ++i)
    if (!(a.Commands[i] == b.Commands[i])) return false;
  return true;
}

// The pixels of band b (top row top) that a command may touch: its truncated
// rectangle and a draw's source-sized one, two pixels wider on every side than any
// clipping or pixel pair could make them, within the target's width.
TBandRect CommandArea(const TCellDrawCommand& c, int32_t top, int32_t width) {
  float x1 = std::min(c.DestX1, c.DestX2), x2 = std::max(c.DestX1, c.DestX2);
  float y1 = std::min(c.DestY1, c.DestY2), y2 = std::max(c.DestY1, c.DestY2);
  // A draw is placed by its first corner and its source size. Both corners were truncated
  // separately, so the stored second corner can differ from that size by a pixel; the larger of
  // the two is taken.
  if (c.Type == kCellDraw) {
    x2 = std::max(x2, c.DestX1 + std::fabs(c.SrcX2 - c.SrcX1));
    y2 = std::max(y2, c.DestY1 + std::fabs(c.SrcY2 - c.SrcY1));
  }
  const auto clampTo = [](int64_t v, int32_t hi) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi));
  };
  const int32_t band = TARGB8888CellDraw::kBandHeight;
  // For the band whose top is 40, a rectangle from y 50 to 70 gives rows 8 to 32. One that lies
  // wholly above or below the band has both ends clamped to the same limit and comes out empty.
  return {clampTo(int64_t{Trunc(x1)} - 2, width), clampTo(int64_t{Trunc(y1)} - 2 - top, band),
          clampTo(int64_t{Trunc(x2)} + 2, width), clampTo(int64_t{Trunc(y2)} + 2 - top, band)};
}

}  // namespace

// The result is the bounding box of both. Empty rectangles must be left out, because a default one
// at 0,0 would otherwise stretch the box to the corner.
void TBandRect::Join(const TBandRect& r) {
  if (r.Empty()) return;
  if (Empty()) {
    *this = r;
    return;
  }
  X1 = std::min(X1, r.X1);
  Y1 = std::min(Y1, r.Y1);
  X2 = std::max(X2, r.X2);
  Y2 = std::max(Y2, r.Y2);
}

TARGB8888CellDraw::TARGB8888CellDraw()
    : queue_(kMaxQueue), order_(kMaxQueue), scratch_(std::make_unique<TARGB8888>()) {
  SetSize(64, 64);
}

TARGB8888CellDraw::~TARGB8888CellDraw() = default;

// The queue is emptied too, so a target has to be set before the frame's commands are added.
void TARGB8888CellDraw::SetTarget(TARGB8888* image) {
  if (!image) return;
  target_ = image;
  width_ = image->GetWidth();
  height_ = image->GetHeight();
  SetSize(width_, height_);
  ClearQueue();
}

// Builds the band arrays and the scratch picture but leaves width_ and height_ alone; those follow
// the target.
void TARGB8888CellDraw::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  scratch_ = std::make_unique<TARGB8888>();
  scratch_->SetSize(std::min(width + 4, TARGB8888::kMaxSide), kBandHeight + 4);
  // Rounds up so that a partial last band counts: a height of 600 gives 639 / 40 = 15 bands, and
  // 610 gives 16.
  bandCount_ = static_cast<int32_t>((int64_t{height} + kBandHeight - 1) / kBandHeight);
  current_.resize(bandCount_);
  previous_.resize(bandCount_);
  blurCounter_.resize(bandCount_, 0);
  countdown_.resize(bandCount_, 0);
  marked_.resize(bandCount_);
  changedBefore_.resize(bandCount_);
  changedTwiceBefore_.resize(bandCount_);
  composed_.resize(bandCount_);
}

void TARGB8888CellDraw::Reset() {
  ClearQueue();
  for (int32_t b = 0; b < bandCount_; ++b) {
    // With a previous count of 0, ChangedPart finds no common start or end and takes in every
    // current command.
    current_[b].Count = previous_[b].Count = 0;
    current_[b].Redrawn = previous_[b].Redrawn = 0;
    blurCounter_[b] = 0;
    changedBefore_[b] = changedTwiceBefore_[b] = composed_[b] = {};
  }
}

void TARGB8888CellDraw::AddCommand(int32_t type, int32_t mode, float destX1, float destY1,
                                   float destX2, float destY2, float srcX1, float srcY1,
                                   float srcX2, float srcY2, float r1, float r2, float r3, float r4,
                                   double depth, int32_t user, int32_t opacity, uint32_t addColor,
                                   uint32_t tint, const TARGB8888* image,
                                   const TARGB8888* secondImage) {
  if (count_ >= kMaxQueue) return;
  // The test uses the untruncated corners and needs both sides to be tiny, so a flat line still
  // enters the queue.
  if (std::fabs(double{destX2} - destX1) < 0.001 && std::fabs(double{destY2} - destY1) < 0.001)
    return;
  TCellDrawCommand& c = queue_[count_];
  c.Type = type;
  c.Mode = mode;
  c.Image = image;
  c.SecondImage = secondImage;
  c.SrcX1 = Whole(srcX1), c.SrcY1 = Whole(srcY1), c.SrcX2 = Whole(srcX2), c.SrcY2 = Whole(srcY2);
  c.DestX1 = Whole(destX1), c.DestY1 = Whole(destY1);
  c.DestX2 = Whole(destX2), c.DestY2 = Whole(destY2);
  c.Reserved[0] = Whole(r1), c.Reserved[1] = Whole(r2);
  c.Reserved[2] = Whole(r3), c.Reserved[3] = Whole(r4);
  c.User = user;
  // The queue position breaks ties, so equal depths draw in the order they were added: depth 5 at
  // position 3 gives 5123. Positions stay below kMaxQueue and therefore never reach into the next
  // depth.
  c.DepthKey = int64_t{Trunc(depth)} * kMaxQueue + count_;
  c.Opacity = opacity;
  c.AddColor = addColor;
  c.Tint = tint;
  // The pointer stays the same when an image is repainted in place; the stamp, read here at
  // queueing time, is what lets the list comparison notice it.
  c.ChangeStamp = (image ? image->ChangeStamp : 0) | (secondImage ? secondImage->ChangeStamp : 0);
  ++count_;
}

void TARGB8888CellDraw::AddDrawCommand(const TARGB8888* image, int32_t opacity, float destX,
                                       float destY, float srcX1, float srcY1, float srcX2,
                                       float srcY2, double depth, int32_t user, uint32_t addColor,
                                       uint32_t tint, int32_t mode) {
  AddCommand(kCellDraw, mode, destX, destY, destX + (srcX2 - srcX1), destY + (srcY2 - srcY1), srcX1,
             srcY1, srcX2, srcY2, 0, 0, 0, 0, depth, user, opacity, addColor, tint, image, nullptr);
}

void TARGB8888CellDraw::AddStretchCommand(const TARGB8888* image, int32_t opacity, float destX1,
                                          float destY1, float destX2, float destY2, float srcX1,
                                          float srcY1, float srcX2, float srcY2, double depth,
                                          int32_t user, uint32_t addColor, uint32_t tint,
                                          int32_t mode) {
  const double dw = double{destX2} - destX1, dh = double{destY2} - destY1;
  const double sw = double{srcX2} - srcX1, sh = double{srcY2} - srcY1;
  // The differences are signed, so a mirrored rectangle is not taken for an unscaled one: 20 to 10
  // from a source 0 to 10 compares -10 with 10 and remains a stretch.
  if (std::fabs(dw - sw) < 0.0001 && std::fabs(dh - sh) < 0.0001) {
    AddDrawCommand(image, opacity, destX1, destY1, srcX1, srcY1, srcX2, srcY2, depth, user,
                   addColor, tint, mode);
    return;
  }
  AddCommand(kCellStretch, mode, destX1, destY1, destX2, destY2, srcX1, srcY1, srcX2, srcY2, 0, 0,
             0, 0, depth, user, opacity, addColor, tint, image, nullptr);
}

void TARGB8888CellDraw::AddFillCommand(int32_t opacity, uint32_t addColor, float x1, float y1,
                                       float x2, float y2, double depth, int32_t user,
                                       uint32_t color, int32_t mode) {
  AddCommand(kCellFill, mode, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0, 0, 0, depth, user, opacity,
             addColor, color, nullptr, nullptr);
}

void TARGB8888CellDraw::AddFillARGB(uint32_t argb, int32_t mode, float x1, float y1, float x2,
                                    float y2, double depth, int32_t user) {
  // The top byte becomes the opacity: 0x80FF0000 fills with 0xFF0000 at opacity 128.
  AddFillCommand(static_cast<int32_t>(argb >> 24), 0, x1, y1, x2, y2, depth, user, argb & 0xFFFFFFu,
                 mode);
}

// The large rectangle only carries the request past the size test in AddCommand and the off-target
// test in Render; nothing is drawn from it.
void TARGB8888CellDraw::AddMotionBlur() {
  AddCommand(kCellMotionBlur, 0, 0, 0, 4095, 4095, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0xFFFFFF,
             nullptr, nullptr);
}

void TARGB8888CellDraw::AddDirtyRect(float x1, float y1, float x2, float y2) {
  AddCommand(kCellMarkDirty, 0, x1, y1, x2, y2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0xFFFFFF,
             nullptr, nullptr);
}

// The answer 1 allows Render to discard everything behind the command, so it is given only when
// every pixel of the rectangle is surely replaced. All other drawing cases answer 2, which costs
// time but loses nothing.
int32_t TARGB8888CellDraw::ClassifyCommand(const TCellDrawCommand& c) {
  constexpr int32_t kNothing = 0, kOpaque = 1, kBlends = 2;
  if (c.Opacity == 0) return kNothing;
  const uint32_t h = AddColorSaturated(c.AddColor, c.Tint) & 0xFFFFFFu;
  const bool full = c.Opacity == 255;
  bool opaque = false;
  switch (c.Type) {
    case kCellFill:
      if (c.Mode == kBlendCopy || c.Mode == kBlendAlpha)
        opaque = full;
      else if (c.Mode == kBlendScreen || c.Mode == kBlendLighten)
        opaque = full && h == 0xFFFFFFu;
      else if (c.Mode == kBlendMultiply || c.Mode == kBlendDarken)
        opaque = full && h == 0;
      return opaque ? kOpaque : kBlends;
    case kCellDraw:
    case kCellStretch: {
      // This keeps commands without an image out of the band lists, which is why DrawBand can use
      // the pointer without a test.
      if (!c.Image) return kNothing;
      if (c.Mode == kBlendCopy || c.Mode == kBlendAlpha)
        opaque = full;
      else if (c.Mode == kBlendScreen || c.Mode == kBlendLighten)
        opaque = full && h == (c.AddColor & 0xFFFFFFu);
      else if (c.Mode == kBlendMultiply || c.Mode == kBlendDarken)
        opaque = full && h == 0;
      if (!opaque || c.Image->HasAlpha) return kBlends;
      // A source rectangle reaching past the image leaves part of the destination undrawn, so what
      // lies behind must be kept.
      const bool inside = c.SrcX1 >= 0 && c.SrcY1 >= 0 && c.SrcX2 <= c.Image->GetWidth() &&
                          c.SrcY2 <= c.Image->GetHeight();
      return inside ? kOpaque : kBlends;
    }
    default:
      return kBlends;
  }
}

int32_t TARGB8888CellDraw::RedrawnBandCount() const {
  int32_t n = 0;
  for (int32_t b = 0; b < bandCount_; ++b) n += current_[b].Redrawn != 0;
  return n;
}

// With the previous list A B C D and the current one A X C D, the head is 1 and the tail 2,
// leaving B and X. Both lists are needed: the old place of a moved sprite must be repaired as well
// as the new one drawn.
TBandRect TARGB8888CellDraw::ChangedPart(int32_t b) const {
  // The lists agree at their start and at their end; what lies between in either of
  // them is what changed. Commands kept in the same order draw each pixel as before.
  const TCellDrawBand& cur = current_[b];
  const TCellDrawBand& prev = previous_[b];
  const int32_t n = std::min(cur.Count, prev.Count);
  int32_t head = 0;
  while (head < n && cur.Commands[head] == prev.Commands[head]) ++head;
  int32_t tail = 0;
  // The limit n - head stops a record from being matched twice. For A A followed by A, the head
  // takes the single common record, the tail stays 0 and the removed second A is still found.
  while (tail < n - head &&
         cur.Commands[cur.Count - 1 - tail] == prev.Commands[prev.Count - 1 - tail])
    ++tail;
  const int32_t top = b * kBandHeight;
  TBandRect part;
  for (int32_t i = head; i < cur.Count - tail; ++i)
    part.Join(CommandArea(cur.Commands[i], top, width_));
  for (int32_t i = head; i < prev.Count - tail; ++i)
    part.Join(CommandArea(prev.Commands[i], top, width_));
  return part;
}

void TARGB8888CellDraw::DrawBand(int32_t band, const TBandRect& window) {
  TARGB8888* s = scratch_.get();
  const TCellDrawBand& list = current_[band];
  // Rows are shifted so that the band starts at scratch row 0. The band height is even, so a
  // scratch row has the same parity as its target row, which the interlace field relies on.
  const float top = static_cast<float>(band * kBandHeight);
  // A whole band reaches into the scratch picture's spare columns as it always did.
  const bool whole =
      window.X1 == 0 && window.Y1 == 0 && window.X2 >= width_ && window.Y2 >= kBandHeight;
  const int32_t r1 = whole ? 0 : window.Y1, r2 = whole ? kBandHeight : window.Y2;
  const int32_t c1 = whole ? 0 : window.X1;
  const int32_t c2 = whole ? TARGB8888::kColumnWindowEnd : window.X2;
  for (int32_t i = 0; i < list.Count; ++i) {
    const TCellDrawCommand& c = list.Commands[i];
    const auto mode = static_cast<uint8_t>(c.Mode);
    switch (c.Type) {
      case kCellFill:
        s->FillRectMode(c.AddColor, c.Tint, c.DestX1, c.DestY1 - top, c.DestX2, c.DestY2 - top,
                        c.Opacity, mode, r1, r2, c1, c2);
        break;
      case kCellDraw:
        c.Image->DrawTo(s, c.AddColor, c.DestX1, c.DestY1 - top, c.SrcX1, c.SrcY1, c.SrcX2, c.SrcY2,
                        c.Tint, c.Opacity, mode, r1, r2, c1, c2);
        break;
      case kCellStretch:
        c.Image->StretchDrawTo(s, c.AddColor, c.DestX1, c.DestY1 - top, c.DestX2, c.DestY2 - top,
                               c.SrcX1, c.SrcY1, c.SrcX2, c.SrcY2, c.Tint, c.Opacity, mode, r1, r2,
                               c1, c2);
        break;
      default:
        break;
    }
  }
}

void TARGB8888CellDraw::Render(uint32_t backColor, bool interlace) {
  if (!target_) {
    ClearQueue();
    return;
  }
  TInterlaceScope interlaceScope(interlace, interlaceField_);
  // The background joins the queue like any other command; its very low depth normally sorts it
  // behind the rest, and its opaque form starts each list it covers afresh.
  AddFillARGB(backColor, kBlendAlpha, 0, 0, 2048, 2048, -65536, 0);

  for (int32_t b = 0; b < bandCount_; ++b) {
    current_[b].Count = current_[b].Redrawn = 0;
    marked_[b] = {};
  }
  for (int32_t i = 0; i < count_; ++i) order_[i] = i;
  // Keys are unique through the queue position, so the unstable sort still gives one fixed order.
  std::sort(order_.begin(), order_.begin() + count_,
            [this](int32_t a, int32_t b) { return queue_[a].DepthKey < queue_[b].DepthKey; });

  const float W = static_cast<float>(width_), H = static_cast<float>(height_);
  bool blurRequest = false;
  for (int32_t k = 0; k < count_ && bandCount_ > 0; ++k) {
    const TCellDrawCommand& c = queue_[order_[k]];
    if ((c.DestX1 < 0 && c.DestX2 < 0) || (c.DestY1 < 0 && c.DestY2 < 0) ||
        (c.DestX1 > W && c.DestX2 > W) || (c.DestY1 > H && c.DestY2 > H))
      continue;
    // A rectangle from y 30 to 90 goes to bands 0 to 2. The end is inclusive, so one that ends
    // exactly at 80 is also listed in band 2, where it has no rows.
    const int32_t first = std::clamp(Trunc(c.DestY1 / kBandHeight), 0, bandCount_ - 1);
    const int32_t last = std::clamp(Trunc(c.DestY2 / kBandHeight), 0, bandCount_ - 1);
    if (last < first) continue;
    const int32_t kind = ClassifyCommand(c);
    for (int32_t b = first; b <= last; ++b) {
      TCellDrawBand& list = current_[b];
      if (c.Type == kCellMotionBlur) {
        blurRequest = true;
        continue;
      }
      // The mark lives beside the list, so a covering command that empties the list does not lose
      // it.
      if (c.Type == kCellMarkDirty) {
        list.Redrawn = 1;
        marked_[b].Join(CommandArea(c, b * kBandHeight, width_));
        continue;
      }
      if (kind == 0) continue;
      const float bandTop = static_cast<float>(b * kBandHeight);
      const bool covers = c.DestX1 <= 0 && c.DestX2 >= W && c.DestY1 <= bandTop &&
                          c.DestY2 >= bandTop + kBandHeight;
      // Commands arrive from back to front, so everything listed so far is hidden. This also makes
      // room under the limit of 64, past which a band ignores further commands.
      if (kind == 1 && covers) list.Count = 0;
      if (list.Count >= TCellDrawBand::kMaxCommands) continue;
      TCellDrawCommand& copy = list.Commands[list.Count++];
      copy = c;
      // The key holds the queue position, which shifts when an unrelated command is added; left
      // in, it would make equal lists differ.
      copy.DepthKey = 0;
    }
  }

  // Only when an opaque background starts every band's list is a band's picture its
  // commands' alone; otherwise it keeps what the scratch picture held, and bands are
  // composed whole as that requires.
  const bool fine = !redrawWhole_ && (backColor >> 24) == 0xFF;
  const TBandRect wholeBand{0, 0, width_, kBandHeight};
  // SetSize can be called apart from SetTarget and make more bands than the target has rows; those
  // below its bottom are passed over.
  for (int32_t b = 0; b < bandCount_ && int64_t{b} * kBandHeight < height_; ++b) {
    TCellDrawBand& list = current_[b];
    const bool changed = list.Redrawn != 0 || blurCounter_[b] > 0 || !SameList(list, previous_[b]);
    // A change is drawn in its frame and the two after it: the part drawn is what
    // changed in any of those three frames.
    TBandRect change;
    if (changed && fine && blurCounter_[b] <= 0) {
      change = ChangedPart(b);
      change.Join(marked_[b]);
    } else if (changed) {
      change = wholeBand;
    }
    TBandRect window = change;
    window.Join(changedBefore_[b]);
    window.Join(changedTwiceBefore_[b]);
    // The history moves on before the early exit below, so a change also ages in frames where the
    // band is skipped.
    changedTwiceBefore_[b] = changedBefore_[b];
    changedBefore_[b] = change;
    composed_[b] = {};
    if (changed)
      countdown_[b] = kRedrawFrames;
    else if (countdown_[b] <= 0)
      continue;
    // A change sets 3 and leaves 2, the next two quiet frames leave 1 and 0, and the fourth frame
    // skips the band.
    --countdown_[b];
    // Only bands being redrawn get this far, so a still band does not start to fade.
    if (blurRequest) blurCounter_[b] = kMotionBlurFrames;
    if (!fine || blurCounter_[b] > 0) {
      window = wholeBand;
    } else if (!window.Empty()) {
      // Whole pixel pairs from column 0, as the band's copy to the target takes them.
      window.X1 &= ~1;
      window.X2 = std::min((window.X2 + 1) & ~1, width_);
    }
    list.Redrawn = 1;
    composed_[b] = window;
    if (window.Empty()) continue;
    DrawBand(b, window);
    const float top = static_cast<float>(b * kBandHeight);
    if (blurCounter_[b] > 0) {
      scratch_->HalfBlendTo(target_, 0, top, 0, 0, W, kBandHeight);
      // While the counter is above 0 the band counts as changed. When it runs out, the countdown
      // still gives two frames, which copy the whole band outright and remove the last trace of
      // the old picture.
      --blurCounter_[b];
    } else if (window == wholeBand) {
      scratch_->CopyTo(target_, 0, top, 0, 0, W, kBandHeight);
    } else {
      // With an odd width the last column has no partner: at 801 the copy ends at 800, and a
      // window holding only column 800 copies nothing.
      const int32_t x1 = window.X1, x2 = std::min(window.X2, width_ & ~1);
      if (x2 > x1)
        scratch_->CopyTo(target_, static_cast<float>(x1), top + static_cast<float>(window.Y1),
                         static_cast<float>(x1), static_cast<float>(window.Y1),
                         static_cast<float>(x2), static_cast<float>(window.Y2));
    }
  }

  for (int32_t b = 0; b < bandCount_; ++b) {
    TCellDrawBand& prev = previous_[b];
    const TCellDrawBand& cur = current_[b];
    prev.Count = cur.Count;
    prev.Redrawn = cur.Redrawn;
    // Only the used records are copied. The image pointers among them are later compared but never
    // followed.
    std::copy_n(cur.Commands.begin(), cur.Count, prev.Commands.begin());
  }
  ClearQueue();
}

void TARGB8888CellDraw::PresentToDC(IWindowCanvas* dc, bool force) {
  if (!target_ || !dc || target_->Empty()) return;
  const int32_t n = force ? 255 : RedrawnBandCount();
  if (n == 0) return;
  const int32_t w = std::min(width_, target_->GetWidth());
  const int32_t h = std::min(height_, target_->GetHeight());
  // With 15 bands the limit is 10: nine redrawn bands are copied one by one, ten or more as one
  // whole picture.
  if (n < (bandCount_ * 2) / 3) {
    for (int32_t b = 0; b < bandCount_; ++b) {
      if (!current_[b].Redrawn) continue;
      const int32_t top = b * kBandHeight;
      // The last band may be partial: at height 100, band 2 has 20 rows.
      const int32_t rows = std::min(kBandHeight, h - top);
      if (rows <= 0) continue;
      dc->CopyPixels(0, top, target_->Row(top), w, rows, target_->Stride());
    }
  } else {
    dc->CopyPixels(0, 0, target_->Bits(), w, h, target_->Stride());
  }
}

void TARGB8888CellDraw::PresentToSurface(IDisplaySurface* display, bool force, bool interlace) {
  if (!target_ || !display || !display->HasBackBuffer()) return;
  TSurfaceDesc desc;
  bool locked;
  if (force) {
    locked = display->LockBackBuffer(desc);
  } else {
    // The display is told which bands change, so it shows only those again.
    presentRects_.clear();
    for (int32_t b = 0; b < bandCount_; ++b)
      if (current_[b].Redrawn) presentRects_.push_back({0, b * kBandHeight, width_, kBandHeight});
    // With no redrawn band the list is empty, yet the lock and Present still take place.
    locked = display->LockBackBufferRects(desc, presentRects_.data(),
                                          static_cast<int32_t>(presentRects_.size()));
  }
  if (!locked) return;
  {
    TInterlaceScope interlaceScope(interlace, interlaceField_);
    const float W = static_cast<float>(width_);
    if (force) {
      target_->BlitToSurfaceMemory(desc, 0, 0, 0, 0, W, static_cast<float>(height_));
    } else {
      for (const TSurfaceRect& r : presentRects_) {
        // The last band's rectangle may reach below the picture; the blit clips it.
        const float top = static_cast<float>(r.Y);
        target_->BlitToSurfaceMemory(desc, 0, top, 0, top, W, top + kBandHeight);
      }
    }
  }
  display->UnlockBackBuffer();
  display->Present();
}

}  // namespace vek

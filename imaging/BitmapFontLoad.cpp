// Reading a bitmap font's files: a header of glyph indices, advances, palette and page
// sizes, then its pages.
#include <cstdint>
#include <string>
#include <utility>

#include "foundation/uStreams.h"
#include "imaging/ARGB8888Font.h"

namespace vek {

// The half is emptied first and its header is stored last, so a false return leaves no header
// behind. A read that throws midway can leave pages without one, and LoadFromStreams then empties
// the half.
bool TBitmapFont::LoadHalf(TStream& stream, THalf& half) {
  half = THalf{};
  if (stream.Remaining() < static_cast<int64_t>(kBitmapFontHeaderSize)) return false;
  const std::string raw = stream.ReadBytes(kBitmapFontHeaderSize);
  const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
  // Numbers are stored low byte first: the bytes 34 12 read as 0x1234.
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); };
  auto u32 = [&](size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
  };
  BitmapFontFile h;
  for (int32_t i = 0; i < kBitmapFontGlyphs; ++i) {
    // The tables follow one another: 16384 two-byte indices from 64 end at 32832, and the same
    // number of one-byte advances from there end at 49216.
    h.GlyphIndex[i] = u16(64 + 2 * static_cast<size_t>(i));
    h.AdvanceX[i] = b[32832 + i];
    h.AdvanceY[i] = b[49216 + i];
  }
  for (size_t i = 0; i < 256; ++i) h.Palette[i] = u32(65600 + 4 * i);
  h.CellWidth = u16(66624);
  h.CellHeight = u16(66626);
  h.PageCount = b[66628];
  h.PageWidth = u16(66629);
  h.PageHeight = u16(66631);
  h.ColorFlag = b[66633];
  // An unsound header or missing pages leave the half empty, so slot 0 draws instead.
  const int64_t pageBytes = int64_t{h.PageWidth} * h.PageHeight;
  // The product is 64-bit because a page of 65535 x 65535 bytes already overflows 32 bits.
  // Checking before the resize keeps a false size from allocating memory.
  if (h.CellWidth == 0 || h.CellHeight == 0 || h.PageWidth == 0 || h.PageHeight == 0 ||
      pageBytes * h.PageCount > stream.Remaining())
    return false;
  half.Pages.resize(h.PageCount);
  for (auto& page : half.Pages) {
    page.assign(static_cast<size_t>(pageBytes), 0);
    stream.ReadBuffer(page.data(), page.size());
  }
  half.Header = std::move(h);
  return true;
}

// The halves load independently, so one that fails leaves the other usable. The result says only
// that a stream was given, not that a half loaded.
bool TBitmapFont::LoadFromStreams(TStream* horizontal, TStream* vertical) {
  Clear();
  TStream* streams[2] = {horizontal, vertical};
  for (int i = 0; i < 2; ++i) {
    if (!streams[i]) continue;
    try {
      if (!LoadHalf(*streams[i], halves_[static_cast<size_t>(i)]))
        halves_[static_cast<size_t>(i)] = {};
    } catch (const EStreamError&) {
      halves_[static_cast<size_t>(i)] = {};
    }
  }
  return horizontal || vertical;
}

}  // namespace vek

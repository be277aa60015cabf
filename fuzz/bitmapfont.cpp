// Arbitrary bytes as an ".of" bitmap font: loaded as both halves and drawn across and
// down at its own cell size and at sizes from the first byte, onto a small image and
// half off its edges.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/uStreams.h"
#include "fuzz/FuzzSeeds.h"
#include "imaging/ARGB8888Font.h"
#include "imaging/ARGB8888Lib.h"
#include "tools/lib/BitmapFontWriter.h"

using namespace vek;

namespace {

std::string Seed(uint8_t options, uint16_t w, uint16_t h, uint8_t flag, int glyphs) {
  tools::TOfFont f;
  f.CellWidth = w;
  f.CellHeight = h;
  f.ColorFlag = flag;
  for (int i = 0; i < 256; ++i)
    f.Palette[static_cast<size_t>(i)] = 0x01010101u * static_cast<uint32_t>(i);
  for (int i = 0; i < glyphs; ++i) {
    std::vector<uint8_t> cell(static_cast<size_t>(w) * h);
    for (size_t p = 0; p < cell.size(); ++p) cell[p] = static_cast<uint8_t>(p * 37 + i);
    f.Glyphs.push_back({0x41 + i * 97, cell, static_cast<uint8_t>(64 + i), 128});
  }
  return std::string(1, static_cast<char>(options)) + tools::WriteBitmapFont(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::WriteSeeds(*argc, *argv,
                   {Seed(0x00, 2, 2, 0, 3), Seed(0x35, 3, 5, 1, 40), Seed(0xF2, 1, 1, 0, 2)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  TMemoryStream horizontal(bytes), vertical(bytes);
  TARGB8888Font font;
  font.LoadBitmapFont("fuzz", &horizontal, (options & 0x80) ? &vertical : nullptr);
  TARGB8888 image;
  image.SetSize(24, 20);
  // Every index range: one byte, both two-byte ranges, unmapped codes, spaces, a lone lead.
  const std::string text("A\xA5\x82\xA0\x81\x40 \xE0\x40\xFF\xFC\x80\x80\xA0\x41\x9F");
  const int32_t sizes[][2] = {{font.GetCellWidth(), font.GetCellHeight()},
                              {(options & 7) + 1, ((options >> 3) & 7) + 1},
                              {(options & 15) * 5 - 3, 40}};
  for (const auto& s : sizes)
    for (bool down : {false, true})
      for (int32_t at : {0, -7, 19}) {
        font.DrawText(&image, text, at, at / 2, s[0], s[1], 0xFFFFFFFF, down);
        font.DrawText(&image, text, at, at, s[0], s[1], 0x80123456, down);
      }
  return 0;
}

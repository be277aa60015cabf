/*
 * Checks the BMP, PNG and JPEG decoders by round trip: a small picture is made in memory, encoded
 * by the test writers, decoded again and compared pixel by pixel as 0xAARRGGBB, top row first.
 * Where a format can't hold everything, the expected picture is first reduced in the same way, and
 * JPEG is compared with a tolerance. The refusal tests start from a good file and spoil one thing
 * at a time, then require both a false result and an empty pixel list. Consumed is compared with
 * the file size, so a decoder also has to know where its picture ends.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "platform/PictureDecode.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;
using namespace vek::tools;

namespace {

// The pointer is good only while the string lives and keeps its contents.
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// 5 x 3: an odd width, so every depth has row padding.
TTestPicture Sample(bool withAlpha = false) {
  // Colour changes with both x and y, so mirrored rows or swapped channels show up. With alpha,
  // pixel 0,0 is fully transparent but still has the colour 0x0307C8, which a decoder must neither
  // blank nor premultiply.
  return MakePicture(5, 3, [&](int x, int y) {
    const uint32_t a = withAlpha ? static_cast<uint32_t>(40 * x + 60 * y) : 255u;
    return (a << 24) | (static_cast<uint32_t>(50 * x + 3) << 16) |
           (static_cast<uint32_t>(80 * y + 7) << 8) | static_cast<uint32_t>(200 - 30 * x);
  });
}

// Gives the 8 bit value that a 5 bit channel is expected to decode to: the top five bits stay and
// the top three of them are repeated below. 0xCB becomes 0xC8 | 6 = 0xCE, and full 0xFF stays
// 0xFF, which plain cutting would turn into 0xF8.
uint8_t Widen5(uint8_t c) {
  return static_cast<uint8_t>((c & 0xF8) | (c >> 5));
}
// The same for six bits, with the top two repeated: 0xA7 becomes 0xA4 | 2 = 0xA6.
uint8_t Widen6(uint8_t c) {
  return static_cast<uint8_t>((c & 0xFC) | (c >> 6));
}

// What is left of a colour after 16 bit storage. Alpha comes out as 255, since neither 555 nor 565
// keeps it.
uint32_t Quantise(uint32_t c, bool green6) {
  const uint8_t r = Widen5((c >> 16) & 0xFF), b = Widen5(c & 0xFF);
  const uint8_t g = green6 ? Widen6((c >> 8) & 0xFF) : Widen5((c >> 8) & 0xFF);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Sizes are compared first, because the pixel index is built from the wanted width. A failed
// ASSERT leaves only this helper, so the calling test carries on with its next check.
void ExpectPixels(const TDecodedPicture& got, const TTestPicture& want, const char* what) {
  ASSERT_EQ(got.Width, want.Width) << what;
  ASSERT_EQ(got.Height, want.Height) << what;
  for (int y = 0; y < want.Height; ++y)
    for (int x = 0; x < want.Width; ++x)
      ASSERT_EQ(got.Pixels[y * want.Width + x], want.At(x, y))
          << what << " at " << x << "," << y << std::hex;
}

// Takes a plain function pointer, so the lambdas passed in can't capture anything.
TTestPicture Map(const TTestPicture& p, uint32_t (*f)(uint32_t)) {
  TTestPicture q = p;
  for (auto& c : q.Pixels) c = f(c);
  return q;
}

}  // namespace

TEST(BmpDecode, EveryDirectDepthAndHeader) {
  const TTestPicture opaque = Sample(false), alpha = Sample(true);
  const auto q555 = Map(alpha, [](uint32_t c) { return Quantise(c, false); });
  const auto q565 = Map(alpha, [](uint32_t c) { return Quantise(c, true); });
  const auto rgbOnly = Map(alpha, [](uint32_t c) { return c | 0xFF000000u; });
  TBmpOptions top;
  top.TopDown = true;
  TBmpOptions f565;
  f565.Compression = TBmpCompression::Bitfields;
  // Five bits of red, six of green and five of blue, from the top down.
  f565.Masks[0] = 0xF800, f565.Masks[1] = 0x07E0, f565.Masks[2] = 0x001F;
  TBmpOptions f32std;
  f32std.Compression = TBmpCompression::Bitfields;
  // The 108 byte header has room for a fourth mask, the one for alpha.
  f32std.HeaderSize = 108;
  // Masks in another order: colours come through the masks, alpha through its mask.
  TBmpOptions f32rgba = f32std;
  f32rgba.Masks[0] = 0xFF000000, f32rgba.Masks[1] = 0xFF0000, f32rgba.Masks[2] = 0xFF00,
  f32rgba.Masks[3] = 0xFF;
  TBmpOptions f32noAlpha = f32std;
  // With the 40 byte header there is no alpha mask, so the picture is expected to be opaque
  // although the input has alpha.
  f32noAlpha.HeaderSize = 40;
  f32noAlpha.Masks[0] = 0xFF, f32noAlpha.Masks[1] = 0xFF00, f32noAlpha.Masks[2] = 0xFF0000;

  struct Case {
    const char* name;
    int bits;
    TBmpOptions options;
    const TTestPicture* input;
    const TTestPicture* expected;
  };
  auto header = [](uint32_t size) {
    TBmpOptions o;
    o.HeaderSize = size;
    return o;
  };
  // Rows are padded to four bytes: five pixels take 15 bytes at 24 bits, stored as 16, and 10
  // bytes at 16 bits, stored as 12. A decoder that misses the padding goes wrong from the second
  // row on.
  const Case cases[] = {
      {"24", 24, {}, &opaque, &opaque},
      {"24 top-down", 24, top, &opaque, &opaque},
      {"24 core header", 24, header(12), &opaque, &opaque},
      {"24 header 52", 24, header(52), &opaque, &opaque},
      {"24 header 56", 24, header(56), &opaque, &opaque},
      {"24 header 124", 24, header(124), &opaque, &opaque},
      {"32 keeps alpha", 32, {}, &alpha, &alpha},
      {"32 top-down", 32, top, &alpha, &alpha},
      {"32 bit fields, usual masks", 32, f32std, &alpha, &alpha},
      {"32 bit fields, RGBA masks", 32, f32rgba, &alpha, &alpha},
      {"32 bit fields, no alpha mask", 32, f32noAlpha, &alpha, &rgbOnly},
      {"16 555", 16, {}, &alpha, &q555},
      {"16 555 top-down", 16, top, &alpha, &q555},
      {"16 565 bit fields", 16, f565, &alpha, &q565},
  };
  for (const Case& c : cases) {
    const std::string file = WriteBmp(*c.input, c.bits, c.options);
    TDecodedPicture out;
    ASSERT_TRUE(DecodeBmp(Bytes(file), file.size(), out)) << c.name;
    ExpectPixels(out, *c.expected, c.name);
    EXPECT_EQ(out.Consumed, file.size()) << c.name;
    // Direct colour has no palette, so no indices may be reported.
    EXPECT_TRUE(out.Indices.empty()) << c.name;
  }
}

TEST(BmpDecode, PalettedDepthsAndRunLengths) {
  const int w = 7, h = 4;
  std::vector<uint32_t> palette;
  // Entry 0 is 0x400000 and not black, so a pixel left at zero can't pass for a decoded index 0.
  for (int i = 0; i < 256; ++i) palette.push_back(0x010203u * static_cast<uint32_t>(i) ^ 0x400000u);
  struct Case {
    const char* name;
    int bits;
    TBmpCompression compression;
    bool topDown;
    int paletteSize;
  };
  // The short palettes check that the colour count is taken from the file: with 9 entries instead
  // of 16, pixel data read from the wrong place would give other colours.
  const Case cases[] = {
      {"1", 1, TBmpCompression::None, false, 2},
      {"4", 4, TBmpCompression::None, false, 16},
      {"4 short palette", 4, TBmpCompression::None, false, 9},
      {"8", 8, TBmpCompression::None, false, 256},
      {"8 top-down", 8, TBmpCompression::None, true, 256},
      {"RLE4", 4, TBmpCompression::Rle, false, 16},
      {"RLE8", 8, TBmpCompression::Rle, false, 200},
  };
  for (const Case& c : cases) {
    // Halving x makes pairs of equal pixels, which gives the run-length writer runs to work with.
    // The largest value before the remainder is 3 + 9 = 12, which the 9 colour palette wraps to 3.
    std::vector<uint8_t> index;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        index.push_back(static_cast<uint8_t>((x / 2 + 3 * y) % c.paletteSize));
    TBmpOptions o;
    o.TopDown = c.topDown;
    o.Compression = c.compression;
    const std::vector<uint32_t> pal(palette.begin(), palette.begin() + c.paletteSize);
    const std::string file = WriteIndexedBmp(w, h, index, pal, c.bits, o);
    TDecodedPicture out;
    ASSERT_TRUE(DecodeBmp(Bytes(file), file.size(), out)) << c.name;
    const auto want =
        MakePicture(w, h, [&](int x, int y) { return 0xFF000000u | pal[index[y * w + x]]; });
    ExpectPixels(out, want, c.name);
    // The indices are handed out only for 8 bit pictures, run-length coded ones included, and top
    // row first whichever way the file stores its rows.
    if (c.bits == 8)
      EXPECT_EQ(out.Indices, index) << c.name;
    else
      EXPECT_TRUE(out.Indices.empty()) << c.name;
  }
}

// Reading these entries as four bytes each would shift every colour after the first. Pixel 4
// starts the second row and has index 3, the last entry.
TEST(BmpDecode, CoreHeaderPaletteHasThreeByteEntries) {
  std::vector<uint8_t> index = {0, 1, 2, 3, 3, 2, 1, 0};
  TBmpOptions o;
  o.HeaderSize = 12;
  const std::string file =
      WriteIndexedBmp(4, 2, index, {0x112233, 0x445566, 0x778899, 0xAABBCC}, 8, o);
  TDecodedPicture out;
  ASSERT_TRUE(DecodeBmp(Bytes(file), file.size(), out));
  EXPECT_EQ(out.Pixels[1], 0xFF445566u);
  EXPECT_EQ(out.Pixels[4], 0xFFAABBCCu);
}

TEST(BmpDecode, RunsLeavingThePictureAreDropped) {
  // A 4 x 2 RLE8 picture whose runs overshoot the row and whose delta leaves the top.
  std::string file = WriteIndexedBmp(4, 2, std::vector<uint8_t>(8, 1), {0, 0xFFFFFF}, 8,
                                     TBmpOptions{false, 40, TBmpCompression::Rle, {}});
  // The low byte of the pixel data offset; the mask undoes the sign that char may give it.
  const size_t start = file[10] & 0xFF;
  file.resize(start);
  // The stream reads: 255 pixels of index 1, a move of 0 right and 9 up, 5 pixels of index 1, end
  // of picture. The first run must stop after the 4 pixels of its row, and the last one starts far
  // above the picture.
  for (uint8_t b : {0xFF, 0x01, 0x00, 0x02, 0x00, 0x09, 0x05, 0x01, 0x00, 0x01})
    file.push_back(static_cast<char>(b));
  // The pixel data is now ten bytes long, so both size fields are brought in line with it.
  file[2] = static_cast<char>(file.size());
  file[34] = 10;  // image size
  TDecodedPicture out;
  ASSERT_TRUE(DecodeBmp(Bytes(file), file.size(), out));
  // Run-length data starts with the bottom row, while Pixels starts with the top one, so the first
  // run lands at index 4.
  EXPECT_EQ(out.Pixels[4], 0xFFFFFFFFu);  // bottom row filled by the long run
  EXPECT_EQ(out.Pixels[0], 0xFF000000u);  // top row untouched: index 0
}

TEST(BmpDecode, DamagedFilesAreRefused) {
  const std::string good = WriteBmp(Sample(), 24);
  const std::string rle = WriteIndexedBmp(4, 2, std::vector<uint8_t>(8, 1), {0, 0xFFFFFF}, 8,
                                          TBmpOptions{false, 40, TBmpCompression::Rle, {}});
  // Works on a copy, so the good file can serve for every case. BMP fields are little-endian.
  auto patch32 = [](std::string s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  auto patch16 = [](std::string s, size_t at, uint16_t v) {
    s[at] = static_cast<char>(v), s[at + 1] = static_cast<char>(v >> 8);
    return s;
  };
  TBmpOptions core;
  core.HeaderSize = 12;
  const std::string coreBmp = WriteBmp(Sample(), 24, core);
  // Keeps everything before the pixel data, then announces nine literal pixels and supplies only
  // two.
  std::string absoluteCut = rle.substr(0, rle[10]) + std::string("\x00\x09\x01\x01", 4);
  // The image size matches the four bytes present, so the refusal has to come from the run itself.
  absoluteCut = patch32(absoluteCut, 34, 4);
  // Offsets used here: 10 is the start of the pixels, 14 the header size, 18 the width, 22 the
  // height, 28 the depth, 30 the compression and 34 the image size. The height 0x80000000 has no
  // positive counterpart in 32 bits, so it can't simply be negated like other top-down heights.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"not BM", "XY" + good.substr(2)},
      {"truncated header", good.substr(0, 20)},
      {"truncated pixels", good.substr(0, good.size() - 1)},
      {"huge width", patch32(good, 18, 40000)},
      {"huge area", patch32(patch32(good, 18, 16000), 22, 16000)},
      {"zero width", patch32(good, 18, 0)},
      {"zero height", patch32(good, 22, 0)},
      {"most negative height", patch32(good, 22, 0x80000000u)},
      {"odd header size", patch32(good, 14, 41)},
      {"unknown depth", patch16(good, 28, 7)},
      {"RLE on 24 bits", patch32(good, 30, 1)},
      {"unknown compression", patch32(good, 30, 9)},
      {"offset past the end", patch32(good, 10, 100000)},
      {"RLE size past the end", patch32(rle, 34, 100000)},
      {"RLE top-down", patch32(rle, 22, static_cast<uint32_t>(-2))},
      {"RLE absolute run cut short", absoluteCut},
      // The core header's sizes are unsigned: 65535 rows is no top-down single row.
      {"core header height 65535", patch16(coreBmp, 20, 0xFFFF)},
  };
  for (const auto& [name, file] : cases) {
    TDecodedPicture out;
    EXPECT_FALSE(DecodeBmp(Bytes(file), file.size(), out)) << name;
    // Also holds when the damage shows only after decoding has begun: no half-filled picture may
    // be left behind.
    EXPECT_TRUE(out.Pixels.empty()) << name;
  }
}

TEST(PngDecode, ColourTypesDepthsAndAlpha) {
  const TTestPicture alpha = Sample(true);
  const auto opaque = Map(alpha, [](uint32_t c) { return c | 0xFF000000u; });
  // The expected grey is the blue channel, not a weighted mix: pixel 0,0 with blue 200 becomes
  // 0xFFC8C8C8.
  const auto grey = Map(alpha, [](uint32_t c) {
    const uint32_t b = c & 0xFF;
    return 0xFF000000u | (b << 16) | (b << 8) | b;
  });
  const auto greyAlpha = Map(alpha, [](uint32_t c) {
    const uint32_t b = c & 0xFF;
    return (c & 0xFF000000u) | (b << 16) | (b << 8) | b;
  });
  struct Case {
    const char* name;
    TPngOptions options;
    const TTestPicture* expected;
  };
  // The first number is the PNG colour type. Only types 6 and 4 have an alpha channel, and only
  // they are expected to return alpha; a tRNS chunk changes nothing.
  const Case cases[] = {
      {"RGBA", {6, 8, false, false}, &alpha},
      {"RGBA 16", {6, 16, false, false}, &alpha},
      {"RGBA interlaced", {6, 8, false, true}, &alpha},
      {"RGB", {2, 8, false, false}, &opaque},
      {"RGB with tRNS stays opaque", {2, 8, true, false}, &opaque},
      {"palette", {3, 8, false, false}, &opaque},
      {"palette with tRNS stays opaque", {3, 8, true, false}, &opaque},
      {"grey", {0, 8, false, false}, &grey},
      {"grey 16", {0, 16, false, false}, &grey},
      {"grey with alpha", {4, 8, false, false}, &greyAlpha},
  };
  for (const Case& c : cases) {
    const std::string file = WritePng(alpha, c.options);
    TDecodedPicture out;
    ASSERT_TRUE(DecodePng(Bytes(file), file.size(), out)) << c.name;
    ExpectPixels(out, *c.expected, c.name);
    EXPECT_EQ(out.Consumed, file.size()) << c.name;
  }
}

// Black and white exist at every depth, so the largest sample, 1, 3 or 15, must widen to 255. At
// depth 1 the nine pixels spill into a second byte, which checks the unpacking across bytes.
TEST(PngDecode, LowBitDepthsAreWidened) {
  const auto twoTone =
      MakePicture(9, 2, [](int x, int y) { return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF000000u; });
  for (int depth : {1, 2, 4}) {
    for (int type : {0, 3}) {
      const std::string file = WritePng(twoTone, {type, depth, false, false});
      TDecodedPicture out;
      ASSERT_TRUE(DecodePng(Bytes(file), file.size(), out)) << depth << " " << type;
      ExpectPixels(out, twoTone, "low depth");
    }
  }
}

TEST(PngDecode, DamagedFilesAreRefused) {
  const std::string good = WritePng(Sample(true));
  // IHDR data starts at 16; its CRC at 29 covers bytes 12..28.
  auto withIhdr = [&](uint32_t w, uint32_t h) {
    std::string s = good;
    for (int i = 0; i < 4; ++i) {
      // PNG numbers are big-endian, unlike those of BMP.
      s[16 + i] = static_cast<char>(w >> (24 - 8 * i));
      s[20 + i] = static_cast<char>(h >> (24 - 8 * i));
    }
    // The CRC covers the 4 type bytes and the 13 data bytes. It is made anew so that the file is
    // refused for its size and not for a wrong checksum.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, Bytes(s) + 12, 17));
    for (int i = 0; i < 4; ++i) s[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    return s;
  };
  std::string badCrc = good;
  badCrc[30] ^= 0x55;
  std::string badIdat = good;
  // Counting back over the 12 byte end chunk and the 4 byte CRC before it, this changes a byte of
  // the compressed data.
  badIdat[good.size() - 20] ^= 0x55;
  // A claim of 8000 x 8000 is 64 million pixels, far more than the few bytes of a 5 x 3 picture
  // can ever inflate to, so the size has to be weighed against the data.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"signature only", good.substr(0, 8)},
      {"cut in the header", good.substr(0, 20)},
      {"cut in the data", good.substr(0, good.size() - 16)},
      {"no end chunk", good.substr(0, good.size() - 12)},
      {"bad header CRC", badCrc},
      {"damaged data", badIdat},
      {"not a PNG", "\x89PNX" + good.substr(4)},
      {"huge width", withIhdr(40000, 3)},
      {"huge area", withIhdr(16000, 16000)},
      {"more rows than the data could inflate to", withIhdr(8000, 8000)},
      {"zero height", withIhdr(5, 0)},
  };
  for (const auto& [name, file] : cases) {
    TDecodedPicture out;
    EXPECT_FALSE(DecodePng(Bytes(file), file.size(), out)) << name;
    EXPECT_TRUE(out.Pixels.empty()) << name;
  }
}

namespace {

// Blocks of flat colour survive JPEG nearly unchanged; edges may blur by a little.
TTestPicture Blocks() {
  // Four blocks of 16 x 8, whose edges fall on the 8 x 8 grid that JPEG transforms, so no
  // transform block mixes two colours.
  return MakePicture(32, 16, [](int x, int y) {
    return (x < 16) ? (y < 8 ? 0xFFC02010u : 0xFF10C020u) : (y < 8 ? 0xFF2010C0u : 0xFF808080u);
  });
}

// The tolerance applies to each colour channel by itself; alpha must be exactly 255.
void ExpectNear(const TDecodedPicture& got, const TTestPicture& want, int tolerance,
                const char* what) {
  ASSERT_EQ(got.Width, want.Width) << what;
  ASSERT_EQ(got.Height, want.Height) << what;
  for (int y = 0; y < want.Height; ++y)
    for (int x = 0; x < want.Width; ++x) {
      // Judge the inside of each block only.
      if (x % 16 == 0 || x % 16 == 15 || y % 8 == 0 || y % 8 == 7) continue;
      const uint32_t g = got.Pixels[y * want.Width + x], w = want.At(x, y);
      ASSERT_EQ(g >> 24, 255u) << what;
      for (int shift : {0, 8, 16})
        ASSERT_NEAR(static_cast<int>((g >> shift) & 0xFF), static_cast<int>((w >> shift) & 0xFF),
                    tolerance)
            << what << " at " << x << "," << y;
    }
}

}  // namespace

TEST(JpegDecode, DecodesToOpaquePixels) {
  const TTestPicture blocks = Blocks();
  // As with PNG, grey is expected to be the blue channel: 0xFFC02010 becomes 0xFF101010.
  const auto grey = Map(blocks, [](uint32_t c) {
    const uint32_t b = c & 0xFF;
    return 0xFF000000u | (b << 16) | (b << 8) | b;
  });
  struct Case {
    const char* name;
    TJpegOptions options;
    const TTestPicture* expected;
  };
  const Case cases[] = {
      {"baseline", {100, false, false, ""}, &blocks},
      {"progressive", {100, false, true, ""}, &blocks},
      {"grey", {100, true, false, ""}, &grey},
  };
  for (const Case& c : cases) {
    const std::string file = WriteJpeg(blocks, c.options);
    TDecodedPicture out;
    ASSERT_TRUE(DecodeJpeg(Bytes(file), file.size(), out)) << c.name;
    ExpectNear(out, *c.expected, 3, c.name);
    EXPECT_EQ(out.Consumed, file.size()) << c.name;
  }
}

// The embedded thumbnail is a whole JPEG with an end marker of its own. A search for the first FF
// D9 would stop there and report too few bytes.
TEST(JpegDecode, ThumbnailEndMarkerIsNotTheEnd) {
  const std::string thumb = WriteJpeg(MakePicture(8, 8, [](int, int) { return 0xFF0000FFu; }));
  TJpegOptions o;
  o.ExifThumbnail = thumb;
  const std::string file = WriteJpeg(Blocks(), o) + "trailing bytes";
  TDecodedPicture out;
  ASSERT_TRUE(DecodeJpeg(Bytes(file), file.size(), out));
  ExpectNear(out, Blocks(), 6, "with thumbnail");
  // The 14 bytes of the appended text must not be counted.
  EXPECT_EQ(out.Consumed, file.size() - 14);
}

TEST(JpegDecode, DamagedFilesAreRefused) {
  const std::string good = WriteJpeg(Blocks());
  // The frame header (FF C0) holds height and width after its length and precision.
  const size_t sof = good.find("\xFF\xC0");
  // The offsets below are counted from this marker, so without it there is nothing to patch.
  ASSERT_NE(sof, std::string::npos);
  auto withSize = [&](uint16_t w, uint16_t h) {
    std::string s = good;
    // From the marker on: two bytes of marker, two of length, one of precision, then height before
    // width, both big-endian.
    s[sof + 5] = static_cast<char>(h >> 8), s[sof + 6] = static_cast<char>(h);
    s[sof + 7] = static_cast<char>(w >> 8), s[sof + 8] = static_cast<char>(w);
    return s;
  };
  std::string badPrecision = good;
  // Baseline JPEG has 8 bit samples, so 3 is not a valid precision.
  badPrecision[sof + 4] = 3;
  // The cut scan still has intact headers and part of its pixels; filling in the rest is not
  // allowed. Both 65000s fit their 16 bit fields, but at four bytes a pixel the picture would need
  // more bytes than 32 bits can count.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"start marker only", good.substr(0, 3)},
      {"cut in the headers", good.substr(0, 100)},
      {"cut in the scan", good.substr(0, good.size() - 40)},
      {"bad sample precision", badPrecision},
      {"not a JPEG", "\x89PNG" + good.substr(4)},
      {"zero width", withSize(0, 16)},
      {"huge area", withSize(65000, 65000)},
  };
  for (const auto& [name, file] : cases) {
    TDecodedPicture out;
    EXPECT_FALSE(DecodeJpeg(Bytes(file), file.size(), out)) << name;
    EXPECT_TRUE(out.Pixels.empty()) << name;
  }
}

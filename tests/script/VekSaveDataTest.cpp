// The save file itself: the header's byte layout, the 5-5-5 thumbnail, the body's
// coding, reads that want only some parts, and cut titles and excerpts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "imaging/ARGB8888Lib.h"
#include "platform/Sjis.h"
#include "script/VekSaveData.h"

namespace vek {
namespace {

constexpr int32_t kKey = 0x12345678;  // only the low 24 bits count

// Reads four bytes, lowest first. The cast to uint8_t keeps a byte of 0x80 or above from being
// sign-extended over the higher ones.
uint32_t U32(std::string_view b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
  return v;
}

// Takes off the checksum wrapping, so that offsets in the tests count from the header's first
// byte. If unwrapping fails the result is empty, which the size check in the test catches.
std::string Payload(const std::string& file) {
  TMemoryStream s(file);
  std::unique_ptr<TMemoryStream> p = ReadChecksummedStream(&s);
  return p ? std::string(p->View()) : std::string();
}

std::string Saved(TVekSaveData& d, bool scramble, bool compress) {
  TMemoryStream out;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(d.SaveToStream(&out, scramble, compress));
  return std::string(out.View());
}

// Four titles and the excerpt each take 128 bytes from offset 26, the length byte first, so they
// start at 26, 154, 282, 410 and 538 and end at 666. Zeros fill the header up to 1024, where the
// sizes of thumbnail and body follow, and the body starts at 1032.
TEST(VekSaveData, HeaderBytesAreLaidOutAsStored) {
  TVekSaveData d(kKey);
  d.SetHeader("one", "", "three", "", "excerpt", 45000.5);
  TMemoryStream body(std::string_view("body bytes"));
  d.SetBody(body);
  const std::string p = Payload(Saved(d, true, true));
  ASSERT_GE(p.size(), 1032u);
  EXPECT_EQ(p.substr(0, 16), std::string("VEKSAVEDATA1\0\0\0\0", 16));
  EXPECT_EQ(p[16], 1);
  EXPECT_EQ(p[17], 1);
  double t;
  // Copied rather than read through a pointer, as offset 18 is not aligned for a double.
  std::memcpy(&t, p.data() + 18, 8);
  EXPECT_EQ(t, 45000.5);
  EXPECT_EQ(p.substr(26, 4), std::string("\x03one", 4));
  EXPECT_EQ(p[154], 0);
  EXPECT_EQ(p.substr(282, 6), std::string("\x05three", 6));
  // The literal is split because "e" is a hex digit and would otherwise be read as part of the
  // \x07 escape.
  EXPECT_EQ(p.substr(538, 8), std::string("\x07"
                                          "excerpt",
                                          8));
  EXPECT_EQ(p.substr(666, 358), std::string(358, '\0'));
  EXPECT_EQ(U32(p, 1024), 0u);  // no thumbnail
  EXPECT_EQ(U32(p, 1028), p.size() - 1032);
  EXPECT_NE(U32(p, 1032), kBytePairMagic);  // scrambled

  // Plain: the body as it was given.
  const std::string plain = Payload(Saved(d, false, false));
  EXPECT_EQ(plain[16], 0);
  EXPECT_EQ(plain[17], 0);
  EXPECT_EQ(plain.substr(1032), "body bytes");
}

TEST(VekSaveData, ThumbnailIsA555BitmapBottomUp) {
  TARGB8888 img;
  ASSERT_TRUE(img.SetSize(3, 2));
  img.SetPixel(0, 0, 0xFFFF0000u);
  img.SetPixel(1, 0, 0xFF00FF00u);
  img.SetPixel(2, 0, 0xFF0000FFu);
  img.SetPixel(0, 1, 0xFFFFFFFFu);
  const std::string bmp = WriteBitmap555(img);
  ASSERT_EQ(bmp.size(), 54u + 8u * 2u);  // rows of 6 bytes padded to 8
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(U32(bmp, 2), 70u);
  EXPECT_EQ(U32(bmp, 10), 54u);
  EXPECT_EQ(U32(bmp, 14), 40u);
  EXPECT_EQ(U32(bmp, 18), 3u);
  EXPECT_EQ(U32(bmp, 22), 2u);
  EXPECT_EQ(U32(bmp, 26), 1u | 16u << 16);  // one plane, 16 bits
  EXPECT_EQ(U32(bmp, 30), 0u);
  // Joins two bytes, low byte first, into one 16-bit pixel.
  auto px = [&](size_t at) {
    return static_cast<uint8_t>(bmp[at]) | static_cast<uint8_t>(bmp[at + 1]) << 8;
  };
  // The file's first row is the image's last, so the white pixel set at (0, 1) comes at 54 and the
  // top row starts 8 bytes later.
  EXPECT_EQ(px(54), 0x7FFF);       // bottom row first: white
  EXPECT_EQ(px(54 + 8), 0x7C00);   // red
  EXPECT_EQ(px(54 + 10), 0x03E0);  // green
  EXPECT_EQ(px(54 + 12), 0x001F);  // blue

  TVekSaveData d(kKey);
  d.SetHeader("", "", "", "", "", 1.0);
  TMemoryStream body(std::string_view("b"));
  d.SetBody(body);
  d.SetThumbnail(&img);
  TMemoryStream file(Saved(d, true, true));
  TVekSaveData back(kKey);
  // Only the thumbnail is asked for, so Body() stays null although the file has a body.
  ASSERT_TRUE(back.LoadFromStream(&file, false, true, false));
  ASSERT_NE(back.Thumbnail(), nullptr);
  // Five bits per channel survive, so only the upper five of each are compared; the mask also
  // leaves out alpha.
  EXPECT_EQ(back.Thumbnail()->Pixel(0, 0) & 0xF8F8F8u, 0xF80000u);
  EXPECT_EQ(back.Thumbnail()->Pixel(2, 0) & 0xF8F8F8u, 0x0000F8u);
  EXPECT_EQ(back.Body(), nullptr);
}

TEST(VekSaveData, PartsAreReadOnlyWhenWanted) {
  TVekSaveData d(kKey);
  d.SetHeader("title", "", "", "", "", 2.0);
  std::string big(20000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 13);
  TMemoryStream body(big);
  d.SetBody(body);
  const std::string file = Saved(d, true, true);
  for (bool header : {false, true}) {
    for (bool wantBody : {false, true}) {
      TMemoryStream s(file);
      TVekSaveData back(kKey);
      ASSERT_TRUE(back.LoadFromStream(&s, header, true, wantBody));
      EXPECT_EQ(back.Thumbnail(), nullptr);  // size 0
      // The title is also there when only the body is asked for, but not when the thumbnail alone
      // is.
      EXPECT_EQ(back.Title(0), header || wantBody ? "title" : "");
      ASSERT_EQ(back.Body() != nullptr, wantBody);
      if (wantBody) {
        EXPECT_EQ(back.Body()->View(), big);
      }
    }
  }
  // Another key unscrambles into a body that does not decode.
  TMemoryStream s(file);
  TVekSaveData other(0x777);
  EXPECT_FALSE(other.LoadFromStream(&s, true, false, true));
  // The header was asked for too, but a body that fails to decode leaves its first byte 0 instead
  // of the "V" a saved header starts with.
  EXPECT_EQ(other.Header()[0], 0);
}

TEST(VekSaveData, TitlesAndExcerptAreCutOnCharacterBoundaries) {
  TVekSaveData d(kKey);
  std::string longTitle = "a";
  for (int i = 0; i < 100; ++i) longTitle += Utf8ToSjis("漢");  // 201 bytes
  std::string excerpt;
  for (int i = 0; i < 40; ++i) excerpt += Utf8ToSjis("字");
  d.SetHeader(longTitle, std::string(200, 'b'), "", "", excerpt, 3.0);
  EXPECT_EQ(d.Title(0), longTitle.substr(0, 127));  // 1 + 63 whole characters
  EXPECT_EQ(d.Title(1), std::string(127, 'b'));
  // Forty characters make 80 bytes; the excerpt keeps 60 of them, or 30 characters.
  EXPECT_EQ(d.Excerpt(), excerpt.substr(0, 60));
  // A limit of 3 falls in the middle of the second character, so the cut goes back to 2 bytes.
  EXPECT_EQ(CutText(Utf8ToSjis("漢字"), 3), Utf8ToSjis("漢"));
  EXPECT_EQ(CutText("abc", 0), "");
}

TEST(VekSaveData, ALengthByteAbove127ReadsAs127) {
  TVekSaveData d(kKey);
  d.SetHeader(std::string(127, 'z'), "", "", "", "", 4.0);
  TMemoryStream body(std::string_view("b"));
  d.SetBody(body);
  std::string p = Payload(Saved(d, false, false));
  // Offset 26 is the first title's length byte. The altered header is wrapped again below with a
  // new checksum, so the load gets as far as reading the length 255.
  p[26] = static_cast<char>(0xFF);
  TMemoryStream in(p), file;
  WriteChecksummedStream(&in, &file);
  file.SetPosition(0);
  TVekSaveData back(kKey);
  ASSERT_TRUE(back.LoadFromStream(&file, true, false, false));
  EXPECT_EQ(back.Title(0), std::string(127, 'z'));
}

TEST(VekSaveData, NothingToWriteWithoutABodyOrStream) {
  TVekSaveData d(kKey);
  TMemoryStream out;
  // Without a body the save is refused before anything reaches the stream.
  EXPECT_FALSE(d.SaveToStream(&out, true, true));
  EXPECT_EQ(out.Size(), 0);
  TMemoryStream body(std::string_view("b"));
  d.SetBody(body);
  EXPECT_FALSE(d.SaveToStream(nullptr, true, true));
  EXPECT_FALSE(d.LoadFromStream(nullptr, true, true, true));
}

}  // namespace
}  // namespace vek

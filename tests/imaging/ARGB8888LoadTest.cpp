/*
 * Writes small pictures in memory, loads them back through TARGB8888 and the image cache, and
 * compares pixels, alpha flag and stream position. The position matters as much as the pixels,
 * because callers read on from where a picture ended. The tests also separate the ways a load can
 * go without a picture: a false answer, a true answer with an empty image, an EImageLoadError, or
 * a null object from the cache.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/uStreams.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ARGB8888Manager.h"
#include "platform/Sjis.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;
using namespace vek::tools;

namespace {

// With alpha on, pixel (0,0) is 0x00000040: fully transparent but still coloured. A decoder that
// drops or premultiplies the colour of transparent pixels would fail the exact comparison.
TTestPicture Gradient(int w, int h, bool alpha) {
  return MakePicture(w, h, [&](int x, int y) {
    const uint32_t a = alpha ? static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) : 255u;
    return (a << 24) | (static_cast<uint32_t>(x * 9 & 0xFF) << 16) |
           (static_cast<uint32_t>(y * 13 & 0xFF) << 8) | 0x40u;
  });
}

// The size is checked first because a failed ASSERT returns from here, which avoids one mismatch
// per pixel. The macro also needs the function to return void.
void ExpectImage(const TARGB8888& img, const TTestPicture& want) {
  ASSERT_EQ(img.GetWidth(), want.Width);
  ASSERT_EQ(img.GetHeight(), want.Height);
  for (int y = 0; y < want.Height; ++y)
    for (int x = 0; x < want.Width; ++x) ASSERT_EQ(img.Pixel(x, y), want.At(x, y)) << x << "," << y;
}

// The expected text starts with the name just as the caller passed it, folder included, followed
// by the message in Shift-JIS.
std::string FailMessage(const std::string& name) {
  return name + Sjis(u8"の読み込みに失敗しました");
}

}  // namespace

TEST(ImageLoad, FormatsByLowerCasedExtensionAndAlphaFlag) {
  const TTestPicture opaque = Gradient(6, 4, false), alpha = Gradient(6, 4, true);
  struct Case {
    const char* name;
    std::string bytes;
    const TTestPicture* want;
    bool hasAlpha;
  };
  const Case cases[] = {
      {"a.bmp", WriteBmp(opaque, 24), &opaque, false},
      {"dir\\B.BMP", WriteBmp(alpha, 32), &alpha, true},
      {"c.png", WritePng(alpha), &alpha, true},
      {"d.PNG", WritePng(opaque, {2, 8, false, false}), &opaque, false},
      {"prefixed.png", "ABCD" + WritePng(alpha), &alpha, true},
  };
  for (const Case& c : cases) {
    // The extra bytes show that loading stops at the end of the picture. For prefixed.png the
    // expected position includes the four bytes in front of it.
    TMemoryStream stream(c.bytes + "tail");
    TARGB8888 img;
    ASSERT_TRUE(img.LoadFromStream(&stream, c.name)) << c.name;
    ExpectImage(img, *c.want);
    EXPECT_EQ(img.HasAlpha, c.hasAlpha) << c.name;
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(c.bytes.size())) << c.name;
  }
}

TEST(ImageLoad, UnknownExtensionAndNullStream) {
  TARGB8888 img;
  img.SetSize(4, 4);
  EXPECT_FALSE(img.LoadFromStream(nullptr, "a.png"));
  EXPECT_EQ(img.GetWidth(), 4);  // nothing done
  const std::string png = WritePng(Gradient(4, 4, false));
  // The bytes are a valid PNG, so only the name decides. An unknown extension still answers true
  // but empties the image, so a caller must test Empty() too. A bare "png" has no extension, and
  // "a.png.txt" goes by its last one.
  for (const char* name : {"a.gif", "png", "a.png.txt", "a.jpeg"}) {
    TMemoryStream stream(png);
    EXPECT_TRUE(img.LoadFromStream(&stream, name)) << name;
    EXPECT_TRUE(img.Empty()) << name;
  }
}

TEST(ImageLoad, JpegMarkersDecideWhatIsAPicture) {
  const TTestPicture flat = MakePicture(16, 16, [](int, int) { return 0xFF3080C0u; });
  const std::string jpeg = WriteJpeg(flat, {100, false, false, ""});
  TJpegOptions withThumb;
  // The thumbnail is a complete JPEG with start and end markers of its own. It is white and 8 x 8,
  // so the size and colour checks below reveal whether it was taken for the main picture.
  withThumb.ExifThumbnail = WriteJpeg(MakePicture(8, 8, [](int, int) { return 0xFFFFFFFFu; }));
  const std::string exif = WriteJpeg(flat, withThumb);
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    int64_t endsAt;  // stream position afterwards
  };
  const Case cases[] = {
      {"plain", jpeg, true, static_cast<int64_t>(jpeg.size())},
      {"junk before", "junk" + jpeg + "more", true, static_cast<int64_t>(4 + jpeg.size())},
      {"thumbnail inside", exif + "more", true, static_cast<int64_t>(exif.size())},
      // The second FF is read while testing for D8 and not looked at again.
      {"FF FF D8 FF is missed", "\xFF" + jpeg, false, 0},
      {"no start marker", jpeg.substr(2), false, 0},
      {"no end marker", jpeg.substr(0, jpeg.size() - 2), false, 0},
  };
  for (const Case& c : cases) {
    TMemoryStream stream(c.bytes);
    TARGB8888 img;
    // The answer is true even when no picture is found. Only the empty image and the stream
    // position, back at 0, show it.
    ASSERT_TRUE(img.LoadFromJpegStream(&stream)) << c.name;
    EXPECT_EQ(img.Empty(), !c.loads) << c.name;
    EXPECT_EQ(stream.Position(), c.endsAt) << c.name;
    if (!c.loads) continue;
    EXPECT_EQ(img.GetWidth(), 16) << c.name;
    EXPECT_FALSE(img.HasAlpha) << c.name;
    const uint32_t p = img.Pixel(5, 5);
    // JPEG is lossy, hence the tolerance of 2 even for a flat colour.
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x30, 2) << c.name;
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xC0, 2) << c.name;
  }
}

TEST(ImageLoad, DamagedPicturesThrowTheNamedErrorAndLeaveTheImageEmpty) {
  const std::string bmp = WriteBmp(Gradient(6, 4, false), 24);
  const std::string png = WritePng(Gradient(6, 4, true));
  std::string jpeg = WriteJpeg(Gradient(16, 16, false));
  // The precision byte follows the two marker bytes and the two length bytes, hence the 4. The
  // markers stay intact, so the picture is still found and the failure comes from the decoder.
  jpeg[jpeg.find("\xFF\xC0") + 4] = 3;  // sample precision
  const std::pair<std::string, std::string> cases[] = {
      {"pic\\bad.bmp", bmp.substr(0, bmp.size() - 3)},
      {".bmp", "BM"},
      {"bad.png", png.substr(0, png.size() - 30)},
      {"tiny.png", "\x89P"},
      {".jpg", jpeg},
  };
  for (const auto& [name, bytes] : cases) {
    TMemoryStream stream(bytes);
    TARGB8888 img;
    // Gives the image pixels to lose, so that Empty() below proves the failed load discarded them.
    img.SetSize(2, 2);
    try {
      const bool answered = img.LoadFromStream(&stream, name);
      ADD_FAILURE() << name << " loaded without throwing, answering " << answered;
    } catch (const EImageLoadError& e) {
      EXPECT_EQ(e.what(), FailMessage(name));
    }
    EXPECT_TRUE(img.Empty()) << name;
  }
}

TEST(ImageLoad, AlphaFromAMaskPicture) {
  TARGB8888 img;
  ASSERT_TRUE(img.SetSize(800, 600));
  img.FillRect(0xFF102030u, 0, 0, 800, 600);
  const uint32_t stamp = img.ChangeStamp;
  img.HasAlpha = false;

  // 8-bit: the raw palette index, whatever colour the palette gives it.
  std::vector<uint8_t> index(100 * 50);
  // 251 does not divide the row width, so rows differ and a wrong stride or flipped order shows:
  // pixel (0,49) has index 4900 % 251 = 131.
  for (size_t i = 0; i < index.size(); ++i) index[i] = static_cast<uint8_t>(i % 251);
  std::vector<uint32_t> palette(256, 0xFFFFFF);
  TMemoryStream mask(WriteIndexedBmp(100, 50, index, palette, 8));
  ASSERT_TRUE(img.LoadAlphaFromStream(&mask));
  // The stamp stays the same although the alpha bytes changed, so comparing stamps cannot detect
  // this call.
  EXPECT_EQ(img.ChangeStamp, stamp);
  EXPECT_TRUE(img.HasAlpha);
  for (int y : {0, 49, 50, 599})
    for (int x : {0, 99, 100, 799}) {
      // Pixels that the mask does not reach become opaque.
      const uint32_t want = (x < 100 && y < 50) ? index[y * 100 + x] : 0xFF;
      EXPECT_EQ(img.Pixel(x, y), (want << 24) | 0x102030u) << x << "," << y;
    }

  // Other depths: a grey value of the colour.
  const auto colours = MakePicture(2, 1, [](int x, int) { return x ? 0xFF0000FFu : 0xFF102030u; });
  TMemoryStream grey(WriteBmp(colours, 24));
  ASSERT_TRUE(img.LoadAlphaFromStream(&grey));
  // The weights add up to 256: (1232 + 4832 + 1344) >> 8 = 28 here, and 7140 >> 8 = 27 for pure
  // blue below.
  EXPECT_EQ(img.Pixel(0, 0) >> 24, (0x10u * 77 + 0x20 * 151 + 0x30 * 28) >> 8);
  EXPECT_EQ(img.Pixel(1, 0) >> 24, (255u * 28) >> 8);

  // Undecodable or absent: false and nothing changed.
  TMemoryStream bad(std::string("BM") + std::string(60, '\0'));
  const uint32_t before = img.Pixel(0, 0);
  EXPECT_FALSE(img.LoadAlphaFromStream(&bad));
  EXPECT_FALSE(img.LoadAlphaFromStream(nullptr));
  EXPECT_EQ(img.Pixel(0, 0), before);
}

TEST(ImageCache, LoadObjectComparesTheExtensionExactlyAndAlwaysSkipsSize) {
  TARGB8888Manager cache(0);
  const std::string png = WritePng(Gradient(5, 3, true));
  const std::string padded = png + std::string(5000 - png.size(), 'x') + "next";

  TMemoryStream s1(padded);
  // Unlike LoadFromStream, LoadObject does not lower-case the extension. "PNG" is unknown to it
  // and yields an object that is there but empty.
  auto upper = cache.LoadObject(s1, 5000, "a.PNG");
  ASSERT_TRUE(upper);
  EXPECT_TRUE(upper->Empty());
  EXPECT_EQ(s1.Position(), 5000);

  TMemoryStream s2(padded);
  auto lower = cache.LoadObject(s2, 5000, "a.png");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->GetWidth(), 5);
  EXPECT_EQ(s2.Position(), 5000);
  EXPECT_EQ(cache.ObjectSize(*lower), 5 * 3 * 4);

  TMemoryStream s3(std::string("garbage!") + std::string(6000, 'g'));
  // A failed decode gives null, yet the stream still moves to the end of the 5000 bytes so that
  // the next entry can be read.
  EXPECT_FALSE(cache.LoadObject(s3, 5000, "a.bmp"));
  EXPECT_EQ(s3.Position(), 5000);

  // Size 0: the stream stays where the picture ended.
  TMemoryStream s4(padded);
  ASSERT_TRUE(cache.LoadObject(s4, 0, "a.png"));
  EXPECT_EQ(s4.Position(), static_cast<int64_t>(png.size()));
}

TEST(ImageCache, SharesByNameAndFreesIdleImagesWithinTheBudget) {
  CreateImageManager(0);
  TARGB8888Manager* cache = ImageManager();
  ASSERT_TRUE(cache);
  const std::string bmp = WriteBmp(Gradient(4, 4, false), 24);
  const std::string twice = bmp + bmp;
  const int32_t size = static_cast<int32_t>(bmp.size());

  TMemoryStream stream(twice);
  auto a = cache->Acquire(stream, size, "Anim\\Cell.BMP");  // the cache lower-cases the key
  ASSERT_TRUE(a);
  EXPECT_EQ(a->GetWidth(), 4);
  // A hit needs no decoding but must still skip its bytes, which is why the stream ends at 2 *
  // size.
  auto b = cache->Acquire(stream, size, "anim\\cell.bmp");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(stream.Position(), 2 * size);
  EXPECT_EQ(cache->Entry(0).RefCount, 2);

  cache->Release(a);
  EXPECT_EQ(cache->Count(), 1u);
  cache->Release(b);
  EXPECT_EQ(cache->Count(), 0u);  // budget 0: freed with its last holder

  // A failed decode leaves no entry and still moves past its bytes.
  TMemoryStream broken(std::string(100, 'z'));
  EXPECT_FALSE(cache->Acquire(broken, 40, "x.png"));
  EXPECT_EQ(broken.Position(), 40);
  EXPECT_EQ(cache->Count(), 0u);

  CreateImageManager(1 << 20);
  EXPECT_NE(ImageManager(), nullptr);
  EXPECT_EQ(ImageManager()->Budget(), 1 << 20);
  FreeImageManager();
  EXPECT_EQ(ImageManager(), nullptr);
}

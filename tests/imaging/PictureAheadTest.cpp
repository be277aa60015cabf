#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/PackLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/ARGB8888Manager.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/PictureAhead.h"
#include "tests/imaging/AnimationFixture.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/PictureWriters.h"
#include "tools/lib/TestGame.h"

using namespace vek;
using vek::testing::AnimationTest;

namespace {

tools::TTestPicture Gradient(int w, int h, uint32_t alpha) {
  return tools::MakePicture(w, h, [alpha](int x, int y) {
    return alpha << 24 | static_cast<uint32_t>(x * 7 & 0xFF) << 16 |
           static_cast<uint32_t>(y * 5 & 0xFF) << 8 | 0x40;
  });
}

// An animation of one motion embedding a PNG with alpha, a PNG behind a four-byte prefix,
// a 24-bit BMP, a JPEG and a WAV sound.
std::string Embedding() {
  tools::TAnimFile file;
  file.width = 40;
  file.height = 30;
  file.motions.resize(1);
  const auto embedded = [](const char* name, uint8_t type, std::string bytes) {
    tools::TAnimEmbedded e;
    e.name = name;
    e.type = type;
    e.bytes = std::move(bytes);
    return e;
  };
  file.images = {embedded("a", 2, tools::WritePng(Gradient(40, 30, 0x80))),
                 embedded("b", 3, "junk" + tools::WritePng(Gradient(12, 9, 0xFF))),
                 embedded("c", 0, tools::WriteBmp(Gradient(16, 8, 0xFF), 24)),
                 embedded("d", 1, tools::WriteJpeg(Gradient(16, 16, 0xFF)))};
  file.sounds = {embedded("s", 0, std::string(64, '\0'))};
  return tools::WriteAnimation(file);
}

class PictureAheadTest : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    game_.AddToArchive(0, "sys\\anim.b", Embedding());
    game_.AddToArchive(0, "sys\\pic.png", tools::WritePng(Gradient(20, 10, 0xFF)));
    ASSERT_TRUE(game_.Mount());
  }
  // The animation loaded as an image object loads it.
  static std::unique_ptr<TAnimationBmp> Load(const std::string& file) {
    auto animation = std::make_unique<TAnimationBmp>();
    std::unique_ptr<TMemoryStream> stream = OpenDataFile(file);
    EXPECT_TRUE(stream && animation->LoadFromStream(stream.get(), file)) << file;
    return animation;
  }
  TTestGame game_;
};

void ExpectSamePixels(const TARGB8888* a, const TARGB8888* b) {
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->GetWidth(), b->GetWidth());
  ASSERT_EQ(a->GetHeight(), b->GetHeight());
  EXPECT_EQ(a->HasAlpha, b->HasAlpha);
  for (int y = 0; y < a->GetHeight(); ++y)
    for (int x = 0; x < a->GetWidth(); ++x)
      ASSERT_EQ(a->Pixel(x, y), b->Pixel(x, y)) << x << "," << y;
}

// The pictures decoded ahead are those decoding them at their load gives, kept beyond the
// image cache's life of them; the JPEG and the sound are left to the load.
TEST_F(PictureAheadTest, AnimationsAdoptThePicturesDecodedAheadAndKeepThem) {
  // Decoded at their load, with nothing asked ahead.
  TARGB8888 plain[3];
  {
    auto animation = Load("sys\\anim.b");
    for (int i = 0; i < 3; ++i) plain[i].Assign(animation->ImageAt(i));
  }
  const size_t soundsBefore = waves_.Decoded.size();

  PictureAhead()->Request("sys\\anim.b");
  PictureAhead()->Request("sys\\pic.png");
  PictureAhead()->Request("sys\\anim.b");  // asked twice: queued once
  PictureAhead()->Request("sys\\missing.b");
  EXPECT_EQ(PictureAhead()->Count(), 4u);
  EXPECT_EQ(waves_.Decoded.size(), soundsBefore);
  PictureAhead()->WaitIdle();
  EXPECT_EQ(PictureAhead()->Decoded(), 4u);

  auto ahead = Load("sys\\anim.b");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ExpectSamePixels(ahead->ImageAt(i), &plain[i]);
  }
  const TARGB8888* first = ahead->ImageAt(0);
  ahead.reset();
  EXPECT_EQ(ImageManager()->Count(), 0u) << "released, the cache keeps nothing";
  auto later = Load("sys\\anim.b");
  // Still alive (the sanitizers' build would stop on a freed one) and handed out again.
  EXPECT_EQ(first->Pixel(3, 2), plain[0].Pixel(3, 2));
  EXPECT_EQ(later->ImageAt(0), first) << "the kept picture, not a new decoding";
  EXPECT_NE(later->ImageAt(3), nullptr);  // the JPEG, decoded at its load
  EXPECT_GT(waves_.Decoded.size(), soundsBefore);
  auto picture = Load("sys\\pic.png");
  auto fresh = std::make_shared<TARGB8888>();
  std::unique_ptr<TMemoryStream> bytes = OpenDataFile("sys\\pic.png");
  ASSERT_TRUE(bytes && fresh->LoadFromStream(bytes.get(), "pic.png"));
  ExpectSamePixels(picture->ImageAt(0), fresh.get());
}

// The cache takes a picture decoded ahead only under the same name and from the same
// bytes; a damaged picture is left to the load, which fails as it would have.
TEST_F(PictureAheadTest, TakesOnlyTheSameNameAndBytes) {
  const std::string good = tools::WritePng(Gradient(6, 4, 0xFF));
  std::string other = good;
  other[other.size() / 2] ^= 0x01;
  const std::string damaged = good.substr(0, good.size() / 2);
  TPictureAhead ahead;
  TMemoryStream gathered(good), broken(damaged);
  ahead.Gather(gathered, "Dir\\Pic.PNG");
  ahead.Gather(broken, "dir\\broken.png");
  // Not requested, so nothing queued: taking decodes them at once.
  struct Case {
    const char* key;
    const std::string* bytes;
    bool taken;
  };
  const Case cases[] = {{"dir\\pic.png", &good, true},
                        {"dir\\pic.png", &other, false},
                        {"dir\\other.png", &good, false},
                        {"dir\\broken.png", &damaged, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TMemoryStream stream(*c.bytes);
    std::shared_ptr<TARGB8888> image =
        ahead.Take(c.key, stream, static_cast<int32_t>(c.bytes->size()));
    EXPECT_EQ(image != nullptr, c.taken);
    EXPECT_EQ(stream.Position(), c.taken ? static_cast<int64_t>(c.bytes->size()) : 0);
    if (image) {
      EXPECT_EQ(image->Pixel(5, 3), Gradient(6, 4, 0xFF).At(5, 3));
    }
  }
}

}  // namespace

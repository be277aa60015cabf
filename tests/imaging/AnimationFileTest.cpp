/*
 * Builds animation files in memory with the writers, loads them through TAnimationBmp and checks
 * the motions, layers, keys, pictures and sounds that result. Three chunked or older formats and
 * plain pictures all enter through LoadFromStream, where the extension and then the leading tag
 * select the reader. Decoded pictures go to the shared image cache, and sounds to the fixture's
 * waves_, which records the names it is asked for. Later tests play and draw the loaded data,
 * including what is left after a refused load.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/uStreams.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Manager.h"
#include "imaging/AnimationBmpLib.h"
#include "tests/imaging/AnimationFixture.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;
using namespace vek::tools;
using vek::testing::AnimationTest;

namespace {

// The seed shifts only the red channel, which gives a picture of different content with the same
// layout.
TTestPicture Picture(int w, int h, uint32_t seed = 0) {
  return MakePicture(w, h, [&](int x, int y) {
    return 0xFF000000u | ((static_cast<uint32_t>(x * 40) + seed) & 0xFF) << 16 |
           (static_cast<uint32_t>(y * 50) & 0xFF) << 8 | 0x33u;
  });
}

TAnimKey Key(int32_t time, uint8_t drawType = kDrawImage) {
  TAnimKey k;
  k.time = time;
  k.drawType = drawType;
  return k;
}

// One motion of two layers with a picture: a small, valid file of either chunked kind.
TAnimFile SmallFile(const std::string& tag = "abmp11") {
  // The first layer shows a picture with keys at 0 and 500; the second has a single fill key.
  // Tests change one part of this file and keep the rest valid, so a refusal can be traced to that
  // change.
  TAnimFile f;
  f.tag = tag;
  f.dataName = "small";
  f.width = 8;
  f.height = 6;
  TAnimMotion m;
  m.name = "Idle";
  TAnimLayer a, b;
  a.name = "back";
  a.keys = {Key(0), Key(500)};
  b.name = "front";
  b.keys = {Key(0, kDrawFill)};
  m.layers = {a, b};
  f.motions = {m};
  f.images = {{"pic", 2, WritePng(Picture(8, 6)), {}}};
  f.sounds = {{"se", 1, "OGGBYTES", {}}};
  return f;
}

// The stream is gone when this returns, so an animation must have read everything it needs by
// then.
bool Load(TAnimationBmp& anim, const std::string& bytes, const std::string& name = "anim.b") {
  TMemoryStream s(bytes);
  return anim.LoadFromStream(&s, name);
}

// The reference stays good only while the animation keeps its motions and layers. A wrong index
// throws through at() instead of reading out of bounds.
const TABMPLayer10& LayerOf(const TAnimationBmp& anim, int motion, int layer) {
  return *anim.Data().Motions.at(motion)->Layers.at(layer);
}

}  // namespace

TEST_F(AnimationTest, Abmp11KeepsEveryKeyFieldAndLayerMode) {
  // The key gets a distinct value in nearly every field, so that swapped or shifted fields show
  // up, and the coordinates include negative numbers and both ends of the 16-bit range.
  TAnimKey k;
  k.time = 1234;
  k.drawType = kDrawScaled;
  k.blend = 4;
  k.image = 7;
  k.src = {-1, 2, 300, -400};
  k.srcReserved = {5, 6, 7, 8};
  k.dest = {-32768, 32767, 11, 12};
  k.depth = -77;
  k.user = 999;
  k.addColor = 0x00102030;
  k.tint = 0x00A0B0C0;
  k.alpha = 99;
  k.srcCurve = 2;
  k.destCurve = 7;
  k.colorTween = 1;
  k.command = 8;
  k.param = {1, 2, 3, 4};
  // These five bytes are not adjacent in the record: the first comes back as Reserved7, the next
  // two as Reserved46 and the last two as Reserved49.
  k.reserved = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5};

  TAnimFile f = SmallFile();
  f.motions[0].layers[0].keys = {Key(0), k};
  f.motions[0].layers[0].mode = 2;
  // This layer is stored without a mode, so the reader has to supply kLayerApply itself.
  f.motions[0].layers[1].withMode = false;  // "ablayer10"
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAnimation(f), "folder\\Hero.b"));

  // Only the extension is cut off; the folder and the letter case stay.
  EXPECT_EQ(anim.GetName(), "folder\\Hero");
  EXPECT_EQ(anim.Data().DataName, "small");
  EXPECT_EQ(anim.GetWidth(), 8);
  EXPECT_EQ(anim.GetHeight(), 6);
  ASSERT_EQ(anim.MotionCount(), 1);
  EXPECT_EQ(anim.Data().Motions[0]->MotionName, "Idle");
  const TABMPLayer10& l0 = LayerOf(anim, 0, 0);
  EXPECT_EQ(l0.LayerName, "back");
  EXPECT_EQ(l0.Mode, kLayerPop);
  EXPECT_EQ(LayerOf(anim, 0, 1).Mode, kLayerApply);
  ASSERT_EQ(l0.KeyCount, 2);

  const TABMPKey& r = l0.Keys[1];
  EXPECT_EQ(r.Time, 1234);
  EXPECT_EQ(r.DrawType, kDrawScaled);
  EXPECT_EQ(r.Blend, 4);
  EXPECT_EQ(r.ImageIndex, 7);
  EXPECT_EQ(r.Reserved7, 0xE1);
  EXPECT_EQ(r.Src, (std::array<int16_t, 4>{-1, 2, 300, -400}));
  EXPECT_EQ(r.SrcReserved, (std::array<int16_t, 4>{5, 6, 7, 8}));
  EXPECT_EQ(r.Dest, (std::array<int16_t, 4>{-32768, 32767, 11, 12}));
  EXPECT_EQ(r.Depth, -77);
  EXPECT_EQ(r.User, 999);
  EXPECT_EQ(r.AddColor, 0x00102030u);
  EXPECT_EQ(r.Tint, 0x00A0B0C0u);
  EXPECT_EQ(r.Alpha, 99);
  EXPECT_EQ(r.SrcCurve, 2);
  EXPECT_EQ(r.Reserved46, (std::array<uint8_t, 2>{0xE2, 0xE3}));
  EXPECT_EQ(r.DestCurve, 7);
  EXPECT_EQ(r.Reserved49, (std::array<uint8_t, 2>{0xE4, 0xE5}));
  EXPECT_EQ(r.ColorTween, 1);
  EXPECT_EQ(r.Command, 8);
  EXPECT_EQ(r.Param, (std::array<uint8_t, 4>{1, 2, 3, 4}));

  // Keys past the stored ones stay fresh, one second apart.
  EXPECT_EQ(l0.Keys[2].Time, 2000);
  // A layer holds 32 keys whatever KeyCount says, and key i starts out at i * 1000.
  EXPECT_EQ(l0.Keys[31].Time, 31000);
  EXPECT_EQ(l0.Keys[31].Tint, 0xFFFFFFu);
  EXPECT_EQ(l0.Keys[31].Alpha, 255);

  // The engine's own record layout agrees with the writer's, byte for byte.
  uint8_t bytes[TABMPKey::kSize];
  r.Write(bytes);
  TABMPKey again;
  again.Read(bytes);
  uint8_t bytes2[TABMPKey::kSize];
  again.Write(bytes2);
  // The key has gone through Write, Read and Write again, so equal bytes mean that Read recovers
  // everything Write puts in the record.
  EXPECT_EQ(0, std::memcmp(bytes, bytes2, sizeof bytes));
}

TEST_F(AnimationTest, Abmp10MakesTheFirstLayerOfEachMotionAPushLayer) {
  TAnimFile f = SmallFile("abmp10");
  f.motions[0].layers[0].mode = 2;
  f.motions[0].layers[1].mode = 2;
  // A motion without layers has no first layer to turn into a push layer, and the reader must cope
  // with that.
  TAnimMotion empty;
  empty.name = "Empty";
  f.motions.push_back(empty);
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAnimation(f), "UPPER.B"));
  // The file stores 2 for both layers. Only the first one is overridden, and the second keeps its
  // stored pop mode.
  EXPECT_EQ(LayerOf(anim, 0, 0).Mode, kLayerPush);
  EXPECT_EQ(LayerOf(anim, 0, 1).Mode, kLayerPop);
  EXPECT_TRUE(anim.Data().Motions[1]->Layers.empty());
  // The lookup ignores case: the motion is stored as "Empty".
  EXPECT_EQ(anim.FindMotion("empty"), 1);
}

TEST_F(AnimationTest, ExtensionPicksTheReader) {
  const std::string b = WriteAnimation(SmallFile());
  const std::string png = WritePng(Picture(4, 4));
  struct Case {
    const char* name;
    const std::string* bytes;
    bool ok;
  };
  // The name selects the reader and the bytes must then suit it, so a PNG called a.b fails. A dot
  // in a folder name, as in dir.b\x, is not an extension.
  const Case cases[] = {
      {"a.b", &b, true},    {"a.B", &b, true}, {"a.png", &png, true}, {"a.PNG", &png, true},
      {"a.txt", &b, false}, {"a", &b, false},  {"a.b", &png, false},  {"dir.b\\x", &b, false},
  };
  for (const Case& c : cases) {
    TAnimationBmp anim;
    EXPECT_EQ(Load(anim, *c.bytes, c.name), c.ok) << c.name;
  }
  TAnimationBmp anim;
  EXPECT_FALSE(anim.LoadFromStream(nullptr, "a.b"));
}

TEST_F(AnimationTest, WrongTopLevelTagLeavesAnimationAndStreamAlone) {
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAnimation(SmallFile()), "first.b"));
  const std::string other = WriteAnimation(SmallFile("abmp10"));
  TMemoryStream s(other);
  s.SetPosition(0);
  // The readers are called directly because LoadFromStream would go on to the reader that accepts
  // this file. Each must recognise a foreign tag before it changes the animation, and put the
  // stream back.
  EXPECT_FALSE(anim.LoadAbmp11(s, "second.b"));
  EXPECT_EQ(s.Position(), 0);
  EXPECT_FALSE(anim.LoadABMP7(s, "second.b"));
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(anim.GetName(), "first");
  EXPECT_EQ(anim.Data().Motions[0]->MotionName, "Idle");
}

TEST_F(AnimationTest, ReaderStartsAtTheFileStartAfterAnotherFailed) {
  // An "abmp11" whose data chunk fails at once, followed by a complete "abmp10" file: a
  // later reader that began where the failed one stopped would take the tail for a file.
  std::string bytes = std::string("abmp11") + std::string(10, '\0') + "abdata10" +
                      std::string(8, '\0') + std::string("\xFF\xFF\xFF\xFF", 4);
  // The two tag fields above take 16 bytes each and the size of -1 takes four, so the complete
  // file begins at byte 36. It must not be found there.
  bytes += WriteAnimation(SmallFile("abmp10"));
  TAnimationBmp anim;
  EXPECT_FALSE(Load(anim, bytes));

  // The file may begin anywhere in the stream; every reader starts there.
  const std::string abmp7 = [] {
    TAbmp7File f;
    f.motions.resize(1);
    f.motions[0].name = "m";
    f.motions[0].layers.resize(1);
    return WriteAbmp7(f);
  }();
  TMemoryStream s("PREFIX" + abmp7);
  // The start of the file is the stream position at the call, here 6, and not byte 0.
  s.SetPosition(6);
  EXPECT_TRUE(anim.LoadFromStream(&s, "x.b"));
  EXPECT_EQ(anim.Data().Motions[0]->MotionName, "m");
}

TEST_F(AnimationTest, Abmp7CellTypesConvertToDrawTypeAndBlend) {
  struct Case {
    uint8_t type, draw, blend;
  };
  // Each row gives the old type, then the draw type and blend it turns into: type 3 becomes draw
  // type 2 with blend 2. Unknown types such as 21 and 255 become 0 and 0, so they draw nothing.
  const Case cases[] = {
      {0, 0, 0},  {20, 0, 0}, {1, 2, 0},  {5, 2, 0},  {6, 2, 0},   {7, 2, 0},
      {2, 2, 1},  {3, 2, 2},  {4, 2, 3},  {8, 1, 0},  {14, 1, 0},  {15, 1, 1},
      {16, 1, 2}, {17, 1, 3}, {9, 3, 0},  {13, 3, 0}, {10, 3, 1},  {11, 3, 2},
      {12, 3, 3}, {18, 4, 0}, {19, 5, 0}, {21, 0, 0}, {255, 0, 0},
  };
  for (const Case& c : cases) {
    // The cell stands in as its own predecessor, since the previous cell matters only for the
    // colour, which this test does not read.
    TABMP7Cell cell;
    cell.Type = c.type;
    TABMPKey key;
    ConvertABMP7Cell(cell, cell, key);
    EXPECT_EQ(key.DrawType, c.draw) << int(c.type);
    EXPECT_EQ(key.Blend, c.blend) << int(c.type);
  }
}

TEST_F(AnimationTest, Abmp7ColourKindFollowsThePreviousCellsColourTween) {
  // Kind 5 adds the colour, kinds 6, 8 and 14-17 tint with it, other kinds use neither.
  // A previous cell with a colour tween lends its type as the kind, unless its own type
  // is one of 5, 6, 8, 14-17.
  const uint32_t rgb = 0x123456, white = 0xFFFFFF;
  struct Case {
    uint8_t type, prevType, prevTween;
    uint32_t add, tint;
  };
  // In {5, 9, 1} the tweened previous cell lends kind 9, so the colour is dropped. In {5, 16, 1}
  // the previous type is one of the exceptions, so kind 5 stays and the colour is added. In {8, 8,
  // 1} kind 8 stays for the same reason and tints.
  const Case cases[] = {
      {5, 9, 0, rgb, white}, {6, 1, 0, 0, rgb},      {8, 1, 0, 0, rgb},   {14, 1, 0, 0, rgb},
      {17, 1, 0, 0, rgb},    {1, 1, 0, 0, white},    {7, 0, 0, 0, white}, {5, 9, 1, 0, white},
      {8, 2, 1, 0, white},   {6, 0, 1, 0, white},    {1, 8, 1, 0, white}, {1, 5, 1, 0, white},
      {8, 8, 1, 0, rgb},     {5, 16, 1, rgb, white}, {1, 6, 1, 0, white},
  };
  for (const Case& k : cases) {
    TABMP7Cell prev, cell;
    prev.Type = k.prevType;
    prev.ColorTween = k.prevTween;
    cell.Type = k.type;
    // The top byte is the alpha and must reach the key whatever happens to the other three:
    // 0x80123456 gives alpha 0x80 and the colour 0x123456.
    cell.Color = 0x80000000u | rgb;
    TABMPKey key;
    ConvertABMP7Cell(cell, prev, key);
    const std::string what = std::to_string(k.type) + " after " + std::to_string(k.prevType) +
                             (k.prevTween ? " tweened" : "");
    EXPECT_EQ(key.Alpha, 0x80) << what;
    EXPECT_EQ(key.AddColor, k.add) << what;
    EXPECT_EQ(key.Tint, k.tint) << what;
  }
}

TEST_F(AnimationTest, Abmp7LoadsMotionsLayersImageAndSounds) {
  TAbmp7File f;
  f.imageType = 3;
  f.image = WritePng(Picture(5, 3));
  f.motions.resize(2);
  f.motions[0].name = std::string(40, 'n');  // longer than a name field holds
  f.motions[0].layers.resize(2);
  TAbmp7Layer& l = f.motions[0].layers[1];
  l.name = "*message";
  for (int i = 0; i < 32; ++i) l.cells[i].time = i * 100;
  l.cells[0].type = 8;
  l.cells[0].colorTween = 1;
  l.cells[0].color = 0x7F010203;
  l.cells[1].type = 1;
  l.cells[1].color = 0x40FFFFFF;
  l.cells[1].src = {1, 2, 3, 4};
  l.cells[1].dest = {-5, 6, 7, 8};
  l.cells[1].depth = -3;
  l.cells[1].srcCurve = 2;
  l.cells[1].destCurve = 7;
  l.cells[1].command = 6;
  l.cells[1].param = 9;
  f.motions[1].name = "second";
  f.sounds = {{"voice", 0, "ABC", {}}, {"none", 0, "", {}}};

  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAbmp7(f), "old.b"));
  // The size stays 0 in this format, even though the embedded picture is 5 x 3.
  EXPECT_EQ(anim.GetWidth(), 0);
  ASSERT_EQ(anim.MotionCount(), 2);
  // A name field holds 31 characters after its length byte, so the 40 written ones are cut.
  EXPECT_EQ(anim.Data().Motions[0]->MotionName, std::string(31, 'n'));
  EXPECT_EQ(anim.Data().Motions[1]->Layers.size(), 0u);
  const TABMPLayer10& l0 = LayerOf(anim, 0, 0);
  const TABMPLayer10& l1 = LayerOf(anim, 0, 1);
  // As with the abmp10 reader, the first layer is made a push layer; the layer after it gets the
  // plain mode.
  EXPECT_EQ(l0.Mode, kLayerPush);
  EXPECT_EQ(l1.Mode, kLayerApply);
  EXPECT_EQ(l1.KeyCount, 32);
  EXPECT_EQ(l1.LayerName, "*message");
  const TABMPKey& k0 = l1.Keys[0];
  EXPECT_EQ(k0.DrawType, kDrawFill);
  EXPECT_EQ(k0.Tint, 0x010203u);
  EXPECT_EQ(k0.Alpha, 0x7F);
  const TABMPKey& k1 = l1.Keys[1];
  EXPECT_EQ(k1.Time, 100);
  EXPECT_EQ(k1.DrawType, kDrawImage);
  EXPECT_EQ(k1.Tint, 0xFFFFFFu);  // a fill cell's tween does not lend its kind
  EXPECT_EQ(k1.Alpha, 0x40);
  EXPECT_EQ(k1.Src, (std::array<int16_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(k1.Dest, (std::array<int16_t, 4>{-5, 6, 7, 8}));
  EXPECT_EQ(k1.Depth, -3);
  EXPECT_EQ(k1.SrcCurve, 2);
  EXPECT_EQ(k1.DestCurve, 7);
  EXPECT_EQ(k1.Command, 6);
  // The old format has a single parameter byte. It lands in the first slot and the other three are
  // zero.
  EXPECT_EQ(k1.Param, (std::array<uint8_t, 4>{9, 0, 0, 0}));
  EXPECT_EQ(k1.ImageIndex, 0);
  EXPECT_EQ(l1.Keys[31].Time, 3100);

  ASSERT_NE(anim.ImageAt(0), nullptr);
  EXPECT_EQ(anim.ImageAt(0)->GetWidth(), 5);
  EXPECT_EQ(anim.Images().Entries[0]->StoredName, "NoName");
  ASSERT_EQ(anim.Sounds().Entries.size(), 2u);
  EXPECT_EQ(anim.Sounds().Entries[0]->StoredName, "voice");
  // The sound was declared with 0, which names a .wav in the chunked files (see
  // EmbeddedSoundsDecodeByType), but here it is passed on as .ogg. The empty second sound is not
  // passed on at all.
  EXPECT_EQ(waves_.Decoded, std::vector<std::string>{"old_sound_snddat0.ogg"});
  EXPECT_EQ(anim.SoundAt(1), nullptr);
}

TEST_F(AnimationTest, EmbeddedPicturesDecodeByTypeAndShareTheCache) {
  const TTestPicture pic = Picture(6, 4);
  TAnimFile f = SmallFile();
  f.images = {{"bmp", 0, WriteBmp(pic, 24), {}}, {"jpg", 1, WriteJpeg(pic), {}},
              {"png2", 2, WritePng(pic), {}},    {"png3", 3, WritePng(pic), {}},
              {"other", 4, WritePng(pic), {}},   {"empty", 2, "", {}},
              {"broken", 2, "not a picture", {}}};
  TAnimationBmp a, b;
  ASSERT_TRUE(Load(a, WriteAnimation(f), "Shared.b"));
  // The two names differ only in case. Cache keys are lower-cased, so both animations end up with
  // the same image objects.
  ASSERT_TRUE(Load(b, WriteAnimation(f), "shared.b"));
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(a.ImageAt(i), nullptr) << i;
    EXPECT_EQ(a.ImageAt(i)->GetWidth(), 6);
    EXPECT_EQ(a.ImageAt(i), b.ImageAt(i)) << "decoded once, shared by name";
  }
  EXPECT_EQ(a.ImageAt(0)->Pixel(3, 2), pic.At(3, 2));
  // An unknown type, an empty entry and undecodable bytes each leave a slot without a picture, but
  // the file as a whole still loads and the stored name is kept.
  for (int i = 4; i < 7; ++i) EXPECT_EQ(a.ImageAt(i), nullptr) << i;
  EXPECT_EQ(a.Images().Entries[4]->StoredName, "other");
  // The key is made of the animation name, the entry number and an extension chosen by the picture
  // type.
  ASSERT_NE(ImageManager()->Find("shared_Image_ImgDat2.png"), nullptr);
  EXPECT_NE(ImageManager()->Find("shared_Image_ImgDat0.bmp"), nullptr);
  EXPECT_NE(ImageManager()->Find("shared_Image_ImgDat1.jpg"), nullptr);

  // Clearing gives the pictures back; the other animation still holds them.
  a.Clear();
  // Each animation held one reference, and Clear gave back the one of a.
  EXPECT_EQ(ImageManager()->Find("shared_Image_ImgDat2.png")->RefCount, 1);
  EXPECT_EQ(a.ImageAt(0), nullptr);
  EXPECT_EQ(a.GetName(), "none");
}

TEST_F(AnimationTest, EmbeddedSoundsDecodeByType) {
  TAnimFile f = SmallFile();
  f.sounds = {{"wav", 0, WriteWav({1, 2, 3, 4}), {}},
              {"ogg", 1, "OGG", {}},
              {"odd", 2, "XYZ", {}},
              {"nothing", 1, "", {}}};
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAnimation(f), "snd.b"));
  EXPECT_EQ(waves_.Decoded,
            (std::vector<std::string>{"snd_sound_snddat0.wav", "snd_sound_snddat1.ogg"}));
  ASSERT_NE(anim.SoundAt(0), nullptr);
  // A 44-byte header and four samples of two bytes each.
  EXPECT_EQ(anim.SoundAt(0)->Size(), 44 + 8);
  EXPECT_EQ(anim.SoundAt(2), nullptr);
  EXPECT_EQ(anim.SoundAt(3), nullptr);
  EXPECT_EQ(anim.Sounds().Entries[2]->StoredName, "odd");

  // Without a decoded-sound cache the file still loads, silent.
  SetWaveDataManager(nullptr);
  TAnimationBmp silent;
  EXPECT_TRUE(Load(silent, WriteAnimation(f), "snd2.b"));
  // EXPECT is used in this part because an ASSERT that failed would leave the test before the
  // sound manager is put back, and later tests would run without it.
  EXPECT_EQ(silent.SoundAt(0), nullptr);
  SetWaveDataManager(&waves_);
}

TEST_F(AnimationTest, PlainPictureIsOneLoopingMotionOfItsSize) {
  const std::string png = WritePng(Picture(12, 9));
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, png, "cg\\Still.PNG"));
  EXPECT_EQ(anim.GetName(), "cg\\Still");
  EXPECT_EQ(anim.MotionCount(), 1);
  EXPECT_EQ(anim.GetWidth(), 12);
  EXPECT_EQ(anim.GetHeight(), 9);
  EXPECT_NE(ImageManager()->Find("cg\\still.png"), nullptr);
  for (int t : {0, 999, 1000, 1700, 5230}) {
    // The motion is set again before each step so that the times do not add up. Each Update then
    // counts from 0: 1700 leaves the layer at 700, and 5230 at 230.
    anim.SetMotion(0);
    anim.Update(t);
    std::vector<TFrameCell> cells;
    anim.DrawFrame([&](const TFrameCell& c) { cells.push_back(c); }, 0, 0, 0, 255, false);
    ASSERT_EQ(cells.size(), 1u) << t;
    EXPECT_EQ(cells[0].Image, anim.ImageAt(0));
    EXPECT_EQ(cells[0].Cell.Src, (std::array<float, 4>{0, 0, 12, 9}));
    // Layer 1 carries the picture. Layer 0 draws nothing, which is why one cell is expected from
    // the frame.
    EXPECT_EQ(anim.GetLayerTime(1), t % 1000) << t;
    EXPECT_FALSE(anim.IsFinished());
  }

  TAnimationBmp broken;
  EXPECT_FALSE(Load(broken, "garbage", "x.png"));
  // Even after a failed load one motion remains, so the animation can still be updated and drawn.
  EXPECT_EQ(broken.MotionCount(), 1);
  EXPECT_EQ(broken.GetWidth(), 0);
}

TEST_F(AnimationTest, ReplacementPictureIsCachedUnderItsOwnName) {
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAnimation(SmallFile()), "face.b"));
  const TARGB8888* original = anim.ImageAt(0);
  ASSERT_NE(original, nullptr);

  TMemoryStream replacement(WritePng(Picture(3, 3, 0x80)));
  // The key is the name given here, lower-cased, and not the name of the animation's own entry.
  // Filing it under the latter would hand the replacement to every later load of face.b.
  ASSERT_TRUE(anim.LoadImageData(0, &replacement, "parts\\Smile.png"));
  ASSERT_NE(anim.ImageAt(0), nullptr);
  EXPECT_EQ(anim.ImageAt(0)->GetWidth(), 3);
  EXPECT_NE(ImageManager()->Find("parts\\smile.png"), nullptr);

  // Loading the file again gives back its own picture, not the replacement.
  TAnimationBmp again;
  ASSERT_TRUE(Load(again, WriteAnimation(SmallFile()), "face.b"));
  EXPECT_EQ(again.ImageAt(0)->GetWidth(), 8);

  // The file has one picture, so 0 is the only valid index. The calls with 1 and -1 must be
  // refused by the index alone.
  EXPECT_FALSE(anim.LoadImageData(1, &replacement, "a.png"));
  EXPECT_FALSE(anim.LoadImageData(-1, &replacement, "a.png"));
  EXPECT_FALSE(anim.LoadImageData(0, nullptr, "a.png"));
  EXPECT_FALSE(anim.LoadImageData(0, &replacement, "a.gif"));
  // The failed calls on index 0 do not bring the earlier picture back; by now the slot is empty.
  EXPECT_EQ(anim.ImageAt(0), nullptr);
}

TEST_F(AnimationTest, AssignedPicturesArePrivateCopies) {
  TARGB8888 frozen;
  frozen.SetSize(4, 2);
  frozen.SetPixel(1, 1, 0xFF112233);
  TAnimationBmp anim;
  // A new animation already has entry 0, without any file being loaded.
  anim.Images().Entries[0]->AssignARGB(&frozen);
  // Changing the source afterwards shows whether the entry shares its pixels or has its own.
  frozen.SetPixel(1, 1, 0);
  ASSERT_NE(anim.ImageAt(0), nullptr);
  EXPECT_EQ(anim.ImageAt(0)->Pixel(1, 1), 0xFF112233u);
  EXPECT_EQ(ImageManager()->Count(), 0u);
  // Building the picture motion also takes over the size of the picture, here 4 wide.
  anim.SetupImageMotion(0, 0);
  EXPECT_EQ(anim.GetWidth(), 4);
}

TEST_F(AnimationTest, MotionRebuilds) {
  TAnimationBmp anim;
  // The colour is split: the top byte becomes the key's alpha and the rest its tint. The rectangle
  // goes to layer 1, while layer 0 draws nothing.
  anim.MakeRect(10, 20, 30, 40, 0x80FF0000);
  const TABMPLayer10& l = LayerOf(anim, 0, 1);
  EXPECT_EQ(l.Keys[0].DrawType, kDrawFill);
  EXPECT_EQ(l.Keys[0].Dest, (std::array<int16_t, 4>{10, 20, 30, 40}));
  EXPECT_EQ(l.Keys[0].Tint, 0xFF0000u);
  EXPECT_EQ(l.Keys[0].Alpha, 0x80);
  EXPECT_EQ(l.Keys[1].Time, 1000);
  // Command 1 sends the layer back to its start, so the rectangle stays on screen in a loop of one
  // second.
  EXPECT_EQ(l.Keys[1].Command, 1);
  EXPECT_EQ(LayerOf(anim, 0, 0).Keys[0].DrawType, kDrawNothing);
  EXPECT_EQ(anim.GetWidth(), 0) << "only the picture variant sets the size";

  // Nothing without a picture, for a bad index, or for a motion of fewer than two layers.
  anim.SetupImageMotion(0, 3);
  EXPECT_EQ(LayerOf(anim, 0, 1).Keys[0].DrawType, kDrawFill);
  anim.SetupRectMotion(5, 0, 0xFFFFFFFF, 0, 0, 1, 1);
  // The rebuild needs layers 0 and 1. With one layer left it must return without adding the other.
  anim.Data().Motions[0]->SetLayerCount(1);
  anim.SetupRectMotion(0, 0, 0xFFFFFFFF, 0, 0, 1, 1);
  EXPECT_EQ(anim.Data().Motions[0]->Layers.size(), 1u);
}

TEST_F(AnimationTest, OversizedLayersAreClippedAndStillPlay) {
  TAnimFile f = SmallFile();
  TAnimLayer many;
  for (int i = 0; i < 40; ++i) many.keys.push_back(Key(i * 10));
  many.keys[31].command = 1;  // the last kept key loops back
  f.motions[0].layers.insert(f.motions[0].layers.begin(), many);
  // Layer 0 is the long one, 1 is "back" and 2 is "front"; indexes 3 to 69 are copies of "front".
  f.motions[0].layers.resize(70, f.motions[0].layers[2]);
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAnimation(f)));
  const TABMPLayer10& l = LayerOf(anim, 0, 0);
  // All 40 keys are in the file but a layer holds 32. The reader must still step over the other
  // eight, or the next layer would start in the middle of a key.
  EXPECT_EQ(l.KeyCount, 32);
  EXPECT_EQ(l.Keys[31].Time, 310);
  EXPECT_EQ(LayerOf(anim, 0, 1).LayerName, "back") << "the next layer is read where it begins";
  ASSERT_EQ(anim.Data().Motions[0]->Layers.size(), 70u);
  anim.SetLayerTime(69, 100);
  anim.Update(100);
  EXPECT_EQ(anim.GetLayerTime(69), 0) << "a fill key at 0 is the last key: finished";
  std::vector<TFrameCell> cells;
  anim.DrawFrame([&](const TFrameCell& c) { cells.push_back(c); }, 0, 0, 0, 255, false);
  // Finished layers still contribute their last key, so every one of the 70 layers yields a cell.
  EXPECT_EQ(cells.size(), 70u);
}

TEST_F(AnimationTest, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  // Each case starts from a file that loads and changes one thing. The declared fields replace the
  // counts and sizes that the writer would otherwise store, so header and contents disagree.
  auto chunked = [&](const char* what, auto edit) {
    TAnimFile f = SmallFile();
    edit(f);
    cases.push_back({what, WriteAnimation(f)});
  };
  chunked("wrong layer tag", [](TAnimFile& f) { f.motions[0].layers[1].tag = "ablayer12"; });
  chunked("more keys declared than stored",
          [](TAnimFile& f) { f.motions[0].layers[1].declaredKeys = 40; });
  chunked("more layers declared than stored",
          [](TAnimFile& f) { f.motions[0].declaredLayers = 200; });
  chunked("negative data size", [](TAnimFile& f) { f.declaredDataSize = -5; });
  chunked("data size past the end", [](TAnimFile& f) { f.declaredDataSize = 1 << 30; });
  chunked("picture size past the end", [](TAnimFile& f) { f.images[0].declaredSize = 1 << 30; });
  chunked("negative sound size", [](TAnimFile& f) { f.sounds[0].declaredSize = -1; });
  chunked("no sound chunk", [](TAnimFile& f) { f.omitSoundChunk = true; });
  auto old = [&](const char* what, auto edit) {
    TAbmp7File f;
    f.motions.resize(1);
    f.motions[0].layers.resize(2);
    f.image = WritePng(Picture(2, 2));
    f.sounds = {{"s", 1, "OGG", {}}};
    edit(f);
    cases.push_back({what, WriteAbmp7(f)});
  };
  old("layer count -1", [](TAbmp7File& f) { f.motions[0].declaredLayers = -1; });
  // The block contains two layers, so a count of 3 points past its end.
  old("layer count beyond the block", [](TAbmp7File& f) { f.motions[0].declaredLayers = 3; });
  old("layer count above 255", [](TAbmp7File& f) { f.motions[0].declaredLayers = 100000; });
  old("image size past the end", [](TAbmp7File& f) { f.declaredImageSize = 1 << 30; });
  old("negative sound size", [](TAbmp7File& f) { f.sounds[0].declaredSize = -2; });

  {
    // A name's length byte beyond its field reads only the field.
    TAbmp7File f;
    f.motions.resize(1);
    f.motions[0].name = std::string(31, 'm');
    std::string block = Abmp7Block(f);
    // The length byte now says 200 while the field has room for 31 characters. This is not a
    // refusal: the name is cut to the field and the file loads.
    block[0] = '\xC8';
    f.block = block;
    TAnimationBmp anim;
    ASSERT_TRUE(Load(anim, WriteAbmp7(f)));
    EXPECT_EQ(anim.Data().Motions[0]->MotionName, std::string(31, 'm'));
  }

  for (const Case& c : cases) {
    TAnimationBmp anim;
    EXPECT_FALSE(Load(anim, c.bytes)) << c.what;
    // What was read stays usable.
    anim.Update(120);
    anim.DrawFrame([](const TFrameCell&) {}, 0, 0, 0, 255, false);
  }
}

TEST_F(AnimationTest, EveryTruncationIsRefusedCleanly) {
  TAbmp7File old;
  old.motions.resize(1);
  old.motions[0].layers.resize(1);
  old.image = WritePng(Picture(2, 2));
  old.sounds = {{"s", 1, "OGG", {}}};
  for (const std::string& whole :
       {WriteAnimation(SmallFile()), WriteAnimation(SmallFile("abmp10")), WriteAbmp7(old)}) {
    // Every shorter prefix is tried, from the empty file up to one byte missing. A reader must
    // notice a short read at each point, even inside the last sound.
    for (size_t n = 0; n < whole.size(); ++n) {
      TAnimationBmp anim;
      ASSERT_FALSE(Load(anim, whole.substr(0, n))) << n;
      anim.Update(60);
    }
    TAnimationBmp anim;
    // The complete file has to load, otherwise the refusals above could have some other cause.
    EXPECT_TRUE(Load(anim, whole));
  }
}

TEST_F(AnimationTest, WrittenAnimationDrawsItsCellsThroughTheCompositor) {
  const TTestPicture pic = Picture(8, 6);
  TAnimKey image = Key(0);
  image.src = {0, 0, 8, 6};
  image.dest = {10, 4, 18, 10};
  image.user = 7;
  TAnimKey fill = Key(0, kDrawFill);
  fill.dest = {0, 0, 4, 4};
  fill.tint = 0x00FF00;
  fill.destCurve = 1;
  TAnimKey fillEnd = fill;
  // The fill moves from x 0 to 40 within 1000. At time 500 it therefore covers x 20 to 23, and the
  // draw offset of 40 puts it on rows 40 to 43.
  fillEnd.time = 1000;
  fillEnd.dest = {40, 0, 44, 4};
  TAnimKey scaled = Key(0, kDrawScaled);
  scaled.src = {0, 0, 4, 3};
  scaled.dest = {50, 0, 58, 6};
  TAnimFile f = SmallFile();
  f.motions[0].layers.clear();
  f.motions[0].layers.resize(3);
  // The later key keeps key 0 in force at time 500; without it the layer would already have
  // finished.
  f.motions[0].layers[0].keys = {image, Key(9000)};
  f.motions[0].layers[1].keys = {fill, fillEnd};
  f.motions[0].layers[2].keys = {scaled, Key(9000)};
  f.images = {{"pic", 2, WritePng(pic), {}}};
  TAnimationBmp anim;
  ASSERT_TRUE(Load(anim, WriteAnimation(f)));
  anim.Update(500);

  TARGB8888 target;
  ASSERT_TRUE(target.SetSize(100, 80));
  TARGB8888CellDraw cd;
  cd.SetTarget(&target);
  // The arguments shift all cells by 0 and 40, so the picture with its top at 4 appears at row 44.
  // Drawing only queues commands; the target is filled by Render.
  anim.Draw(&cd, 0, 40, 3, 255);
  EXPECT_EQ(cd.QueueCount(), 3);
  cd.Render(0xFF000000u, false);

  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      ASSERT_EQ(target.Pixel(10 + x, 44 + y), pic.At(x, y)) << x << "," << y;
      // Twice the size: nearest neighbour of the first 4 x 3 pixels.
      const uint32_t want = pic.At(x / 2, y / 2), got = target.Pixel(50 + x, 40 + y);
      // The channels are compared one by one, since a difference of 2 in a high byte would be a
      // huge one in the packed value. The unscaled picture above must match exactly.
      for (int shift = 0; shift < 32; shift += 8)
        ASSERT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 2) << x << "," << y;
    }
  EXPECT_EQ(target.Pixel(20, 40), 0xFF00FF00u) << "half way from x 0 to 40";
  EXPECT_EQ(target.Pixel(23, 43), 0xFF00FF00u);
  // Columns 19 and 24 lie just outside the fill and show the background, so the right edge of a
  // cell is exclusive.
  EXPECT_EQ(target.Pixel(19, 40), 0xFF000000u);
  EXPECT_EQ(target.Pixel(24, 40), 0xFF000000u);

  // The command carries the key's user value and the draw depth.
  const TCellDrawBand& band = cd.Band(1);
  bool found = false;
  for (int i = 0; i < band.Count; ++i) {
    const TCellDrawCommand& c = band.Commands[i];
    // The scaled layer uses the same picture, so the image pointer alone does not identify the
    // command; the type is needed as well.
    if (c.Image == anim.ImageAt(0) && c.Type == kCellDraw) {
      found = true;
      EXPECT_EQ(c.User, 7);
      EXPECT_FLOAT_EQ(c.DestX1, 10);
      EXPECT_FLOAT_EQ(c.DestY1, 44);
    }
  }
  EXPECT_TRUE(found);

  TAnimationBmp nothing;
  // A null compositor is accepted and nothing is drawn.
  nothing.Draw(nullptr, 0, 0, 0, 255);
}

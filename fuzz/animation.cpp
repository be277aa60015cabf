// Arbitrary bytes as an animation, then played and drawn. The first byte holds the
// options: bit 0 takes the rest as the unpacked motion data and packs it into an
// "abmp11" and an "ABMP7" file, so that changes reach the motion and layer readers
// instead of breaking the packed container; bits 1 and 2 pick the file name's extension.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSeeds.h"
#include "imaging/ARGB8888Manager.h"
#include "imaging/AnimationBmpLib.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/PictureWriters.h"

using namespace vek;

namespace {

// Keeps embedded sound bytes as they are: the sound decoders have targets of their own.
class TBytesCache : public TWaveDataCache {
 protected:
  std::shared_ptr<TMemoryStream> LoadObject(TStream& stream, int32_t streamSize,
                                            const std::string&) override {
    auto pcm = std::make_shared<TMemoryStream>();
    pcm->SetSize(static_cast<size_t>(streamSize));
    stream.Read(pcm->Memory(), static_cast<size_t>(streamSize));
    return pcm;
  }
  int64_t ObjectSize(const TMemoryStream& pcm) override { return pcm.Size(); }
};

class TSilentSound : public IAnimationSound {
 public:
  bool LoadEffectFromMemory(int32_t, const TMemoryStream&, const std::string&, int32_t,
                            bool) override {
    return true;
  }
  void SetEffectVolume(int32_t, int32_t) override {}
  void PlayEffect(int32_t, bool) override {}
  void StopEffect(int32_t) override {}
  float VoiceLevel(int32_t) override { return 0.5f; }
};

TBytesCache& Waves() {
  static TBytesCache waves;
  return waves;
}

tools::TAnimKey Key(int32_t time, uint8_t draw, uint8_t command, uint8_t p1) {
  tools::TAnimKey k;
  k.time = time;
  k.drawType = draw;
  k.command = command;
  k.param[0] = p1;
  k.src = {0, 0, 4, 4};
  k.dest = {0, 0, 8, 8};
  k.destCurve = static_cast<uint8_t>(time % 8);
  k.colorTween = 1;
  return k;
}

tools::TAnimFile SeedFile() {
  tools::TAnimFile f;
  f.width = 8;
  f.height = 8;
  tools::TAnimMotion m;
  tools::TAnimLayer a, b;
  a.mode = 1;
  a.keys = {Key(0, 0, 2, 0), Key(100, 0, 6, 1), Key(300, 0, 1, 0)};
  b.keys = {Key(0, 2, 8, 0), Key(50, 3, 4, 0), Key(150, 5, 5, 1), Key(200, 1, 7, 0)};
  m.layers = {a, b, b};
  f.motions = {m, m};
  f.images = {
      {"p",
       2,
       tools::WritePng(tools::MakePicture(
           4, 4, [](int x, int y) { return 0x80000000u | static_cast<uint32_t>(x * 50 + y); })),
       {}}};
  f.sounds = {{"s", 0, tools::WriteWav({1, 2, 3, 4}), {}}};
  return f;
}

tools::TAbmp7File SeedAbmp7() {
  tools::TAbmp7File f;
  f.motions.resize(1);
  f.motions[0].layers.resize(2);
  for (int i = 0; i < 32; ++i) {
    tools::TAbmp7Cell& c = f.motions[0].layers[1].cells[i];
    c.time = i * 40;
    c.type = static_cast<uint8_t>(i);
    c.colorTween = static_cast<uint8_t>(i & 1);
    c.command = static_cast<uint8_t>(i % 12);
  }
  f.sounds = {{"s", 1, "OGG", {}}};
  return f;
}

void Play(TAnimationBmp& anim) {
  for (int32_t m = 0; m < anim.MotionCount() && m < 4; ++m) {
    anim.SetMotion(m);
    for (int i = 0; i < 8; ++i) {
      anim.Update(37 * i);
      anim.DrawFrame([](const TFrameCell&) {}, 3, 4, 5, 200, false);
    }
    anim.IsFinished();
  }
}

void LoadAndPlay(const std::string& bytes, const char* name) {
  TSilentSound sound;
  TAnimationBmp anim(&sound);
  TMemoryStream stream(bytes);
  (void)anim.LoadFromStream(&stream, name);  // either answer: what follows must hold
  if (stream.Position() < 0 || stream.Position() > stream.Size()) __builtin_trap();
  Play(anim);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  InitializeAnimationUnit();
  SetWaveDataManager(&Waves());
  tools::TAnimFile abmp10 = SeedFile();
  abmp10.tag = "abmp10";
  fuzz::WriteSeeds(*argc, *argv,
                   {std::string(1, '\0') + tools::WriteAnimation(SeedFile()),
                    std::string(1, '\0') + tools::WriteAnimation(abmp10),
                    std::string(1, '\0') + tools::WriteAbmp7(SeedAbmp7()),
                    std::string(1, '\1') + tools::AnimationDataBlock(SeedFile()),
                    std::string(1, '\1') + tools::Abmp7Block(SeedAbmp7())});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const uint8_t options = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  static const char* const kNames[] = {"f.b", "f.B", "f.png", "f.bmp"};
  if (options & 1) {
    tools::TAnimFile chunked = SeedFile();
    chunked.dataBlock = rest;
    LoadAndPlay(tools::WriteAnimation(chunked), "f.b");
    tools::TAbmp7File old = SeedAbmp7();
    old.block = rest;
    old.motions.resize(options >> 4);
    LoadAndPlay(tools::WriteAbmp7(old), "f.b");
  } else {
    LoadAndPlay(rest, kNames[(options >> 1) & 3]);
  }
  // Every input decodes its own embedded files instead of finding an earlier input's.
  ImageManager()->Clear();
  Waves().Clear();
  return 0;
}

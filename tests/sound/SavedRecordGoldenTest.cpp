// Every byte of the sound layer's saved records, pinned: each record filled with
// distinct values is written and compared with the golden taken from the writers of the
// first released format, read back and written again to the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "foundation/uStreams.h"
#include "sound/VekDirectShow.h"
#include "sound/uSoundLib.h"
#include "tools/lib/GoldenBytes.h"

namespace vek {
namespace {

using tools::GoldenOf;
using tools::TFieldFill;
using tools::TGolden;

// Written, read into a fresh record, written again: both writes the same bytes.
template <class TRecord>
std::string WrittenTwice(const TRecord& record, TRecord& back) {
  TMemoryStream out;
  record.Write(out);
  const std::string bytes(out.View());
  TMemoryStream in(bytes);
  if constexpr (std::is_same_v<decltype(back.Read(in)), bool>) {
    EXPECT_TRUE(back.Read(in));
  } else {
    back.Read(in);
  }
  EXPECT_EQ(in.Remaining(), 0);
  TMemoryStream again;
  back.Write(again);
  EXPECT_EQ(std::string(again.View()), bytes);
  return bytes;
}

TEST(SoundRecordGolden, StreamTrackBytes) {
  TFieldFill f(101);
  TStreamTrackState s;
  s.fileName = f.Text(150, 127);  // cut by bytes, the last character split
  s.volume = f.I32();
  s.fadeTime = f.I32();
  s.silenceThreshold = f.I32();
  s.seekPosition = f.I32();
  s.state = f.U8();
  for (float& g : s.bandGains) g = static_cast<float>(f.I32()) / 4096.0f;
  s.category = f.I32();
  s.option = f.I32();
  s.position = static_cast<float>(f.I32()) / 1000.0f;

  TStreamTrackState back;
  const std::string bytes = WrittenTwice(s, back);
  EXPECT_EQ(GoldenOf(bytes), (TGolden{1189, 0xCE42BA739D203C08ull}));
  EXPECT_EQ(back.fileName, s.fileName.substr(0, 127));
  EXPECT_EQ(back.bandGains, s.bandGains);
  EXPECT_EQ(back.position, s.position);
}

TEST(SoundRecordGolden, EffectSlotBytes) {
  TFieldFill f(202);
  TEffectSlotState s;
  s.fileName = f.Text(127);
  s.volume = f.I32();
  s.state = f.U8();
  s.category = f.I32();
  s.option = f.I32();
  s.fromMemory = f.U8();

  TEffectSlotState back;
  const std::string bytes = WrittenTwice(s, back);
  EXPECT_EQ(GoldenOf(bytes), (TGolden{142, 0xD84FF8F732CA462Cull}));
  EXPECT_EQ(back.fileName, s.fileName);
  EXPECT_EQ(back.fromMemory, s.fromMemory);
}

TEST(SoundRecordGolden, MovieBytes) {
  TFieldFill f(303);
  TMovieState s;
  s.Left = f.I32();
  s.Top = f.I32();
  s.Width = f.I32();
  s.Height = f.I32();
  s.File = f.Text(131, 127);
  s.Position = static_cast<int64_t>(uint64_t{f.U32()} << 32 | f.U32());
  s.State = f.I32();

  TMovieState back;
  const std::string bytes = WrittenTwice(s, back);
  EXPECT_EQ(GoldenOf(bytes), (TGolden{156, 0x4B04A628D5176B50ull}));
  EXPECT_EQ(back.File, s.File.substr(0, 127));
  EXPECT_EQ(back.Position, s.Position);
}

}  // namespace
}  // namespace vek

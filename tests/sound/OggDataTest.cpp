/*
 * Checks the Ogg decoder, both as a streaming player and as a whole-file converter, against a
 * separate reference decode of the same bytes. Tones are synthesised in memory, sometimes damaged
 * on purpose, and wrapped in a stream that the decoder takes over. The reference is converted to
 * 44100 Hz stereo 16-bit, spliced or scaled the way loops, seeks and fades should change it, and
 * compared sample by sample with the rendered blocks. Streaming tests open a stream, start play
 * and then render; volume is mostly set in between, because the decoder scales samples as it
 * renders them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/Clock.h"
#include "platform/Sjis.h"
#include "sound/OggDataLib.h"
#include "sound/OggWuvorbisLib.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/TestServices.h"

using namespace vek;
using tools::TOggToneSpec;

namespace {

// Volume 259/256 makes the per-frame factor exactly 256 at full gains, so rendered
// samples equal the decoded ones.
constexpr float kUnity = 259.0f / 256.0f;

// The library is loaded and released around each test. A failed load is a fatal failure, so the
// test body is then skipped. Decoders are locals of the test bodies, so they are destroyed before
// TearDown releases the library. The path is relative, so the tests must run from the directory
// that holds the DLL folder.
struct OggData : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll")); }
  void TearDown() override { FreeVorbisDLL(); }
};

// Each call makes a new stream, because OpenStream takes ownership; the same bytes can therefore
// be opened again for another decoder.
std::unique_ptr<TMemoryStream> Mem(const std::string& bytes) {
  return std::make_unique<TMemoryStream>(bytes);
}

// The frame count is truncated, so 0.05 s at 22050 Hz is 1102 frames rather than 1102.5. Tests
// that need an exact length choose durations that divide evenly.
TOggToneSpec Tone(int rate, int channels, double seconds) {
  TOggToneSpec s;
  s.rate = rate;
  s.channels = channels;
  s.frames = static_cast<int64_t>(seconds * rate);
  s.sweep = 300;
  return s;
}

// The reference decode in the engine's format: mono to both sides, 22050 Hz frames twice.
std::vector<int16_t> EngineFormat(const tools::TReferencePcm& ref) {
  std::vector<int16_t> out;
  // Integer division: 22050 Hz gives 2 and 44100 Hz gives 1. A rate above 44100 would give 0 and
  // an empty result, so this holds only for the two rates the comparisons use.
  int repeats = 44100 / ref.rate;
  // The bound stops before an incomplete last frame, so reading the right channel at i + 1 stays
  // inside the vector.
  for (size_t i = 0; i + ref.channels <= ref.samples.size(); i += ref.channels) {
    int16_t l = ref.samples[i], r = ref.channels == 2 ? ref.samples[i + 1] : l;
    for (int k = 0; k < repeats; ++k) {
      out.push_back(l);
      out.push_back(r);
    }
  }
  return out;
}

std::vector<int16_t> Reference(const std::string& ogg) {
  return EngineFormat(tools::DecodeOggReference(ogg));
}

// Frames [from, to) of engine-format samples.
std::vector<int16_t> Frames(const std::vector<int16_t>& v, int64_t from, int64_t to) {
  // A frame is two samples, hence the doubled offsets: frames 11025 to 44100 are samples 22050 to
  // 88200. Nothing is clamped, so the caller must keep to within half the vector's size.
  return {v.begin() + 2 * from, v.begin() + 2 * to};
}

// The two vectors must be different objects, since growing the first would invalidate iterators
// into it.
void Append(std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
}

// Renders whole blocks until at least the requested bytes exist, then cuts the surplus, so the
// decoder may end up further on than the samples returned. For 882000 bytes in blocks of 16384 it
// renders 54 blocks and drops 2736 bytes. Render's result is ignored on purpose: the silence after
// the end of a stream is part of what the tests compare.
std::vector<int16_t> RenderBlocks(TOggData& d, int32_t block, int64_t totalBytes) {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> buf(static_cast<size_t>(block));
  while (static_cast<int64_t>(bytes.size()) < totalBytes) {
    d.Render(buf.data(), block);
    bytes.insert(bytes.end(), buf.begin(), buf.end());
  }
  // Cuts to whole 4-byte frames, so the copy below fills complete left and right pairs.
  bytes.resize(static_cast<size_t>(totalBytes) / 4 * 4);
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), bytes.size());
  return out;
}

// First index where the two differ, for readable failures.
::testing::AssertionResult SameSamples(const std::vector<int16_t>& got,
                                       const std::vector<int16_t>& want) {
  // The sizes must match before the search, because this form of std::mismatch reads as many
  // samples from the second range as the first one holds.
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << "sizes " << got.size() << " vs " << want.size();
  auto m = std::mismatch(got.begin(), got.end(), want.begin());
  if (m.first == got.end()) return ::testing::AssertionSuccess();
  size_t i = static_cast<size_t>(m.first - got.begin());
  return ::testing::AssertionFailure()
         << "first difference at frame " << i / 2 << ": " << *m.first << " vs " << *m.second;
}

// The last page's granule position set to the given frame count, as a damaged or
// forged stream would claim its length.
void ClaimFrames(std::string& ogg, uint64_t frames) {
  // In an Ogg page header the granule position is eight bytes, low byte first, starting 6 bytes
  // after the "OggS" mark. The repair call has to follow the edit, because the page checksum also
  // covers these bytes. A failed assertion here leaves this helper only, not the calling test.
  size_t last = ogg.rfind("OggS");
  ASSERT_NE(last, std::string::npos);
  for (int i = 0; i < 8; ++i) ogg[last + 6 + i] = static_cast<char>(frames >> (8 * i));
  tools::RepairOggPages(ogg);
}

}  // namespace

// Walks through the states the other tests rely on: 0 with nothing open, 1 open but not playing, 2
// playing once, 3 playing looped. A null stream is answered with false and leaves the decoder
// closed, whereas unreadable data throws.
TEST_F(OggData, OpensAndTracksItsState) {
  TOggToneSpec spec = Tone(22050, 1, 1.0);
  spec.comments = {"TITLE=\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "COMMENT=none"};  // テスト
  TOggData d(65536);
  EXPECT_FALSE(d.OpenStream(nullptr));
  EXPECT_EQ(d.GetState(), 0);
  ASSERT_TRUE(d.OpenStream(Mem(tools::WriteOggTone(spec))));
  EXPECT_EQ(d.Comments().Lines(),
            (std::vector<std::string>{Sjis(u8"TITLE=テスト"), "COMMENT=none"}));
  EXPECT_EQ(d.Channels(), 1);
  EXPECT_EQ(d.Rate(), 22050);
  EXPECT_EQ(d.TotalSamples(), 22050);
  // Lengths in bytes are counted in the output format: a 22050 Hz mono sample becomes two stereo
  // frames of 4 bytes, hence 8 bytes per source sample.
  EXPECT_EQ(d.TotalBytes(), 22050 * 8);
  EXPECT_FLOAT_EQ(d.TotalTime(), 1.0f);
  EXPECT_EQ(d.GetState(), 1);
  d.Play(true);
  EXPECT_EQ(d.GetState(), 3);
  d.ClearPlayFlags();
  EXPECT_EQ(d.GetState(), 1);
  d.Play(false);
  EXPECT_EQ(d.GetState(), 2);
  d.Close();
  EXPECT_EQ(d.GetState(), 0);
  EXPECT_TRUE(d.Comments().Empty());
}

TEST_F(OggData, LoopTagsFromTheComment) {
  // One comment and the single slot it should fill. Slot -1 matches no index in the loop below, so
  // then all 16 slots have to be empty.
  struct Case {
    std::string comment;
    int slot;
    double jumpTo, trigger;
    int32_t count;
  };
  // Sample positions are divided by the stream's 22050 Hz, so 441000 becomes 20 s and 4410 becomes
  // 0.2 s. A missing or unreadable count becomes -1, while unreadable times become 0. When two
  // tags name the same slot the later one wins, and slots outside 0 to 15 are dropped.
  const Case cases[] = {
      {"COMMENT=*LoopTime, 3, 1.5, 2.5, 2", 3, 1.5, 2.5, 2},
      {"comment=*looptime,15,0.25,1,\r\n", 15, 0.25, 1, -1},
      {"COMMENT=*looptime,4,x,y,z", 4, 0, 0, -1},
      {"COMMENT=*looptime,5,1,2 // the rest, 7", 5, 1, 2, -1},
      {"COMMENT=*loopsample,2,22050,441000,-1", 2, 1.0, 20.0, -1},
      {"COMMENT=*loopsample,1,0,1,1\r\n*loopsample,1,4410,8820,3", 1, 0.2, 0.4, 3},
      {"COMMENT=*looptime,\"6\",1,2,3", 0, 1, 2, 3},  // a slot that is no number is 0
      {"COMMENT=*looptime,16,1,2,3\r\n*looptime,-1,1,2,3\r\nnot a tag,7,1,2,3", -1, 0, 0, 0},
      {"COMMENT=*looptime,7,1,2,3\r\n*LOOPTIME,7,4,5,6", 7, 4, 5, 6},
      {"ARTIST=*looptime,9,7,8,9", 11, 1, 2, 3},              // the first comment named COMMENT
      {"COMMENT=*looptime,10,1,2,3\nignored", 10, 1, 2, -1},  // only CR LF ends a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    TOggToneSpec spec = Tone(22050, 2, 0.1);
    spec.comments = {c.comment, "COMMENT=*looptime,11,1,2,3"};  // only the first counts
    TOggData d(8192);
    ASSERT_TRUE(d.OpenStream(Mem(tools::WriteOggTone(spec))));
    for (int slot = 0; slot < 16; ++slot) {
      const TOggData::TLoopPoint& p = d.LoopPoint(slot);
      if (slot == c.slot) {
        EXPECT_DOUBLE_EQ(p.jumpTo, c.jumpTo);
        EXPECT_DOUBLE_EQ(p.trigger, c.trigger);
        EXPECT_EQ(p.count, c.count);
      } else {
        EXPECT_EQ(p.count, 0) << "slot " << slot;
        EXPECT_EQ(p.trigger, 0) << "slot " << slot;
      }
    }
  }
}

TEST_F(OggData, UnreadableStreamsAreRefused) {
  std::string good = tools::WriteOggTone(Tone(44100, 2, 0.5));
  std::string badHeader = good;
  // The pages are not repaired after this change, so their checksums no longer match either.
  for (size_t i = 40; i < 120; ++i) badHeader[i] = static_cast<char>(badHeader[i] ^ 0x5A);
  const std::string cases[] = {"", "OggS", std::string(4000, 'x'), good.substr(0, 200), badHeader};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    TOggData d(8192);
    try {
      d.OpenStream(Mem(bytes));
      ADD_FAILURE() << "opened";
    } catch (const EOggError& e) {
      EXPECT_EQ(e.what(), Sjis(u8"ファイルの読み込みに失敗"));
    }
    EXPECT_EQ(d.GetState(), 0);
    d.Play(true);
    // The buffer is prefilled with a non-zero byte, so finding zeros proves that Render wrote
    // silence even though it returned 0 and nothing was open. Later tests use the same trick.
    std::vector<uint8_t> buf(4096, 0xAA);
    EXPECT_EQ(d.Render(buf.data(), 4096), 0);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
    TMemoryStream src(bytes);
    EXPECT_THROW(DecodeOggToPCM(&src), EOggError);
  }
  // A null source gives a null result, unlike unreadable data, which throws.
  EXPECT_EQ(DecodeOggToPCM(nullptr), nullptr);
}

// Either outcome of opening is accepted here, refusal or success. What counts is that an opened
// stream comes to an end and that a whole-file decode keeps its size within bounds.
TEST_F(OggData, DamagedAudioDecodesWithoutFault) {
  std::string good = tools::WriteOggTone(Tone(44100, 2, 2.0));
  std::string flipped = good;
  for (size_t i = good.size() / 2; i < good.size(); i += 97)
    flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  std::string zeroed = good;
  std::fill(zeroed.begin() + static_cast<long>(good.size() / 3),
            zeroed.begin() + static_cast<long>(good.size() / 2), '\0');
  const std::string cases[] = {good.substr(0, good.size() / 2), flipped, zeroed,
                               good.substr(0, good.size() - 7)};
  for (const std::string& bytes : cases) {
    TOggData d(16384);
    bool opened = false;
    try {
      opened = d.OpenStream(Mem(bytes));
    } catch (const EOggError&) {
    }
    if (opened) {
      d.Play(false);
      std::vector<uint8_t> buf(8192);
      // Two seconds are 352800 bytes, so an intact stream is through after 44 renders of 8192. The
      // limit of 100 turns a decoder that never ends into a failed check instead of a hang.
      int renders = 0;
      while (d.GetState() != 1 && renders++ < 100) d.Render(buf.data(), 8192);
      EXPECT_EQ(d.GetState(), 1) << "a damaged stream ends";
    }
    TMemoryStream src(bytes);
    try {
      auto pcm = DecodeOggToPCM(&src);
      ASSERT_NE(pcm, nullptr);
      EXPECT_EQ(pcm->Size() % 1024, 0);
      // The bound is the undamaged sound plus at most one padding step of 1024 bytes, so damage
      // must not make the result longer.
      EXPECT_LE(pcm->Size(), 2 * 176400 + 1024);
    } catch (const EOggError&) {
    }
  }
}

// A decoding error stops the decode; the sound before it is kept, the rest is silent.
TEST_F(OggData, WholeFileDecodeKeepsTheSoundBeforeADamagedPage) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 10.0));
  std::vector<size_t> pages;
  for (size_t p = ogg.find("OggS"); p != std::string::npos; p = ogg.find("OggS", p + 1))
    pages.push_back(p);
  ASSERT_GT(pages.size(), 6u);
  // One changed byte in the middle page, without a repair, makes that page fail its checksum while
  // the pages around it stay intact.
  ogg[pages[pages.size() / 2] + 40] ^= 0x5A;
  std::vector<int16_t> want = Reference(ogg);  // the plain read loop stops at the damage
  // These two bounds keep the comparison meaningful: more than half a second must survive the
  // damage, yet less than the full ten seconds, or the damage had no effect.
  ASSERT_GT(want.size(), 44100u);
  ASSERT_LT(want.size(), 10u * 88200);
  // Division truncates towards zero, so -100 becomes -99. A right shift would give -100 and miss
  // the decoder's result by one on negative samples.
  for (int16_t& s : want) s = static_cast<int16_t>(s * 254 / 256);

  TMemoryStream src(ogg);
  auto pcm = DecodeOggToPCM(&src);
  ASSERT_NE(pcm, nullptr);
  size_t bytes = want.size() * 2;
  ASSERT_GE(pcm->Size(), bytes);
  std::vector<int16_t> got(want.size());
  std::memcpy(got.data(), pcm->Memory(), bytes);
  EXPECT_TRUE(SameSamples(got, want));
  EXPECT_TRUE(std::all_of(pcm->Memory() + bytes, pcm->Memory() + pcm->Size(),
                          [](uint8_t b) { return b == 0; }));
}

// A day of sound is 15,240,960,000 bytes in the output format, more than 32 bits can hold.
// Streaming may still open such a file, since it renders into the caller's blocks; the whole-file
// decode has to refuse it.
TEST_F(OggData, LengthClaimedBeyondTenMinutesIsRefused) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 3.0));  // several audio pages
  ClaimFrames(ogg, 44100ull * 3600 * 24);                      // a day of sound

  TOggData d(8192);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  EXPECT_GT(d.TotalBytes(), int64_t{176400} * 600);
  TMemoryStream src(ogg);
  EXPECT_THROW(DecodeOggToPCM(&src), EOggError);
}

TEST_F(OggData, WholeFileDecodeScalesEverySampleBy254Over256) {
  const std::pair<int, int> formats[] = {{44100, 2}, {44100, 1}, {22050, 2}, {22050, 1}};
  for (auto [rate, channels] : formats) {
    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " channels");
    TOggToneSpec spec = Tone(rate, channels, 0.6);
    spec.amplitude = 0.9;
    std::string ogg = tools::WriteOggTone(spec);
    std::vector<int16_t> want = Reference(ogg);
    for (int16_t& s : want) s = static_cast<int16_t>(s * 254 / 256);
    TMemoryStream src(ogg);
    // Leaves the source somewhere inside the data, so the decode passes only if it starts from the
    // beginning rather than from the current position.
    src.SetPosition(100);
    auto pcm = DecodeOggToPCM(&src);
    ASSERT_NE(pcm, nullptr);
    int64_t bytes = static_cast<int64_t>(want.size()) * 2;
    // All four formats give the same size: 26460 frames of 4 bytes at 44100 Hz, or 13230 source
    // frames doubled at 22050 Hz, both 105840 bytes.
    EXPECT_EQ(bytes, 0.6 * 176400);
    // The size is rounded up to a multiple of 1024, here from 105840 to 106496, and the added
    // bytes must be silence.
    EXPECT_EQ(pcm->Size(), (bytes + 1023) / 1024 * 1024);
    std::vector<int16_t> got(want.size());
    std::memcpy(got.data(), pcm->Memory(), static_cast<size_t>(bytes));
    EXPECT_TRUE(SameSamples(got, want));
    EXPECT_TRUE(std::all_of(pcm->Memory() + bytes, pcm->Memory() + pcm->Size(),
                            [](uint8_t b) { return b == 0; }));
  }
}

// A tenth of a second is 4410 frames or 17640 bytes. The rest up to the minimum size has to be
// zero, and the first part is checked for sound so that an all-zero buffer cannot pass.
TEST_F(OggData, ShortSoundFillsAtLeast32768Bytes) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 0.1));
  TMemoryStream src(ogg);
  auto pcm = DecodeOggToPCM(&src);
  ASSERT_NE(pcm, nullptr);
  EXPECT_EQ(pcm->Size(), 32768);
  const uint8_t* m = pcm->Memory();
  EXPECT_TRUE(std::any_of(m, m + 17640, [](uint8_t b) { return b != 0; }));
  EXPECT_TRUE(std::all_of(m + 17640, m + 32768, [](uint8_t b) { return b == 0; }));
}

// Conversions must never ask the library for less than a source frame, whatever the
// block size, and lose no sample across block edges.
TEST_F(OggData, StreamingAnyBlockSizeKeepsEverySample) {
  const std::pair<int, int> formats[] = {{44100, 2}, {44100, 1}, {22050, 2}, {22050, 1}};
  // At 22050 Hz one source frame becomes 8 bytes. Blocks of 4100, 12 and 4 bytes hold an odd
  // number of output frames, so the two copies of a source frame fall into different blocks and
  // the second must be carried over. 4104 holds an even number.
  const int32_t blocks[] = {4100, 4104, 12, 4};
  for (auto [rate, channels] : formats) {
    std::string ogg = tools::WriteOggTone(Tone(rate, channels, 0.05));
    std::vector<int16_t> want = Reference(ogg);
    want.resize(want.size() + 2048, 0);  // silence after the end
    for (int32_t block : blocks) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, blocks of " << block);
      TOggData d(8192);
      ASSERT_TRUE(d.OpenStream(Mem(ogg)));
      // By the factor formula the fade tests use, this volume gives 259 * 254 / 256 = 256.98,
      // truncated to 256, which leaves the samples unchanged.
      d.SetVolume(kUnity);
      d.Play(false);
      EXPECT_TRUE(SameSamples(RenderBlocks(d, block, static_cast<int64_t>(want.size()) * 2), want));
      EXPECT_EQ(d.GetState(), 1);
    }
  }
}

// Compares five seconds of looped output with a splice of the reference, so a jump that lands or
// leaves one sample off shows up as a mismatch.
TEST_F(OggData, LoopSeamLandsOnTheTaggedSample) {
  struct Case {
    int rate, channels;
    int64_t jump, trigger;  // source samples
    int32_t block;
  };
  // Jump targets a time seek would truncate one sample early.
  const Case cases[] = {{44100, 2, 22055, 100001, 16384},
                        {22050, 1, 5516, 50001, 16388},
                        {44100, 1, 22064, 70003, 30000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " ch");
    TOggToneSpec spec = Tone(c.rate, c.channels, 2.5);
    spec.comments = {"COMMENT=*loopsample,0," + std::to_string(c.jump) + "," +
                     std::to_string(c.trigger) + ",-1\r\n"};
    std::string ogg = tools::WriteOggTone(spec);
    std::vector<int16_t> ref = Reference(ogg);
    int k = 44100 / c.rate;
    // The first pass runs from the start to the trigger, and each later one from the jump target
    // to the trigger; the trigger sample itself is never heard. For the first case the seams fall
    // at frames 100001 and 177947 of 220500, both inside a block of 4096 frames.
    std::vector<int16_t> want = Frames(ref, 0, c.trigger * k);
    while (want.size() < 5 * 176400 / 2) Append(want, Frames(ref, c.jump * k, c.trigger * k));
    want.resize(5 * 176400 / 2);

    TOggData d(65536);
    ASSERT_TRUE(d.OpenStream(Mem(ogg)));
    d.SetVolume(kUnity);
    d.Play(true);
    EXPECT_TRUE(SameSamples(RenderBlocks(d, c.block, 5 * 176400), want));
  }
}

// Counted jumps, the counter returning to 0 once the position is past the trigger,
// and the rewind at the end of a looped stream.
TEST_F(OggData, CountedLoopJumpsAgainAfterTheRewind) {
  TOggToneSpec spec = Tone(44100, 2, 2.0);
  spec.comments = {"COMMENT=*looptime,3,0.25,1.0,2"};
  std::string ogg = tools::WriteOggTone(spec);
  std::vector<int16_t> ref = Reference(ogg);
  // One pass is 44100 + 33075 + 77175 = 154350 frames, or 3.5 s. The expected sound holds it
  // twice, which needs the jump counter to start again from 0 after the rewind.
  std::vector<int16_t> pass = Frames(ref, 0, 44100);
  Append(pass, Frames(ref, 11025, 44100));  // two jumps, then on to the end
  Append(pass, Frames(ref, 11025, 88200));
  std::vector<int16_t> want = pass;
  Append(want, pass);

  TOggData d(65536);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.SetVolume(kUnity);
  d.Play(true);
  EXPECT_TRUE(SameSamples(RenderBlocks(d, 10000, static_cast<int64_t>(want.size()) * 2), want));

  // Played once, the same jumps happen and the stream then ends.
  d.Stop();
  // The comparison above rendered 124 blocks of 10000 bytes, 1300 frames beyond what it compared,
  // so the decoder is already inside a third pass. Stop has to take it back to the start for this
  // comparison to line up.
  d.Play(false);
  std::vector<int16_t> once = pass;
  once.resize(once.size() + 4000, 0);
  EXPECT_TRUE(SameSamples(RenderBlocks(d, 10000, static_cast<int64_t>(once.size()) * 2), once));
  EXPECT_EQ(d.GetState(), 1);
}

// The trigger is at 0, where play begins, so the jump must come before the first sample is
// decoded. The block then starts at frame 22050 and holds 2048 frames.
TEST_F(OggData, TriggerAtTheBlockStartTakesTheWholeBlockFromTheJump) {
  TOggToneSpec spec = Tone(44100, 2, 1.0);
  spec.comments = {"COMMENT=*looptime,0,0.5,0,1"};
  std::string ogg = tools::WriteOggTone(spec);
  std::vector<int16_t> ref = Reference(ogg);
  TOggData d(65536);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.SetVolume(kUnity);
  d.Play(false);
  EXPECT_TRUE(SameSamples(RenderBlocks(d, 8192, 8192), Frames(ref, 22050, 22050 + 2048)));
}

TEST_F(OggData, TwoTriggersInOneBlockStayInsideIt) {
  TOggToneSpec spec = Tone(44100, 2, 1.0);
  spec.comments = {"COMMENT=*looptime,0,0,0.3,1\r\n*looptime,1,0.5,0.32,1"};
  std::string ogg = tools::WriteOggTone(spec);
  std::vector<int16_t> ref = Reference(ogg);
  // Slot 0 fires at frame 13230 and goes back to 0. Its one jump is then used up, so the second
  // pass runs through 13230 to slot 1's trigger at 14112 and jumps to 22050. The remaining 16758
  // frames bring the total to 44100, exactly one block.
  std::vector<int16_t> want = Frames(ref, 0, 13230);
  Append(want, Frames(ref, 0, 14112));
  Append(want, Frames(ref, 22050, 22050 + 16758));

  TOggData d(65536);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.SetVolume(kUnity);
  d.Play(false);
  // The 64 bytes behind the block carry a marker value; a change in them would show that a piece
  // decoded after a jump was written past the end.
  std::vector<uint8_t> buf(176400 + 64, 0xEE);
  EXPECT_EQ(d.Render(buf.data(), 176400), 176400);
  EXPECT_TRUE(std::all_of(buf.begin() + 176400, buf.end(), [](uint8_t b) { return b == 0xEE; }));
  std::vector<int16_t> got(176400 / 2);
  std::memcpy(got.data(), buf.data(), 176400);
  EXPECT_TRUE(SameSamples(got, want));
}

// Looping rewinds at the end of the data, but here a rewind never yields a sample. Render must
// notice that and stop the track instead of rewinding without end.
TEST_F(OggData, LoopedStreamWithNoAudioEnds) {
  TOggToneSpec spec = Tone(44100, 2, 0);
  std::string ogg = tools::EncodeOgg({}, spec);
  TOggData d(8192);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.Play(true);
  std::vector<uint8_t> buf(4096, 0xAA);
  EXPECT_EQ(d.Render(buf.data(), 4096), 0);
  EXPECT_EQ(d.GetState(), 1);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
}

// Opening succeeds for these formats, and the refusal comes from Render as a negative result,
// distinct from the 0 it returns when a stream simply has no more sound.
TEST_F(OggData, UnsupportedFormatsStopAtTheFirstRender) {
  const std::pair<int, int> formats[] = {{48000, 2}, {44100, 3}, {11025, 1}};
  for (auto [rate, channels] : formats) {
    SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch");
    TOggData d(8192);
    ASSERT_TRUE(d.OpenStream(Mem(tools::WriteOggTone(Tone(rate, channels, 0.2)))));
    d.Play(true);
    std::vector<uint8_t> buf(4096, 0xAA);
    EXPECT_LT(d.Render(buf.data(), 4096), 0);
    EXPECT_EQ(d.GetState(), 1);
    EXPECT_EQ(d.GetPosition(), 0);
    EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(OggData, StreamWhoseCodebookCannotBeBuiltStaysSilent) {
  // Every codeword of the first codebook one bit long: the setup header still reads,
  // but the decoder cannot build the book. Decoding such a stream a second time (the
  // rewind after the failed read) used to divide by zero inside the library.
  for (auto [rate, channels] : {std::pair{22050, 1}, std::pair{44100, 2}}) {
    SCOPED_TRACE(rate);
    std::string ogg = tools::WriteOggTone(Tone(rate, channels, 0.5));
    const size_t setup = ogg.find("\x05vorbis");
    ASSERT_NE(setup, std::string::npos);
    const size_t book = setup + 8;  // after the codebook count
    ASSERT_EQ(ogg.substr(book, 3), "BCV");
    const auto* p = reinterpret_cast<const uint8_t*>(ogg.data() + book);
    // In a Vorbis codebook the 3-byte sync pattern is followed by two bytes of dimensions and
    // three bytes of entry count, low byte first. The two lowest bits of the next byte are the
    // ordered and sparse flags; with both clear, a plain list of 5-bit lengths starts at bit 2.
    const uint32_t entries = p[5] | (p[6] << 8) | (p[7] << 16);
    ASSERT_EQ(p[8] & 3, 0) << "ordered or sparse lengths";
    // Lengths are stored minus one, so clearing the five bits of each entry makes it a one-bit
    // codeword. A prefix code has room for two of those at most, which is why the book cannot be
    // built.
    for (uint32_t bit = 2; bit < 2 + 5 * entries; ++bit)
      ogg[book + 8 + bit / 8] = static_cast<char>(ogg[book + 8 + bit / 8] & ~(1 << (bit % 8)));
    tools::RepairOggPages(ogg);

    TOggData d(8192);
    ASSERT_TRUE(d.OpenStream(Mem(ogg)));
    std::vector<uint8_t> buf(4096, 0xAA);
    // Play is tried once, looped and once again. The seek and the silence search at the end of a
    // pass make the library decode again after the failure, and the next pass must still fail in
    // the same orderly way.
    for (int pass = 0; pass < 3; ++pass) {
      d.Play(pass == 1);
      EXPECT_LT(d.Render(buf.data(), 4096), 0);
      EXPECT_EQ(d.GetState(), 1);
      EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
      d.Seek(0.25f);
      d.SkipSilence(10);
    }
    TMemoryStream src(ogg);
    // Unlike an unreadable header, this failure does not throw: the result is a buffer that holds
    // only silence.
    auto pcm = DecodeOggToPCM(&src);
    ASSERT_NE(pcm, nullptr);
    EXPECT_TRUE(std::all_of(pcm->View().begin(), pcm->View().end(), [](char b) { return b == 0; }));
  }
}

TEST_F(OggData, VolumeAndGainsScaleTheSamples) {
  // One combination of volume, master gain and scale with the single factor they should produce.
  // Volume 3 is expected to act like volume 2, and even with everything at 1 the factor is 254,
  // not 256.
  struct Case {
    float volume, master, scale;
    int32_t f;  // the per-frame factor, 256 = unchanged
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f, 254},
      {2.0f, 1.0f, 1.0f, 508},
      {3.0f, 1.0f, 1.0f, 508},
      {0.5f, 0.5f, 1.0f, 63},
      {1.0f, 0.0f, 1.0f, 0},
      {1.0f, 1.0f, 0.25f, 63},
      {1.0f, 0x1.040404p-1f, 1.0f, 128},  // x * 255 just below 129.5: gain 129
  };
  TOggToneSpec spec = Tone(44100, 2, 0.3);
  spec.amplitude = 0.9;
  std::string ogg = tools::WriteOggTone(spec);
  std::vector<int16_t> ref = Frames(Reference(ogg), 0, 8192);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.volume << " " << c.master << " " << c.scale);
    TOggData d(8192);
    ASSERT_TRUE(d.OpenStream(Mem(ogg)));
    d.SetVolume(c.volume);
    d.SetMasterGain(c.master);
    d.SetScale(c.scale);
    d.Play(false);
    std::vector<int16_t> want = ref;
    bool clamped = false;
    for (int16_t& s : want) {
      // With factor 508 a sample of 20000 becomes 39687, which no longer fits 16 bits and is
      // limited to 32766. Factors up to 255 can only shrink a sample, so they need no limit.
      int32_t v = s * c.f / 256;
      if (c.f > 255 && (v > 32766 || v < -32766)) clamped = true;
      s = static_cast<int16_t>(c.f > 255 ? std::clamp(v, -32766, 32766) : v);
    }
    // Without a sample that reaches the limit, the amplifying cases would pass even if the decoder
    // did not clamp.
    if (c.f == 508) {
      EXPECT_TRUE(clamped) << "the tone is loud enough to clamp";
    }
    EXPECT_TRUE(SameSamples(RenderBlocks(d, 8192, 8192 * 4), want));
  }
}

TEST_F(OggData, FadeEndingInsideABufferHoldsItsLevel) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 0.3));
  std::vector<int16_t> ref = Frames(Reference(ogg), 0, 8192);
  TOggData d(65536);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.Play(false);
  // 0.1 s from 1.0 to 0.5: about 4410 frames of ramp, ending inside the fifth
  // 1024-frame buffer; the frames after it keep the target's factor.
  d.FadeVolume(0.1f, 0.5f);
  const int64_t target = kOggVolumeOne / 2;
  // As a float, 0.1 is slightly more than a tenth, so the quotient is just short of -81920 and
  // truncates to -81919. After 4410 frames 4410 units are still missing. That is less than one
  // step, so the next frame goes straight to the target.
  int64_t step = static_cast<int64_t>(
      std::trunc(static_cast<double>(target - kOggVolumeOne) / (double{0.1f} * 44100.0)));
  std::vector<int16_t> want = ref;
  int64_t current = kOggVolumeOne;
  for (size_t k = 0; k < 8192; ++k) {
    // The order matters: the nearness test comes first, then the step, and only then the factor,
    // so the first frame is already one step down, at factor 253 instead of 254.
    if (step != 0 && std::llabs(target - current) < std::llabs(step)) {
      current = target;
      step = 0;
    }
    current += step;
    // Dividing by 2822400 turns the fixed-point volume into 0 to 256, and both divisions truncate.
    // Half volume gives 128 and then a factor of 127.
    int32_t f = static_cast<int32_t>((current / 2822400) * 254 / 256);
    want[2 * k] = static_cast<int16_t>(want[2 * k] * f / 256);
    want[2 * k + 1] = static_cast<int16_t>(want[2 * k + 1] * f / 256);
  }
  EXPECT_TRUE(SameSamples(RenderBlocks(d, 4096, 8192 * 4), want));
  EXPECT_FLOAT_EQ(d.GetVolume(), 0.5f);
}

TEST_F(OggData, FadeToSilenceEndsTheTrack) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 2.0));
  std::vector<int16_t> ref = Frames(Reference(ogg), 0, 44100);
  TOggData d(65536);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.Play(true);
  d.FadeVolume(1.0f, 0.0f);
  EXPECT_FLOAT_EQ(d.GetTargetVolume(), 0.0f);
  // The step is 722534400 / 44100 = 16384 a frame, applied before each frame.
  std::vector<int16_t> want = ref;
  for (size_t k = 0; k < 44100; ++k) {
    // k + 1 because the step precedes the frame. 44100 steps of 16384 add up to exactly the full
    // volume, so the last frame compared is silent.
    int64_t current = kOggVolumeOne - 16384 * static_cast<int64_t>(k + 1);
    int32_t f = static_cast<int32_t>((current / 2822400) * 254 / 256);
    want[2 * k] = static_cast<int16_t>(want[2 * k] * f / 256);
    want[2 * k + 1] = static_cast<int16_t>(want[2 * k + 1] * f / 256);
  }
  // Ten blocks end exactly where the fade does. The state checked below is still 3, because the
  // render that reaches zero has produced sound; the following one ends the track, although it is
  // looped and only half played.
  EXPECT_TRUE(SameSamples(RenderBlocks(d, 17640, 176400), want));
  EXPECT_EQ(d.GetVolume(), 0.0f);
  EXPECT_EQ(d.GetState(), 3);

  std::vector<uint8_t> buf(4096, 0xAA);
  EXPECT_EQ(d.Render(buf.data(), 4096), 0);
  EXPECT_EQ(d.GetState(), 1);
  EXPECT_EQ(d.GetLastState(), 3);  // still heard for one more render
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
  d.Render(buf.data(), 4096);
  EXPECT_EQ(d.GetLastState(), 1);
}

// No stream is open and nothing is rendered, so a ramp that was merely started leaves the current
// volume at 1.0 while the target is already set. Exactly 0.01 s still counts as immediate, as do
// zero and negative times.
TEST_F(OggData, FadesBelowAHundredthOfASecondAreImmediate) {
  const std::pair<float, bool> cases[] = {
      {0.0f, true}, {-1.0f, true}, {0.01f, true}, {0.0100001f, false}, {0.5f, false}};
  for (auto [seconds, immediate] : cases) {
    SCOPED_TRACE(seconds);
    TOggData d(8192);
    d.FadeVolume(seconds, 0.5f);
    EXPECT_FLOAT_EQ(d.GetTargetVolume(), 0.5f);
    EXPECT_FLOAT_EQ(d.GetVolume(), immediate ? 0.5f : 1.0f);
  }
}

TEST_F(OggData, SeekStopAndPosition) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 2.0));
  std::vector<int16_t> ref = Reference(ogg);
  TOggData d(65536);
  d.Seek(1.0f);  // nothing open: nothing happens
  EXPECT_EQ(d.GetPosition(), 0);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.SetVolume(kUnity);
  d.Play(false);
  d.Seek(1.5f);
  EXPECT_FLOAT_EQ(d.GetPosition(), 1.5f);
  // 1.5 s is frame 66150, and a block of 8192 bytes moves the position on by 2048 frames.
  EXPECT_TRUE(SameSamples(RenderBlocks(d, 8192, 8192), Frames(ref, 66150, 66150 + 2048)));
  EXPECT_NEAR(d.GetPosition(), 1.5 + 2048 / 44100.0, 1e-6);
  d.Seek(-3.0f);
  EXPECT_EQ(d.GetPosition(), 0);
  // Moves away from the start first, so that the position of 0 afterwards must come from Stop.
  d.Seek(0.25f);
  d.Stop();
  EXPECT_EQ(d.GetPosition(), 0);
  EXPECT_EQ(d.GetState(), 1);
}

// A ring of 8192 bytes has two halves of 1024 frames. The first fill goes into the upper half, as
// the lower address of the second fill shows, and the time since the last fill tells which byte is
// being heard.
TEST_F(OggData, RingHalvesAndThePositionHeard) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 1.0));
  std::vector<int16_t> ref = Reference(ogg);
  uint32_t now = 0xFFFFFF00u;  // the timer wraps between render and query
  TOggData d(8192);
  d.SetClock([&] { return now; });
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.SetVolume(kUnity);
  d.Play(false);

  EXPECT_EQ(d.FillNextHalf(), 4096);
  const uint8_t* first = d.GetHalfBuffer();
  std::vector<int16_t> half(2048);
  std::memcpy(half.data(), first, 4096);
  EXPECT_TRUE(SameSamples(half, Frames(ref, 0, 1024)));

  // The half just rendered waits behind the other one.
  EXPECT_EQ(d.PlayOffset(), 0);
  now += 10;
  // 10 ms at 176400 bytes a second are 1764 bytes. Adding 400 ms further down carries the 32-bit
  // clock past zero; the elapsed 410 ms still have to come out right, and being longer than a half
  // they give -1, with a level of 0.
  EXPECT_EQ(d.PlayOffset(), 1764);
  // The position heard is the decoded time minus one full ring plus the time since the fill. Here
  // that is about -0.013 s: the sound has been rendered but has not started to be heard.
  EXPECT_NEAR(d.GetPlayTime(), 1024 / 44100.0 - 8192 / 176400.0 + 0.01, 1e-5);
  now += 400;
  EXPECT_EQ(d.PlayOffset(), -1);
  EXPECT_EQ(d.GetLevel(2), 0);

  EXPECT_EQ(d.FillNextHalf(), 4096);
  EXPECT_EQ(d.GetHalfBuffer(), first - 4096);
  EXPECT_EQ(d.PlayOffset(), 4096);  // now the first half plays
  // The level is the mean absolute value of the 256 frames from the play offset, which now points
  // at the start of the first rendered half. The mean is truncated to an integer before scaling,
  // so the expected values divide in the same order.
  int64_t left = 0, right = 0;
  for (int k = 0; k < 256; ++k) {
    left += std::abs(half[2 * k]);
    right += std::abs(half[2 * k + 1]);
  }
  EXPECT_FLOAT_EQ(d.GetLevel(0), static_cast<float>(left / 256) / 32768.0f);
  EXPECT_FLOAT_EQ(d.GetLevel(1), static_cast<float>(right / 256) / 32768.0f);
  EXPECT_FLOAT_EQ(d.GetLevel(-1), static_cast<float>(left / 256 + right / 256) / 65536.0f);
  EXPECT_GT(d.GetLevel(0), 0.1f);
}

// Without a clock of its own the decoder reads the engine's, so the position heard
// follows the engine's time (and a test's stand-in for it).
TEST_F(OggData, PositionHeardFollowsTheEngineClock) {
  TManualClock clock(5000);
  auto clockInUse = OverrideClock(&clock);
  TOggData d(8192);
  ASSERT_TRUE(d.OpenStream(Mem(tools::WriteOggTone(Tone(44100, 2, 1.0)))));
  d.Play(false);
  EXPECT_EQ(d.FillNextHalf(), 4096);
  EXPECT_EQ(d.PlayOffset(), 0);
  clock.Advance(10);
  EXPECT_EQ(d.PlayOffset(), 1764);
  EXPECT_NEAR(d.GetPlayTime(), 1024 / 44100.0 - 8192 / 176400.0 + 0.01, 1e-5);
  clock.Advance(400);
  EXPECT_EQ(d.PlayOffset(), -1);
}

// The render thread fills halves and reads the stream's facts while the main thread
// replaces the stream: every answer is one stream's or the closed decoder's.
TEST_F(OggData, RenderThreadAndMainThreadShareTheDecoder) {
  const std::string a = tools::WriteOggTone(Tone(44100, 2, 0.5));
  const std::string b = tools::WriteOggTone(Tone(22050, 1, 0.25));
  // A separate decoder records the two valid lengths beforehand, so the render thread can compare
  // for exact equality.
  float timeA = 0, timeB = 0;
  {
    TOggData probe(8192);
    ASSERT_TRUE(probe.OpenStream(Mem(a)));
    timeA = probe.TotalTime();
    ASSERT_TRUE(probe.OpenStream(Mem(b)));
    timeB = probe.TotalTime();
  }
  TOggData d(8192);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0}, renders{0};
  std::thread render([&] {
    std::vector<uint8_t> copy(4096);
    while (!done) {
      d.FillNextHalf();
      std::memcpy(copy.data(), d.GetHalfBuffer(), copy.size());
      // Each fact comes from its own call, and the stream may be replaced between two of them. The
      // values are therefore checked one by one; a channel count from one stream next to a rate
      // from the other is no error.
      const int32_t ch = d.Channels(), rate = d.Rate();
      const float t = d.TotalTime();
      if (!(ch == 0 || ch == 1 || ch == 2) || !(rate == 0 || rate == 44100 || rate == 22050) ||
          !(t == 0 || t == timeA || t == timeB))
        ++bad;
      ++renders;
    }
  });
  // The two streams alternate, and every third round closes the decoder. Opening thus happens both
  // on a closed decoder and over a stream that the other thread may be rendering.
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(d.OpenStream(Mem(i % 2 ? a : b)));
    d.Play(true);
    d.Seek(0.1f);
    d.GetLevel(2);
    d.GetPlayTime();
    if (i % 3 == 0) d.Close();
  }
  while (renders < 10) std::this_thread::yield();
  // Ten rounds of the render thread have passed by now, so a count of zero failures means
  // something. The flag must be set before the join, or the thread would never leave its loop.
  done = true;
  render.join();
  EXPECT_EQ(bad, 0);
}

TEST_F(OggData, LastStateOutlivesTheEndByOneRender) {
  TOggData d(65536);
  ASSERT_TRUE(d.OpenStream(Mem(tools::WriteOggTone(Tone(44100, 2, 0.1)))));
  d.Play(false);
  // A half of this ring holds 32768 bytes but the sound has 17640, so the first fill already
  // reaches the end. The current state drops at once, while the last state still says playing
  // until the next fill.
  EXPECT_EQ(d.FillNextHalf(), 17640);
  EXPECT_EQ(d.GetState(), 1);
  EXPECT_EQ(d.GetLastState(), 2);
  EXPECT_EQ(d.FillNextHalf(), 0);
  EXPECT_EQ(d.GetLastState(), 1);
}

TEST_F(OggData, PositionAfterAFailedSeekIsTheStart) {
  // Only the header pages, the last of them claiming a length, then a few stray bytes:
  // the stream opens, but a seek finds no audio page. The library then no longer knows
  // its position, and asking it for the time read before its table of links.
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 0.5));
  const size_t second = ogg.find("OggS", 4);
  const size_t audio = ogg.find("OggS", second + 4);
  ASSERT_NE(audio, std::string::npos);
  ogg.resize(audio);
  // The claim of 4410 frames, or 0.1 s, puts the seek to 0.05 s inside the supposed length. It has
  // to be made before the stray bytes are added, while the data is still made of whole pages.
  ClaimFrames(ogg, 4410);
  ogg += "junk";
  TOggData d(8192);
  ASSERT_TRUE(d.OpenStream(Mem(ogg)));
  d.Play(false);
  std::vector<uint8_t> buf(4096);
  d.Render(buf.data(), 4096);
  d.Seek(0.05f);
  EXPECT_EQ(d.GetPosition(), 0);
  d.GetPlayTime();
  d.SkipSilence(10);
  EXPECT_EQ(d.GetPosition(), 0);
}

TEST_F(OggData, SkipSilenceEndsWhereTheDataEnds) {
  // A stream that claims centuries, searched with a threshold no sound reaches: the
  // search stops at the real end of the data, not at the claimed one.
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 3.0));  // several audio pages
  // 2^50 frames at 44100 Hz are about 25.5 billion seconds.
  ClaimFrames(ogg, uint64_t{1} << 50);
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    TOggData d(8192);
    ASSERT_TRUE(d.OpenStream(Mem(ogg)));
    ASSERT_GT(d.TotalTime(), 1e9f);
    d.Play(loop);
    // Starts away from 0, so the final position of 0 must be the result of the failed search. The
    // looped run also shows that reaching the end of the data does not restart the search from the
    // beginning.
    d.Seek(0.3f);
    d.SkipSilence(INT32_MAX);
    EXPECT_EQ(d.GetPosition(), 0);
  }
}

TEST_F(OggData, SkipSilenceStopsShortOfTheSound) {
  TOggToneSpec spec = Tone(44100, 2, 2.0);
  spec.silentFrames = 44100;
  TOggData d(8192);
  ASSERT_TRUE(d.OpenStream(Mem(tools::WriteOggTone(spec))));
  d.SkipSilence(100);
  // The sound begins at 1.0 s, and the search is expected to stop one step of 0.2 s before it, so
  // that the onset is not cut off.
  EXPECT_NEAR(d.GetPosition(), 0.8, 1e-3);

  // With amplitude 0 the whole stream is silent. The search then finds nothing and returns to the
  // start, not to the 0.5 s where it began.
  spec.amplitude = 0;
  ASSERT_TRUE(d.OpenStream(Mem(tools::WriteOggTone(spec))));
  d.Seek(0.5f);
  d.SkipSilence(100);
  EXPECT_EQ(d.GetPosition(), 0);
}

// A length field claiming centuries must not make the search walk them in 0.2 s steps.
TEST_F(OggData, SkipSilenceEndsWithTheDataNotWithTheClaimedLength) {
  std::string ogg = tools::WriteOggTone(Tone(44100, 2, 3.0));
  // 36500 days are 3,153,600,000 s, which would be more than 15 billion steps of 0.2 s. This
  // search starts at the beginning of the stream, with no seek before it.
  ClaimFrames(ogg, uint64_t{44100} * 3600 * 24 * 36500);
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop);
    TOggData d(8192);
    ASSERT_TRUE(d.OpenStream(Mem(ogg)));
    ASSERT_GT(d.TotalTime(), 1e9f);
    d.Play(loop);
    d.SkipSilence(1000000);  // no block is loud enough
    EXPECT_EQ(d.GetPosition(), 0);
  }
}

/*
 * Runs the stream callbacks that feed the Vorbis decoder directly over memory streams, then drives
 * the loaded decoder itself. The fixture loads the decoder before the test body and frees it
 * afterwards. The ownership test swaps in a counting close callback, which forwards to the real
 * one, so that the number of times a stream is handed back can be compared with what open and
 * clear promise.
 */
#include <gtest/gtest.h>

#include <memory>

#include "sound/OggWuvorbisLib.h"
#include "tools/lib/OggWriter.h"

using namespace vek;

namespace {

struct VorbisBinding : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll")); }
  void TearDown() override { FreeVorbisDLL(); }
};

// A plain function pointer carries no state, so the count lives here and a test must zero it
// before use.
int closes = 0;
int CountingClose(void* source) {
  ++closes;
  return VorbisCloseCallback(source);
}

}  // namespace

TEST(VorbisCallbacks, ReadCountsBytesAndIgnoresEmptyRequests) {
  TMemoryStream s(std::string_view("abcdefgh"));
  char buf[16] = {};
  EXPECT_EQ(VorbisReadCallback(buf, 0, 5, &s), 0u);
  EXPECT_EQ(VorbisReadCallback(buf, 5, 0, &s), 0u);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(VorbisReadCallback(buf, 3, 2, &s), 6u);  // bytes, not items
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  // A product past the address space reads what is left instead of wrapping.
  EXPECT_EQ(VorbisReadCallback(buf, SIZE_MAX / 2, 4, &s), 2u);
  EXPECT_EQ(VorbisReadCallback(buf, 1, 4, &s), 0u);
}

TEST(VorbisCallbacks, SeekAndTell) {
  TMemoryStream s(std::string_view("0123456789"));
  struct Case {
    int64_t offset;
    int origin;
    int expected;
  };
  // The stream is 10 bytes long, so -3 from the end (origin 2) lands on 7, -11 from the end falls
  // before the start, and origin 3 does not exist.
  const Case cases[] = {
      {0, 0, 0}, {4, 0, 4}, {3, 1, 7}, {-2, 1, 5}, {-3, 2, 7}, {0, 2, 10}, {-11, 2, -1}, {0, 3, -1},
  };
  for (const Case& c : cases) {
    int64_t before = s.Position();
    int r = VorbisSeekCallback(&s, c.offset, c.origin);
    EXPECT_EQ(r, c.expected) << c.offset << "," << c.origin;
    // A refused seek must leave the position where the previous case put it, which the relative
    // cases rely on.
    EXPECT_EQ(VorbisTellCallback(&s), r < 0 ? before : r);
  }
}

TEST_F(VorbisBinding, LoadAndFreeTheInstance) {
  ASSERT_NE(VorbisFileDLL(), nullptr);
  EXPECT_TRUE(VorbisFileDLL()->DetectsCPU());
  EXPECT_NE(VorbisFileDLL()->VorbisCallbacks.read, nullptr);
  FreeVorbisDLL();
  EXPECT_EQ(VorbisFileDLL(), nullptr);
}

// A refused stream stays the caller's; an accepted one is freed by Clear, once.
TEST_F(VorbisBinding, StreamOwnershipOnOpenAndClear) {
  TVorbisFileDLL& dll = *VorbisFileDLL();
  dll.VorbisCallbacks.close = CountingClose;
  closes = 0;
  TVorbisFileState* vf = VorbisStateCreate();

  auto garbage = std::make_unique<TMemoryStream>(std::string(4000, 'x'));
  EXPECT_LT(dll.OpenCallbacks(garbage.get(), vf, nullptr, 0), 0);
  EXPECT_EQ(closes, 0);
  garbage.reset();

  tools::TOggToneSpec spec;
  spec.frames = 4410;
  spec.comments = {"COMMENT=hello", "ARTIST=x"};
  auto ogg = std::make_unique<TMemoryStream>(tools::WriteOggTone(spec));
  // The refused open has already used this state, so it is cleared before the next one.
  VorbisStateZero(vf);
  ASSERT_EQ(dll.OpenCallbacks(ogg.release(), vf, nullptr, 0), 0);
  auto info = dll.Info(vf, -1);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->rate, 44100);
  auto comment = dll.Comment(vf, -1);
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->userComments, (std::vector<std::string>{"COMMENT=hello", "ARTIST=x"}));
  EXPECT_EQ(dll.PcmTotal(vf, -1), 4410);
  EXPECT_NE(dll.Seekable(vf), 0);
  char buf[4096];
  int bs = 0;
  EXPECT_GT(dll.Read(vf, buf, sizeof buf, 0, 2, 1, &bs), 0);
  dll.Clear(vf);
  EXPECT_EQ(closes, 1);
  VorbisStateFree(vf);
}

/*
 * Exercises a ring of 256 message pages that is written at one index and read by age, where age 0
 * is the newest page. Add strips trailing line-break codes before storing a text, and GetPlainText
 * later reduces the stored text to what its codes show. The whole ring is saved in a fixed slot
 * layout, and loading has to cope with damaged counters and short streams. Speaker lookup is
 * separate from the ring: it reads the actor lists in the global settings, so its fixture saves
 * and restores them.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/SystemConfigLib.h"
#include "foundation/uStreams.h"
#include "imaging/VekLogData.h"
#include "platform/Sjis.h"

using namespace vek;

namespace {

// The log works on Shift-JIS bytes, so Japanese literals are converted before they are passed in
// or compared.
std::string S(const char8_t* utf8) {
  return Sjis(utf8);
}

// Puts the settings' actor lists back after a test that changed them.
class ActorListsTest : public ::testing::Test {
 protected:
  // Settings() is shared by the whole test program, so changed lists would leak into later tests.
  void SetUp() override { saved_ = Settings().ActLists; }
  void TearDown() override { Settings().ActLists = saved_; }
  static void SetList(int i, std::vector<std::string> names) {
    Settings().ActLists[static_cast<size_t>(i)] = TStringList(std::move(names));
  }

 private:
  decltype(TSystemData::ActLists) saved_;
};

}  // namespace

TEST(VekLogData, RingKeepsTheNewest256Pages) {
  TVekLogData log;
  for (int i = 1; i <= 300; ++i)
    log.Add("page" + std::to_string(i), "who" + std::to_string(i), "v" + std::to_string(i), i, -i,
            i);
  EXPECT_EQ(log.Count(), 256);
  // 300 pages wrap once and leave the write index at 44. Page 300 sits just before it in slot 43,
  // and the oldest survivor, page 45, sits in slot 44, the next to be overwritten.
  EXPECT_EQ(log.WriteIndex(), 300 % 256);
  EXPECT_EQ(log.GetText(0), "page300");
  EXPECT_EQ(log.GetName(0), "who300");
  EXPECT_EQ(log.GetText(255), "page45");
  EXPECT_EQ(log.GetVoice(255), "v45");
  EXPECT_EQ(log.GetVoiceStart(255), 45);
  EXPECT_EQ(log.GetVoiceSkipSilence(255), -45);
  EXPECT_EQ(log.GetVoiceVolume(1), 255) << "volume held to a byte's range";
  EXPECT_EQ(log.GetVoiceVolume(255), 45);
  EXPECT_EQ(log.IndexOfAge(0), 43);
  // Going back from slot 43 wraps below zero: 43 - 255 + 256 = 44.
  EXPECT_EQ(log.IndexOfAge(255), 44);
  for (int age : {256, -1, 1000}) {
    EXPECT_EQ(log.IndexOfAge(age), -1) << age;
    EXPECT_EQ(log.GetText(age), "") << age;
    EXPECT_EQ(log.GetVoiceVolume(age), 0) << age;
  }
  log.Add("", "nobody", "", 0, 0, 0);
  EXPECT_EQ(log.GetText(0), "page300") << "an empty text adds nothing";
  log.Clear();
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(log.GetText(0), "");
  EXPECT_EQ(log.Slot(43).Volume, 255);
  // The volume is held at the low end as well: -7 is stored as 0.
  log.Add("after", "", "", 0, 0, -7);
  EXPECT_EQ(log.IndexOfAge(0), 44) << "the write index survives Clear";
  EXPECT_EQ(log.GetVoiceVolume(0), 0);
}

TEST(VekLogData, TrailingLineFeedCodesAreStripped) {
  // Only break codes at the very end go, one after another, until something else is met. In
  // "\x83[n]" the bytes 83 5B form one character, so no opening bracket is left and the text stays
  // whole.
  const std::pair<std::string, std::string> cases[] = {
      {"abc[n][n]", "abc"},
      {"abc[np][nnp][nn]", "abc"},
      {"abc[n][c,$ffffffff]", "abc[n][c,$ffffffff]"},
      {"abc[n]x", "abc[n]x"},
      {"x[n]", "x"},
      {"[n]", ""},
      {"]", "]"},
      {"ab]", "ab]"},
      {S(u8"あ[n]"), S(u8"あ")},
      // A trail byte of 0x5B or 0x5D is part of its character, not a bracket.
      {"\x83[n]", "\x83[n]"},
      {"x[n\x83]", "x[n\x83]"},
      {"a[c]\x83[n]", "a[c]\x83[n]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(TVekLogData::StripLineBreaks(in), want) << in;
  TVekLogData log;
  log.Add("said[n][n]", "", "", 0, 0, 255);
  EXPECT_EQ(log.GetText(0), "said");
}

TEST(VekLogData, PlainTextKeepsWhatCodesShow) {
  // Titles are shown in lower case, ruby keeps its base text, and lim keeps the first characters,
  // counted as characters and not bytes. A code with a wrong number of parameters or a bad count
  // shows nothing, and an unclosed code swallows the rest.
  const std::pair<std::string, std::string> cases[] = {
      {S(u8"[pc,Title]あ"), S(u8"titleあ")},
      {"[PR,Right]", "right"},
      {S(u8"[rb,漢字,かんじ]です"), S(u8"漢字です")},
      {S(u8"[lim,2,あいう]え"), S(u8"あいえ")},
      {"[lim,x,abc]d", "d"},
      {"[pc,a,b]z", "z"},
      {"[rb,ab]z", "z"},
      {"a[c,$ff0000]b[s,20,20]c[n]d", "abcd"},
      {"a[unclosed,x", "a"},
      {"\x83[z]", "\x83[z]"},
  };
  for (const auto& [in, want] : cases) {
    TVekLogData log;
    log.Add(in, "", "", 0, 0, 255);
    EXPECT_EQ(log.GetPlainText(0), want) << in;
  }
  EXPECT_EQ(TVekLogData().GetPlainText(0), "");
}

TEST(VekLogData, SavedRingHasFixedLayoutAndLoadsBack) {
  TVekLogData log;
  log.Add("t", "ab", "v.ogg", 7, 9, 200);
  TMemoryStream out;
  log.SaveToStream(out);
  // The count and write index come first, then slot 0: name, text and voice, each behind a 16-bit
  // length, then skip-silence (9), voice start (7) and the volume byte (200). Name and
  // skip-silence thus come earlier than in the arguments of Add. The length is given explicitly
  // because the literal contains zero bytes.
  const std::string head(
      "\x01\0\0\0\x01\0\0\0"
      "\x02\0ab\x01\0t\x05\0v.ogg\x09\0\0\0\x07\0\0\0\xC8",
      8 + 4 + 3 + 7 + 9);
  ASSERT_EQ(out.View().substr(0, head.size()), head);
  // Three zero lengths (6 bytes), two zero integers (8) and volume 255.
  const std::string emptySlot("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xFF", 15);
  EXPECT_EQ(out.View().substr(head.size(), emptySlot.size()), emptySlot);
  EXPECT_EQ(out.Size(), static_cast<int64_t>(head.size() + 255 * emptySlot.size()))
      << "all 256 slots are written";

  TVekLogData ten;
  for (int i = 0; i < 10; ++i)
    ten.Add("p" + std::to_string(i), "s" + std::to_string(i), "v", i, i * 2, 100 + i);
  TMemoryStream saved;
  ten.SaveToStream(saved);
  saved.SetPosition(0);
  TVekLogData back;
  // This page must vanish on loading; the check of age 10 below would show a ring that was added
  // to instead of replaced.
  back.Add("old", "", "", 0, 0, 255);
  back.LoadFromStream(saved);
  EXPECT_EQ(back.Count(), 10);
  for (int age = 0; age < 10; ++age) {
    EXPECT_EQ(back.GetText(age), ten.GetText(age));
    EXPECT_EQ(back.GetName(age), ten.GetName(age));
    EXPECT_EQ(back.GetVoiceStart(age), ten.GetVoiceStart(age));
    EXPECT_EQ(back.GetVoiceSkipSilence(age), ten.GetVoiceSkipSilence(age));
    EXPECT_EQ(back.GetVoiceVolume(age), ten.GetVoiceVolume(age));
  }
  EXPECT_EQ(back.GetText(10), "");
}

TEST(VekLogData, DamagedSavedRingStaysInsideTheRing) {
  struct Case {
    int32_t count, index;
    int32_t wantCount, wantIndex;
  };
  // The count is clamped to 0..256, while the index wraps modulo 256: -3 becomes 253 and 300
  // becomes 44.
  const Case cases[] = {
      {1000, -3, 256, 253}, {-5, 300, 0, 44}, {256, 255, 256, 255}, {INT32_MIN, INT32_MIN, 0, 0}};
  TVekLogData source;
  source.Add("x", "", "", 0, 0, 255);
  TMemoryStream body;
  source.SaveToStream(body);
  for (const Case& c : cases) {
    TMemoryStream s(body.View());
    s.SetPosition(0);
    // Overwrites just the two leading counters in this copy; the slots behind them stay valid.
    s.WriteI32(c.count);
    s.WriteI32(c.index);
    s.SetPosition(0);
    TVekLogData log;
    log.LoadFromStream(s);
    EXPECT_EQ(log.Count(), c.wantCount) << c.count;
    EXPECT_EQ(log.WriteIndex(), c.wantIndex) << c.index;
    for (int age = 0; age < log.Count(); ++age) log.GetText(age);
  }
  // A stream that ends early changes nothing.
  TVekLogData log;
  log.Add("kept", "", "", 0, 0, 255);
  // Only the last slot's volume byte is missing, so the error comes after everything else was
  // read. The ring may therefore be replaced only once the whole stream has been read.
  TMemoryStream cut(body.View().substr(0, body.View().size() - 1));
  EXPECT_THROW(log.LoadFromStream(cut), EStreamError);
  EXPECT_EQ(log.Count(), 1);
  EXPECT_EQ(log.GetText(0), "kept");
}

TEST_F(ActorListsTest, SpeakerFindsTheFirstListNamingIt) {
  for (int i = 0; i < 32; ++i) SetList(i, {});
  SetList(0, {"Alice", S(u8"ボブ")});
  SetList(2, {"carol", S(u8"ＥＶＥ")});
  SetList(6, {"Dave"});
  // 31 is the index of the last list.
  EXPECT_EQ(TVekLogData::FindActorIndex("Zed"), 31) << "no list names it and none has *";
  SetList(5, {"*"});
  // Letter case is ignored, for full-width letters too. Dave stands in list 6, but the * in list 5
  // matches first.
  const std::pair<std::string, int32_t> cases[] = {
      {"alice", 0}, {S(u8"ボブ"), 0}, {"CAROL", 2}, {S(u8"ｅｖｅ"), 2},
      {"Dave", 5},  {"Zed", 5},       {"", 5},
  };
  for (const auto& [speaker, actor] : cases)
    EXPECT_EQ(TVekLogData::FindActorIndex(speaker), actor) << speaker;
}

TEST(VekLogData, OverlongTextIsCutOnACharacterAndTheRestStillLoads) {
  std::string longText;
  for (int i = 0; i < 35000; ++i) longText += S(u8"あ");  // 70000 bytes
  TVekLogData log;
  log.Add(longText, "first", "", 0, 0, 255);
  log.Add("next", "second", "v.ogg", 5, 6, 7);
  TMemoryStream saved;
  log.SaveToStream(saved);
  saved.SetPosition(0);
  TVekLogData back;
  back.LoadFromStream(saved);
  // A 16-bit length reaches 65535, but with two-byte characters that would split one, so 65534
  // bytes (32767 characters) remain.
  EXPECT_EQ(back.GetText(1), longText.substr(0, 65534));
  EXPECT_EQ(back.GetName(1), "first");
  EXPECT_EQ(back.GetText(0), "next");
  EXPECT_EQ(back.GetVoice(0), "v.ogg");
  EXPECT_EQ(back.GetVoiceVolume(0), 7);
  // The stored length has to match the bytes written. A length wrapped to 70000 - 65536 = 4464
  // would make the following fields be read from the middle of the text.
  EXPECT_EQ(saved.Position(), saved.Size());
}

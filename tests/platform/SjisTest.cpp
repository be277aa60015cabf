#include <gtest/gtest.h>

#include <string>

#include "platform/Sjis.h"
#include "platform/SjisLead.h"

using namespace vek;

TEST(SjisLeadByte, RangesAndCharBytes) {
  const struct {
    int byte;
    bool lead;
  } cases[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false},
               {0x81, true},  {0x9F, true},  {0xA0, false}, {0xA1, false},
               {0xDF, false}, {0xE0, true},  {0xFC, true},  {0xFF, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsSJISLeadByte(static_cast<uint8_t>(c.byte)), c.lead) << std::hex << c.byte;
    EXPECT_EQ(IsSJISLeadByte(static_cast<char>(c.byte)), c.lead) << std::hex << c.byte;
  }
}

// The converter takes a trail along exactly after the bytes the rule calls leads, so
// a byte that follows a lead never stands as a character of its own.
TEST(SjisLeadByte, ConverterKeepsLeadAndTrailTogether) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string pair = {static_cast<char>(b), '@'};
    std::string utf8 = SjisToUtf8(pair);
    bool trailStandsAlone = !utf8.empty() && utf8.back() == '@';
    EXPECT_EQ(trailStandsAlone, !IsSJISLeadByte(static_cast<uint8_t>(b))) << std::hex << b;
  }
}

// The editor tells a file's encoding by these two: each must refuse what is not its own.
TEST(SjisStrict, WellFormedShiftJisAndUtf8) {
  const struct {
    const char* name;
    std::string bytes;
    bool sjis, utf8;
  } cases[] = {
      {"ASCII", "plain text\r\n", true, true},
      {"Shift-JIS kana", "\x82\xA0\x82\xA2", true, false},
      {"unassigned row", "\x85\x40", false, false},
      {"lone lead at the end", "a\x82", false, false},
      {"UTF-8 kana", "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A", false, true},
      {"four-byte UTF-8, user-defined CP932", "\xF0\x9F\x8C\x8A", true, true},
      {"overlong slash, half-width kana", "\xC0\xAF", true, false},
      {"surrogate", "\xED\xA0\x80", false, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, false},
      {"cut sequence, one kanji", "\xE3\x81", true, false},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(TrySjisToUtf8(c.bytes, out), c.sjis) << c.name;
    EXPECT_EQ(IsValidUtf8(c.bytes), c.utf8) << c.name;
  }
}

// ASCII, NUL, backslash and tilde among it, is the same text in both encodings and
// converts clean; a text with one character beyond it still goes through the converter.
TEST(SjisConvert, AsciiStaysItselfAndMixedTextConverts) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  std::string out;
  EXPECT_TRUE(TrySjisToUtf8(ascii, out));
  EXPECT_EQ(out, ascii);
  EXPECT_TRUE(TryUtf8ToSjis(ascii, out));
  EXPECT_EQ(out, ascii);
  EXPECT_EQ(SjisToUtf8("a\\b\x82\xA0~"), "a\\b\xE3\x81\x82~");
  EXPECT_EQ(Utf8ToSjis("a\\b\xE3\x81\x82~"), "a\\b\x82\xA0~");
  EXPECT_FALSE(TrySjisToUtf8("ab\x85\x40", out));
}

/*
 * Checks the text, stream, colour, id and string list helpers, largely through tables of inputs
 * and expected results. Text is held as Shift-JIS bytes, where the second byte of a character can
 * equal an ASCII letter, bracket or backslash. Many cases therefore use such characters to show
 * that searching, splitting and cutting go by whole characters. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/uMisc.h"
#include "platform/Sjis.h"

using namespace vek;

TEST(Misc, LowerCaseLeavesTrailBytesAlone) {
  // "ア" is 0x83 0x41: its trail byte looks like "A" but is not a letter.
  EXPECT_EQ(SjisLowerCase("AbC\x83\x41Z"), "abc\x83\x41z");
  // Full-width, Greek and Cyrillic capitals, checked against the code page itself.
  EXPECT_EQ(SjisLowerCase(Sjis(u8"ＡＺΑΩАЁНОЯ")), Sjis(u8"ａｚαωаёноя"));
  // A lead byte at the very end is kept as it is.
  EXPECT_EQ(SjisLowerCase("A\x82"), "a\x82");
}

// A stored string is a two-byte length, low byte first, followed by its bytes, so a zero byte
// inside the text survives. Reading past the end throws, while a null stream leaves the caller's
// string as it was.
TEST(Misc, StreamStringRoundTripAndShortStream) {
  TMemoryStream s;
  WriteStreamString(s, std::string("a\0b", 3));
  WriteStreamString(s, "");
  s.SetPosition(0);
  EXPECT_EQ(ReadStreamString(s), std::string("a\0b", 3));
  EXPECT_EQ(ReadStreamString(s), "");
  EXPECT_THROW(ReadStreamString(s), EStreamError);
  // The length says 5 but only two bytes follow. The literal is split because "\x00ab" would read
  // a and b as further hex digits, and the size 4 is given because the text contains a zero byte.
  TMemoryStream cut(
      std::string("\x05\x00"
                  "ab",
                  4));
  EXPECT_THROW(ReadStreamString(cut), EStreamError);
  std::string kept = "kept";
  ReadStreamString(nullptr, kept);
  EXPECT_EQ(kept, "kept");
}

// A two-byte length holds at most 65535, and this text has 65536 bytes. Cutting at 65535 would
// leave half a character, so the whole character goes and 65534 bytes remain.
TEST(Misc, LongStreamStringIsCutOnACharacterBoundary) {
  std::string text(65534, 'a');
  text += "\x82\xA0";  // a two-byte character straddling the limit
  TMemoryStream s;
  WriteStreamString(s, text);
  s.SetPosition(0);
  EXPECT_EQ(ReadStreamString(s), std::string(65534, 'a'));
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(Misc, FixedTextField) {
  TMemoryStream s;
  WriteFixedText(s, std::string(200, 'x'));
  // The field has a fixed 128 bytes, of which the text can use 127; longer text is cut.
  EXPECT_EQ(s.Size(), 128);
  s.SetPosition(0);
  EXPECT_EQ(ReadFixedText(s), std::string(127, 'x'));
}

TEST(Misc, FourCCAndMBCopy) {
  // The first character goes into the lowest byte: 'a' is 0x61 and 'b' is 0x62, giving 0x6261.
  // Characters after the fourth are ignored.
  EXPECT_EQ(StrToFourCC("ab"), 0x6261);
  EXPECT_EQ(StrToFourCC("abcdef"), StrToFourCC("abcd"));
  EXPECT_EQ(StrToFourCC(""), 0);
  // Positions start at 1 and the count is in characters, so one character here is two bytes. A
  // start of 0 uses up one of the count on nothing, which is why (0, 2) yields only "a".
  EXPECT_EQ(MBCopy("a\x82\xA0z", 2, 1), "\x82\xA0");
  EXPECT_EQ(MBCopy("abc", 2, 0), "");
  EXPECT_EQ(MBCopy("abc", 0, 2), "a");
  EXPECT_EQ(MBCopy("abc", 3, 10), "c");
}

// Separators inside quotes or parentheses do not split, and a line break splits like a separator.
// A ")" with no "(" before it keeps the rest of that text in one piece. A trailing separator
// leaves an empty last piece.
TEST(Misc, SplitLineCases) {
  struct Case {
    const char* text;
    bool spaces, comment;
    // The fewest pieces to return; missing ones are added as empty strings, so an empty text with
    // 2 gives two.
    int min;
    std::vector<std::string> want;
  } cases[] = {
      {"a,\"b,c\",(d,e)", false, false, 0, {"a", "\"b,c\"", "(d,e)"}},
      {"a,b,", false, false, 0, {"a", "b", ""}},
      {"a,,b", false, false, 0, {"a", "", "b"}},
      {"a,b", false, false, 5, {"a", "b", "", "", ""}},
      {"x,y//z", false, true, 0, {"x", "y"}},
      {"a ,\tb", true, false, 0, {"a", "b"}},
      {"a),b,c", false, false, 0, {"a),b,c"}},
      {"a\r\nb,c", false, false, 0, {"a", "b", "c"}},
      {"", false, false, 2, {"", ""}},
  };
  for (const auto& c : cases) {
    TStringList l = SplitLine(",", c.text, c.spaces, c.comment, c.min);
    EXPECT_EQ(l.Lines(), c.want) << c.text;
  }
  // "ソ" ends in 0x5C and "表" too; neither is a separator "\".
  EXPECT_EQ(SplitLine("\\", "\x83\x5C\\\x95\x5C", false, false, 0).Lines(),
            (std::vector<std::string>{"\x83\x5C", "\x95\x5C"}));
}

TEST(Misc, SumsAndBooleans) {
  // Byte i, counted from 1, is weighted by i modulo 256. The 256th byte thus adds nothing, and the
  // sum is 1 + ... + 255 = 32640. Bytes count as unsigned, so 0xFF is 255.
  EXPECT_EQ(WeightedStringSum(std::string(256, '\x01')), 255u * 256u / 2u);
  EXPECT_EQ(WeightedStringSum(std::string(3, '\xFF')), 255u * 6u);
  // The default 7 is neither 0 nor 1, so an unrecognised word can be told from a real answer. Case
  // is ignored, but surrounding blanks are not.
  EXPECT_EQ(StrToBoolDef("true", 7), 1);
  EXPECT_EQ(StrToBoolDef("FaLsE", 7), 0);
  EXPECT_EQ(StrToBoolDef("yes", 7), 7);
  EXPECT_EQ(StrToBoolDef(" true", 7), 7);
}

// The two sets are separate: a closing bracket may not start a line but may end one, and an
// opening bracket may not end one.
TEST(Misc, LineBreakSets) {
  EXPECT_TRUE(IsNoLineStartChar(Sjis(u8"。")));
  EXPECT_TRUE(IsNoLineStartChar(Sjis(u8"」")));
  EXPECT_TRUE(IsNoLineStartChar(" "));
  EXPECT_FALSE(IsNoLineStartChar("a"));
  EXPECT_TRUE(IsNoLineEndChar(Sjis(u8"「")));
  EXPECT_FALSE(IsNoLineEndChar(Sjis(u8"」")));
  // The trail byte of a set member never matches on its own.
  EXPECT_FALSE(IsNoLineStartChar("\x42"));
  // "―" is 0x81 0x5C: a member, while "\\" and "ソ" (0x83 0x5C) are not.
  EXPECT_TRUE(IsNoLineStartChar("\x81\x5C"));
  EXPECT_FALSE(IsNoLineStartChar("\\"));
  EXPECT_FALSE(IsNoLineStartChar("\x83\x5C"));
  EXPECT_TRUE(IsNoLineStartChar(Sjis(u8"～")));
  EXPECT_TRUE(IsNoLineStartChar(Sjis(u8"￥")));
  EXPECT_FALSE(IsNoLineStartChar(""));
}

TEST(Misc, Colours) {
  // Red and blue change places, and the alpha byte gives way to a fixed 0x02.
  EXPECT_EQ(ARGBToColor(0xFF112233u), 0x02332211u);
  EXPECT_EQ(BlendARGB(0x00000000u, 0xFFFFFFFFu, 255), 0xFFFFFFFFu);
  EXPECT_EQ(BlendARGB(0x00FF0000u, 0x0000FF00u, 0), 0x00FF0000u);
  EXPECT_EQ(MultiplyARGB(0xFF808080u, 0xFF808080u), 0xFF404040u);
  // Each channel stops at 0xFF without carrying into its neighbour: 0xF0 + 0x20 becomes 0xFF,
  // while 0x01 + 0x03 is 0x04.
  EXPECT_EQ(AddARGBSaturated(0x80F00102u, 0x80200304u), 0xFFFF0406u);
}

// Brackets nest, so "[b[c]d]" goes as one tag. An unclosed "[" drops everything after it, while a
// "]" with no opening bracket stays as text.
TEST(Misc, StripTagsRemovesBracketedCodes) {
  // "ー" is 0x81 0x5B: its trail byte is no bracket.
  const std::string bar = Sjis(u8"ー");
  // Stops the test if the encoding differs, since the cases below rely on this trail byte being
  // the code of "[".
  ASSERT_EQ(bar, "\x81\x5B");
  struct {
    std::string text, stripped;
  } cases[] = {
      {"[c,$FF0000]ab[n]cd", "abcd"},
      {"a[b[c]d]e", "ae"},
      {"x" + bar + "y" + bar, "x" + bar + "y" + bar},
      {"[r," + bar + "]" + bar, bar},
      {"a]b", "a]b"},
      {"a[b", "a"},
      {"[]", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripTags(c.text), c.stripped) << c.text;
}

// A match may begin only on a character boundary, and the search resumes after the inserted text,
// so replacing "a" by "aa" ends. An empty pattern leaves the text unchanged.
TEST(Misc, ReplaceAllIgnoreCaseStartsOnCharactersAndEndsOnThemWhenAsked) {
  const std::string a = Sjis(u8"あ");          // 0x82 0xA0
  const std::string katakanaA = Sjis(u8"ア");  // 0x83 0x41: a trail byte "A"
  struct {
    std::string text, from, to;
    std::string whole, startOnly;  // the results with and without whole characters
  } cases[] = {
      {"A%%%FPS b %%%fps", "%%%fps", "60", "A60 b 60", "A60 b 60"},
      {Sjis(u8"Ａｂ-ａＢ"), Sjis(u8"ａｂ"), "x", "x-x", "x-x"},
      {katakanaA + "a", "A", "x", katakanaA + "x", katakanaA + "x"},
      {"a" + a, "a\x82", "x", "a" + a, "x\xA0"},  // a pattern that ends inside a character
      {"aa", "a", "aa", "aaaa", "aaaa"},          // what is put in is not searched again
      {"abc", "", "x", "abc", "abc"},
      {"ab", "abc", "x", "ab", "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceAllIgnoreCase(c.text, c.from, c.to), c.whole) << c.text;
    EXPECT_EQ(ReplaceAllIgnoreCase(c.text, c.from, c.to, false), c.startOnly) << c.text;
  }
}

TEST(Misc, UniqueIdsDiffer) {
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    std::string id = CreateUniqueId();
    ASSERT_EQ(id.size(), 32u);
    ASSERT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
  // The mix loses nothing: distinct words stay distinct.
  std::set<uint32_t> mixed;
  // These inputs differ only in bits 4 to 15, so the mix has to keep nearby words apart.
  for (uint32_t x = 0; x < 4096; ++x) mixed.insert(MixIdWord(x << 4));
  EXPECT_EQ(mixed.size(), 4096u);
}

TEST(Misc, IntegerParsing) {
  // "$" marks hexadecimal, which may fill all 32 bits: $FF000000 is taken as a negative number.
  // Decimal text must fit the signed range, so 2147483648 is refused.
  struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"12", true, 12},         {"-7", true, -7},
               {"$FF", true, 255},       {"$FF000000", true, int32_t(0xFF000000u)},
               {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
               {"1x", false, 0},         {"", false, 0}};
  for (auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(StringList, NameValueAndLineEnds) {
  TStringList l;
  // CR LF, a lone LF and a lone CR each end a line. The value starts after the first "=", so
  // "Key=a=b" gives "a=b", and a line without "=" has no name to find.
  l.SetText("Key=a=b\r\nother\nEmpty=\rlast");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Values("KEY"), "a=b");
  EXPECT_EQ(l.Values("empty"), "");
  EXPECT_EQ(l.IndexOfName("other"), -1);
  // An unknown name is appended as a new line, with the blanks in its value kept. Text then ends
  // every line with CR LF, the last one included.
  l.SetValue("new", " v ");
  EXPECT_EQ(l.Values("New"), " v ");
  EXPECT_EQ(l.Text(), "Key=a=b\r\nother\r\nEmpty=\r\nlast\r\nnew= v \r\n");
}

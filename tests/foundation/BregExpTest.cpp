/*
 * Runs Perl-style match, substitute, transliterate and split operators through a regular
 * expression library loaded from a DLL path. The fixture loads the library before a test body and
 * frees it afterwards, so no test inherits another's results. Table-driven tests go through the
 * free helper functions. The others drive the shared object behind BRegExp(), whose Mode, count
 * and strings describe its latest call. The last test stays outside the fixture because it has to
 * begin with the library unloaded.
 */
#include <gtest/gtest.h>

#include "foundation/uBregExpLib.h"
#include "platform/Sjis.h"

using namespace vek;

namespace {

class BregExpTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the bodies can dereference
  // BRegExp() without a null check.
  void SetUp() override { ASSERT_TRUE(LoadBRegExpDLL("DLL\\BREGEXP.dll")); }
  void TearDown() override { FreeBRegExpDLL(); }
};

// Needed wherever a case holds Japanese text: the literals are UTF-8, while the cases depend on
// Shift-JIS bytes, in which "ソ" is 83 5C and 5C alone is a backslash.
std::string S(const char8_t* utf8) {
  return Sjis(utf8);
}

// Index 0 of the expected list is the whole match and the groups follow in pattern order; an empty
// list means no match. Without the s modifier the dot refuses a newline, so the same a.c pattern
// appears once with each outcome.
TEST_F(BregExpTest, MatchAnswersTheWholeMatchThenEachGroup) {
  struct Case {
    std::string pattern, text;
    std::vector<std::string> expected;
  } cases[] = {
      {"m/(\\w+)=(\\d+)/", "key=42;", {"key=42", "key", "42"}},
      {"/(a)|(b)/", "b", {"b", "", "b"}},  // a group that took no part is empty
      {"m#A.C#i", "xabcx", {"abc"}},
      {"m/^b$/m", "a\r\nb\r\nc", {"b"}},
      {"m/a.c/", "a\nc", {}},
      {"m/a.c/s", "a\nc", {"a\nc"}},
      {"m/ a b # comment\n/x", "ab", {"ab"}},
      {"m/a\\/b/", "a/b", {"a/b"}},
      {"m/nothing/", "text", {}},
      {S(u8"m/「(.+?)」/"),
       S(u8"太郎「こんにちは」と言った"),
       {S(u8"「こんにちは」"), S(u8"こんにちは")}},
      // Full-width letters ignore case as well.
      {S(u8"m/ａｂｃ/i"), S(u8"ＸＡＢＣ"), {S(u8"ＡＢＣ")}},
      // "ソ" ends in the byte of "\": that byte is no backslash here.
      {"m/\\\\/", S(u8"ソ表"), {}},
      {"m/\\\\/", S(u8"ソ\\表"), {"\\"}},
      {S(u8"m/ソ(.)/"), S(u8"アソビ"), {S(u8"ソビ"), S(u8"ビ")}},
      {"m/(.)$/", S(u8"abあ"), {S(u8"あ"), S(u8"あ")}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegExpMatch(c.pattern, c.text).Lines(), c.expected) << c.pattern;
}

// Empty matches count too: x* on "abc" matches before a, b and c and at the end, giving "-a-b-c-".
// With b* the b is replaced, then the empty spot before c matches as well, giving "-a--c-". In tr,
// a short right side repeats its last character, so b and c also become x; with d they are deleted
// instead.
TEST_F(BregExpTest, SubstitutionFormsAndReplacementEscapes) {
  struct Case {
    std::string pattern, text, expected;
  } cases[] = {
      {"s/a/b/", "aaa", "baa"},
      {"s/a/b/g", "aaa", "bbb"},
      {"s/A/b/gi", "aAa", "bbb"},
      {"s/x*/-/g", "abc", "-a-b-c-"},
      {"s/b*/-/g", "abc", "-a--c-"},
      {"s/(\\w+) (\\w+)/$2 $1/", "hello world", "world hello"},
      {"s/(\\w+) (\\w+)/\\2 \\1 [$&] ${1}x \\$ \\\\/", "hello world",
       "world hello [hello world] hellox $ \\"},
      {"s/;/\\n\\t/g", "a;b", "a\n\tb"},
      {"s|/|\\||g", "a/b/c", "a|b|c"},
      {"s/zzz/y/", "text", "text"},  // no match: the text unchanged
      {"s/$/!/", "line\r\n", "line!\r\n"},
      {S(u8"s/。/．/g"), S(u8"はい。いいえ。"), S(u8"はい．いいえ．")},
      {S(u8"s/(.)ソ/[$1]/"), S(u8"アソビ"), S(u8"[ア]ビ")},
      {S(u8"s/\\\\/＼/g"), S(u8"ソ\\表\\"), S(u8"ソ＼表＼")},
      {"tr/a-c/A-C/", "abcd", "ABCd"},
      {"tr/abc/x/", "abcd", "xxxd"},
      {"tr/abc/x/d", "abcd", "xd"},
      {"tr/abc//d", "abcd", "d"},  // nothing has a partner: all deleted
      {"tr/abc//", "abcd", "abcd"},
      {S(u8"tr/ぁ-ん/ァ-ン/"), S(u8"かなa"), S(u8"カナa")},
      {"y/,/;/", "a,b", "a;b"},
  };
  for (const auto& c : cases) EXPECT_EQ(RegExpSubst(c.pattern, c.text), c.expected) << c.pattern;
  EXPECT_EQ(RegExpSubstAlt("s/a/b/g", "aa"), "bb");
}

// A limit of 0 drops trailing empty pieces, a negative one keeps them, and a positive one caps the
// number of pieces: 2 turns "a,b,c,d" into "a" and the unsplit rest "b,c,d". A group in the
// separator adds its captured text between the pieces.
TEST_F(BregExpTest, SplitFollowsPerl) {
  struct Case {
    std::string pattern, text;
    int limit;
    std::vector<std::string> expected;
  } cases[] = {
      {"m/,/", "a,b,c", 0, {"a", "b", "c"}},
      {"/,/", "a,b,,", 0, {"a", "b"}},  // trailing empties dropped
      {"/,/", "a,b,,", -1, {"a", "b", "", ""}},
      {"/,/", "a,b,c,d", 2, {"a", "b,c,d"}},
      {"/,/", "a,b,c", 1, {"a,b,c"}},
      {"/,/", ",a", 0, {"", "a"}},
      {"m//", "abc", 0, {"a", "b", "c"}},  // no empty leading piece
      {"/(,)/", "a,b", 0, {"a", ",", "b"}},
      {"/\\s*,\\s*/", "a , b", 32, {"a", "b"}},
      {"/x/", "abc", 0, {"abc"}},
      {"/x/", "", 0, {}},
      {S(u8"/、/"), S(u8"甲、乙、丙\r\n"), 32, {S(u8"甲"), S(u8"乙"), S(u8"丙\r\n")}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RegExpSplit(c.pattern, c.text, c.limit).Lines(), c.expected)
        << c.pattern << " " << c.limit;
}

TEST_F(BregExpTest, CountsStringsAndModes) {
  TBRegExp& re = *BRegExp();
  // With no result held, Mode and the count are 0, and even index 0 throws.
  EXPECT_EQ(re.Mode, 0);
  EXPECT_EQ(re.GetCount(), 0);
  EXPECT_THROW(re.GetString(0), EBRegExpError);
  {
    std::string text = "x=12";  // the results outlive the caller's text
    ASSERT_TRUE(re.Match("m/(\\w)=(\\d)(\\d)?(z)?/", text));
    // The new value has the same length, so it overwrites the characters in place; a result that
    // merely pointed into text would now read z's.
    text.assign("zzzz");
  }
  EXPECT_EQ(re.Mode, 1);
  // The whole match plus four groups makes 5, although (z)? took no part. Valid indexes are
  // therefore 0 to 4, and index 4 gives an empty string instead of throwing.
  EXPECT_EQ(re.GetCount(), 5);
  EXPECT_EQ(re.GetString(2), "1");
  EXPECT_EQ(re.GetString(4), "");
  EXPECT_THROW(re.GetString(5), EBRegExpError);
  EXPECT_THROW(re.GetString(-1), EBRegExpError);
  ASSERT_TRUE(re.Split("/-/", "p-q", 0));
  EXPECT_EQ(re.Mode, 2);
  EXPECT_EQ(re.GetCount(), 2);
  EXPECT_EQ(re.GetString(1), "q");
  // A failed match also discards the earlier split result, so Mode falls from 2 to 0.
  EXPECT_FALSE(re.Match("m/q/", "zzz"));
  EXPECT_EQ(re.Mode, 0);

  // Bad patterns answer false quietly; errors are raised only when asked for.
  for (const char* bad : {"m/(/", "abc", "m/a", "s/a/b", "m/a/e", "s/a/b/q", "tr/z-a/x/", ""}) {
    EXPECT_FALSE(re.Match(bad, "abc")) << bad;
    EXPECT_FALSE(re.Subst(bad, "abc")) << bad;
    EXPECT_EQ(re.Mode, 0);
  }
  EXPECT_FALSE(re.Match("s/a/b/", "a"));  // a substitution is no match pattern
  EXPECT_FALSE(re.Subst("m/a/", "a"));
  // The flag belongs to the shared object and changes how later calls report errors, so it is put
  // back after the check.
  re.RaiseErrors = true;
  EXPECT_THROW(re.Match("m/(/", "abc"), EBRegExpError);
  re.RaiseErrors = false;
}

// The order of calls matters. "/a/" and "/a/i" alternate so that a compiled pattern kept after
// comparing just the common start would give the wrong answer for "A"; "/ab/" followed by "/ab+c/"
// repeats this through the helper.
TEST_F(BregExpTest, ReuseComparesTheWholePattern) {
  TBRegExp& re = *BRegExp();
  EXPECT_TRUE(re.Match("/a/", "xa"));
  EXPECT_TRUE(re.Match("/a/", "ya"));
  EXPECT_FALSE(re.Match("/a/", "A"));
  EXPECT_TRUE(re.Match("/a/i", "A"));  // longer, same start: compiled anew
  EXPECT_FALSE(re.Match("/a/", "A"));
  EXPECT_EQ(RegExpMatch("/ab/", "ab").Lines(), (std::vector<std::string>{"ab"}));
  EXPECT_TRUE(RegExpMatch("/ab+c/", "ab").Empty());
}

TEST_F(BregExpTest, HostilePatternsStopAtTheLimits) {
  // The closing "!" makes $ fail after the run of a's, and (a+)+ can divide 40 a's in 2^39 ways,
  // far too many to try.
  std::string text(40, 'a');
  text += '!';
  EXPECT_TRUE(RegExpMatch("m/(a+)+$/", text).Empty());
  EXPECT_TRUE(RegExpMatch("m/(a|aa|aaa)*b/", text).Empty());
  // This pattern could match the empty string at the very end, so getting the text back unchanged
  // shows that giving up counts as no match.
  EXPECT_EQ(RegExpSubst("s/(a*)*$/x/g", text), text);
  EXPECT_TRUE(RegExpMatch("m/((?1)?a)/", std::string(100000, 'a')).Empty());  // deep recursion
  // Still usable afterwards.
  EXPECT_EQ(RegExpSubst("s/!/?/", text), std::string(40, 'a') + "?");
}

TEST(BregExpUnloaded, HelpersAnswerNothingWithoutTheLibrary) {
  // Freeing first puts the test in the unloaded state whatever ran before it. Without the library
  // a match is empty and a substitution returns its input.
  FreeBRegExpDLL();
  EXPECT_EQ(BRegExp(), nullptr);
  EXPECT_TRUE(RegExpMatch("/a/", "a").Empty());
  EXPECT_EQ(RegExpSubst("s/a/b/", "a"), "a");
  ASSERT_TRUE(LoadBRegExpDLL("DLL\\BREGEXP.dll"));
  TBRegExp* first = BRegExp();
  ASSERT_TRUE(LoadBRegExpDLL("DLL\\BREGEXP.dll"));
  EXPECT_EQ(BRegExp(), first);  // created once, kept across reloads
  EXPECT_EQ(BregExpDLL()->ModuleName, "DLL\\BREGEXP.dll");
  FreeBRegExpDLL();
}

}  // namespace

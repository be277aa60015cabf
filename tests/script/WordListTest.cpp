/*
 * Checks the splitting of script text into a fixed-size word list, and the editing of such a list.
 * The splitters scan for separators, quotes, brackets and braces, and the tests feed them
 * Shift-JIS characters whose second byte looks like one of these, so a scan by single bytes would
 * fail. Text is compared as words through Words, which stops at Count; places beyond it are
 * checked separately where they must be empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/WordListLib.h"

using namespace vek;

namespace {

std::vector<std::string> Words(const TWordList& list) {
  return {list.Words.begin(), list.Words.begin() + list.Count};
}

// Writes the places directly instead of using InsertWord, which ignores empty words and could
// fail. It relies on a new list starting with a Count of 0.
TWordList Filled(std::vector<std::string> words) {
  TWordList list;
  for (auto& w : words) list[list.Count++] = w;
  return list;
}

// Shift-JIS characters whose trail byte is an ASCII bracket, brace or operator.
const std::string kDash = "\x81\x5b";     // trail '['
const std::string kMa = "\x83\x7d";       // trail '}'
const std::string kPo = "\x83\x7c";       // trail '|'
const std::string kTa = "\x83\x5e";       // trail '^'
const std::string kCloseBr = "\x81\x5d";  // trail ']'

}  // namespace

TEST(WordList, SplitWordsHonoursQuotesBracketsAndBraces) {
  // An empty word is kept at the start or in the middle, but a separator at the very end adds
  // none: "a,b," gives two words. In the row with kDash its second byte is '['; taken for a
  // bracket, it would hide the comma and give one word instead of two.
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a,b,", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {" a , b ", {" a ", " b "}},
      {"f(a,b),c", {"f(a,b)", "c"}},
      {"x[1,(2,3)],y", {"x[1,(2,3)]", "y"}},
      {"\"a,b\",c", {"\"a,b\"", "c"}},
      {"\"(\",x", {"\"(\"", "x"}},  // a bracket inside quotes does not count
      {"{a,b},c", {"{a,b}", "c"}},
      {"{\"},x", {"{\"}", "x"}},  // a quote inside braces does not count
      {"a\x1f,b", {"a", "b"}},    // code 31 is dropped
      {kDash + "," + kMa, {kDash, kMa}},
      {"(" + kDash + "),b", {"(" + kDash + ")", "b"}},
      {"\"" + kCloseBr + "\",b", {"\"" + kCloseBr + "\"", "b"}},
      {"[" + kMa + kCloseBr + "],b", {"[" + kMa + kCloseBr + "]", "b"}},
  };
  for (const auto& c : cases) {
    TWordList list;
    EXPECT_TRUE(SplitWords(list, c.text, ','));
    EXPECT_EQ(Words(list), c.words) << c.text;
  }
}

TEST(WordList, SplitWordsOfBlankTextKeepsTheList) {
  // Blank text returns before the list is touched, so a caller that reuses a list must not expect
  // it to be emptied.
  TWordList list = Filled({"kept"});
  SplitWords(list, " \t ", ',');
  EXPECT_EQ(Words(list), std::vector<std::string>{"kept"});
  SplitWords(list, "", ',');
  EXPECT_EQ(Words(list), std::vector<std::string>{"kept"});
}

TEST(WordList, NothingGoesPastTheLastPlace) {
  std::string text;
  // Offers 40 words, more than fit. The surplus is dropped and reported by the false result, while
  // the words already placed stay.
  for (int i = 0; i < 40; ++i) text += std::to_string(i) + ",";
  TWordList list;
  EXPECT_FALSE(SplitWords(list, text, ','));
  ASSERT_EQ(list.Count, kWordListSize);
  EXPECT_EQ(list[32], "32");

  EXPECT_FALSE(InsertWord(list, 0, "head"));  // the last word falls off
  EXPECT_EQ(list.Count, kWordListSize);
  EXPECT_EQ(list[0], "head");
  // Every word moved up one place, so place 32 went from "32" to "31".
  EXPECT_EQ(list[32], "31");
  // The index is lowered to Count, which in a full list lies past the last place, so the word is
  // not stored.
  EXPECT_FALSE(InsertWord(list, 99, "tail"));
  EXPECT_EQ(list[32], "31");
}

TEST(WordList, InsertAndPack) {
  TWordList list = Filled({"a", "b"});
  InsertWord(list, 1, "x");
  InsertWord(list, 10, "z");  // lowered to Count
  InsertWord(list, 0, "");    // nothing
  EXPECT_EQ(Words(list), (std::vector<std::string>{"a", "x", "b", "z"}));

  // Emptying a place does not change Count: the list is now "a", "", "b", "" with a Count of 4.
  // Packing closes the gaps, keeps the order, lowers Count to 2 and empties the places left over.
  list[1].clear();
  list[3].clear();
  PackWordList(list);
  EXPECT_EQ(Words(list), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(list[2].empty());
  EXPECT_TRUE(list[3].empty());

  TWordList copy;
  CopyWordList(copy, list);
  EXPECT_EQ(Words(copy), Words(list));
  ClearWordList(copy);
  EXPECT_EQ(copy.Count, 0);
  EXPECT_TRUE(copy[0].empty());
}

TEST(WordList, BracketContentAndHeadWord) {
  // The content is that of the first bracket pair only, so "a[1][2]" gives "1", while nested pairs
  // stay whole. Spaces are dropped inside round and square brackets, except within quotes: "name[a
  // b, c]" gives "ab,c". The head is the text before the first bracket, also without spaces; in
  // kTa + kDash the second byte of kDash must not be taken for that bracket.
  struct Case {
    std::string text, content, head;
  } cases[] = {
      {"\"a b\"", "a b", ""},
      {"{a b}", "a b", ""},
      {"name[a b, c]", "ab,c", "name"},
      {"f (1 + 2)", "1+2", "f"},
      {"x[\"a b\"]", "\"a b\"", "x"},
      {"a[b[1]]", "b[1]", "a"},
      {"a[1][2]", "1", "a"},
      {"(a)(b)", "a", ""},
      {"[\"]\"]", "\"]\"", ""},
      {"(\"a)\")", "\"a)\"", ""},
      {"[{a ]}]", "{a ]}", ""},  // braces keep their spaces and hide brackets
      {"abc", "", "abc"},
      {" a b ", "", "ab"},
      {"  ", "", ""},
      {"[1", "1", ""},  // never closed: the rest of the text
      {kTa + kDash + "[" + kMa + "]", kMa, kTa + kDash},
      {"\"" + kDash + " " + kCloseBr + "\"", kDash + " " + kCloseBr, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetBracketContent(c.text), c.content) << c.text;
    EXPECT_EQ(GetHeadWord(c.text), c.head) << c.text;
  }
}

TEST(WordList, SplitCallGivesHeadThenArguments) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  } cases[] = {
      {"a[1,x+2]", {"a", "1", "x+2"}},
      {"a(3)", {"a", "3"}},
      {"plain", {"plain"}},
      {"(5)", {"5"}},  // no head word: the index takes place 0
      {"", {}},
      {kPo + kTa + "[" + kDash + "]", {kPo + kTa, kDash}},
  };
  for (const auto& c : cases) {
    // The old word must be gone in every row, even for empty text. SplitWords differs here, as it
    // leaves the list alone when the text is blank.
    TWordList list = Filled({"stale"});
    SplitCall(list, c.text, ',');
    EXPECT_EQ(Words(list), c.words) << c.text;
  }
}

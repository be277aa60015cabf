/*
 * Scripts are added to a TTestGame under file names, mounted, and opened with TVekReader, which
 * merges includes, cuts comments and collects labels. The tests then jump to a place given as
 * label, line offset and column, and read on by line or by statement. Along the way they edit
 * macros, replacements and prefixes, or send the position through a saved block. Script text here
 * is UTF-8 while the reader hands out Shift-JIS, so one side is converted wherever Japanese text
 * is compared. ErrorFlag() keeps its value between calls, so tests that check it set it to 0
 * first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "foundation/ErrorLogLib.h"
#include "foundation/uBregExpLib.h"
#include "foundation/uMisc.h"
#include "platform/Sjis.h"
#include "script/VekReaderLib.h"
#include "tools/lib/ScriptOverrides.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// Encodes an expected text as Shift-JIS, so that it can be compared byte for byte with what the
// reader returns.
std::string S(std::string_view utf8) {
  return Utf8ToSjis(utf8);
}

// All statements from the current position to the end of the script.
std::vector<std::string> Drain(TVekReader& r) {
  std::vector<std::string> out;
  // The bound makes a reader that never reports its end fail the comparison instead of hanging the
  // test run.
  for (int guard = 0; guard < 1000; ++guard) {
    std::string s = r.GetStatement();
    // An empty statement alone does not end the loop, since more lines may follow; the current
    // line must be empty and also the last one.
    if (s.empty() && r.CurrentLineText().empty() &&
        r.CurrentLineIndex() + 1 >= static_cast<int32_t>(r.Lines().size()))
      break;
    if (!s.empty()) out.push_back(SjisToUtf8(s));
  }
  return out;
}

// The reader is declared after the game, so it is destroyed first, while the mounted scripts still
// exist.
class VekReaderTest : public ::testing::Test {
 protected:
  // Mounts every script added so far, so a test that needs further files adds them before this
  // call. A failed ASSERT here leaves only Load, not the test that called it.
  void Load(std::string_view utf8Script) {
    game.AddScript(0, "main.s", utf8Script);
    ASSERT_TRUE(game.Mount());
    ASSERT_TRUE(reader.OpenFile("main.s", false));
  }
  TTestGame game;
  TVekReader reader;
};

}  // namespace

TEST_F(VekReaderTest, IncludesLabelsAndCommentsAtLoad) {
  game.AddScript(0, "main.s",
                 "@@Start\n"
                 "@@\n"
                 "@@@Sub\\inc.s\n"
                 "a // cut \"even // in quotes\"\n"
                 "b /* open\n"
                 "still inside */ c\n"
                 "@@start\n"
                 "@@@missing.s\n"
                 "@@!quiet\n"
                 "d");
  game.AddScript(0, "sub\\inc.s", "inc1\r@@InInc\rinc3");
  ASSERT_TRUE(game.Mount());
  ASSERT_TRUE(reader.OpenFile("main.s", false));
  std::vector<std::string> expect = {"@@Start", "@@", "inc1",    "@@InInc",  "inc3", "a ",
                                     "b ",      " c", "@@start", "@@!quiet", "d"};
  EXPECT_EQ(reader.Lines(), expect);
  ASSERT_EQ(reader.Labels().size(), 4u);
  EXPECT_EQ(reader.FindLabel("@@START"), 0);  // the first of two equal names wins
  EXPECT_EQ(reader.Labels()[1].name, "@@ininc");
  EXPECT_EQ(reader.Labels()[1].fileName, "Sub\\inc.s");
  EXPECT_EQ(reader.Labels()[1].lineInFile, 1);
  EXPECT_EQ(reader.Labels()[1].lineIndex, 3);
  EXPECT_EQ(reader.Labels()[3].noMark, 1);
  EXPECT_EQ(reader.FindLabel("@@"), -1);
  EXPECT_EQ(reader.GetLabelFileName("@@ininc"), "Sub\\inc.s");
  EXPECT_EQ(reader.GetFileName(), "main.s");
}

// A line inside a block comment becomes an empty line rather than vanishing, so four source lines
// remain four lines and indexes still match the source.
TEST_F(VekReaderTest, BlockCommentSurvivesALineCommentInside) {
  Load(
      "x /* open // the line comment is cut first, so */ never closes here\n"
      "swallowed\n"
      "end */ y\n"
      "z");
  EXPECT_EQ(reader.Lines(), (std::vector<std::string>{"x ", "", " y", "z"}));
}

// A file that includes itself, directly or through another file, is skipped at that point and
// reading goes on: b.s still gets c1 and b2 after its refused include of a.s. The open succeeds
// and only the flag tells of the cycle. "SELF.s" shows that the ancestor check ignores case.
TEST_F(VekReaderTest, IncludeCyclesEndWithAnError) {
  game.AddScript(0, "self.s", "s1\n@@@SELF.s\ns2");
  game.AddScript(0, "a.s", "a1\n@@@b.s\na2");
  game.AddScript(0, "b.s", "b1\n@@@a.s\n@@@c.s\nb2");
  game.AddScript(0, "c.s", "c1");
  ASSERT_TRUE(game.Mount());
  ErrorFlag() = 0;
  ASSERT_TRUE(reader.OpenFile("self.s", false));
  EXPECT_EQ(reader.Lines(), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(ErrorFlag(), 1);
  // Cleared again so that the 1 checked below can only come from opening a.s.
  ErrorFlag() = 0;
  ASSERT_TRUE(reader.OpenFile("a.s", false));
  // The same file may be included twice when it is not its own ancestor.
  EXPECT_EQ(reader.Lines(), (std::vector<std::string>{"a1", "b1", "c1", "b2", "a2"}));
  EXPECT_EQ(ErrorFlag(), 1);
}

// Twenty levels that each include the next level twice would read a million files.
TEST_F(VekReaderTest, RepeatedIncludesAreBounded) {
  // Each level doubles the reads, so l20.s would be reached 2 to the power of 20, or 1,048,576,
  // times.
  for (int i = 0; i < 20; ++i) {
    std::string next = "l" + std::to_string(i + 1) + ".s";
    game.AddScript(0, "l" + std::to_string(i) + ".s", "@@@" + next + "\n@@@" + next + "\n");
  }
  game.AddScript(0, "l20.s", "leaf");
  ASSERT_TRUE(game.Mount());
  ErrorFlag() = 0;
  ASSERT_TRUE(reader.OpenFile("l0.s", false));
  EXPECT_GT(reader.Lines().size(), 1000u);  // read up to the bound, then cut off
  EXPECT_LT(reader.Lines().size(), 4096u);
  EXPECT_EQ(ErrorFlag(), 1);
}

// The failed open was forced, yet file, label and column all survive: the next statement is the
// second one of the line that was being read.
TEST_F(VekReaderTest, FailedOpenLeavesTheReaderWhereItWas) {
  Load("@@top\n\\first\\second");
  ASSERT_TRUE(reader.JumpToLabel("@@top", 1, 0));
  EXPECT_EQ(reader.GetStatement(), "\\first");
  EXPECT_FALSE(reader.OpenFile("missing.s", true));
  EXPECT_EQ(reader.GetFileName(), "main.s");
  EXPECT_EQ(reader.GetLabelName(), "@@top");
  EXPECT_EQ(reader.GetStatement(), "\\second");
  // Not forced and the same name: nothing is reloaded.
  EXPECT_TRUE(reader.OpenFile("MAIN.S", false));
  EXPECT_EQ(reader.GetLabelName(), "@@top");
}

// A backslash starts a new statement unless it stands in quotes or braces, or is the first mark
// after leading text, as in "text\cmd". TABs are dropped, even between quotes. The Japanese lines
// need a scan by whole characters: taken byte by byte, the second byte of ソ (0x5C) would cut the
// statement and that of ボ (0x7B) would open a brace.
TEST_F(VekReaderTest, StatementsWithQuotesBracesTabsAndShiftJis) {
  Load(
      "@@t\n"
      "text\\cmd a,\"x\\y\"\\next\n"
      "\\if {\\inner\\x}\t\\after\n"
      "\\msg ソ表ー\\wait\n"  // trail bytes 0x5C and 0x5B
      "\\set ボ,ポ,マ\\b\n"   // trail bytes 0x7B, 0x7C, 0x7D
      "\\q \"\t\"\\done");
  ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0));
  EXPECT_EQ(Drain(reader),
            (std::vector<std::string>{"text\\cmd a,\"x\\y\"", "\\next", "\\if {\\inner\\x}",
                                      "\\after", "\\msg ソ表ー", "\\wait", "\\set ボ,ポ,マ", "\\b",
                                      "\\q \"\"", "\\done"}));
}

// Reading "@@b" as a statement makes it the current label and restarts the line count at 0. The
// position text counts lines of the file from 1, so index 3 prints as 4, and its column 2 is the
// two bytes of "\y" already read. A label that does not exist formats as "EOF".
TEST_F(VekReaderTest, LabelStatementMovesTheCurrentLabel) {
  Load("@@a\n\\x\n@@b\n\\y\n");
  ASSERT_TRUE(reader.JumpToLabel("@@a", 1, 0));
  EXPECT_EQ(reader.GetStatement(), "\\x");
  EXPECT_EQ(reader.GetLabelName(), "@@a");
  EXPECT_EQ(reader.GetStatement(), "@@b");
  EXPECT_EQ(reader.GetLabelName(), "@@b");
  EXPECT_EQ(reader.LinesSinceLabel(), 0);
  EXPECT_EQ(reader.GetStatement(), "\\y");
  EXPECT_EQ(reader.GetLineOffset(), 1);
  EXPECT_EQ(reader.GetPositionText(), S("main.s @@b(4行,2桁)"));
  EXPECT_EQ(reader.FormatPosition("@@nowhere", 0, 0), "EOF");
  EXPECT_EQ(reader.GetStatement(), "");
}

// The text prefix goes only before lines that start with plain text: a first character of "@",
// "/", "\", space or TAB keeps it away. A line left empty by comment removal counts as empty, but
// one of spaces does not. Macro 3 is unset and expands to nothing, which leaves two spaces in
// "plain  text".
TEST_F(VekReaderTest, LinePreparationPrefixesMacrosAndMarking) {
  Load(
      "@@t\n"
      "plain %%%3 text\n"
      "\n"
      "// only a comment\n"
      "   \n"
      "@x\n"
      "/x\n"
      "\\x\n"
      " x\n"
      "\tx\n"
      "日本\n"
      "@@!quiet\n"
      "quiet %%%3\n"
      "\n");
  reader.SetTextLinePrefix("\\msg ");
  reader.SetEmptyLinePrefix("\\blank");
  std::vector<std::pair<std::string, int32_t>> reads;
  // Set before the jump, because the jump itself reads a line: one read there and ten by NextLine
  // make the eleven counted below.
  reader.OnLineRead = [&](const std::string& key, int32_t offset) {
    reads.emplace_back(key, offset);
  };
  ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0));
  std::vector<std::string> prepared = {SjisToUtf8(reader.CurrentLineText())};
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(reader.NextLine());
    prepared.push_back(SjisToUtf8(reader.CurrentLineText()));
  }
  EXPECT_EQ(prepared,
            (std::vector<std::string>{"\\msg plain  text", "\\blank", "\\blank", "   ", "@x", "/x",
                                      "\\x", " x", "\tx", "\\msg 日本", "@@!quiet"}));
  EXPECT_EQ(reads.size(), 11u);
  EXPECT_EQ(reads[0], std::make_pair(std::string("main.s@@t"), 1));
  // Moving by NextLine does not change the label, so even the "@@!quiet" line is reported by its
  // distance of 11 lines from "@@t".
  EXPECT_EQ(reads[10].second, 11);
  ASSERT_TRUE(reader.JumpToLabel("@@!quiet", 1, 0));
  EXPECT_EQ(reader.CurrentLineText(), "quiet %%%3");  // no macros, no prefix, not reported
  ASSERT_TRUE(reader.NextLine());
  EXPECT_EQ(reader.CurrentLineText(), "");
  EXPECT_EQ(reads.size(), 11u);
}

// A loop reads the same lines again and again; each change to what a line reads as
// shows on the next read of a line read before it.
TEST_F(VekReaderTest, ALineReadAgainShowsEachChangeMadeSinceItsLastRead) {
  game.AddScript(0, "other.s", "@@t\nOther line\n\n");
  Load("@@t\nHello %%%1\n\n");
  struct TStep {
    const char* what;
    std::function<void()> change;
    const char* line1;
    const char* line2;
  };
  // The steps build on one another, so each expected pair holds everything set before it. "HELLO"
  // overwrites the entry for "hello" because patterns compare without case, and switching
  // replacing off keeps the table for when it is switched on again. Prefixes outlive a change of
  // file, and ClearReplaces empties them along with the table.
  const std::vector<TStep> steps = {
      {"nothing yet", [] {}, "Hello ", ""},
      {"a macro", [&] { reader.SetMacro(1, "M"); }, "Hello M", ""},
      {"a replacement", [&] { reader.AddReplace("hello", "Bye", 0); }, "Bye M", ""},
      {"the same pattern again", [&] { reader.AddReplace("HELLO", "Hi", 0); }, "Hi M", ""},
      {"the text prefix", [&] { reader.SetTextLinePrefix("\\p "); }, "\\p Hi M", ""},
      {"the empty-line prefix", [&] { reader.SetEmptyLinePrefix("\\e"); }, "\\p Hi M", "\\e"},
      {"replacing off", [&] { reader.SetReplaceEnabled(false); }, "\\p Hello M", "\\e"},
      {"replacing on", [&] { reader.SetReplaceEnabled(true); }, "\\p Hi M", "\\e"},
      {"the replacement deleted", [&] { reader.DeleteReplace("hello"); }, "\\p Hello M", "\\e"},
      {"macros cleared", [&] { reader.ClearMacros(); }, "\\p Hello ", "\\e"},
      {"another file", [&] { ASSERT_TRUE(reader.OpenFile("other.s", true)); }, "\\p Other line",
       "\\e"},
      {"replacements and prefixes cleared", [&] { reader.ClearReplaces(); }, "Other line", ""},
  };
  for (const TStep& step : steps) {
    step.change();
    // The second pass reads the same lines with nothing changed in between and must give the same
    // text.
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0)) << step.what;
      EXPECT_EQ(reader.CurrentLineText(), step.line1) << step.what;
      ASSERT_TRUE(reader.NextLine()) << step.what;
      EXPECT_EQ(reader.CurrentLineText(), step.line2) << step.what;
    }
  }
}

// A line read again is cut into statements again as it now reads, from the start or
// from a column a jump lands on; a label line read again moves the label again.
TEST_F(VekReaderTest, StatementsOfALineReadAgainFollowEachChange) {
  Load("@@t\n\\a %%%1\\b,\"x\\y\"\t\\c\n@@u\n\\d\n");
  struct TStep {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> statements;
  };
  // The value of macro 1 contains a backslash, so expansion alone turns one statement into two:
  // "\a %%%1" becomes "\a M" and "\m". Lines are therefore cut after macros and replacements are
  // applied.
  const std::vector<TStep> steps = {
      {"nothing yet", [] {}, {"\\a ", "\\b,\"x\\y\"", "\\c"}},
      {"a macro", [&] { reader.SetMacro(1, "M\\m"); }, {"\\a M", "\\m", "\\b,\"x\\y\"", "\\c"}},
      {"a replacement",
       [&] { reader.AddReplace("\\c", "\\z", 0); },
       {"\\a M", "\\m", "\\b,\"x\\y\"", "\\z"}},
      {"macros cleared", [&] { reader.ClearMacros(); }, {"\\a ", "\\b,\"x\\y\"", "\\z"}},
  };
  for (const TStep& step : steps) {
    step.change();
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0)) << step.what;
      std::vector<std::string> read;
      // Takes just the expected number of statements; one too many in the line would show up next
      // in place of "@@u".
      for (size_t i = 0; i < step.statements.size(); ++i) read.push_back(reader.GetStatement());
      EXPECT_EQ(read, step.statements) << step.what;
      EXPECT_EQ(reader.GetStatement(), "@@u") << step.what;
      EXPECT_EQ(reader.GetLabelName(), "@@u") << step.what;
      EXPECT_EQ(reader.GetStatement(), "\\d") << step.what;
      // Back to the second statement, as a loop's end returns to its start.
      const int32_t second = static_cast<int32_t>(step.statements[0].size());
      ASSERT_TRUE(reader.JumpToLabel("@@t", 1, second)) << step.what;
      EXPECT_EQ(reader.GetLabelName(), "@@t") << step.what;
      EXPECT_EQ(reader.GetStatement(), step.statements[1]) << step.what;
    }
  }
}

TEST_F(VekReaderTest, ReplaceTableMatchesIgnoringCaseOnCharacterBoundaries) {
  // The last line has no line end in the script, yet the pattern "end\r\n" matches it, so
  // replacing works on the line with CR LF attached and removes them afterwards.
  Load("@@t\nHello World\n" + std::string("ソa") + "\nline end");
  reader.AddReplace("world", "there", 0);
  reader.AddReplace(S("\\a"), "!", 0);     // would match inside ソ (0x83 0x5C) + a
  reader.AddReplace("end\r\n", "END", 0);  // the line's end can be matched
  ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0));
  EXPECT_EQ(reader.CurrentLineText(), "Hello there");
  ASSERT_TRUE(reader.NextLine());
  EXPECT_EQ(reader.CurrentLineText(), S("ソa"));
  ASSERT_TRUE(reader.NextLine());
  EXPECT_EQ(reader.CurrentLineText(), "line END");
  reader.SetReplaceEnabled(false);
  ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0));
  EXPECT_EQ(reader.CurrentLineText(), "Hello World");
}

TEST(VekReaderReplaces, EditingKeepsLongerPatternsFirst) {
  TVekReader r;
  EXPECT_TRUE(r.AddReplace("a", "1", 1));
  EXPECT_TRUE(r.AddReplace("ccc", "3", 3));
  EXPECT_TRUE(r.AddReplace("bb", "2", 2));
  // A reference to the reader's own table, so the checks below see each later edit without
  // fetching it again.
  auto& t = r.Replaces();
  EXPECT_EQ(t[0].pattern, "ccc");
  EXPECT_EQ(t[0].mode, 3);
  EXPECT_EQ(t[1].pattern, "bb");
  EXPECT_EQ(t[1].mode, 2);
  EXPECT_EQ(t[2].pattern, "a");
  EXPECT_EQ(t[2].mode, 1);
  EXPECT_TRUE(r.AddReplace("BB", "two", 0));  // replaced in place
  EXPECT_EQ(t[1].pattern, "BB");
  EXPECT_EQ(t[1].replacement, "two");
  // Deleting ignores case as well, and the entries behind the deleted one move up, leaving slot 2
  // empty.
  EXPECT_TRUE(r.DeleteReplace("CCC"));
  EXPECT_EQ(t[0].pattern, "BB");
  EXPECT_EQ(t[1].pattern, "a");
  EXPECT_TRUE(t[2].pattern.empty());
  EXPECT_FALSE(r.DeleteReplace("zz"));
  // Slots run from 0 to 63, and an index outside that range is refused. The mode is not checked
  // here: 9 is accepted.
  EXPECT_FALSE(r.SetReplace(64, "x", 0, "y"));
  EXPECT_FALSE(r.SetReplace(-1, "x", 0, "y"));
  EXPECT_TRUE(r.SetReplace(63, "x", 9, "y"));
  // "BB", "a" and the "x" in slot 63 take three of the 64 slots, so 61 more fill the table and the
  // next one must be refused.
  for (int i = 0; i < 61; ++i) EXPECT_TRUE(r.AddReplace("p" + std::to_string(i), "", 0));
  EXPECT_FALSE(r.AddReplace("one too many", "", 0));
  r.SetTextLinePrefix("p");
  r.ClearReplaces();
  EXPECT_TRUE(t[0].pattern.empty());
  EXPECT_EQ(r.TextLinePrefix(), "");
  EXPECT_TRUE(r.ReplaceEnabled());
}

// The fixed part holds the file name at 0, the label at 128, line offset and column at 256 and
// 260, 64 mode bytes from 264, and the two prefixes at 329 and 457. Each text field is 128 bytes
// wide, so the part ends at 457 + 128 = 585. Strings of variable length follow.
TEST_F(VekReaderTest, SavedBlockLayoutAndRestore) {
  Load("@@top\n\\a\n@@Mid\n\\b\\c\n\\d");
  reader.AddReplace("zz", "yy", 2);
  reader.SetTextLinePrefix("\\t ");
  reader.SetEmptyLinePrefix("\\e");
  reader.SetMacro(2, "two");
  ASSERT_TRUE(reader.JumpToLabel("@@mid", 1, 0));
  EXPECT_EQ(reader.GetStatement(), "\\b");
  TMemoryStream saved;
  reader.SaveToStream(&saved);
  // Points into the stream's own memory, so nothing may be written to the stream while m is in
  // use.
  const uint8_t* m = saved.Memory();
  ASSERT_GE(saved.Size(), static_cast<int64_t>(TVekReader::kBlockSize));
  EXPECT_EQ(GetFixedText(m), "main.s");
  EXPECT_EQ(GetFixedText(m + 128), "@@mid");
  EXPECT_EQ(m[256], 1);  // line offset, little-endian
  EXPECT_EQ(m[260], 2);  // column
  EXPECT_EQ(m[264], 2);  // mode of slot 0
  EXPECT_EQ(m[328], 1);
  EXPECT_EQ(GetFixedText(m + 329), "\\t ");
  EXPECT_EQ(GetFixedText(m + 457), "\\e");
  saved.SetPosition(TVekReader::kBlockSize);
  EXPECT_EQ(ReadStreamString(saved), "\\b\\c");
  int64_t size = saved.Size();
  // Line text; 64 replace slots (one used); macro names "%%%0".."%%%15" and values.
  EXPECT_EQ(size, 585 + (2 + 4) + (2 + 2 + 2 + 2) + 63 * 4 + 10 * 6 + 6 * 7 + (2 + 3) + 15 * 2);

  TVekReader restored;
  saved.SetPosition(0);
  // The restored reader opens main.s itself and lands on column 2, so it goes on with "\c" just as
  // the saved one would have.
  ASSERT_TRUE(restored.LoadFromStream(&saved));
  EXPECT_EQ(restored.GetLabelName(), "@@mid");
  EXPECT_EQ(restored.GetColumn(), 2);
  EXPECT_EQ(restored.Macros()[2].value, "two");
  EXPECT_EQ(restored.GetStatement(), "\\c");
  EXPECT_EQ(restored.GetStatement(), "\\d");

  // A damaged block changes nothing and is reported.
  TMemoryStream cut(std::string_view(reinterpret_cast<const char*>(m), 600));
  // The 600 bytes hold the whole fixed part but end among the replace slots, which run up to byte
  // 851. That the prefix is still empty shows that nothing is taken over before the whole block
  // has been read.
  TVekReader other;
  ErrorFlag() = 0;
  EXPECT_FALSE(other.LoadFromStream(&cut));
  EXPECT_EQ(ErrorFlag(), 1);
  EXPECT_EQ(other.TextLinePrefix(), "");
  EXPECT_FALSE(other.HasLines());
}

TEST_F(VekReaderTest, RestoreOfAMissingLabelIsReported) {
  Load("@@top\n\\a");
  game.AddScript(0, "other.s", "@@x\n");
  ASSERT_TRUE(reader.JumpToLabel("@@top", 1, 0));
  TMemoryStream saved;
  reader.SaveToStream(&saved);
  // A text field starts with its length byte, so the label's first character is at 129, not 128.
  saved.Memory()[129] = 'X';  // label "@@top" becomes "X@top"
  saved.SetPosition(0);
  TVekReader restored;
  ErrorFlag() = 0;
  EXPECT_FALSE(restored.LoadFromStream(&saved));
  EXPECT_EQ(restored.UnreachablePosition(), "main.s X@top");  // for the caller to report
  // A position that cannot be reached is left to the caller and does not set the flag, unlike a
  // damaged block. The next load clears the stored text, even when it fails on a null stream.
  EXPECT_EQ(ErrorFlag(), 0);
  EXPECT_FALSE(restored.LoadFromStream(nullptr));
  EXPECT_EQ(restored.UnreachablePosition(), "");
}

namespace {

// Stands in for the libraries: "m" patterns match when the text holds the pattern's
// tail, split patterns cut at their tail, substitutions upper-case, the line library
// appends a mark.
class TFakeBindings : public IReaderBindings {
 public:
  // The first letter of a pattern only names its kind and is dropped; an empty result means no
  // match.
  std::vector<std::string> RegExpMatch(std::string_view p, std::string_view t) override {
    if (t.find(p.substr(1)) == std::string_view::npos) return {};
    return {std::string(p.substr(1))};
  }
  std::string RegExpSubst(std::string_view, std::string_view t) override {
    std::string s(t);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // Cuts "ab,cd" at "," into "ab" and "cd". The pattern needs at least one character after its
  // first letter, since an empty separator would be found at 0 forever. The limit is only checked,
  // not applied.
  std::vector<std::string> RegExpSplit(std::string_view p, std::string_view t, int limit) override {
    EXPECT_EQ(limit, 32);
    std::vector<std::string> out;
    std::string_view sep = p.substr(1);
    size_t at;
    while ((at = t.find(sep)) != std::string_view::npos) {
      out.emplace_back(t.substr(0, at));
      t.remove_prefix(at + sep.size());
    }
    out.emplace_back(t);
    return out;
  }
  std::string RegExpSubstAlt(std::string_view, std::string_view t) override {
    return "<" + std::string(t) + ">";
  }
  bool LineLibraryLoaded() override { return true; }
  // Notes the length of each line it is given, so a test can tell which lines reached the library.
  std::string LineLibraryReplace(const std::string& line) override {
    seen.push_back(line.size());
    return line + "#";
  }
  std::vector<size_t> seen;
};

}  // namespace

TEST_F(VekReaderTest, RegularExpressionModesAndTheLineLibrary) {
  Load("@@t\nab,cd\n" + std::string(1100, 'x'));
  TFakeBindings fake;
  // Held until the test ends and declared after the fake, so it is destroyed while the fake still
  // exists.
  auto bindings = OverrideReaderBindings(&fake);
  struct {
    const char* pattern;
    uint8_t mode;
    const char* replacement;
    std::string line;
  } cases[] = {
      {"mcd", 1, "\\hit ", "\\hit ab,cd#"},  // a match puts the replacement in front
      {"mzz", 1, "\\hit ", "ab,cd#"},
      {"s", 2, "unused", "AB,CD#"},
      {"s,", 3, "[", "[ab[cd#"},       // each piece after the replacement
      {"s", 4, "unused", "<ab,cd#>"},  // the line end stays inside: CR LF removed after
      {"s", 7, "unknown mode", "ab,cd#"},
  };
  // The "#" ends up inside the brackets of mode 4, which shows that the line library runs before
  // the replace table.
  for (const auto& c : cases) {
    reader.ClearReplaces();
    reader.SetReplace(0, c.pattern, c.mode, c.replacement);
    ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0));
    EXPECT_EQ(reader.CurrentLineText(), c.line) << c.pattern << " " << int(c.mode);
  }
  // A line too long for the library's buffer is not handed to it.
  reader.ClearReplaces();
  ASSERT_TRUE(reader.NextLine());
  // The missing "#" shows that the line of 1100 bytes skipped the library.
  EXPECT_EQ(reader.CurrentLineText(), std::string(1100, 'x'));
  for (size_t n : fake.seen) EXPECT_LT(n, 1024u);
}

TEST_F(VekReaderTest, ReplaceModesWithTheRegularExpressionLibrary) {
  Load("@@t\nname: hello");
  ASSERT_TRUE(LoadBRegExpDLL("DLL\\BREGEXP.dll"));
  // Slots run in order, each on the result of the one before: "name: bye", then "\who name: bye",
  // then a split at ": " with "|" put before each of the two pieces.
  reader.SetReplace(0, "s/hello/bye/", 2, "");
  reader.SetReplace(1, "m/^name/", 1, "\\who ");
  reader.SetReplace(2, "/: /", 3, "|");
  ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0));
  EXPECT_EQ(reader.CurrentLineText(), "|\\who name|bye");
  FreeBRegExpDLL();
}

TEST_F(VekReaderTest, NullBindingsMeanTheLibraries) {
  Load("@@t\nname: hello");
  ASSERT_TRUE(LoadBRegExpDLL("DLL\\BREGEXP.dll"));
  TFakeBindings fake;
  SetReaderBindings(&fake);
  // Passing null selects the real libraries again, so ReaderBindings() still returns an object.
  // The fake would claim a loaded line library, which is how the check below tells the two apart.
  SetReaderBindings(nullptr);
  ASSERT_NE(ReaderBindings(), nullptr);
  EXPECT_FALSE(ReaderBindings()->LineLibraryLoaded());
  reader.SetReplace(0, "s/hello/bye/", 2, "");
  ASSERT_TRUE(reader.JumpToLabel("@@t", 1, 0));
  EXPECT_EQ(reader.CurrentLineText(), "name: bye");
  EXPECT_TRUE(fake.seen.empty());
  FreeBRegExpDLL();
}

TEST_F(VekReaderTest, LabelStatementThatNamesNoLabelKeepsThePosition) {
  // "@@" alone, a label holding a TAB (dropped from statements) and one holding a
  // statement mark never name a registered label as statements.
  Load("@@top\n\\a\n@@\n@@x\ty\n@@p\\q\\r\n\\b");
  ASSERT_TRUE(reader.JumpToLabel("@@top", 1, 0));
  EXPECT_EQ(reader.GetStatement(), "\\a");
  const std::vector<std::string> unnamed = {"@@", "@@xy", "@@p\\q"};
  for (const auto& s : unnamed) {
    EXPECT_EQ(reader.GetStatement(), s);
    EXPECT_EQ(reader.GetLabelName(), "@@top") << s;
  }
  EXPECT_EQ(reader.GetStatement(), "\\r");
  EXPECT_EQ(reader.GetStatement(), "\\b");
  EXPECT_EQ(reader.GetLineOffset(), 5);
  EXPECT_EQ(reader.LinesSinceLabel(), 5);
  EXPECT_EQ(reader.GetPositionText(), S("main.s @@top(6行,2桁)"));
}

TEST_F(VekReaderTest, FailedJumpLeavesThePositionAlone) {
  // The label on the last line has no line after it to land on.
  Load("@@top\n\\a\\b\n@@last");
  ASSERT_TRUE(reader.JumpToLabel("@@top", 1, 0));
  EXPECT_EQ(reader.GetStatement(), "\\a");
  EXPECT_FALSE(reader.JumpToFileLabel("self", "@@last"));
  // From "@@top" at index 0, an offset of -2 lies before the first line and INT32_MAX far beyond
  // the last. Both are refused and the column after "\a" is kept.
  EXPECT_FALSE(reader.JumpToLabel("@@top", -2, 0));
  EXPECT_FALSE(reader.JumpToLabel("@@top", INT32_MAX, 0));
  EXPECT_EQ(reader.GetLabelName(), "@@top");
  EXPECT_EQ(reader.LinesSinceLabel(), 1);
  EXPECT_EQ(reader.GetStatement(), "\\b");
  // Past the last line there is nothing more to hand out.
  EXPECT_EQ(reader.GetStatement(), "@@last");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reader.GetStatement(), "");
  EXPECT_EQ(reader.GetLabelName(), "@@last");
}

TEST_F(VekReaderTest, LongFileNameIsKeptWholeAndCutOnlyInTheSavedBlock) {
  const std::string name = std::string(140, 'n') + ".s";
  game.AddScript(0, name, "@@top\n\\a\\b");
  // A second script named by the first 127 characters: a reader that cut the name before opening
  // would find this one and return "\wrong".
  game.AddScript(0, name.substr(0, 127), "@@top\n\\wrong");
  ASSERT_TRUE(game.Mount());
  ASSERT_TRUE(reader.OpenFile(name, false));
  EXPECT_EQ(reader.GetFileName(), name);
  ASSERT_TRUE(reader.JumpToLabel("@@top", 1, 0));
  EXPECT_EQ(reader.GetStatement(), "\\a");
  // Not forced: the same file is still loaded, nothing is reloaded.
  EXPECT_TRUE(reader.OpenFile(name, false));
  EXPECT_EQ(reader.GetLabelName(), "@@top");
  TMemoryStream saved;
  reader.SaveToStream(&saved);
  // A field of 128 bytes less its length byte leaves room for 127 of the 142 characters.
  EXPECT_EQ(GetFixedText(saved.Memory()), name.substr(0, 127));
}

TEST_F(VekReaderTest, FailedRestoreLeavesTheReaderAsItWas) {
  game.AddScript(0, "other.s", "@@elsewhere\n\\x");
  Load("@@top\n\\a\\b\n\\c");
  reader.SetTextLinePrefix("\\t ");
  ASSERT_TRUE(reader.JumpToLabel("@@top", 1, 0));
  EXPECT_EQ(reader.GetStatement(), "\\a");

  // Blocks naming a file that is gone, and a file without the saved label.
  for (const char* file : {"gone.s", "other.s"}) {
    TVekReader source;
    source.SetTextLinePrefix("\\other ");
    TMemoryStream saved;
    // The source reader has opened no file, so its block is complete but names no usable place;
    // the file and label fields are then overwritten in memory. Only the position can make the
    // restore fail.
    source.SaveToStream(&saved);
    PutFixedText(saved.Memory(), file);
    PutFixedText(saved.Memory() + 128, "@@top");
    saved.SetPosition(0);
    ErrorFlag() = 0;
    EXPECT_FALSE(reader.LoadFromStream(&saved)) << file;
    EXPECT_EQ(reader.UnreachablePosition(), std::string(file) + " @@top");
    EXPECT_EQ(reader.GetFileName(), "main.s");
    EXPECT_EQ(reader.GetLabelName(), "@@top");
    // The block carried "\other " as its prefix, so this shows that settings are not taken over
    // when the position fails.
    EXPECT_EQ(reader.TextLinePrefix(), "\\t ");
    EXPECT_EQ(reader.CurrentLineText(), "\\a\\b");
  }
  EXPECT_EQ(reader.GetStatement(), "\\b");
  EXPECT_EQ(reader.GetStatement(), "\\c");
}

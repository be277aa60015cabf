// The dispatcher and control flow, driven through scripts in a game folder.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/ErrorLogLib.h"
#include "foundation/uStreams.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"

namespace vek {
namespace {

using Trace = std::vector<std::string>;

// Runs one script file from "@@TOP" and answers the trace.
Trace RunScript(TScriptRunner& r, std::string_view text) {
  r.AddScript("main.s", text);
  EXPECT_TRUE(r.Start("main.s"));
  r.Run();
  return r.Trace();
}

TEST(VekScriptCommandCode, PacksLowerCasedWordWithoutMarksAndSpaces) {
  struct Case {
    const char* word;
    int32_t code;
  } cases[] = {
      {"var", 0x726176}, {"then", 0x6E656874},       {"\\IF", 0x6669}, {"\\ if", 0x6669},
      {"\\If ", 0x6669}, {"ifx", 0x786669},          {"\\elsex", -1},  {"", 0},
      {"\\", 0},         {"\\n\\e x t", 0x7478656E},
  };
  for (const Case& c : cases) EXPECT_EQ(TVekScript::CommandCode(c.word), c.code) << c.word;
  EXPECT_NE(TVekScript::CommandCode("ifx"), TVekScript::CommandCode("if"));
}

TEST(VekScriptDispatch, OnlyStatementsStartingWithMarkOrLabelAreRun) {
  TScriptRunner r;
  Trace t = RunScript(r,
                      "@@TOP\n"
                      "put,1\n"
                      "\t \\put,2\n"
                      "x\\put,3\n"
                      "\\PUT,4\n");
  // "x\\put,3" is one statement (it runs up to the next mark) and starts with x.
  EXPECT_EQ(t, (Trace{"2", "4"}));
  EXPECT_FALSE(r.ErrorRaised());
}

// A command that runs enough statements of its own to fill and empty the cache of
// split statements still reads its own words afterwards.
TEST(VekScriptDispatch, AStatementOutlivesTheCacheItsCommandEmpties) {
  TScriptRunner r;
  TVekScript& s = r.Script();
  std::vector<std::string> seen;
  s.SetCommandFamily(kObjNone, [&](int32_t code, const TWordList& words, TVekObjectDataCustom*) {
    if (code != TVekScript::CommandCode("many")) return s.RunFamily(kObjNone, code, words, nullptr);
    for (int k = 0; k < 5000; ++k)
      s.ExecuteStatement("\\cal,n=n+" + std::to_string(k % 7) + "+" + std::to_string(k));
    seen = {words[0], words[1], words[2]};
    return true;
  });
  r.AddScript("main.s", "@@TOP\n\\var,int,n\n\\many,first,second\n");
  ASSERT_TRUE(r.Start("main.s"));
  r.Run();
  EXPECT_FALSE(r.ErrorRaised());
  EXPECT_EQ(seen, (std::vector<std::string>{"\\many", "first", "second"}));
  EXPECT_EQ(r.Int("n"), 12497500 + 14995);  // the sum of k and of k % 7
}

// Statements run again after a command has filled and emptied the cache of split
// statements are split afresh, not found where their emptied splits were: each command
// runs as many new statements as the cache holds, so it empties close to the end, and
// it begins with the last few statements the command before it ran.
TEST(VekScriptDispatch, StatementsRunAgainAfterTheCacheEmptiesAreSplitAfresh) {
  TScriptRunner r;
  TVekScript& s = r.Script();
  std::vector<int32_t> seen;  // i and m as each command starts
  int next = 0;
  s.SetCommandFamily(kObjNone, [&](int32_t code, const TWordList& words, TVekObjectDataCustom*) {
    if (code != TVekScript::CommandCode("many")) return s.RunFamily(kObjNone, code, words, nullptr);
    seen.push_back(r.Int("i"));
    seen.push_back(r.Int("m"));
    const int begin = std::max(0, next - 32);
    for (next = begin; next < begin + 4096; ++next)
      s.ExecuteStatement("\\cal,n=n+1+0*" + std::to_string(next));
    return true;
  });
  r.AddScript("main.s",
              "@@TOP\n\\var,int,n,m,i\n"
              "\\for,i=0,i<3,i=i+1\n\\cal,m=m+i+1\n\\many\n\\next\n\\cal,m=m*10\n");
  ASSERT_TRUE(r.Start("main.s"));
  r.Run();
  EXPECT_FALSE(r.ErrorRaised());
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 1, 3, 2, 6}));
  EXPECT_EQ(r.Int("m"), 60);
  EXPECT_EQ(r.Int("n"), 3 * 4096);
}

TEST(VekScriptIf, BranchesNestedAndSkipped) {
  TScriptRunner r;
  Trace t = RunScript(r,
                      "@@TOP\n"
                      "\\if,1\\put,a\\else\\put,b\\fi\n"
                      "\\if,0\\put,c\\else\\put,d\\fi\n"
                      "\\if,2\\put,e\\else\\put,f\\fi\n"  // neither branch of a 2
                      "\\if,0\n"
                      "  \\if,1\\put,g\\else\\put,h\\fi\n"  // whole inner if skipped
                      "  \\for\\put,i\\next\n"
                      "  \\case,1\\ans,1\\put,j\\end\n"
                      "\\else\n"
                      "  \\if,1\n"
                      "    \\if,0\\put,k\\else\\put,l\\fi\n"
                      "  \\fi\n"
                      "\\fi\n"
                      "\\if,1\\put,m\\then\\put,n\\fi\n"
                      "\\if,0\\else\\put,o\\then\\put,p\\fi\n"
                      "\\put,end\n");
  EXPECT_EQ(t, (Trace{"a", "d", "l", "m", "n", "o", "end"}));
  EXPECT_FALSE(r.ErrorRaised());
  EXPECT_TRUE(r.Script().Blocks.empty());
}

TEST(VekScriptFor, LoopsStepsBreaksAndContinues) {
  TScriptRunner r;
  Trace t = RunScript(r,
                      "@@TOP\n"
                      "\\var,int,i,j,n\n"
                      "\\for,i=0,i<3,i=i+1\\put,i\\next\n"
                      "\\put,after,i\n"
                      // no arguments: endless until brk
                      "\\for\\cal,n=n+1\\if,n==4\\brk\\fi\\next\n"
                      "\\put,n\n"
                      // one argument: a condition only
                      "\\for,n>1\\cal,n=n-1\\next\n"
                      "\\put,n\n"
                      // cnt inside an if: the if is closed by its own fi while skipping
                      "\\for,i=0,i<4,i=i+1\n"
                      "  \\if,i%2==1\\cnt\\fi\n"
                      "  \\put,even,i\n"
                      "\\next\n"
                      // nested loops: brk and cnt act on the innermost one
                      "\\for,i=0,i<2,i=i+1\n"
                      "  \\for,j=0,j<3,j=j+1\n"
                      "    \\if,j==1\\cnt\\fi\n"
                      "    \\if,j==2\\brk\\fi\n"
                      "    \\put,i+\"/\"+j\n"  // value kinds follow the left operand
                      "  \\next\n"
                      "\\next\n"
                      "\\for,i=5,i<3\\put,never\\next\n"
                      "\\put,done\n");
  EXPECT_EQ(t, (Trace{"0", "1", "2", "after", "3", "4", "1", "even", "0", "even", "2", "0/0", "1/0",
                      "done"}));
  EXPECT_FALSE(r.ErrorRaised()) << r.Errors()[0];
  EXPECT_TRUE(r.Script().Blocks.empty());
}

TEST(VekScriptCase, MatchesValuesSafely) {
  TScriptRunner r;
  Trace t = RunScript(r,
                      "@@TOP\n"
                      "\\var,str,abc,name\n"
                      "\\var,int,n\n"
                      "\\cal,abc=\"xyz\"\n"
                      "\\case,\"abc\"\n"
                      "  \\ans,abc\\put,variable\n"     // the variable abc holds xyz
                      "  \\ans,\"ABC\"\\put,literal\n"  // texts compare ignoring case
                      "  \\ans,\"x\",\"abc\"\\put,second\n"
                      "  \\else\\put,else1\n"
                      "\\end\n"
                      "\\case,2\\ans,1,3\\put,no\\ans,1+1\\put,sum\\else\\put,else2\\end\n"
                      "\\case,7\\ans,1\\put,no\\else\\put,else3\\end\n"
                      "\\put,n\n");
  EXPECT_EQ(t, (Trace{"literal", "second", "sum", "else3", "0"}));
  EXPECT_FALSE(r.ErrorRaised()) << r.Errors()[0];
}

// A case value typed by the player may hold quotes and operators; it is compared
// as a value, never spliced into the expression text.
TEST(VekScriptCase, ValuesHoldingQuotesAreComparedAsValues) {
  TScriptRunner r;
  r.AddScript("main.s",
              "@@TOP\n"
              "\\var,str,name\n"
              "\\case,name\n"
              "  \\ans,\"zzz\"\\put,wrong\n"
              "  \\ans,name\\put,same\n"
              "  \\else\\put,else\n"
              "\\end\n");
  ASSERT_TRUE(r.Start("main.s"));
  ASSERT_TRUE(r.Step());  // the declaration
  for (const char* v : {"a\"==\"a", "\" || 1 || \"", "x\"+\"y"}) {
    ASSERT_TRUE(r.Script().Calculation().WriteStr("name", 0, v));
    r.Trace().clear();
    ASSERT_TRUE(r.Script().Reader().JumpToLabel("@@TOP", 2, 0));
    r.Run();
    EXPECT_EQ(r.Trace(), Trace{"same"}) << v;
    EXPECT_FALSE(r.ErrorRaised()) << v;
  }
}

TEST(VekScriptBlocks, MisplacedCompanionsLogTheirMessages) {
  struct Case {
    const char* script;
    const char* message;  // UTF-8
  } cases[] = {
      {"\\then", "[ERROR]:\\else：\\if～\\fiの中でしか使用できません"},
      {"\\for\\then", "[ERROR]:\\else：\\if～\\fiの中でしか使用できません"},
      {"\\else", "[ERROR]:\\else：対となる\\if,\\caseがみつかりません"},
      {"\\for\\else", "[ERROR]:\\else：対となる\\if,\\caseがみつかりません"},
      {"\\ans,1", "[ERROR]:\\ans：対応する\\caseが見つかりません"},
      {"\\if,1\\ans,1", "[ERROR]:\\ans：対応する\\caseが見つかりません"},
      {"\\fi", "[ERROR]:\\end : 対となる制御命令(\\if,\\for,\\swit)が見つかりません"},
      {"\\next", "[ERROR]:\\end : 対となる制御命令(\\if,\\for,\\swit)が見つかりません"},
      {"\\if,\"a\"", "[ERROR]:if：評価式が間違っています：\"a\""},
      {"\\for,1,2,3,4", "[ERROR]:\\for：引数の設定に誤りがあります。"},
      {"\\case", "[ERROR]:\\case：引数の設定に誤りがあります。"},
      {"\\case,1,2", "[ERROR]:\\case：引数の設定に誤りがあります。"},
      {"\\brk", "[ERROR]:\\brkは\\for～\\nextの中でしか使用できません"},
      {"\\cnt", "[ERROR]:\\cntは\\for～\\nextの中でしか使用できません"},
      {"\\ret", "[ERROR]:\\ret : 対となる\\subが見つかりません : "},
      {"\\ret,@@nowhere", "[ERROR]:\\ret : 対となる\\subが見つかりません : @@nowhere"},
      {"\\if,1\n@@INNER", "[ERROR]:\\if～\\fi/\\for～\\next間にラベルを設置しないでください"},
  };
  for (const Case& c : cases) {
    TScriptRunner r;
    r.AddScript("main.s", std::string("@@TOP\n") + c.script + "\n");
    ASSERT_TRUE(r.Start("main.s"));
    r.Run();
    ASSERT_FALSE(r.Errors().empty()) << c.script;
    EXPECT_EQ(r.Errors()[0], c.message) << c.script;
    EXPECT_EQ(r.Errors().size(), 2u) << c.script;  // the message and its position
  }
}

TEST(VekScriptBlocks, LabelInsideActiveIfIsStillALabel) {
  TScriptRunner r;
  r.AddScript("main.s", "@@TOP\n\\if,1\n@@INNER\n\\put,x\n");
  ASSERT_TRUE(r.Start("main.s"));
  r.Run();
  EXPECT_EQ(r.Script().Reader().GetLabelName(), "@@inner");
  // A label reached while skipping raises nothing.
  TScriptRunner q;
  q.AddScript("main.s", "@@TOP\n\\if,0\n@@INNER\n\\fi\n\\put,x\n");
  ASSERT_TRUE(q.Start("main.s"));
  q.Run();
  EXPECT_FALSE(q.ErrorRaised());
  EXPECT_EQ(q.Trace(), Trace{"x"});
}

}  // namespace
}  // namespace vek

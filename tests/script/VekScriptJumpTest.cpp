// Jumps, subroutines, the scope walk and the saved control stack.
#include <gtest/gtest.h>

#include "foundation/ErrorLogLib.h"
#include "foundation/uStreams.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"

namespace vek {
namespace {

using Trace = std::vector<std::string>;

// Counts the entries of the local table that lie above level 0. The tests expect 0 once a script
// is done, which shows that the subs gave up their variables. A variable declared outside a sub,
// such as x in the first test, sits at level 0 and is left out.
int LocalsAboveLevel0(TScriptRunner& r) {
  TValue& local = r.Script().Calculation().LocalTable();
  int n = 0;
  for (int i = 0; i < local.Count(); ++i)
    if (local.Item(i).Level > 0) ++n;
  return n;
}

TEST(VekScriptSub, ParametersAreCountedToTheLastGivenWord) {
  TScriptRunner r;
  // The words after the label and the empty file word are the parameters: 1, nothing, foo,
  // nothing, x+1. That makes five, though two are empty. x holds 41, so x+1 is 42 as a number and
  // 411 as text. Inside the sub x is not visible and prints as its own name; after the return
  // ParamCount does the same.
  r.AddScript("main.s",
              "@@TOP\n"
              "\\var,int,x\n"
              "\\cal,x=41\n"
              "\\sub,@@S,,1,,foo,,x+1\n"
              "\\put,\"back\",ParamCount\n"
              "\\jmp,@@END\n"
              "@@S\n"
              "\\put,ParamCount,ParamInt[0],ParamStr[0],ParamInt[1],ParamStr[1],ParamStr[2]\n"
              "\\put,ParamInt[2],ParamInt[4],ParamStr[4],x\n"
              "\\ret\n"
              "@@END\n// end\n");
  ASSERT_TRUE(r.Start("main.s"));
  r.Run();
  // Gaps count; a bare word that is no variable passes as text without an error; the
  // arguments are evaluated at the caller's level, where x lives (x+1 joins the texts).
  EXPECT_EQ(r.Trace(),
            (Trace{"5", "1", "1", "0", "", "foo", "0", "42", "411", "x", "back", "ParamCount"}));
  EXPECT_FALSE(r.ErrorRaised());
  EXPECT_EQ(LocalsAboveLevel0(r), 0);
  EXPECT_EQ(r.Script().SubDepth, 0);
}

TEST(VekScriptSub, RecursionKeepsOneSetOfLocalsPerLevel) {
  TScriptRunner r;
  // A level needs its own n again after the inner call has returned: 1, then 1*2, 2*3, 6*4 and
  // 24*5 = 120. With one n shared by the levels, the innermost 1 would overwrite the others and
  // the product would stay 1. The file word is "self" in one call and empty in the other; both
  // mean the current file.
  r.AddScript("main.s",
              "@@TOP\n"
              "\\sub,@@FACT,self,5\n"
              "\\put,ResultInt\n"
              "\\jmp,@@END\n"
              "@@FACT\n"
              "\\var,int,n\n"
              "\\cal,n=ParamInt[0]\n"
              "\\if,n<=1\\cal,ResultInt=1\\ret\\fi\n"
              "\\sub,@@FACT,,n-1\n"
              "\\cal,ResultInt=ResultInt*n\n"
              "\\ret\n"
              "@@END\n// end\n");
  ASSERT_TRUE(r.Start("main.s"));
  r.Run();
  EXPECT_EQ(r.Trace(), Trace{"120"});
  EXPECT_FALSE(r.ErrorRaised());
  // The innermost \ret runs inside an open \if, so an empty stack shows that a return also drops
  // the blocks opened since the call.
  EXPECT_TRUE(r.Script().Blocks.empty());
  EXPECT_EQ(LocalsAboveLevel0(r), 0);
}

// How control leaves a sub, and what it takes off the stack on the way. In the first case
// \ret,"@@top" passes over the call made in @@A, with its open \for, and resumes behind the call
// made under @@TOP, so "back" is printed and "no" is not. The label is matched without regard to
// case.
TEST(VekScriptSub, JumpsOutOfAndWithinSubroutines) {
  struct Case {
    const char* name;
    const char* script;
    // Empty just for the case that must stop with an error; the loop below recognises that case by
    // it.
    Trace trace;
  } cases[] = {
      {"ret with a label unwinds both subs",
       "@@TOP\n\\sub,@@A\n\\put,back\n\\jmp,@@END\n"
       "@@A\n\\var,int,a\n\\for\\sub,@@B\\next\n\\put,no\n"
       "@@B\n\\var,int,b\n\\if,1\\ret,\"@@top\"\\fi\n"
       "@@END\n// end\n",
       {"back"}},
      {"go from a sub forgets every return point",
       "@@TOP\n\\sub,@@A\n\\put,no\n@@A\n\\var,int,a\n\\if,1\n\\go,@@C\n@@C\n\\put,ok\n",
       {"ok"}},
      {"jmp inside blocks inside a sub keeps the sub",
       "@@TOP\n\\sub,@@A\n\\put,back\n\\jmp,@@END\n"
       "@@A\n\\for,1\n\\case,1\\ans,1\\if,1\\jmp,@@A2\\fi\\end\n\\next\n"
       "@@A2\n\\ret\n@@END\n// end\n",
       {"back"}},
      {"a sub body starts active inside a skipped block's caller",
       "@@TOP\n\\for,1\\sub,@@A\\brk\\next\n\\put,out\n\\jmp,@@END\n"
       "@@A\n\\put,in\n\\ret\n@@END\n// end\n",
       {"in", "out"}},
      {"brk and cnt do not reach a loop outside the sub",
       "@@TOP\n\\for\\sub,@@A\\brk\\next\n@@A\n\\brk\n",
       {}},
  };
  for (const Case& c : cases) {
    TScriptRunner r;
    r.AddScript("main.s", c.script);
    ASSERT_TRUE(r.Start("main.s")) << c.name;
    r.Run();
    EXPECT_EQ(r.Trace(), c.trace) << c.name;
    if (c.trace.empty()) {
      ASSERT_FALSE(r.Errors().empty());
      EXPECT_EQ(r.Errors()[0], "[ERROR]:\\brkは\\for～\\nextの中でしか使用できません") << c.name;
      continue;
    }
    // The streamed text is evaluated only when the check fails, so Errors()[0] is not read from an
    // empty list.
    EXPECT_FALSE(r.ErrorRaised()) << c.name << ": " << r.Errors()[0];
    // A jump has to close the blocks it leaves. In the third case one \jmp leaves a \for, a \case
    // and an \if, yet keeps the sub's frame for the \ret that follows.
    EXPECT_TRUE(r.Script().Blocks.empty()) << c.name;
    EXPECT_EQ(r.Script().SubDepth, 0) << c.name;
    EXPECT_EQ(LocalsAboveLevel0(r), 0) << c.name;
  }
}

TEST(VekScriptSub, CallsAcrossFilesAndIncludes) {
  TScriptRunner r;
  // @@LIB doubles its parameter, 7*2 = 14, and @@INC adds 1 to make 15. The file name and path
  // follow the reader into the library and back again on return. @@INC is found without a file
  // word because inc.s is included by the last line, and "SYS\LIB.S" finds the same library
  // despite its capitals.
  r.AddScript("main.s",
              "@@TOP\n"
              "\\put,SelfFileName\n"
              "\\sub,@@LIB,\"sys\\lib.s\",7\n"
              "\\put,SelfFileName,SelfFilePath,ResultInt\n"
              "\\sub,@@INC\n"
              "\\put,ResultInt\n"
              "\\go,@@LIB2,\"SYS\\LIB.S\"\n"
              "@@@inc.s\n");
  r.AddScript("inc.s", "@@INC\n\\cal,ResultInt=ResultInt+1\n\\ret\n");
  r.AddScript("sys\\lib.s",
              "@@LIB\n\\put,SelfFileName,SelfFilePath\n\\cal,ResultInt=ParamInt[0]*2\n\\ret\n"
              "@@LIB2\n\\put,done\n");
  ASSERT_TRUE(r.Start("main.s"));
  r.Run();
  EXPECT_FALSE(r.ErrorRaised()) << r.Errors()[0];
  EXPECT_EQ(r.Trace(), (Trace{"main.s", "sys\\lib.s", "sys\\", "main.s", "", "14", "15", "done"}));
}

TEST(VekScriptJump, FailedJumpsLogAndStayPut) {
  struct Case {
    const char* statement;
    // The message repeats the words as written, not their values: label, colon, file word. So
    // "@@no"+"ne" keeps its quotes and plus sign, and the colon stays when no file was given.
    const char* message;
  } cases[] = {
      {"\\go,@@NONE", "[ERROR]:\\go：ジャンプ先が見つかりません：@@NONE:"},
      {"\\go,@@TOP,\"nofile.s\"", "[ERROR]:\\go：ジャンプ先が見つかりません：@@TOP:\"nofile.s\""},
      {"\\jmp,\"@@no\"+\"ne\"", "[ERROR]:\\jmp：ジャンプ先が見つかりません：\"@@no\"+\"ne\":"},
      {"\\sub,@@NONE,self", "[ERROR]:\\sub：不明なファイル名かラベル：@@NONE:self"},
      // The file exists but not the label: the reader must not stay in that file.
      {"\\jmp,@@NONE,\"other.s\"", "[ERROR]:\\jmp：ジャンプ先が見つかりません：@@NONE:\"other.s\""},
  };
  for (const Case& c : cases) {
    TScriptRunner r;
    // The failing statement stands on the third line, inside an open \if, so both the position
    // line and the untouched block can be checked. The \put behind it shows where reading goes on.
    r.AddScript("main.s", std::string("@@TOP\n\\if,1\n") + c.statement + "\n\\put,next\n");
    r.AddScript("other.s", "@@OTHER\n\\put,wrong\n");
    ASSERT_TRUE(r.Start("main.s"));
    r.Run();
    ASSERT_EQ(r.Errors().size(), 2u) << c.statement;
    EXPECT_EQ(r.Errors()[0], c.message);
    // The column is the end of the statement in Shift-JIS bytes: \go,@@NONE gives 10. The label is
    // reported in lower case.
    EXPECT_EQ(r.Errors()[1],
              "[位置]:main.s @@top(3行," + std::to_string(Utf8ToSjis(c.statement).size()) + "桁)");
    EXPECT_EQ(r.Script().Blocks.size(), 1u) << c.statement;  // the if is still open
    // The raised flag ended the first Run behind the failed statement. Once it is cleared, the
    // second Run must carry on from there; a trace other than "next" would mean that the reader
    // had moved.
    ErrorFlag() = 0;
    r.Run();
    EXPECT_EQ(r.Trace(), Trace{"next"}) << c.statement;
  }
}

TEST(VekScriptJump, LostReturnPointsAndLoopStartsAreReported) {
  TScriptRunner r;
  r.AddScript("main.s", "@@TOP\n\\put,start\n\\ret\n\\next\n\\put,after\n");
  ASSERT_TRUE(r.Start("main.s"));
  ASSERT_TRUE(r.Step());
  // The frame is built by hand, since main.s has no label @@gone for a real call to have come
  // from.
  TBlockFrame lost;
  lost.File = "main.s";
  lost.Label = "@@gone";
  lost.Kind = kBlockSub;
  r.Script().Blocks.push_back(lost);
  // SubDepth is held apart from the stack, so it has to be brought up to date after Blocks is
  // edited directly.
  r.Script().UpdateSubDepth();
  r.Run();
  ASSERT_FALSE(r.Errors().empty());
  EXPECT_EQ(r.Errors()[0], "[ERROR]:\\ret : 戻り先が見つかりません : main.s:@@gone");
  EXPECT_EQ(r.Script().Blocks.size(), 1u);  // kept: nothing was returned to

  ErrorFlag() = 0;
  // With the log emptied, Errors()[0] is the next error and not the one from \ret.
  ClearErrorLog();
  // The same lost label, now in a running loop, is met by the \next that the first Run stopped
  // short of.
  lost.Kind = kBlockForRunning;
  lost.Strings[0] = "1";
  r.Script().Blocks.back() = lost;
  r.Script().UpdateSubDepth();
  r.Run();
  ASSERT_FALSE(r.Errors().empty());
  EXPECT_EQ(r.Errors()[0], "[ERROR]:\\next : ループの戻り先が見つかりません : @@gone");
  EXPECT_TRUE(r.Script().Blocks.empty());  // the loop is closed, not left open
}

// A return point in another file that has lost its label: the reader stays put.
TEST(VekScriptJump, LostReturnPointInAnotherFileLeavesTheReaderInPlace) {
  TScriptRunner r;
  r.AddScript("main.s", "@@TOP\n\\put,start\n\\ret\n\\put,after\n");
  // The file can be opened but lacks the label, so the search fails only after the reader has had
  // reason to change files.
  r.AddScript("other.s", "@@OTHER\n\\put,wrong\n");
  ASSERT_TRUE(r.Start("main.s"));
  ASSERT_TRUE(r.Step());
  TBlockFrame lost;
  lost.File = "other.s";
  lost.Label = "@@gone";
  lost.Kind = kBlockSub;
  r.Script().Blocks.push_back(lost);
  r.Script().UpdateSubDepth();
  r.Run();
  ASSERT_FALSE(r.Errors().empty());
  EXPECT_EQ(r.Errors()[0], "[ERROR]:\\ret : 戻り先が見つかりません : other.s:@@gone");
  EXPECT_EQ(r.Script().Reader().GetFileName(), "main.s");
  ErrorFlag() = 0;
  r.Run();
  EXPECT_EQ(r.Trace(), (Trace{"start", "after"}));
}

// Objects in scope: "img" takes "e", "msg" refuses everything.
struct TScopeFixture {
  TScriptRunner r;
  // Names of the objects that were offered a statement, in order, whether they took it or not.
  std::vector<std::string> received;

  // Both handlers hold the address of this fixture, so it must stay where it was built for as long
  // as its runner is used.
  TScopeFixture() {
    r.Objects().Add("pic", kObjImage);
    r.Objects().Add("win", kObjMessage);
    r.Script().SetCommandFamily(kObjImage,
                                [this](int32_t code, const TWordList&, TVekObjectDataCustom* o) {
                                  received.push_back(o->Name());
                                  return code == TVekScript::CommandCode("e");
                                });
    r.Script().SetCommandFamily(kObjMessage,
                                [this](int32_t, const TWordList&, TVekObjectDataCustom* o) {
                                  received.push_back(o->Name());
                                  return false;
                                });
  }
};

TEST(VekScriptScope, EveryObjectInScopeGetsTheStatement) {
  TScopeFixture f;
  f.r.AddScript("main.s", "@@TOP\n\\put,1\n\n  \\e,1\n");
  ASSERT_TRUE(f.r.Start("main.s"));
  // The slots are filled directly, with gaps between them. "PIC" reaches the object named "pic",
  // so case does not matter here either.
  f.r.Script().Scope[0] = "PIC";
  f.r.Script().Scope[2] = "nobody";  // no such object: skipped silently
  f.r.Script().Scope[5] = "win";
  f.r.Run();
  EXPECT_EQ(f.received, (std::vector<std::string>{"pic", "win"}));  // put never reaches them
  ASSERT_EQ(f.r.Errors().size(), 2u);
  // One error for two objects: "pic" takes the statement and "win" refuses it. The text keeps its
  // two leading blanks, and they count in the column too: 2 + 4 = 6.
  EXPECT_EQ(f.r.Errors()[0], "[ERROR]:未定義の命令：  \\e,1");
  EXPECT_EQ(f.r.Errors()[1], "[位置]:main.s @@top(4行,6桁)");
}

TEST(VekScriptScope, UnknownCommandsAreSilentWithAnEmptyScope) {
  TScopeFixture f;
  // No object is there to refuse \mgs, so nothing is logged and the run goes on to the \put.
  f.r.AddScript("main.s", "@@TOP\n\\mgs,hello\n\\put,1\n");
  ASSERT_TRUE(f.r.Start("main.s"));
  f.r.Run();
  EXPECT_FALSE(f.r.ErrorRaised());
  EXPECT_EQ(f.r.Trace(), Trace{"1"});
}

TEST(VekScriptScope, TwoRefusalsShareOnePositionLine) {
  TScopeFixture f;
  f.r.Objects().Add("win2", kObjMessage);
  f.r.AddScript("main.s", "@@TOP\n\\mgs,hello\n");
  ASSERT_TRUE(f.r.Start("main.s"));
  f.r.Script().Scope[0] = "win";
  f.r.Script().Scope[1] = "win2";
  f.r.Run();
  EXPECT_EQ(f.r.Errors(), (std::vector<std::string>{"[ERROR]:未定義の命令：\\mgs,hello",
                                                    "[ERROR]:未定義の命令：\\mgs,hello",
                                                    "[位置]:main.s @@top(2行,10桁)"}));
  // Statements run after an error (as a command string does) add no stale position.
  f.r.Script().ExecuteStatement("\\put,1");
  EXPECT_EQ(f.r.Errors().size(), 3u);
}

TEST(VekScriptScope, AResetDuringTheWalkEndsIt) {
  TScopeFixture f;
  f.r.AddScript("main.s", "@@TOP\n\\e\n");
  ASSERT_TRUE(f.r.Start("main.s"));
  f.r.Script().Scope[0] = "pic";
  f.r.Script().Scope[1] = "win";
  // The first object's command resets the interpreter, which frees the objects and
  // makes new ones under the same names.
  f.r.Script().SetCommandFamily(kObjImage, [&f](int32_t, const TWordList&, TVekObjectDataCustom*) {
    f.r.Script().ResetState();
    f.r.Objects().Clear();
    f.r.Objects().Add("pic", kObjImage);
    f.r.Objects().Add("win", kObjMessage);
    // The slot is filled again after the reset. A walk that went on would find the new "win" under
    // this name and its handler would record it.
    f.r.Script().Scope[1] = "win";
    return true;
  });
  f.r.Run();
  EXPECT_TRUE(f.received.empty());  // the message window was not reached
  EXPECT_FALSE(f.r.ErrorRaised());
}

TEST(VekScriptState, ControlStackSurvivesSaveAndLoadMidLoop) {
  std::string saved;
  const char* script =
      "@@TOP\n"
      "\\sub,@@LOOP,,3\n"
      "\\put,end\n"
      "\\jmp,@@END\n"
      "@@LOOP\n"
      "\\var,int,i\n"
      "\\for,i=0,i<ParamInt[0],i=i+1\\if,1\\put,i\\fi\\next\n"
      "\\ret\n"
      "@@END\n// end\n";
  Trace first;
  std::vector<TBlockFrame> frames;
  {
    TScriptRunner r;
    r.AddScript("main.s", script);
    ASSERT_TRUE(r.Start("main.s"));
    // The trace is tested first, so no further statement runs after the second \put. The state is
    // then caught inside the \if of the loop's second round.
    while (r.Trace().size() < 2 && r.Step()) {
    }
    first = r.Trace();
    frames = r.Script().Blocks;
    TMemoryStream s;
    // Three parts share one stream without markers between them in this test, so they must be
    // loaded in the order in which they are saved.
    r.Script().SaveStateBlock(s);
    r.Script().Reader().SaveToStream(&s);
    ASSERT_TRUE(r.Script().Calculation().LocalTable().SaveToStream(s));
    saved = std::string(s.View());
  }
  ASSERT_EQ(first, (Trace{"0", "1"}));
  ASSERT_EQ(frames.size(), 3u);  // sub, for, if

  TScriptRunner r;
  r.AddScript("main.s", script);
  // Mounted but not started: the reading position comes from the saved reader.
  ASSERT_TRUE(r.Game().Mount());
  TMemoryStream s{std::string_view(saved)};
  ASSERT_TRUE(r.Script().LoadStateBlock(s));
  ASSERT_TRUE(r.Script().Reader().LoadFromStream(&s));
  ASSERT_TRUE(r.Script().Calculation().LocalTable().LoadFromStream(s));
  EXPECT_EQ(r.Script().Blocks, frames);
  EXPECT_EQ(r.Script().SubDepth, 1);
  r.Run();
  EXPECT_FALSE(r.ErrorRaised()) << r.Errors()[0];
  // The saved i is 1. \next makes it 2, which is below 3 and is printed, then 3 ends the loop.
  // That needs i, the parameter and the return point to have come through the save.
  EXPECT_EQ(r.Trace(), (Trace{"2", "end"}));
}

TEST(VekScriptState, DamagedStateBlockChangesNothing) {
  TScriptRunner r;
  r.Script().PushBlock();
  r.Script().Blocks.back().Kind = kBlockSub;
  r.Script().Blocks.back().Label = "@@a";
  r.Script().Scope[3] = "pic";
  r.Script().WaitState = kWaitClick;
  TMemoryStream good;
  r.Script().SaveStateBlock(good);
  const std::string bytes = std::string(good.View());

  TScriptRunner q;
  // The same interpreter takes all the cut blocks, so anything a failed load left behind would
  // show in the checks below.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    TMemoryStream s{std::string_view(bytes).substr(0, cut)};
    EXPECT_FALSE(q.Script().LoadStateBlock(s)) << cut;
  }
  std::string huge = bytes;
  huge[4] = '\x7F';  // a frame count far beyond what follows
  TMemoryStream h{std::string_view(huge)};
  EXPECT_FALSE(q.Script().LoadStateBlock(h));
  EXPECT_TRUE(q.Script().Blocks.empty());
  EXPECT_EQ(q.Script().WaitState, kWaitNone);

  TMemoryStream s{std::string_view(bytes)};
  ASSERT_TRUE(q.Script().LoadStateBlock(s));
  EXPECT_EQ(q.Script().Blocks, r.Script().Blocks);
  EXPECT_EQ(q.Script().Scope[3], "pic");
  EXPECT_EQ(q.Script().WaitState, kWaitClick);
  EXPECT_EQ(q.Script().SubDepth, 1);
  // The load must take exactly its own bytes, because other parts may follow in the same stream,
  // as in the test above.
  EXPECT_EQ(s.Remaining(), 0);
}

TEST(VekScriptHelpers, QuietEvaluationsFallBackAndKeepTheReportingState) {
  TScriptRunner r;
  TVekScript& s = r.Script();
  // The two results can differ for one text: "ab" is no number and gives -1, but is valid as text.
  // An empty variable such as ResultStr also yields its own empty text, while an unknown name
  // yields the default.
  struct Case {
    const char* text;
    int32_t intResult;
    const char* strResult;
  } cases[] = {
      {"", -1, "def"},      {"  ", -1, "def"},        {"1+2", 3, "3"},   {"\"12\"", 12, "12"},
      {"\"ab\"", -1, "ab"}, {"nosuchvar", -1, "def"}, {"(1", -1, "def"}, {"ResultStr", -1, ""},
  };
  // Tried with reporting on and off, because an evaluation has to be silent either way and must
  // leave the setting as it found it.
  for (bool reporting : {true, false}) {
    s.Calculation().SetReportErrors(reporting);
    for (const Case& c : cases) {
      EXPECT_EQ(s.EvaluateIntDefault(c.text, -1), c.intResult) << c.text;
      EXPECT_EQ(s.EvaluateStrDefault(c.text, "def"), c.strResult) << c.text;
      EXPECT_EQ(s.Calculation().ReportErrors(), reporting);
    }
  }
  EXPECT_FALSE(r.ErrorRaised());

  // The result must be a label: a bare @@ word is taken as it stands, an expression is evaluated
  // first. Text without @@, or with nothing behind it, gives an empty string.
  EXPECT_EQ(s.EvaluateToString("@@abc"), "@@abc");
  EXPECT_EQ(s.EvaluateToString("\"@@a\"+\"bc\""), "@@abc");
  EXPECT_EQ(s.EvaluateToString("\"@@\""), "");
  EXPECT_EQ(s.EvaluateToString("\"abc\""), "");
}

TEST(VekScriptHelpers, CommandStringsRunEveryItemAfterTheFirstMark) {
  TScriptRunner r;
  // Text before the first backslash is dropped, as is what follows //. The empty item between two
  // backslashes is passed over. Blanks are removed even inside quotes, so "a b" arrives as ab.
  r.Script().ExecuteCommands("ignored\\put,1\\ p u t , 2 \\\\put,\"a b\"//\\put,3");
  EXPECT_EQ(r.Trace(), (Trace{"1", "2", "ab"}));
  EXPECT_FALSE(r.ErrorRaised());
}

TEST(VekScriptHelpers, OverlongStatementsAreRefused) {
  TScriptRunner r;
  std::string statement = "\\put";
  // Forty arguments and the command make 41 words. The statement is refused as a whole, so not
  // even the first 1 is printed.
  for (int i = 0; i < 40; ++i) statement += ",1";
  r.Script().ExecuteStatement(statement);
  EXPECT_TRUE(r.Trace().empty());
  ASSERT_FALSE(r.Errors().empty());
  EXPECT_EQ(r.Errors()[0], "[ERROR]:引数が多すぎます：" + statement);
}

}  // namespace
}  // namespace vek

/*
 * Checks the script expression evaluator by comparing the kind, number and text of its results,
 * the error lines it logs and the variables it leaves behind. Most tests share a fixture that
 * declares a small set of variables and empties the captured log, so a check sees only the lines
 * its own evaluation wrote. Taking the log also clears it, which makes the order of evaluating and
 * taking part of each test. Several tests run two evaluators side by side, with parses kept or
 * not, and expect identical behaviour. The last groups cover the number reader, the value stack,
 * the object hook and the scoped error switch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/uStreams.h"
#include "script/VekCalculationLib.h"
#include "tests/script/ScriptTestUtil.h"

using namespace vek;
using vek::test::ErrorLogCapture;
using vek::test::Msg;

namespace {

// The second byte of the first character equals ASCII '|', so a tokenizer that scans single bytes
// would split the name at an operator. With the value 7, kPoint + "|8" has to give 15, which needs
// the real '|' to be found after the name.
const std::string kPoint = "\x83\x7c\x83\x43\x83\x93\x83\x67";  // ポイント: a trail '|'
// These trail bytes imitate an opening bracket and an operator. In kData + "[2]^3" only the later
// '[' and '^' count: element 2 holds 6, and 6^3 is 5.
const std::string kData = "\x83\x66\x81\x5b\x83\x5e";           // データ: trails '[' and '^'

// The log is declared before the evaluator, so it is capturing before c is built and still there
// when c is destroyed. It also collects the lines of other evaluators a test creates, which is why
// such tests take the log between two evaluations.
class Calc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(c.Declare("x", "int", 0, kValueInt, kScopeGlobal, 255));
    ASSERT_TRUE(c.Declare("y", "int", 0, kValueInt, kScopeGlobal, 255));
    ASSERT_TRUE(c.Declare("s", "str", 0, kValueStr, kScopeGlobal, 255));
    ASSERT_TRUE(c.Declare("n", "str", 0, kValueStr, kScopeGlobal, 255));
    ASSERT_TRUE(c.Declare("a[3,2]", "int", 0, kValueInt, kScopeGlobal, 255));
    ASSERT_TRUE(c.Declare(kPoint, "int", 0, kValueInt, kScopeGlobal, 255));
    ASSERT_TRUE(c.Declare(kData + "[4]", "int", 0, kValueInt, kScopeGlobal, 255));
    Set("x", 4);
    Set("y", 10);
    c.WriteStr("s", 0, "abc");
    c.WriteStr("n", 0, "12");
    Set(kPoint, 7);
    Set(kData + "[2]", 6);
    // Drops whatever the declarations and writes logged, so a test may expect an exact list of
    // lines from its first evaluation on.
    log.Take();
  }
  // A failed ASSERT leaves only this helper, not the calling test, which goes on with the old
  // value.
  void Set(const std::string& var, int32_t v) { ASSERT_TRUE(c.WriteInt(var, 0, v)); }
  int32_t Get(const std::string& var) { return c.ReadVariable(var, 0).Int; }

  ErrorLogCapture log;
  TVekCalculation c;
};

const std::string kUndefined = Msg(u8"未定義の変数：");
const std::string kCalcError = Msg(u8"計算中エラーが発生しました");

}  // namespace

// Number and text are worked out side by side. In "1+2*3" the product folds first to 6 with text
// "6"; the plus then adds the numbers to 7 but joins the texts to "16". '&' joins texts as well
// ("5&3" is 1 with "53"), while '*', '-' and '|' write their text from the number. The kind comes
// from the left operand, so "1+s" stays a number with the text "1abc".
TEST_F(Calc, ExpressionTable) {
  struct Case {
    std::string expr;
    uint8_t kind;
    int32_t value;
    std::string text;
  } cases[] = {
      // precedence and grouping
      {"1+2*3", kValueInt, 7, "16"},
      {"(1+2)*3", kValueInt, 9, "9"},
      {"10-4-3", kValueInt, 3, "3"},
      {"2*3+4*5", kValueInt, 26, "620"},
      {"0+(5)", kValueInt, 5, "05"},
      {"0+((2+3)*(1+1))", kValueInt, 10, "010"},
      {"1 + 2", kValueInt, 3, "12"},
      {"1+2*3==7", kValueInt, 1, "1"},
      {"1+1==2&&2*2==4", kValueInt, 1, "1"},
      {"1<2==1", kValueInt, 1, "1"},
      // signs
      {"-x", kValueInt, -4, "-4"},
      {"+5", kValueInt, 5, "5"},
      {"x*-2", kValueInt, -8, "-8"},
      {"--x", kValueInt, 4, "4"},
      {"-7/2", kValueInt, -3, "-3"},
      {"-7%2", kValueInt, -1, "-1"},
      // 32-bit wrap-around, shifts, division by zero
      {"2147483647+1", kValueInt, -2147483647 - 1, "21474836471"},
      {"65536*65536", kValueInt, 0, "0"},
      {"$80000000/-1", kValueInt, -2147483647 - 1, "-2147483648"},
      {"$80000000%-1", kValueInt, 0, "0"},
      {"7/0", kValueInt, 0, "0"},
      {"7%0", kValueInt, 0, "0"},
      {"1<<33", kValueInt, 2, "2"},
      {"-8>>28", kValueInt, 15, "15"},
      {"5&3", kValueInt, 1, "53"},
      {"5|3", kValueInt, 7, "7"},
      {"5^3", kValueInt, 6, "6"},
      // literals
      {"$FF000000", kValueInt, -16777216, "$FF000000"},
      {"$ffffffff", kValueInt, -1, "$ffffffff"},
      {"0x10", kValueInt, 16, "0x10"},
      {"4294967296", kValueInt, 0, "4294967296"},
      {"$100000000", kValueInt, 0, "$100000000"},
      {"-2147483648", kValueInt, 0, "0"},  // the sign is split off first
      {"\"a+b;c\"", kValueStr, 0, "a+b;c"},
      {"\"ab\"cd", kValueStr, 0, "ab"},
      {"\" 42\"", kValueStr, 0, " 42"},
      {"\"42\"", kValueStr, 42, "42"},
      // comparisons: the left kind decides
      {"3<5", kValueInt, 1, "1"},
      {"5<=5", kValueInt, 1, "1"},
      {"5>=6", kValueInt, 0, "0"},
      {"2!=2", kValueInt, 0, "0"},
      {"\"abc\"==\"ABC\"", kValueInt, 1, "1"},
      {"s==\"ABC\"", kValueInt, 1, "1"},
      {"\"abc\"<\"ABD\"", kValueInt, 1, "1"},
      {"\"b\">\"A\"", kValueInt, 1, "1"},
      {"0==\"abc\"", kValueInt, 1, "1"},
      {"\"10\"<\"9\"", kValueInt, 1, "1"},
      {"10<\"9\"", kValueInt, 0, "0"},
      // logic wants exact ones
      {"2&&1", kValueInt, 0, "0"},
      {"1&&1", kValueInt, 1, "1"},
      {"0||1", kValueInt, 1, "1"},
      {"2||2", kValueInt, 0, "0"},
      // texts and mixed kinds
      {"s+1", kValueStr, 1, "abc1"},
      {"s+\"d\"", kValueStr, 0, "abcd"},
      {"n*2", kValueStr, 24, "24"},
      {"1+s", kValueInt, 1, "1abc"},
      {"\"a b\"+\"c\"", kValueStr, 0, "a bc"},
      // variables
      {"x", kValueInt, 4, "4"},
      {"X+y", kValueInt, 14, "410"},
      {"x+", kValueInt, 4, "4"},
      {kPoint + "|8", kValueInt, 15, "15"},
      {kData + "[2]^3", kValueInt, 5, "5"},
      {kData + "(2)", kValueInt, 6, "6"},
  };
  for (const auto& k : cases) {
    TValueRec r = c.Evaluate(k.expr, 0);
    // Compares all three parts of the result, since a right number can come with a wrong joined
    // text.
    EXPECT_EQ(r, (TValueRec{k.kind, k.value, k.text})) << k.expr;
  }
  // None of the cases may log, not even division by zero, overflow or the dropped operator in
  // "x+".
  EXPECT_TRUE(log.Take().empty());
  EXPECT_EQ(Get("x"), 4);
}

// A text variable stores the joined text and takes its number from that: "s=1+2" stores "12" with
// the number 12, not 3. A number variable takes the computed 3 and writes its text anew.
TEST_F(Calc, AssignmentStoresByTheTargetsType) {
  struct Case {
    std::string expr, var;
    TValueRec after;
  } cases[] = {
      {"x=5", "x", {kValueInt, 5, "5"}},
      {"x=1+2", "x", {kValueInt, 3, "3"}},
      {"s=1+2", "s", {kValueStr, 12, "12"}},
      {"s=s+\"!\"", "s", {kValueStr, 0, "12!"}},
      {"a[2,1]=9", "a[2,1]", {kValueInt, 9, "9"}},
      {"s=$FF", "s", {kValueStr, 0, "$FF"}},  // a literal keeps its spelling
  };
  // The order matters: "s=s+\"!\"" reads the "12" left by the case before it and so ends as "12!".
  for (const auto& k : cases) {
    // The assignment itself yields the number 1, whatever was stored; the stored value is read
    // back separately.
    EXPECT_EQ(c.Evaluate(k.expr, 0), (TValueRec{kValueInt, 1, "1"})) << k.expr;
    EXPECT_EQ(c.ReadVariable(k.var, 0), k.after) << k.expr;
  }
  EXPECT_TRUE(log.Take().empty());

  // Neither a number, a quoted text, a missing name nor an undeclared name can be a target. Each
  // gives one general error line, so "zz=1" does not log the undefined-variable line that reading
  // zz would.
  for (const char* bad : {"5=3", "\"a\"=1", "=3", "zz=1"}) {
    EXPECT_EQ(c.Evaluate(bad, 0).Kind, kValueError) << bad;
    EXPECT_EQ(log.Take(), std::vector<std::string>{kCalcError}) << bad;
  }
}

// A postfix step writes the variable as soon as its token is read and puts the new value into the
// expression, so "x++" on 4 gives 5. The checks build on each other: every line starts from the x
// and y the previous one left.
TEST_F(Calc, PostfixStepsHappenWhileTokenizing) {
  EXPECT_EQ(c.Evaluate("x++", 0).Int, 5);
  EXPECT_EQ(Get("x"), 5);
  EXPECT_EQ(c.Evaluate("++x", 0).Int, 5);  // two signs
  EXPECT_EQ(Get("x"), 5);
  EXPECT_EQ(c.Evaluate("x+++y", 0).Int, 16);  // x becomes 6 first
  // x goes from 6 to 7 before the sum is folded, so both operands read 7 and the result is 14.
  EXPECT_EQ(c.Evaluate("x++ + x", 0).Int, 14);
  EXPECT_EQ(Get("x"), 7);
  EXPECT_EQ(c.Evaluate("y--b", 0).Int, 9);  // b is dropped
  EXPECT_EQ(Get("y"), 9);
  EXPECT_EQ(c.Evaluate("0+(x++)", 0).Int, 8);     // inside a group, at fold time
  // The step brings x from 8 back to 7; multiplying by 0 keeps the index at 0 whatever x is.
  EXPECT_EQ(c.Evaluate("a[x--*0,0]", 0).Int, 0);  // inside an index
  EXPECT_EQ(Get("x"), 7);
  EXPECT_TRUE(log.Take().empty());

  // Even a quiet evaluation steps.
  c.SetReportErrors(false);
  // The unknown zz makes the whole expression fail, but the step on x has already been stored and
  // is not undone: x stays at 8.
  EXPECT_EQ(c.Evaluate("x++*zz", 0).Kind, kValueError);
  c.SetReportErrors(true);
  EXPECT_EQ(Get("x"), 8);
  EXPECT_TRUE(log.Take().empty());

  // "5--3" tries to assign to a number, which logs; the 3 is dropped.
  EXPECT_EQ(c.Evaluate("5--3", 0).Int, 5);
  // The error line appears although the evaluation succeeds with 5, so a logged line does not
  // prove a failed result.
  EXPECT_EQ(log.Take(), std::vector<std::string>{kCalcError});
}

// Lines are expected in the order the failure travels outwards: first the array or bracket
// message, then the name that could not be resolved, then the general calculation error.
TEST_F(Calc, FailuresAndTheirMessages) {
  struct Case {
    std::string expr;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"zz", {kUndefined + "zz", kCalcError}},
      {"(5)", {kUndefined + "(5)", kCalcError}},  // a lone group is not expanded
      {"(1+2)", {kUndefined + "(1+2)", kCalcError}},
      {"1+zz", {kUndefined + "zz", kCalcError}},
      {"\"a\"&&1", {kCalcError}},
      {"1||s", {kCalcError}},
      {"*", {kCalcError}},
      {"1+", {}},  // a dangling operator is dropped: this is the number 1
      {"(1+2", {Msg(u8"カッコが正しく閉じられていません"), kUndefined + "(1+2", kCalcError}},
      {"a[3,0]",
       {Msg(u8"範囲外の配列を読み込もうとしました:", "a"), kUndefined + "a[3,0]", kCalcError}},
      {"a[-1]",
       {Msg(u8"範囲外の配列を読み込もうとしました:", "a"), kUndefined + "a[-1]", kCalcError}},
      {"a[1,1,1,1,1]", {kUndefined + "a[1,1,1,1,1]", kCalcError}},
  };
  for (const auto& k : cases) {
    TValueRec r = c.Evaluate(k.expr, 0);
    // A case without lines is a success, except for the empty expression, which fails silently.
    EXPECT_EQ(r.Kind, k.lines.empty() && !k.expr.empty() ? kValueInt : kValueError) << k.expr;
    EXPECT_EQ(log.Take(), k.lines) << k.expr;

    c.SetReportErrors(false);
    // Turning the messages off must change nothing but the log: the second evaluation has to equal
    // the first in kind, number and text.
    EXPECT_EQ(c.Evaluate(k.expr, 0), r) << k.expr;
    EXPECT_TRUE(log.Take().empty()) << k.expr;
    c.SetReportErrors(true);
  }
}

// Parsed expressions are kept and run again: the same sequence of evaluations gives
// the same results, messages and variables with the cache as without it, while the
// variables the expressions read change between rounds.
TEST_F(Calc, KeptParsesActLikeFreshOnes) {
  // Holds its own copy of the variables the expressions use, with the same starting values, so the
  // side effects of one evaluator cannot reach the other.
  TVekCalculation fresh;
  fresh.SetExpressionCache(false);
  ASSERT_TRUE(fresh.Declare("x", "int", 0, kValueInt, kScopeGlobal, 255));
  ASSERT_TRUE(fresh.Declare("y", "int", 0, kValueInt, kScopeGlobal, 255));
  ASSERT_TRUE(fresh.Declare("s", "str", 0, kValueStr, kScopeGlobal, 255));
  ASSERT_TRUE(fresh.Declare("a[3,2]", "int", 0, kValueInt, kScopeGlobal, 255));
  fresh.WriteInt("x", 0, 4);
  fresh.WriteInt("y", 0, 10);
  fresh.WriteStr("s", 0, "abc");
  // Some of these change x, so one text meets different outcomes. "a[x-3,1]=x" writes a[1,1] while
  // x is 4, but x reaches 7 by the end of the first round; the next round then asks for a[4,1],
  // linear position 9 of 6, and has to fail in both evaluators.
  const std::vector<std::string> exprs = {
      "x+y*2", "(x+1)*(y-1)", "a[x-3,1]=x", "a[x-3,1]+1",   "s=s+x",   "s",
      "x=x+1", "zz",          "1+zz",       "a[x,0]",       "(1+2",    "\"q\"+x",
      "x++",   "y--+1",       "0+(x++)",    "a[1,1]=y",     "x==5&&1", "5=3",
      "$FF+x", "-x",          "x*-2",       "a[1,1,1,1,1]",
  };
  // The first round fills the cache and the later ones run from it. The report flag is set at the
  // end of a round, so only the last round is quiet, and the flag is on again after the loop.
  for (int round = 0; round < 3; ++round) {
    for (const std::string& e : exprs) {
      const TValueRec cached = c.Evaluate(e, 0);
      const std::vector<std::string> cachedLog = log.Take();
      const TValueRec plain = fresh.Evaluate(e, 0);
      EXPECT_EQ(cached, plain) << e << " round " << round;
      EXPECT_EQ(cachedLog, log.Take()) << e << " round " << round;
      for (const char* var : {"x", "y", "s", "a[1,1]", "a[2,1]"})
        EXPECT_EQ(c.ReadVariable(var, 0), fresh.ReadVariable(var, 0)) << e << " " << var;
      // Removes lines the variable reads may have added, so they are not counted for the next
      // expression.
      log.Take();
    }
    // Quiet rounds log nothing and still agree.
    c.SetReportErrors(round != 1);
    fresh.SetReportErrors(round != 1);
  }
}

// The entry for callers that read only the kind and the number gives Evaluate's kind,
// number, error lines and side effects, kept parse or not, with the Text left empty.
TEST_F(Calc, NoTextActsLikeEvaluate) {
  const std::vector<std::string> exprs = {
      "x+y*2",      "x=x+1",    "s=s+x",  "n+1",   "\"q\"+x", "s",     "zz",
      "1+zz",       "(1+2",     "x++",    "y--+1", "5=3",     "x<100", "s==\"ABC\"",
      "a[x-4,1]=y", "a[1,1]+1", "a[9,9]", "-x",    "",
  };
  // Both evaluators are switched to the same cache mode, so any difference comes from the entry
  // point and not from keeping parses.
  for (bool keep : {true, false}) {
    TVekCalculation other;
    other.SetExpressionCache(keep);
    c.SetExpressionCache(keep);
    ASSERT_TRUE(other.Declare("x", "int", 0, kValueInt, kScopeGlobal, 255));
    ASSERT_TRUE(other.Declare("y", "int", 0, kValueInt, kScopeGlobal, 255));
    ASSERT_TRUE(other.Declare("s", "str", 0, kValueStr, kScopeGlobal, 255));
    ASSERT_TRUE(other.Declare("n", "str", 0, kValueStr, kScopeGlobal, 255));
    ASSERT_TRUE(other.Declare("a[3,2]", "int", 0, kValueInt, kScopeGlobal, 255));
    // c keeps what the earlier pass did to its variables, so the new evaluator takes over the
    // current values instead of the fixture's starting ones.
    for (const char* var : {"x", "y", "s", "n", "a[1,1]"})
      ASSERT_TRUE(other.WriteVariable(var, 0, c.ReadVariable(var, 0))) << var;
    log.Take();
    for (int round = 0; round < 2; ++round) {
      for (const std::string& e : exprs) {
        const TValueRec full = c.Evaluate(e, 0);
        // Both evaluators write to the same log; it has to be taken here, before the second
        // evaluation adds its lines.
        const std::vector<std::string> fullLog = log.Take();
        const TValueRec bare = other.EvaluateNoText(e, 0);
        const std::string where =
            e + (keep ? " kept" : " fresh") + " round " + std::to_string(round);
        EXPECT_EQ(bare.Kind, full.Kind) << where;
        EXPECT_EQ(bare.Int, full.Int) << where;
        EXPECT_EQ(bare.Text, "") << where;
        EXPECT_EQ(log.Take(), fullLog) << where;
        for (const char* var : {"x", "y", "s", "n", "a[0,1]", "a[1,1]"})
          EXPECT_EQ(other.ReadVariable(var, 0), c.ReadVariable(var, 0)) << where << " " << var;
        log.Take();
      }
    }
  }
}

// A kept parse remembers where its variables were found and builds a number's text
// only when something reads it. The same texts evaluated again and again while
// variables are deleted, declared with another type, shadowed by locals, moved to
// another table or reloaded give what a first evaluation gives.
TEST_F(Calc, KeptParsesFollowTheStore) {
  const std::string range = Msg(u8"範囲外の配列を読み込もうとしました:", "w");
  // One step of a script played in order: change the store, evaluate at the given subroutine
  // level, then compare the result and the exact log lines. Later steps depend on what earlier
  // ones declared and stored.
  struct Step {
    std::function<void()> change;  // applied before the evaluation; may be empty
    std::string expr;
    int32_t level;
    TValueRec result;
    std::vector<std::string> lines = {};
  };
  // Returns the change instead of making it, because the steps are all built before the first one
  // runs. The arguments are captured by value since the outer call has ended by then.
  auto declare = [this](const char* name, const char* type, uint8_t kind, int scope) {
    return [=, this] { ASSERT_TRUE(c.Declare(name, type, 0, kind, scope, 255)); };
  };
  auto remove = [this](const char* name, int32_t level = 0) {
    return [=, this] { ASSERT_TRUE(c.Delete(name, level)); };
  };
  // Goes straight to the local table, because the evaluator's own Declare refuses a local whose
  // name already exists as a global, and that overlap is what the step needs.
  auto local = [this](const char* name, int32_t level) {
    return [=, this] {
      ASSERT_TRUE(c.LocalTable().Declare(name, "int", 1, 1, 1, 1, level, kValueInt, 255, 0));
    };
  };
  // The result of any successful assignment and of any comparison that holds.
  const TValueRec one{kValueInt, 1, "1"};
  const TValueRec failed = TValueRec::Error();
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      // A fresh store, with every parse of the first round kept.
      c.SystemTable().Clear();
      c.GlobalTable().Clear();
      c.LocalTable().Clear();
      SetUp();
    }
    TMemoryStream saved;
    // Built anew each round, because the save and load steps capture this round's stream by
    // reference. Some traces with x at 4: "w[x-2]" asks for element 2, which exists in w[3] but is
    // out of range once w is declared as w[2]. "x+8" is 12 with the text "48", so "n=x+8" stores
    // "48"; then "n==x+8" compares texts and holds, while "x+8==n" compares 12 with 48 and does
    // not.
    const Step steps[] = {
        {declare("v", "int", kValueInt, kScopeGlobal), "v=v+1", 0, one},
        {{}, "v", 0, {kValueInt, 1, "1"}},
        {{}, "v+1", 0, {kValueInt, 2, "11"}},
        // the same name again as a text
        {remove("v"), "v", 0, failed, {kUndefined + "v", kCalcError}},
        {declare("v", "str", kValueStr, kScopeGlobal), "v=v+1", 0, one},
        {{}, "v=v+1", 0, one},
        {{}, "v", 0, {kValueStr, 11, "11"}},
        {{}, "v+1", 0, {kValueStr, 12, "111"}},
        // a local of the same name one level down, and the global again above it
        {local("v", 1), "v=v+1", 1, one},
        {{}, "v", 1, {kValueInt, 1, "1"}},
        {{}, "v", 0, {kValueStr, 11, "11"}},
        {{}, "v", 1, {kValueInt, 1, "1"}},
        {[this] { c.LocalTable().DeleteAboveLevel(0); }, "v", 1, {kValueStr, 11, "11"}},
        // gone from every table, then found in the system table
        {remove("v"), "v=v+1", 0, failed, {kUndefined + "v", kCalcError}},
        {declare("v", "int", kValueInt, kScopeSystem), "v=v+1", 0, one},
        {{}, "v+1", 5, {kValueInt, 2, "11"}},
        // indices evaluated each time against an array declared again smaller
        {declare("w[3]", "int", kValueInt, kScopeGlobal), "w[x-2]=7", 0, one},
        {{}, "w[x-2]", 0, {kValueInt, 7, "7"}},
        {remove("w"), "w[x-2]", 0, failed, {kUndefined + "w[x-2]", kCalcError}},
        {declare("w[2]", "int", kValueInt, kScopeGlobal),
         "w[x-2]",
         0,
         failed,
         {range, kUndefined + "w[x-2]", kCalcError}},
        // the table saved, emptied and loaded again
        {[&] { ASSERT_TRUE(c.GlobalTable().SaveToStream(saved)); }, "x+1", 0, {kValueInt, 5, "41"}},
        {[this] { c.GlobalTable().Clear(); }, "x+1", 0, failed, {kUndefined + "x", kCalcError}},
        {[&] {
           // Loading starts at the stream's current position, so it is moved back to where the
           // saved table begins.
           saved.SetPosition(0);
           ASSERT_TRUE(c.GlobalTable().LoadFromStream(saved));
         },
         "x+1",
         0,
         {kValueInt, 5, "41"}},
        // numbers whose joined texts are read later: by a text variable, a comparison
        // of texts, another join
        {{}, "n=x+8", 0, one},
        {{}, "n", 0, {kValueStr, 48, "48"}},
        {{}, "n==x+8", 0, one},
        {{}, "n<x+9", 0, one},
        {{}, "x+8==n", 0, {kValueInt, 0, "0"}},
        {{}, "n=x+1+2", 0, one},
        {{}, "n", 0, {kValueStr, 412, "412"}},
        {{}, "n=x-1+2", 0, one},
        {{}, "n", 0, {kValueStr, 32, "32"}},
        {{}, "s+x+1", 0, {kValueStr, 5, "abc41"}},
        {{}, "1+2&3", 0, {kValueInt, 3, "123"}},
        {{}, "x*2+y", 0, {kValueInt, 18, "810"}},
        {{}, "y+x*2", 0, {kValueInt, 18, "108"}},
        {{}, "n=$10+1", 0, one},
        {{}, "n", 0, {kValueStr, 0, "$101"}},
        {{}, "n=007+x", 0, one},
        {{}, "n", 0, {kValueStr, 74, "0074"}},
    };
    for (const Step& k : steps) {
      if (k.change) k.change();
      // The second run meets the parse kept by the first with the store unchanged, and must give
      // the same result and the same lines. Comparisons contain '=' too, so "==" is told apart
      // from an assignment and still runs twice.
      for (int again = 0; again < 2; ++again) {
        // An assignment changes what it reads: it is run once.
        if (again == 1 && k.expr.find('=') != std::string::npos &&
            k.expr.find("==") == std::string::npos)
          break;
        EXPECT_EQ(c.Evaluate(k.expr, k.level), k.result) << k.expr << " round " << round;
        EXPECT_EQ(log.Take(), k.lines) << k.expr << " round " << round;
      }
    }
  }
}

// Limits on depth, on steps and on list length have to end in an ordinary error value. Without
// them such input could exhaust the call stack or run for a very long time.
TEST_F(Calc, DeepNestingFailsInsteadOfOverflowing) {
  std::string deep;
  for (int i = 0; i < 1000; ++i) deep += "0+(";
  deep += "1";
  deep += std::string(1000, ')');
  EXPECT_EQ(c.Evaluate(deep, 0).Kind, kValueError);

  std::string index = "x";
  for (int i = 0; i < 200; ++i) index = "a[" + index + "-x]";
  EXPECT_EQ(c.Evaluate(index, 0).Kind, kValueError);

  // Steps nested in indices multiply; the work is capped.
  std::string steps = "x";
  // Each turn wraps the text in another index whose value is itself stepped, starting from
  // "a[x++,0]" and ending twenty levels deep.
  for (int i = 0; i < 20; ++i) steps = "a[" + steps + "++,0]";
  EXPECT_EQ(c.Evaluate(steps + "++", 0).Kind, kValueError);
  log.Take();

  std::string ok = "1";  // 15 levels still fit the postfix list
  for (int i = 0; i < 15; ++i) ok = "0+(" + ok + ")";
  // The joined text gathers a zero per level, but the number is still 1.
  EXPECT_EQ(c.Evaluate(ok, 0).Int, 1);

  std::string many = "1";
  for (int i = 0; i < 20; ++i) many += "+1";  // 41 tokens: more than a list holds
  EXPECT_EQ(c.Evaluate(many, 0).Kind, kValueError);
  // The log was emptied before the fifteen-level case, so the single line also shows that this
  // case logged nothing.
  EXPECT_EQ(log.Take(), std::vector<std::string>{kCalcError});
}

TEST_F(Calc, ArraysAtEveryDimension) {
  // The last written size is D0 and the last written index i0.
  ASSERT_TRUE(c.Declare("v[5]", "int", 0, kValueInt, kScopeGlobal, 255));
  // Sizes are stored in reverse of how they are written: [2,3,4] becomes D0=4, D1=3, D2=2 and an
  // unused fourth size of 1, with 24 elements. The linear position is i0 + D0*(i1 + D1*(i2 +
  // D2*i3)), so c3[1,2,3] is 3 + 4*(2 + 3*1) = 23, the last element.
  ASSERT_TRUE(c.Declare("c3[2,3,4]", "str", 0, kValueStr, kScopeGlobal, 255));
  ASSERT_TRUE(c.Declare("c4[2,2,2,2]", "int", 0, kValueInt, kScopeGlobal, 255));
  ASSERT_TRUE(c.Declare("z[0,-3]", "int", 0, kValueInt, kScopeGlobal, 255));  // at least 1
  EXPECT_FALSE(c.Declare("f[1,1,1,1,1]", "int", 0, kValueInt, kScopeGlobal, 255));
  log.Take();
  // The product is 2 to the power 32, which would wrap to 0 in a 32-bit count, so the declaration
  // has to be refused with a message.
  EXPECT_FALSE(c.Declare("h[65536,65536]", "int", 0, kValueInt, kScopeGlobal, 255));
  EXPECT_EQ(log.Take(), std::vector<std::string>{Msg(u8"配列の大きさが不正です:", "h")});

  const TValue& g = c.GlobalTable();
  auto dims = [&](const char* name) {
    // Looks the item up without testing for a missing name or a missing array, so it may be used
    // only with arrays declared above.
    const auto& a = *g.Item(g.IndexOf(name, 0)).Array;
    return std::vector<int32_t>{a.D[0], a.D[1], a.D[2], a.D[3], a.Count};
  };
  EXPECT_EQ(dims("a"), (std::vector<int32_t>{2, 3, 1, 1, 6}));
  EXPECT_EQ(dims("v"), (std::vector<int32_t>{5, 1, 1, 1, 5}));
  EXPECT_EQ(dims("c3"), (std::vector<int32_t>{4, 3, 2, 1, 24}));
  EXPECT_EQ(dims("c4"), (std::vector<int32_t>{2, 2, 2, 2, 16}));
  EXPECT_EQ(dims("z"), (std::vector<int32_t>{1, 1, 1, 1, 1}));

  EXPECT_EQ(c.Evaluate("v[4]=44", 0).Int, 1);
  EXPECT_EQ(c.Evaluate("a[1+1,x-3]=21", 0).Int, 1);  // i1 = 2, i0 = 1: linear 5
  EXPECT_EQ(c.Evaluate("c3[1,2,3]=\"last\"", 0).Int, 1);
  EXPECT_EQ(c.Evaluate("c4[1,1,1,1]=15", 0).Int, 1);
  TValueRec out;
  ASSERT_TRUE(c.GlobalTable().Read("a", 1, 2, 0, 0, 0, out, false));
  EXPECT_EQ(out.Int, 21);
  // The table takes i0 first. Passing the whole linear position there, with the other indices 0,
  // reaches the same element as the written form.
  ASSERT_TRUE(c.GlobalTable().Read("c3", 23, 0, 0, 0, 0, out, false));
  EXPECT_EQ(out.Text, "last");
  ASSERT_TRUE(c.GlobalTable().Read("c4", 15, 0, 0, 0, 0, out, false));
  EXPECT_EQ(out.Int, 15);

  // Only the linear position is checked against the element count, not each index against its own
  // size: a[0,5] is position 5 + 2*0 and so reads the same 21 as a[2,1].
  struct Case {
    std::string expr;
    int32_t value;
  } reads[] = {
      {"v[4]", 44},   {"v(4)", 44},   {"a[2,1]", 21},      {"a[0,5]", 21},  // linear only
      {"a(2,1)", 21}, {"a[2][9]", 0}, {"c4[1,1,1,1]", 15}, {"a[2,1]+v[4]", 65},
  };
  for (const auto& r : reads) EXPECT_EQ(c.Evaluate(r.expr, 0).Int, r.value) << r.expr;
  EXPECT_EQ(c.Evaluate("c3[1,2,3]", 0).Text, "last");
  EXPECT_TRUE(log.Take().empty());

  // All three lie past the end: position 5 of 5, position 23 of 16, and position 6 of 6.
  for (const char* bad : {"v[5]", "c4[2,1,1,1]", "a[0,6]"}) {
    EXPECT_EQ(c.Evaluate(bad, 0).Kind, kValueError) << bad;
    log.Take();
    EXPECT_EQ(c.Evaluate(std::string(bad) + "=1", 0).Kind, kValueError) << bad;
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // first line begins with the write message, whatever name follows.
    EXPECT_EQ(log.Take()[0].rfind(Msg(u8"範囲外の配列に書き込もうとしました:"), 0), 0u);
  }

  // A single index is evaluated and written back as a number; with no index, or with more than
  // one, the bare name is returned.
  EXPECT_EQ(c.MakeElementName("img[1+1]", 0), "img[2]");
  EXPECT_EQ(c.MakeElementName("img", 0), "img");
  EXPECT_EQ(c.MakeElementName("img[1,2]", 0), "img");
}

// System and global variables are seen at every level, a local only at exactly the level it was
// declared for. The same local name may therefore exist at levels 1 and 2 with different types.
TEST_F(Calc, ScopesFollowTheSubroutineDepth) {
  ASSERT_TRUE(c.Declare("sv", "int", 0, kValueInt, kScopeSystem, 255));
  ASSERT_TRUE(c.Declare("loc", "int", 1, kValueInt, kScopeLocal, 255));
  ASSERT_TRUE(c.Declare("loc", "str", 2, kValueStr, kScopeLocal, 255));
  EXPECT_FALSE(c.Declare("x", "int", 1, kValueInt, kScopeLocal, 255));  // no shadowing
  EXPECT_FALSE(c.Declare("sv", "int", 0, kValueInt, kScopeGlobal, 255));
  EXPECT_FALSE(c.Declare("loc", "int", 1, kValueInt, kScopeLocal, 255));
  EXPECT_FALSE(c.Declare("w", "int", 0, kValueInt, kScopeNone, 255));
  EXPECT_FALSE(c.Declare("w", "int", 0, kValueInt, 4, 255));

  // An index in the name is ignored when looking for the scope, so "loc[3]" is found although loc
  // was declared without an array size.
  struct Case {
    const char* name;
    int32_t level;
    int scope;
  } scopes[] = {
      {"sv", 0, kScopeSystem}, {"sv", 3, kScopeSystem},    {"x", 2, kScopeGlobal},
      {"loc", 1, kScopeLocal}, {"loc[3]", 2, kScopeLocal}, {"loc", 0, kScopeNone},
      {"loc", 3, kScopeNone},  {"", 0, kScopeNone},        {"none", 0, kScopeNone},
  };
  for (const auto& s : scopes) EXPECT_EQ(c.FindScope(s.name, s.level), s.scope) << s.name;

  // Tables checked in order: local at the level, then global, then system.
  ASSERT_TRUE(c.LocalTable().Declare("dup", "int", 1, 1, 1, 1, 1, kValueInt, 255, 0));
  // Written to the tables directly, since Declare on the evaluator refuses a name that is already
  // visible in another scope.
  ASSERT_TRUE(c.GlobalTable().Declare("dup", "int", 1, 1, 1, 1, 0, kValueInt, 255, 0));
  ASSERT_TRUE(c.SystemTable().Declare("dup", "int", 1, 1, 1, 1, 0, kValueInt, 255, 0));
  EXPECT_EQ(c.FindScope("dup", 1), kScopeLocal);
  EXPECT_EQ(c.FindScope("dup", 0), kScopeGlobal);

  EXPECT_EQ(c.Evaluate("loc=5", 1).Int, 1);
  // At level 2 loc is a text, so the joined "23" is stored; the level 1 loc keeps its 5, and the
  // next line doubles that to 10 for sv.
  EXPECT_EQ(c.Evaluate("loc=2+3", 2).Int, 1);
  EXPECT_EQ(c.Evaluate("sv=loc*2", 1).Int, 1);
  EXPECT_EQ(c.ReadVariable("loc", 1), (TValueRec{kValueInt, 5, "5"}));
  EXPECT_EQ(c.ReadVariable("loc", 2), (TValueRec{kValueStr, 23, "23"}));
  EXPECT_EQ(c.ReadVariable("sv", 7).Int, 10);
  log.Take();
  EXPECT_EQ(c.Evaluate("loc", 0).Kind, kValueError);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{kUndefined + "loc", kCalcError}));
  EXPECT_FALSE(c.WriteInt("loc", 3, 1));  // not visible: false without a message
  EXPECT_TRUE(log.Take().empty());

  // Returning from depth 2 drops its locals.
  c.LocalTable().DeleteAboveLevel(1);
  EXPECT_EQ(c.FindScope("loc", 2), kScopeNone);
  // The bound itself is kept: deleting above level 1 leaves the level 1 local in place.
  EXPECT_EQ(c.FindScope("loc", 1), kScopeLocal);

  EXPECT_TRUE(c.Delete("loc", 1));
  EXPECT_TRUE(c.Delete("sv", 5));
  EXPECT_FALSE(c.Delete("sv", 0));
  EXPECT_FALSE(c.Delete("", 0));
  EXPECT_TRUE(log.Take().empty());
}

// The evaluator passes its switch on to all three tables, because range and lock messages come
// from them and would otherwise still appear in a quiet evaluation.
TEST_F(Calc, ReportFlagSwitchesAllTables) {
  c.SetReportErrors(false);
  EXPECT_FALSE(c.SystemTable().ReportErrors());
  EXPECT_FALSE(c.GlobalTable().ReportErrors());
  EXPECT_FALSE(c.LocalTable().ReportErrors());
  EXPECT_EQ(c.ReadVariable("nothing", 0).Kind, kValueError);
  // A name that is itself a number is read as that number, without any declared variable.
  EXPECT_EQ(c.ReadVariable("42", 0), (TValueRec{kValueInt, 42, "42"}));
  EXPECT_TRUE(log.Take().empty());
  c.SetReportErrors(true);
  EXPECT_TRUE(c.GlobalTable().ReportErrors());
}

// The return value says whether the text is a number at all; the value is a separate matter. A
// decimal that fits 64 bits but not 32 counts as a number with the value 0, and so does hex beyond
// 32 bits. Hex that fills all 32 bits is taken as a bit pattern, so $FF000000 is negative.
TEST(ScriptNumbers, LiteralReader) {
  struct Case {
    const char* text;
    bool number;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"-0", true, 0},
      {"+12", true, 12},
      {"2147483647", true, 2147483647},
      {"2147483648", true, 0},
      {"-2147483649", true, 0},
      {"99999999999999999999", false, 0},  // beyond 64 bits: not a number at all
      {"$7fffffff", true, 2147483647},
      {"$FF000000", true, -16777216},
      {"-$1", true, -1},
      {"0X1f", true, 31},
      {"$1FFFFFFFF", true, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"x1", false, 0},
      {" 1", false, 0},
  };
  for (const auto& k : cases) {
    // Starts at a value no case expects, so a zero result has to be written by the call and cannot
    // be left over.
    int32_t v = 12345;
    EXPECT_EQ(ScriptStrToInt(k.text, v), k.number) << k.text;
    if (k.number) {
      EXPECT_EQ(v, k.value) << k.text;
    }
  }
}

// Pushes beyond the capacity are dropped and do not overwrite: of the values 0 to 69 the first 64
// stay, so 63 is on top. Popping an empty stack gives the error value.
TEST(ValueStack, FullAndEmpty) {
  TValueStack s;
  for (int i = 0; i < 70; ++i) s.Push({kValueInt, i, {}});
  EXPECT_EQ(s.Count(), TValueStack::kSize);
  EXPECT_EQ(s.Pop().Int, 63);
  while (s.Count() > 0) s.Pop();
  EXPECT_EQ(s.Pop(), TValueRec::Error());
}

TEST(CalculationHooks, DeclaringAnObjectVariableCreatesItsObjects) {
  ErrorLogCapture log;
  std::vector<std::string> made;
  TVekCalculation c;
  // Called once for each element of the declared array; returning true reports that the object was
  // made.
  c.ObjectHooks().Create = [&](auto type, auto, auto element) {
    made.push_back(std::string(type) + ":" + std::string(element));
    return true;
  };
  ASSERT_TRUE(c.Declare("pic[1+1]", "img", 0, kValueObject, kScopeGlobal, 253));
  // The size expression is evaluated to 2 first, and elements are named with a comma before the
  // index, not with brackets. That name is also the text an object variable reads as.
  EXPECT_EQ(made, (std::vector<std::string>{"img:pic,0", "img:pic,1"}));
  EXPECT_EQ(c.Evaluate("pic[1]", 0), (TValueRec{kValueObject, 0, "pic,1"}));
  EXPECT_EQ(c.Evaluate("pic[1]==\"PIC,1\"", 0).Int, 1);
  EXPECT_EQ(c.Evaluate("pic[0]=\"other\"", 0).Kind, kValueError);  // not writable
  // Only the first line is checked: the table's lock message comes before anything the failed
  // evaluation adds.
  EXPECT_EQ(log.Take().front(), Msg(u8"変数に書き込みロックがかかっています:", "pic"));
}

// The guard must remember the setting it found and not simply switch messages on at the end.
// Otherwise the end of an inner guard would make the rest of the outer scope report errors.
TEST_F(Calc, QuietErrorsRestoresTheSettingItFound) {
  {
    TQuietErrors quiet(c);
    EXPECT_EQ(c.Evaluate("zz", 0).Kind, kValueError);
    { TQuietErrors inner(c); }
    EXPECT_FALSE(c.ReportErrors());  // the inner scope gives back "off", not "on"
    EXPECT_EQ(c.Evaluate("1+zz", 0).Kind, kValueError);
  }
  EXPECT_TRUE(log.Take().empty());
  EXPECT_TRUE(c.ReportErrors());
  EXPECT_EQ(c.Evaluate("zz", 0).Kind, kValueError);
  EXPECT_EQ(log.Take(), (std::vector<std::string>{kUndefined + "zz", kCalcError}));

  // Leaving by an exception restores it too.
  try {
    TQuietErrors quiet(c);
    throw std::runtime_error("leaves the scope");
  } catch (const std::runtime_error&) {
  }
  // Unwinding runs the guard's destructor before the handler is entered, so the setting is back by
  // this point.
  EXPECT_TRUE(c.ReportErrors());

  c.SetReportErrors(false);
  { TQuietErrors quiet(c); }
  // Starting from "off", the guard has to leave it off.
  EXPECT_FALSE(c.ReportErrors());
  c.SetReportErrors(true);
}

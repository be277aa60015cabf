// The object-less commands: declarations, evaluation, scope, text functions, regular
// expressions and the commands that start a wait, with their results and messages.
// Statements are written in UTF-8 here and run as Shift-JIS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uBregExpLib.h"
#include "platform/Sjis.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"

namespace vek {
namespace {

using Lines = std::vector<std::string>;

// Runs one statement and answers the lines it logged (UTF-8, without the prefix and
// the position line), leaving the error state clear for the next.
Lines Exec(TScriptRunner& r, std::string_view utf8Statement) {
  // An empty answer means the statement ran without logging anything, which is why so many checks
  // below compare with Lines{}.
  return r.ExecLogged(utf8Statement);
}

std::string ResultStr(TScriptRunner& r) {
  // The text commands leave their answer in this variable, and each one overwrites it, so read it
  // before running the next statement.
  return r.Str("ResultStr");
}

// Records the object hooks' creations as "type:var".
struct THookLog {
  // The hook keeps a pointer to this log, so the log must stay in place and alive while r still
  // runs statements that create objects.
  explicit THookLog(TScriptRunner& r) {
    r.Script().Calculation().ObjectHooks().Create = [this](std::string_view type,
                                                           std::string_view var, std::string_view) {
      // The hook is called once per array element, so "\var,img,pic[3]" leaves three equal
      // entries.
      created.push_back(std::string(type) + ":" + std::string(var));
      return true;
    };
  }
  Lines created;
};

// ---- declarations, del, cal, vexs ----

TEST(GeneralCommands, DeclarationsByTypeAndScope) {
  struct Case {
    const char* statement;
    const char* name;
    // As the cases show, \vexs answers 3 for a \var name, 2 for \gvar, 1 for \svar and 0 for a
    // name that does not exist.
    int scope;  // vexs after the statement
    Lines errors;
    Lines created;
  };
  // The message ends with the type word as written. It is also what a known type gives when no
  // usable name follows, so "\var,int" reports "int".
  const std::string noObject = "指定されたオブジェクトは生成出来ません：";
  const Case cases[] = {
      {"\\var,int,a,b[10]", "b", 3, {}, {}},
      {"\\var,INT,変数", "変数", 3, {}, {}},
      {"\\gvar,str,g", "g", 2, {}, {}},
      {"\\svar,int,s", "s", 1, {}, {}},
      {"\\var,img,pic[3]", "pic", 3, {}, {"img:pic", "img:pic", "img:pic"}},
      {"\\gvar,sbtn,sb", "sb", 2, {}, {"sbtn:sb"}},
      {"\\svar,img,sysimg", "sysimg", 0, {noObject + "img"}, {}},
      {"\\var,float,f", "f", 0, {noObject + "float"}, {}},
      {"\\var,整数,k", "k", 0, {noObject + "整数"}, {}},
      {"\\var,int", "", 0, {noObject + "int"}, {}},
      {"\\var,str,,", "", 0, {noObject + "str"}, {}},
  };
  for (const Case& c : cases) {
    // A new runner for each case keeps names declared by one case from being found by the next.
    TScriptRunner r;
    THookLog hooks(r);
    EXPECT_EQ(Exec(r, c.statement), c.errors) << c.statement;
    EXPECT_EQ(hooks.created, c.created) << c.statement;
    // Cases without a name have nothing to look up, so only their messages and creations are
    // checked.
    if (*c.name) {
      Exec(r, std::string("\\vexs,") + c.name);
      EXPECT_EQ(r.Int("ResultInt"), c.scope) << c.statement;
    }
  }
}

TEST(GeneralCommands, DeclaredShapesAndPermissions) {
  TScriptRunner r;
  THookLog hooks(r);
  EXPECT_EQ(Exec(r, "\\var,int,a,b[10]"), Lines{});
  // Arguments are evaluated from left to right: a becomes 4 first, so b[9], the last of the ten
  // elements, becomes 8.
  EXPECT_EQ(Exec(r, "\\cal,a=4,b[9]=a*2"), Lines{});
  EXPECT_EQ(r.Int("b[9]"), 8);
  EXPECT_FALSE(Exec(r, "\\cal,b[10]=1").empty());  // past the ten elements
  // Object variables are read and deleted but never assigned.
  EXPECT_EQ(Exec(r, "\\var,msg,win"), Lines{});
  EXPECT_EQ(r.Value("win").Kind, kValueObject);
  EXPECT_FALSE(Exec(r, "\\cal,win=1").empty());
  EXPECT_EQ(Exec(r, "\\del,win,nothing,a"), Lines{});  // a missing name is silent
  Exec(r, "\\vexs,win");
  EXPECT_EQ(r.Int("ResultInt"), 0);
  Exec(r, "\\vexs,a");
  EXPECT_EQ(r.Int("ResultInt"), 0);
  // b was not in the \del list, so it must still be found after its neighbours are gone.
  Exec(r, "\\vexs,b");
  EXPECT_EQ(r.Int("ResultInt"), 3);
}

TEST(GeneralCommands, LocalsOfAnOuterLevelAreNotVisible) {
  TScriptRunner r;
  Exec(r, "\\var,int,outer");
  // Setting the depth by hand takes the place of a real subroutine call; locals are looked up by
  // the level they were declared at.
  r.Script().SubDepth = 1;
  Exec(r, "\\vexs,outer");
  EXPECT_EQ(r.Int("ResultInt"), 0);
  Exec(r, "\\var,int,outer");  // a new one at this level
  // \vexs also accepts a name with an index, and answers for the variable itself.
  Exec(r, "\\vexs,outer[0]");
  EXPECT_EQ(r.Int("ResultInt"), 3);
  // The built-in result variables report the same scope as a \gvar name.
  Exec(r, "\\vexs,ResultStr");
  EXPECT_EQ(r.Int("ResultInt"), 2);
}

TEST(GeneralCommands, CalculationFailuresNameTheArgument) {
  TScriptRunner r;
  Exec(r, "\\var,str,t");
  EXPECT_EQ(Exec(r, "\\cal,t=\"かな\"+\"漢字\""), Lines{});
  EXPECT_EQ(r.Str("t"), "かな漢字");
  // The evaluator logs its own line; the command adds one per failing argument and
  // still evaluates the others.
  Lines errors = Exec(r, "\\cal,無い+1,t=\"後\",未定義");
  // The number of lines the evaluator adds is left open; only the command's own line for each
  // failing argument is counted exactly.
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "計算に失敗しました：無い+1"), 1);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), "計算に失敗しました：未定義"), 1);
  // The assignment between the two failing arguments still took effect, so one failure does not
  // end the argument list.
  EXPECT_EQ(r.Str("t"), "後");
}

TEST(GeneralCommands, ErrorsCarryTheirPositionInAScript) {
  TScriptRunner r;
  // The failing \cal is the second statement on the third line. The first one there has already
  // set n to 1, and the one on the fourth line would set it to 2.
  r.AddScript("main.s", "@@TOP\n\\var,int,n\n\\cal,n=1\\cal,n=(\n\\cal,n=2\n");
  ASSERT_TRUE(r.Start("main.s"));
  r.Run();
  const Lines errors = r.Errors();
  ASSERT_GE(errors.size(), 2u);
  // Errors() keeps the prefixes that Exec strips. The message comes right before its position, so
  // these are the last two entries.
  EXPECT_EQ(errors[errors.size() - 2], "[ERROR]:計算に失敗しました：n=(");
  // Searching backwards from 0 can only match at the start, so this is a prefix test; whatever
  // follows the line number is left open. The label is reported in lower case.
  EXPECT_EQ(errors.back().rfind("[位置]:main.s @@top(3行", 0), 0u) << errors.back();
  EXPECT_EQ(r.Int("n"), 1);  // the loop stopped at the error
}

// ---- scope and swap ----

TEST(GeneralCommands, ScopeSlotsTakeObjectsOnly) {
  TScriptRunner r;
  THookLog hooks(r);
  Exec(r, "\\var,img,a,b");
  Exec(r, "\\var,int,n");
  const std::string a = r.Str("a"), b = r.Str("b");
  // Empty names would equal empty scope slots, and the comparisons below would then prove nothing.
  ASSERT_FALSE(a.empty());

  EXPECT_EQ(Exec(r, "\\scp,a,b"), Lines{});
  // Scope holds Shift-JIS while r.Str answers UTF-8, so the slot is converted before comparing.
  EXPECT_EQ(SjisToUtf8(r.Script().Scope[0]), a);
  EXPECT_EQ(SjisToUtf8(r.Script().Scope[1]), b);

  // A refused argument empties its own slot but does not shift or stop the others: b still lands
  // in slot 1.
  EXPECT_EQ(Exec(r, "\\scp,n,b"), Lines{"オブジェクト型以外の変数はスコープ出来ません：n"});
  EXPECT_EQ(r.Script().Scope[0], "");
  EXPECT_EQ(SjisToUtf8(r.Script().Scope[1]), b);

  EXPECT_EQ(Exec(r, "\\scp"), Lines{});
  // Without arguments the scope goes back to its default, "sys" in the first slot and nothing in
  // the second.
  EXPECT_EQ(r.Script().Scope[0], "sys");
  EXPECT_EQ(r.Script().Scope[1], "");

  // Arguments past the sixteen slots are left out.
  std::string many = "\\scp";
  for (int i = 0; i < 20; ++i) many += ",a";
  EXPECT_EQ(Exec(r, many), Lines{});
  for (const std::string& slot : r.Script().Scope) EXPECT_EQ(SjisToUtf8(slot), a);
}

// A registry that records each pair it is asked to swap, in Shift-JIS, and answers whatever the
// test has set, so both outcomes can be driven.
struct TSwapRegistry : IVekRegistry {
  bool Swap(std::string_view a, std::string_view b) override {
    swaps.push_back(std::string(a) + "/" + std::string(b));
    return answer;
  }
  Lines swaps;
  bool answer = true;
};

TEST(GeneralCommands, SwapNeedsTwoObjects) {
  TScriptRunner r;
  TSwapRegistry* registry = nullptr;
  // The maker has to be set before Initialize, which calls it. Ownership of the registry moves
  // into the components; the raw pointer kept here is valid only while the script holds them.
  r.Script().SetComponentMaker([&registry](IVekScriptSound*) {
    TVekScriptComponents c;
    auto objects = std::make_unique<TSwapRegistry>();
    registry = objects.get();
    c.Objects = std::move(objects);
    return c;
  });
  ASSERT_TRUE(r.Script().Initialize(nullptr, nullptr));
  ASSERT_NE(registry, nullptr);
  THookLog hooks(r);
  Exec(r, "\\var,img,左,右");
  const std::string left = r.Str("左"), right = r.Str("右");

  EXPECT_EQ(Exec(r, "\\swap,左,右"), Lines{});
  // The registry receives the values of the object variables, not the names of the variables
  // written in the statement.
  EXPECT_EQ(registry->swaps, Lines{Utf8ToSjis(left) + "/" + Utf8ToSjis(right)});

  registry->swaps.clear();
  // Both arguments are checked before giving up, so two messages appear, each quoting the argument
  // as written, and the registry is not called.
  EXPECT_EQ(Exec(r, "\\swap,1,\"x\""),
            (Lines{"オブジェクト型を渡してください:1", "オブジェクト型を渡してください:\"x\""}));
  EXPECT_TRUE(registry->swaps.empty());

  registry->answer = false;
  // This message quotes the words of the statement, not the object names that were passed to the
  // registry.
  EXPECT_EQ(Exec(r, "\\swap,左,右"), Lines{"オブジェクトのスワップに失敗しました:左/右"});
}

// ---- text functions ----

TEST(GeneralCommands, TextFunctions) {
  struct Case {
    const char* statement;
    const char* result;  // ResultStr, or ResultInt as text for pos
  };
  // \rep ignores the case of letters, full-width ones too, and does not search its own output:
  // "aaa" with a to aa gives six letters. \copy counts bytes from 1, so い in "あいう" starts at 3; a
  // start below 1 counts as 1, and a length past the end is cut. \trim removes half-width spaces
  // but keeps the full-width one.
  const Case cases[] = {
      {"\\rep,\"ABCabc\",\"b\",\"x\"", "AxCaxc"},
      {"\\rep,\"あいあい\",\"い\",\"ウエ\"", "あウエあウエ"},
      {"\\rep,\"ＡＢｂ\",\"Ｂ\",\"x\"", "Ａxx"},
      {"\\rep,\"ヂa\",\"a\",\"x\"", "ヂx"},  // the trail byte of ヂ is "a"
      {"\\rep,\"abc\",\"\",\"x\"", "abc"},
      {"\\rep,\"aaa\",\"a\",\"aa\"", "aaaaaa"},
      {"\\copy,\"abc\",0,2", "ab"},
      {"\\copy,\"あいう\",3,2", "い"},
      {"\\copy,\"abc\",2,100", "bc"},
      {"\\copy,\"abc\",-5,1", "a"},
      {"\\copy,\"abc\",4,1", ""},
      {"\\copy,\"abc\",1,-1", ""},
      {"\\trim,\"  全角　 \"", "全角　"},
      {"\\trim,\"   \"", ""},
      {"\\crc,\"abc\"", "11ED"},
  };
  for (const Case& c : cases) {
    TScriptRunner r;
    EXPECT_EQ(Exec(r, c.statement), Lines{}) << c.statement;
    EXPECT_EQ(ResultStr(r), c.result) << c.statement;
  }
}

TEST(GeneralCommands, ReplaceNeverSplitsACharacter) {
  // A lone lead byte as the search text would otherwise cut ア from its trail byte.
  TScriptRunner r;
  const std::string text = Utf8ToSjis("アイ");
  // The statement is run directly in Shift-JIS because a lone lead byte is not valid UTF-8 and
  // could not go through Exec.
  r.Script().ExecuteStatement("\\rep,\"" + text + "\",\"\x83\",\"x\"");
  EXPECT_EQ(r.Script().Calculation().ReadVariable("ResultStr", 0).Text, text);
}

TEST(GeneralCommands, TrimDropsControlCharacters) {
  TScriptRunner r;
  // Control characters and spaces may be mixed at either end; both kinds are removed until text is
  // reached.
  Exec(r, "\\trim,\"\t\x01 かな \r\"");
  EXPECT_EQ(ResultStr(r), "かな");
}

TEST(GeneralCommands, PositionsAreBytesOnCharacterBoundaries) {
  struct Case {
    const char* part;
    const char* text;
    int position;
  };
  // Positions count from 1, and 0 means not found. Each kana takes two bytes, so う in "あいう" is at
  // 5. An empty part is never found, and unlike \rep the search tells capitals from small letters.
  const Case cases[] = {
      {"c", "abc", 3}, {"う", "あいう", 5}, {"a", "ヂa", 3},    {"a", "ヂ", 0},
      {"", "abc", 0},  {"x", "", 0},        {"abcd", "abc", 0}, {"B", "abc", 0},  // case counts
  };
  for (const Case& c : cases) {
    TScriptRunner r;
    Exec(r, std::string("\\pos,\"") + c.part + "\",\"" + c.text + "\"");
    EXPECT_EQ(r.Int("ResultInt"), c.position) << c.part << " in " << c.text;
  }
  // A backslash is the trail byte of ソ: it is not found inside it.
  TScriptRunner r;
  r.Script().ExecuteStatement("\\pos,\"\\\"," + Utf8ToSjis("\"ソ\""));
  EXPECT_EQ(r.Int("ResultInt"), 0);
  r.Script().ExecuteStatement("\\pos,\"\\\"," + Utf8ToSjis("\"ソ\\\""));
  // ソ fills bytes 1 and 2, so the real backslash after it is at 3.
  EXPECT_EQ(r.Int("ResultInt"), 3);
}

TEST(GeneralCommands, FormatTakesOneValue) {
  struct Case {
    const char* format;
    const char* value;
    const char* result;
  };
  // Precision pads digits and leaves out the sign: "%.3d" of -5 is "-005". Width is applied
  // afterwards, so "%5.2d" of 3 is three spaces and "03". Hex digits come out in capitals for x as
  // well as X. An index before the colon may only be 0, the one value there is. Text widths count
  // bytes: "あい" takes four, so "%6s" adds two spaces, and "%.3s" keeps one character because a
  // third byte would split the next.
  const Case cases[] = {
      {"%5.2d", "3", "   03"},
      {"%-4d|", "7", "7   |"},
      {"%.3d", "-5", "-005"},
      {"%d", "-2147483647-1", "-2147483648"},
      {"%u", "-1", "4294967295"},
      {"%x", "255", "FF"},
      {"%4.3X", "10", " 00A"},
      {"%D件", "12", "12件"},
      {"%0:d-%%", "5", "5-%"},
      {"値：%s。", "\"かな\"", "値：かな。"},
      {"[%6s]", "\"あい\"", "[  あい]"},
      {"[%-6s]", "\"あい\"", "[あい  ]"},
      {"%.3s", "\"あい\"", "あ"},  // a cut keeps characters whole
      {"%%", "0", "%"},
      {"前後", "1", "前後"},
      // Formats that do not fit the value give nothing.
      {"%s", "1", ""},
      {"%d", "\"12\"", ""},
      {"%d %d", "1", ""},
      {"%1:d", "5", ""},
      {"%*d", "5", ""},
      {"%f", "1", ""},
      {"%n", "1", ""},
      {"%p", "1", ""},
      {"%e", "1", ""},
      {"%y", "1", ""},
      {"abc%", "1", ""},
      {"%99999999d", "1", ""},
      {"%d", "", ""},
  };
  for (const Case& c : cases) {
    TScriptRunner r;
    // A marker left in the result variable tells a result that was cleared from one that was never
    // written.
    r.Script().SetStrVar("ResultStr", 0, "unchanged");
    EXPECT_EQ(Exec(r, std::string("\\fmt,\"") + c.format + "\"," + c.value), Lines{}) << c.format;
    EXPECT_EQ(ResultStr(r), c.result) << c.format << " with " << c.value;
  }
}

TEST(GeneralCommands, FormatResultsAreBounded) {
  TScriptRunner r;
  std::string format;
  // Each field is 65536 characters wide, so twenty of them would make 1310720. The whole result is
  // refused, not cut short.
  for (int i = 0; i < 20; ++i) format += "%0:65536d";
  Exec(r, "\\fmt,\"" + format + "\",1");
  EXPECT_EQ(ResultStr(r), "");
  Exec(r, "\\fmt,\"%0:65536d%0:d\",1");
  // One field of 65536 and a single digit make 65537, which is still accepted, so the limit
  // applies to the total and lies above this.
  EXPECT_EQ(ResultStr(r).size(), 65537u);
}

TEST(GeneralCommands, CodeRoundTripsAnyText) {
  TScriptRunner r;
  Exec(r, "\\var,str,plain,coded");
  for (const char* text : {"秘密のテキスト", "a", "", "カナ,\"引用\""}) {
    // The text is written straight into the variable because quotes and commas inside it would
    // change how a statement is split.
    r.Script().Calculation().WriteStr("plain", 0, Utf8ToSjis(text));
    Exec(r, "\\code,0,plain");
    const std::string coded = ResultStr(r);
    // Each Shift-JIS byte becomes two hex digits, so empty text gives an empty code.
    EXPECT_EQ(coded.size(), Utf8ToSjis(text).size() * 2) << text;
    EXPECT_EQ(coded.find_first_not_of("0123456789ABCDEF"), std::string::npos) << coded;
    // The code is moved to its own variable first, as decoding writes its answer over ResultStr.
    Exec(r, "\\cal,coded=ResultStr");
    Exec(r, "\\code,1,coded");
    EXPECT_EQ(ResultStr(r), text);
  }
  // Scrambled, not only hex-coded.
  Exec(r, "\\code,0,\"abc\"");
  // The bytes of "abc" are 61 62 63 in hex; this value is the same bytes with the two digits of
  // each swapped.
  EXPECT_NE(ResultStr(r), "162636");
  // Text that is not hex decodes to something, never a crash.
  EXPECT_EQ(Exec(r, "\\code,1,\"XYZ\""), Lines{});
}

TEST(GeneralCommands, DivideServesEveryNameWord) {
  TScriptRunner r;
  // There are more elements than names used below, so p[30] can be read to show that nothing was
  // written past the last name.
  Exec(r, "\\var,str,p[40]");
  Exec(r, "\\var,str,x,y,z");
  EXPECT_EQ(Exec(r, "\\div,\",\",\"a,b\",x,y,z"), Lines{});
  EXPECT_EQ(r.Str("x"), "a");
  EXPECT_EQ(r.Str("y"), "b");
  // Two pieces for three names: the name left without a piece reads as empty.
  EXPECT_EQ(r.Str("z"), "");

  // Quotes and brackets hold their separators; an empty name word skips its piece.
  Exec(r, "\\var,str,src");
  r.Script().Calculation().WriteStr("src", 0, Utf8ToSjis("あ/\"い/う\"/(え/お)"));
  Exec(r, "\\div,\"/\",src,x,y,z");
  EXPECT_EQ(r.Str("x"), "あ");
  EXPECT_EQ(r.Str("y"), "\"い/う\"");
  EXPECT_EQ(r.Str("z"), "(え/お)");
  Exec(r, "\\cal,y=\"kept\"");
  // The empty name word still uses up its piece: "2" is dropped, y keeps its value and z gets "3".
  Exec(r, "\\div,\"/\",\"1/2/3\",x,,z");
  EXPECT_EQ(r.Str("x"), "1");
  EXPECT_EQ(r.Str("y"), "kept");
  EXPECT_EQ(r.Str("z"), "3");

  // More pieces than a statement has words: every name still gets its own.
  std::string text, names;
  // Forty pieces meet thirty names, so pieces 30 to 39 have nowhere to go and are left out.
  for (int i = 0; i < 40; ++i) text += (i ? "," : "") + std::to_string(i);
  for (int i = 0; i < 30; ++i) names += ",p[" + std::to_string(i) + "]";
  EXPECT_EQ(Exec(r, "\\div,\",\",\"" + text + "\"" + names), Lines{});
  EXPECT_EQ(r.Str("p[0]"), "0");
  EXPECT_EQ(r.Str("p[29]"), "29");
  EXPECT_EQ(r.Str("p[30]"), "");
}

// Loads the regular expression library before each test and frees it after. Each test gets a new
// runner, but the cases within one test share it.
class RegExpCommands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadBRegExpDLL("DLL\\BREGEXP.dll")); }
  void TearDown() override { FreeBRegExpDLL(); }
  TScriptRunner r;
};

TEST_F(RegExpCommands, SubstituteAndTranslate) {
  struct Case {
    const char* statement;
    const char* result;
  };
  // A pattern that matches nothing gives the text back as it was. The last pattern is held by
  // round brackets in place of quotes, and that outer pair is not part of it.
  const Case cases[] = {
      {"\\bsub,\"s/b/x/g\",\"abcb\"", "axcx"},
      {"\\bsub,\"s/い/イ/g\",\"あいうい\"", "あイうイ"},
      {"\\bsub,\"s/q/x/\",\"abc\"", "abc"},
      {"\\btra,\"tr/a-c/A-C/\",\"abcd\"", "ABCd"},
      {"\\bsub,(s/(\\d+)/<$1>/),\"a12b\"", "a<12>b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exec(r, c.statement), Lines{}) << c.statement;
    EXPECT_EQ(ResultStr(r), c.result) << c.statement;
  }
}

TEST_F(RegExpCommands, MatchesFillTheNamedVariables) {
  Exec(r, "\\var,str,m0,m1,m2,m3");
  // The marker values show which variables a later match has written to.
  Exec(r, "\\cal,m1=\"kept\",m3=\"kept\"");
  for (const char* command : {"bmat", "bspl"}) {
    // The name words take the whole match first and then the groups in order: m0 gets "ab-カナ", the
    // empty word skips "ab", and m2 gets "カナ". Both commands must fill them alike.
    EXPECT_EQ(Exec(r, std::string("\\") + command +
                          ",\"m/([a-z]+)-(かな|カナ)/\",\"前 ab-カナ 後\",m0,,m2"),
              Lines{});
    EXPECT_EQ(r.Str("m0"), "ab-カナ") << command;
    EXPECT_EQ(r.Str("m1"), "kept") << command;  // its name word is empty
    EXPECT_EQ(r.Str("m2"), "カナ") << command;
  }
  // More name words than matches: the rest keep their values.
  Exec(r, "\\bmat,\"m/b/\",\"abc\",m0,m1,m2,m3");
  EXPECT_EQ(r.Str("m0"), "b");
  EXPECT_EQ(r.Str("m3"), "kept");
  // No match writes nothing.
  Exec(r, "\\bmat,\"m/z/\",\"abc\",m0");
  EXPECT_EQ(r.Str("m0"), "b");
}

TEST(GeneralCommands, QuietEvaluationWithDefaults) {
  struct Case {
    const char* statement;
    const char* var;
    const char* result;
  };
  // The second argument is used when the first is empty, cannot be evaluated or, for \fint, is
  // text that is no number: "12" gives 12 but "ab" gives 5. \fstr turns a number into text, so 1+2
  // gives "3".
  const Case cases[] = {
      {"\\fint,無い*2,7", "ResultInt", "7"},
      {"\\fint,未定義,-3", "ResultInt", "-3"},
      {"\\fint,\"12\",5", "ResultInt", "12"},
      {"\\fint,\"ab\",5", "ResultInt", "5"},
      {"\\fint,2*3,5", "ResultInt", "6"},
      {"\\fint,,9", "ResultInt", "9"},
      {"\\fstr,未定義,\"既定\"", "ResultStr", "既定"},
      {"\\fstr,\"文字\",\"既定\"", "ResultStr", "文字"},
      {"\\fstr,1+2,\"既定\"", "ResultStr", "3"},
  };
  for (const Case& c : cases) {
    TScriptRunner r;
    // The same unknown names make \cal log an error; here nothing may be logged, since the default
    // is the answer.
    EXPECT_EQ(Exec(r, c.statement), Lines{}) << c.statement;
    EXPECT_EQ(r.Str(c.var), c.result) << c.statement;
  }
}

TEST(GeneralCommands, FileExistence) {
  TScriptRunner r;
  // The file is stored under "Data" and asked for under "data", so the lookup has to ignore case.
  r.Game().WriteLoose(Utf8ToSjis("Data\\画像.png"), "x");
  r.AddScript("main.s", "@@TOP\n\\put,1\n");
  ASSERT_TRUE(r.Start("main.s")) << r.Errors()[0];
  struct Case {
    const char* name;
    int found;
  };
  // Paths that climb out of the folder, absolute paths and an empty name all answer 0, without a
  // check on what lies there.
  const Case cases[] = {
      {"data\\画像.png", 1}, {"main.s", 1},      {"Data\\無い.png", 0},
      {"..\\secret", 0},     {"/etc/passwd", 0}, {"", 0},
  };
  for (const Case& c : cases) {
    r.Script().ExecuteStatement("\\fexs,\"" + Utf8ToSjis(c.name) + "\"");
    EXPECT_EQ(r.Int("ResultInt"), c.found) << c.name;
  }
}

TEST(GeneralCommands, NoOpsAndUnknownWords) {
  TScriptRunner r;
  for (const char* statement : {"\\ddlg,1,2", "\\dbrk", "\\dout,\"x\""})
    EXPECT_EQ(Exec(r, statement), Lines{}) << statement;
  TWordList words;
  // An unknown code answers false, which lets a caller tell that the family has no such command.
  EXPECT_FALSE(r.Script().RunFamily(kObjNone, TVekScript::CommandCode("zzz"), words, nullptr));
  // CommandCode lower-cases the word, so DOUT and dout give the same code. An empty word list is
  // accepted here.
  EXPECT_TRUE(r.Script().RunFamily(kObjNone, TVekScript::CommandCode("DOUT"), words, nullptr));
}

// ---- the commands that start a wait ----

struct TTrackSound : IVekScriptSound {
  // Tracks are numbered 0 to 3. \sndt brings a number outside that range to the nearest end, so 99
  // becomes 3 and -1 becomes 0, while \wav starts no wait for one.
  int32_t TrackCount() const override { return 4; }
};

class WaitCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and AutoDelay are shared by the whole process, so they are saved here and put back
    // in TearDown; otherwise later tests would run with these values.
    settings_ = Settings();
    Settings().AutoPlayClickTime = 300;
    Settings().Skipping = 0;
    // The script is handed a pointer to sound_, which is declared before r and therefore destroyed
    // after it.
    ASSERT_TRUE(r.Script().Initialize(&sound_, nullptr));
  }
  void TearDown() override {
    Settings() = settings_;
    AutoDelay() = 0;
  }
  // Every field a wait command may set, to a value none of them sets.
  void Scramble() {
    TVekScript& s = r.Script();
    s.WaitState = kWaitNone;
    s.WaitCounter = s.ClickCounter = 77;
    s.TimeTarget = s.SoundTimeTarget = s.StopwatchMs = 77;
    s.WaveChannel = s.SoundTimeChannel = 77;
    s.TimeOutLabel = "@@old";
    s.DrawDelay = 0;
    // This one is not 77 because \clk adds to it: 5 plus the 300 of AutoPlayClickTime gives the
    // 305 expected below.
    AutoDelay() = 5;
    r.Script().SetIntVar("ResultClkInt", 0, 77);
  }
  TTrackSound sound_;
  TSystemData settings_;
  TScriptRunner r;
};

TEST_F(WaitCommands, SetTheWaitStates) {
  struct Case {
    const char* statement;
    // \clk with one time uses it for both counters, and 0 or no time becomes -1. \btn also turns 0
    // into -1. \time starts a wait only with a second argument; with none it sets the stopwatch to
    // 0.
    int state, waitCounter, clickCounter, timeTarget, soundTarget, stopwatch, wave, channel;
    const char* label;
    // The auto delay grows only when \clk has no time of its own. The draw delay of 2 comes from
    // \draw and from \time without arguments.
    int autoDelay, drawDelay, resultClk;
  };
  // 77 is each field as it was before the statement.
  const Case cases[] = {
      {"\\wait,500", 1, 500, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 0},
      {"\\wait,0", 0, 0, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 0},
      {"\\wait,-5", 0, -5, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 0},
      {"\\clk", 2, -1, -1, 77, 77, 77, 77, 77, "", 305, 0, 0},
      {"\\clk,0,200", 2, -1, 200, 77, 77, 77, 77, 77, "", 305, 0, 0},
      {"\\clk,3000,1000", 2, 3000, 1000, 77, 77, 77, 77, 77, "", 5, 0, 0},
      {"\\clk,1500", 2, 1500, 1500, 77, 77, 77, 77, 77, "", 5, 0, 0},
      {"\\time", 0, 77, 77, 77, 77, 0, 77, 77, "", 5, 2, 0},
      {"\\time,5000", 0, 77, 77, 77, 77, 77, 77, 77, "", 5, 0, 0},
      {"\\time,5000,x", 3, 77, 77, 5000, 77, 77, 77, 77, "", 5, 0, 0},
      {"\\time,2000,0,@@先へ", 3, 77, 77, 2000, 77, 77, 77, 77, "@@先へ", 5, 0, 0},
      {"\\time,2000,0,\"@@TO\"", 3, 77, 77, 2000, 77, 77, 77, 77, "@@TO", 5, 0, 0},
      {"\\sndt,2,1500,@@L", 4, 77, 77, 77, 1500, 77, 77, 2, "@@L", 5, 0, 0},
      {"\\sndt,99,10", 4, 77, 77, 77, 10, 77, 77, 3, "", 5, 0, 0},
      {"\\sndt,-1,10", 4, 77, 77, 77, 10, 77, 77, 0, "", 5, 0, 0},
      {"\\msg", 5, 77, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 77},
      {"\\btn", 7, -1, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 77},
      {"\\btn,0", 7, -1, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 77},
      {"\\btn,2000", 7, 2000, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 77},
      {"\\wav,1", 8, 77, 77, 77, 77, 77, 1, 77, "@@old", 5, 0, 77},
      {"\\wav,3", 8, 77, 77, 77, 77, 77, 3, 77, "@@old", 5, 0, 77},
      // No such track: nothing to wait for.
      {"\\wav,4", 0, 77, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 77},
      {"\\wav,-1", 0, 77, 77, 77, 77, 77, 77, 77, "@@old", 5, 0, 77},
      {"\\draw", 0, 77, 77, 77, 77, 77, 77, 77, "@@old", 5, 2, 77},
  };
  for (const Case& c : cases) {
    // The cases share one runner, so every field is reset first; a field that a command sets by
    // mistake then shows up as a difference from its old value.
    Scramble();
    EXPECT_EQ(Exec(r, c.statement), Lines{}) << c.statement;
    const TVekScript& s = r.Script();
    EXPECT_EQ(s.WaitState, c.state) << c.statement;
    EXPECT_EQ(s.WaitCounter, c.waitCounter) << c.statement;
    EXPECT_EQ(s.ClickCounter, c.clickCounter) << c.statement;
    EXPECT_EQ(s.TimeTarget, c.timeTarget) << c.statement;
    EXPECT_EQ(s.SoundTimeTarget, c.soundTarget) << c.statement;
    EXPECT_EQ(s.StopwatchMs, c.stopwatch) << c.statement;
    EXPECT_EQ(s.WaveChannel, c.wave) << c.statement;
    EXPECT_EQ(s.SoundTimeChannel, c.channel) << c.statement;
    EXPECT_EQ(SjisToUtf8(s.TimeOutLabel), c.label) << c.statement;
    EXPECT_EQ(AutoDelay(), c.autoDelay) << c.statement;
    EXPECT_EQ(s.DrawDelay, c.drawDelay) << c.statement;
    EXPECT_EQ(r.Int("ResultClkInt"), c.resultClk) << c.statement;
  }
}

TEST_F(WaitCommands, SkippingDrawsNoDelay) {
  Settings().Skipping = 1;
  Scramble();
  Exec(r, "\\draw");
  Exec(r, "\\time");
  // Scramble left this at 0, and outside skipping either command would have made it 2.
  EXPECT_EQ(r.Script().DrawDelay, 0);
  // Skipping holds back only the delay; \time still restarts the stopwatch.
  EXPECT_EQ(r.Script().StopwatchMs, 0);
}

TEST_F(WaitCommands, AFixedWaitLastsItsTime) {
  TVekScript& s = r.Script();
  Exec(r, "\\wait,1000");
  s.Update(600, false);
  EXPECT_EQ(s.WaitState, kWaitFixed);
  s.Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  // A click does not end a fixed wait, but it does record the time left: 1000 less 600 is 400.
  EXPECT_EQ(r.Int("ResultClkInt"), 400);
  EXPECT_EQ(s.WaitState, kWaitFixed);
  s.Update(400, false);
  // The remaining 400 are used up exactly, and reaching zero is enough to end the wait.
  EXPECT_EQ(s.WaitState, kWaitNone);
}

TEST_F(WaitCommands, AClickWaitEndsByClickWithTheTimeLeft) {
  TVekScript& s = r.Script();
  Exec(r, "\\clk,3000,1000");
  // Both counters run down together: 3000 becomes 2800 and 1000 becomes 800.
  s.Update(200, false);
  EXPECT_EQ(s.WaitState, kWaitClick);
  s.Click(TVekScript::kOffScreen, TVekScript::kOffScreen, false);
  EXPECT_EQ(s.WaitState, kWaitNone);
  EXPECT_EQ(r.Int("ResultClkInt"), 2800);
  // What was left of the second time, 1000 less 200, is carried into ExtraElapsed when the click
  // ends the wait early.
  EXPECT_EQ(s.ExtraElapsed, 800);
}

}  // namespace
}  // namespace vek

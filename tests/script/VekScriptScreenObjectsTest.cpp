// The commands of images, system images, message windows, buttons and system buttons,
// run on real screen objects reached through the registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/script/ScreenObjectFixture.h"

namespace vek::test {
namespace {

using ScreenCommands = ScreenObjectTest;

// One bit for each family, so a word's whole set of takers fits in a byte. fAll is 1+2+4+8+16 = 31
// and leaves out the two cursor bits: a word the cursors take as well must add fC and fZ itself,
// which gives 127.
enum : uint8_t { fI = 1, fS = 2, fM = 4, fB = 8, fY = 16, fAll = 31, fC = 32, fZ = 64 };

// Which families take which words: every family answers true for its own words only.
TEST_F(ScreenCommands, EachFamilyTakesItsOwnWords) {
  struct Family {
    uint8_t bit;
    uint8_t kind;
  };
  // The cursor layers take the image words that move, show and load them.
  const Family families[] = {
      {fI, kObjImage},     {fS, kObjSysImage}, {fM, kObjMessage},   {fB, kObjButton},
      {fY, kObjSysButton}, {fC, kObjCursor},   {fZ, kObjSysCursor},
  };
  struct Word {
    const char* word;
    uint8_t families;
  };
  // Each row is checked against all seven families, so a missing bit matters as much as a set one.
  // For "m" the bits add up to 1+4+8+16+64 = 93, which leaves out the system image (2) and the
  // image cursor (32). "alga" checks that a longer word is not taken for "alg", with which it
  // begins.
  const Word words[] = {
      {"a", fAll},
      {"d", fAll | fC | fZ},
      {"e", fAll | fC | fZ},
      {"i", fAll | fC | fZ},
      {"l", fAll | fC | fZ},
      {"p", fAll | fC | fZ},
      {"dc", fAll | fC | fZ},
      {"sc", fAll | fC | fZ},
      {"ge", fAll},
      {"gf", fAll},
      {"gm", fAll},
      {"mm", fAll | fC | fZ},
      {"in", fAll | fC | fZ},
      {"out", fAll | fC | fZ},
      {"ds", fAll},
      {"ss", fAll},
      {"alg", fAll},
      {"m", fI | fM | fB | fY | fZ},
      {"ev", fI | fM | fB},
      {"fr", fI | fS},
      {"gx", fI | fS},
      {"gy", fI | fS},
      {"gz", fI | fS},
      {"ui", fS | fB | fY},
      {"us", fS | fB | fY},
      {"zz", 0},
      {"alga", 0},
  };
  for (const Family& f : families) {
    TScreenObject object("obj", f.kind);
    for (const Word& w : words) {
      // The list holds the bare word and no argument, so every family's handler has to cope with
      // its arguments missing.
      TWordList list;
      list[0] = w.word;
      list.Count = 1;
      // Calls the family directly, past the scope and the error report, so the answer is purely
      // whether the family took the word.
      const bool taken = S().RunFamily(f.kind, TVekScript::CommandCode(w.word), list, &object);
      EXPECT_EQ(taken, (w.families & f.bit) != 0) << w.word << " family " << int(f.bit);
    }
  }
}

TEST_F(ScreenCommands, OneWordReachesEveryObjectInScope) {
  TImageLib& image = InScope("pic", kObjImage);
  TImageLib& window = InScope("win", kObjMessage);
  // Three kinds share the scope. Of these only the image takes \fr, so the last statement of the
  // test expects two reports: one for the window and one for the system button.
  TImageLib& sysButton = InScope("sb", kObjSysButton);
  // The object has to start disabled, or \e could pass below without doing anything.
  ASSERT_FALSE(image.GetEnabled());
  EXPECT_EQ(Exec("\\e"), Calls{});
  EXPECT_TRUE(image.GetEnabled());
  EXPECT_TRUE(window.GetEnabled());
  EXPECT_TRUE(sysButton.GetEnabled());
  EXPECT_EQ(Exec("\\d"), Calls{});
  EXPECT_FALSE(image.GetEnabled());
  EXPECT_FALSE(window.GetEnabled());
  // A word one of them lacks is reported for that one.
  EXPECT_EQ(Exec("\\fr,0,0,10,10,$FF000000"), (Calls{"未定義の命令：\\fr,0,0,10,10,$FF000000",
                                                     "未定義の命令：\\fr,0,0,10,10,$FF000000"}));
}

TEST_F(ScreenCommands, PlacementFadeAndMasks) {
  TImageLib& image = InScope("pic", kObjImage);
  EXPECT_EQ(Exec("\\p,10,20,30,0"), Calls{});
  EXPECT_EQ(Exec("\\a,128,0"), Calls{});
  EXPECT_EQ(Exec("\\mm,3"), Calls{});
  EXPECT_EQ(Exec("\\alg,1,2"), Calls{});
  // Refers to the object's live state, so the checks further down see what later statements
  // changed without fetching it again.
  const TImageLibState& st = image.State();
  EXPECT_EQ(Join({st.TargetX, st.TargetY, st.TargetZ}), "10,20,30");
  EXPECT_EQ(st.FadeTarget, 128);
  EXPECT_EQ(st.MoveCurve, 3);
  EXPECT_EQ(Join({st.AlignH, st.AlignV}), "1,2");
  Exec("\\gz");
  EXPECT_EQ(r.Int("ResultInt"), 30);
  Exec("\\gx,0");
  // Compared with the object's own answer for the same argument instead of a fixed number.
  EXPECT_EQ(r.Int("ResultInt"), image.GetX(0));
  Exec("\\gy,0");
  EXPECT_EQ(r.Int("ResultInt"), image.GetY(0));

  Exec("\\in,12");
  // The $ marks a hexadecimal number: $30 is 3*16 = 48.
  Exec("\\out,$30");
  EXPECT_EQ(Join({st.InputMask, st.DrawMask}), "12,48");
  // Without a value both masks go back to -1, all bits set, and the earlier 12 and 48 are gone.
  Exec("\\in");
  Exec("\\out");
  EXPECT_EQ(Join({st.InputMask, st.DrawMask}), "-1,-1");
}

TEST_F(ScreenCommands, AreasTakeASizeOrARectangle) {
  TImageLib& image = InScope("pic", kObjImage);
  const TImageLibState& st = image.State();
  // Two arguments are a size measured from the origin, so 40,30 becomes the rectangle 0,0,40,30.
  Exec("\\ds,40,30");
  Exec("\\ss,4,3");
  EXPECT_EQ(Join({st.ShowX1, st.ShowY1, st.ShowX2, st.ShowY2}), "0,0,40,30");
  EXPECT_EQ(Join({st.HitX1, st.HitY1, st.HitX2, st.HitY2}), "0,0,4,3");
  // Four arguments are two corners stored as given. The third is not a width: with 1,2,41,32 the
  // right edge is 41, not 1+41.
  Exec("\\ds,1,2,41,32");
  Exec("\\ss,5,6,7,8");
  EXPECT_EQ(Join({st.ShowX1, st.ShowY1, st.ShowX2, st.ShowY2}), "1,2,41,32");
  EXPECT_EQ(Join({st.HitX1, st.HitY1, st.HitX2, st.HitY2}), "5,6,7,8");
  Exec("\\ss,9,9,9");  // three arguments: the rectangle form, the fourth value 0
  EXPECT_EQ(Join({st.HitX1, st.HitY1, st.HitX2, st.HitY2}), "9,9,9,0");
}

TEST_F(ScreenCommands, LoadsReportTheirFamilysMessageAndHoldBackTheNextFrame) {
  // The messages differ between families in wording and in the colon after \l, half-width or
  // full-width, and are compared letter for letter. Unifying them in the engine would break these
  // cases.
  struct Case {
    uint8_t kind;
    const char* message;
  } cases[] = {
      {kObjImage, "\\l:画像ファイルのロードに失敗：none.png:alt.png"},
      {kObjSysImage, "\\l:画像ファイルのロードに失敗：none.png:alt.png"},
      {kObjMessage, "\\l:画像のロードに失敗：none.png:alt.png"},
      {kObjButton, "\\l：画像にロードに失敗：none.png:alt.png"},
      {kObjSysButton, "\\l：画像にロードに失敗：none.png:alt.png"},
  };
  ASSERT_TRUE(Mount());
  for (const Case& c : cases) {
    // Each round uses the name "obj" for another kind, so the scope and the registry are emptied
    // first and the object is made anew.
    S().Scope = {};
    registry->objects.clear();
    TImageLib& image = InScope("obj", c.kind);
    // Set to 0 before each load so that the 2 expected afterwards comes from that load. A failed
    // load has to set it just as a successful one does.
    S().SuppressCount = 0;
    EXPECT_EQ(Exec("\\l,\"none.png\",\"alt.png\""), Calls{c.message});
    EXPECT_EQ(S().SuppressCount, 2);
    S().SuppressCount = 0;
    EXPECT_EQ(Exec("\\l,\"pic.bmp\""), Calls{});
    EXPECT_EQ(S().SuppressCount, 2);
    EXPECT_EQ(image.GetWidth(), 8);
    // After a load \gf answers 1 and the file name; after \i, further down, it answers 0 and an
    // empty name.
    Exec("\\gf");
    EXPECT_EQ(r.Int("ResultInt"), 1);
    EXPECT_EQ(r.Str("ResultStr"), "pic.bmp");
  }
  // The rectangle word loads a filled rectangle as the picture.
  registry->objects.clear();
  S().Scope = {};
  TImageLib& image = InScope("obj", kObjImage);
  EXPECT_EQ(Exec("\\fr,0,0,30,20,$FF00FF00"), Calls{});
  // rfind with position 0 is a "starts with" test. The digits of the colour after the $ are left
  // open.
  EXPECT_EQ(image.State().Source.rfind("rect,0,0,30,20,$", 0), 0u) << image.State().Source;
  Exec("\\i");
  Exec("\\gf");
  EXPECT_EQ(r.Int("ResultInt"), 0);
  EXPECT_EQ(r.Str("ResultStr"), "");
}

TEST_F(ScreenCommands, ChannelsOutsideTheSoundFrontEndAreRefused) {
  TImageLib& image = InScope("pic", kObjImage);
  const std::string dc = "\\dc:範囲外のチャンネルを指定しました";
  const std::string sc = "\\sc:範囲外のチャンネルを指定しました";
  // The ranges are 0 to 7 for \sc and 0 to 15 for \dc. The order of the cases counts: each
  // accepted top value comes before its refused neighbours, so the 7 and 15 read at the end prove
  // that 8, 16 and -1 left the fields alone.
  struct Case {
    const char* statement;
    Calls errors;
  } cases[] = {
      {"\\sc,7", {}},  {"\\sc,8", {sc}},  {"\\sc,-1", {sc}},
      {"\\dc,15", {}}, {"\\dc,16", {dc}}, {"\\dc,-1", {dc}},
  };
  for (const Case& c : cases) EXPECT_EQ(Exec(c.statement), c.errors) << c.statement;
  // The refused ones changed nothing.
  EXPECT_EQ(image.State().VoiceTrack, 7);
  EXPECT_EQ(image.State().EffectSlot, 15);
}

TEST_F(ScreenCommands, ResultsOfEnabledAndMotion) {
  ASSERT_TRUE(Mount());
  InScope("pic", kObjImage);
  Exec("\\ge");
  EXPECT_EQ(r.Int("ResultInt"), 0);
  EXPECT_EQ(r.Str("ResultStr"), "Disable");
  Exec("\\e");
  Exec("\\ge");
  EXPECT_EQ(r.Int("ResultInt"), 1);
  EXPECT_EQ(r.Str("ResultStr"), "Enable");

  EXPECT_EQ(Exec("\\l,\"anim.b\""), Calls{});
  // The name is found whatever its case: "trig" starts motion 2, and \gm answers with the spelling
  // "Trig".
  Exec("\\m,\"trig\"");
  Exec("\\gm");
  EXPECT_EQ(r.Int("ResultInt"), 2);
  EXPECT_EQ(r.Str("ResultStr"), "Trig");
  Exec("\\m,1");
  Exec("\\gm");
  EXPECT_EQ(r.Int("ResultInt"), 1);
  // A name that is no motion leaves the motion as it was.
  Exec("\\m,\"nothing\"");
  Exec("\\gm");
  EXPECT_EQ(r.Int("ResultInt"), 1);
}

TEST_F(ScreenCommands, MotionByNameOrNumber) {
  ASSERT_TRUE(Mount());
  TImageLib& image = InScope("pic", kObjImage);
  // Both objects stay in scope, so the load and every \m below reach the image and the system
  // button alike.
  TImageLib& sysButton = InScope("sb", kObjSysButton);
  Exec("\\l,\"anim.b\"");
  Exec("\\var,str,name");
  Exec("\\cal,name=\"Trig\"");
  Exec("\\var,int,n");
  Exec("\\cal,n=1");
  // An unquoted argument is evaluated and its type decides: the integer variable n selects motion
  // 1 by number, while the string variable name and the literal "Trig" both select motion 2 by
  // name.
  struct Case {
    const char* statement;
    int32_t image, sysButton;  // motions afterwards, from 0 each
  } cases[] = {
      {"\\m,n", 1, 1},
      {"\\m,name", 2, 2},
      {"\\m,\"Trig\"", 2, 2},
  };
  for (const Case& c : cases) {
    // Both go back to motion 0 before each case. Otherwise the third case would pass on the 2 left
    // by the second.
    image.PlayMotion(0, true);
    sysButton.PlayMotion(0, true);
    EXPECT_EQ(Exec(c.statement), Calls{}) << c.statement;
    EXPECT_EQ(image.GetMotion(), c.image) << c.statement;
    EXPECT_EQ(sysButton.GetMotion(), c.sysButton) << c.statement;
  }
}

TEST_F(ScreenCommands, UserValuesAndEventScript) {
  TImageLib& sysImage = InScope("si", kObjSysImage);
  EXPECT_EQ(Exec("\\ui,42"), Calls{});
  EXPECT_EQ(Exec("\\us,\"save\""), Calls{});
  EXPECT_EQ(sysImage.State().UserInt, 42);
  EXPECT_EQ(sysImage.State().UserStr, "save");

  // \ev is not a word of system images, so the scope is emptied first; with the old object still
  // in it the statement would be reported.
  S().Scope = {};
  TImageLib& image = InScope("pic", kObjImage);
  EXPECT_EQ(Exec("\\ev,\"*OnClick\",\"\\\\put,1\""), Calls{});
  EXPECT_EQ(image.State().TriggerName, "*OnClick");
  EXPECT_TRUE(r.Trace().empty());  // stored, never run
}

// The cast to a reference throws std::bad_cast when the object is of another class, so a wrong
// kind fails here and not later on bad data.
TMessageLib& AsWindow(TImageLib& image) {
  return dynamic_cast<TMessageLib&>(image);
}
// Serves both button kinds: the system button is a TButtonLib too.
TButtonLib& AsButton(TImageLib& image) {
  return dynamic_cast<TButtonLib&>(image);
}

TEST_F(ScreenCommands, TextWordsOfEveryFamily) {
  struct Family {
    uint8_t bit;
    uint8_t kind;
  };
  const Family families[] = {
      {fI, kObjImage},     {fS, kObjSysImage}, {fM, kObjMessage},   {fB, kObjButton},
      {fY, kObjSysButton}, {fC, kObjCursor},   {fZ, kObjSysCursor},
  };
  // The three families that carry text: 4+8+16 = 28. Images, system images and both cursors must
  // refuse every word of this table.
  constexpr uint8_t text = fM | fB | fY;
  struct Word {
    const char* word;
    uint8_t families;
  };
  const Word words[] = {
      {"n", text},   {"o", text},   {"t", text},   {"cc", text}, {"oc", text}, {"orc", text},
      {"orb", text}, {"opc", text}, {"opr", text}, {"bg", text}, {"gp", text}, {"ls", text},
      {"ns", text},  {"ts", text},  {"w", fM},     {"ac", fM},   {"wf", fM},   {"lg", fM},
      {"sk", fM},    {"sv", fM},    {"wv", fM},    {"bl", fM},   {"ap", fM},   {"as", fM},
      {"gt", fM},    {"ck", fB},    {"lk", fB},    {"lc", fY},
  };
  for (const Family& f : families) {
    TScreenObject object("obj", f.kind);
    for (const Word& w : words) {
      TWordList list;
      list[0] = w.word;
      list.Count = 1;
      const bool taken = S().RunFamily(f.kind, TVekScript::CommandCode(w.word), list, &object);
      EXPECT_EQ(taken, (w.families & f.bit) != 0) << w.word << " family " << int(f.bit);
    }
  }
}

TEST_F(ScreenCommands, MarkupWordsWriteTheirCodes) {
  TMessageLib& window = AsWindow(InScope("win", kObjMessage));
  Exec("\\var,int,n");
  Exec("\\cal,n=12");
  Exec("\\var,str,s");
  Exec("\\cal,s=\"hi\"");
  const std::string bad = "\\o：不正な値が入力されました：";
  // Colours are written back as 32-bit hexadecimal, so -1 becomes $FFFFFFFF, and the number 171
  // becomes $AB. \t takes its text literally, commas included, and drops the braces around it,
  // while \o evaluates: with n at 12, n+1 writes 13.
  struct Case {
    const char* statement;
    const char* text;
    Calls errors;
  } cases[] = {
      {"\\n,2", "[n,2]", {}},
      {"\\oc,$FF0000", "[c,$FF0000]", {}},
      {"\\oc,-1", "[c,$FFFFFFFF]", {}},
      {"\\orc,171", "[rc,$AB]", {}},
      {"\\orb,\"漢字\",\"かんじ\"", "[rb,漢字,かんじ]", {}},
      {"\\opc,\"x\"", "[pc,x]", {}},
      {"\\opr,\"y\"", "[pr,y]", {}},
      {"\\t,{a,b}", "a,b", {}},
      {"\\t,文字", "文字", {}},
      {"\\o,n", "12", {}},
      {"\\o,s", "hi", {}},
      {"\\o,n+1", "13", {}},
  };
  for (const Case& c : cases) {
    // Starts a fresh page for each case. The page may open with codes of its own, so the length is
    // noted first and only what the statement added is compared.
    Exec("\\cc");
    const size_t before = window.LogText().size();  // the codes a fresh page opens with
    EXPECT_EQ(Exec(c.statement), c.errors) << c.statement;
    EXPECT_EQ(SjisToUtf8(window.LogText().substr(before)), c.text) << c.statement;
  }
}

TEST_F(ScreenCommands, WindowSettingsAndResults) {
  TMessageLib& window = AsWindow(InScope("win", kObjMessage));
  Exec("\\ts,200,100");
  EXPECT_EQ(Join({window.TextState().AreaX1, window.TextState().AreaY1, window.TextState().AreaX2,
                  window.TextState().AreaY2}),
            "0,0,200,100");
  // As with \ds and \ss, two values are a size from the origin and four are the corners
  // themselves.
  Exec("\\ts,10,20,210,120");
  EXPECT_EQ(Join({window.TextState().AreaX1, window.TextState().AreaY1, window.TextState().AreaX2,
                  window.TextState().AreaY2}),
            "10,20,210,120");
  Exec("\\ls,1");
  Exec("\\ns,24");
  Exec("\\bg,$123456");
  Exec("\\ap,1");
  Exec("\\as,1");
  Exec("\\sk,500");
  Exec("\\sv,30");
  const TMessageLibState& t = window.TextState();
  // The values follow the statements above in order: \ls, \ns, \ap, \as, \sk and \sv.
  EXPECT_EQ(
      Join({t.Vertical, t.Indent, t.CountTextTime, t.AutoScroll, t.VoiceStart, t.VoiceSkipSilence}),
      "1,24,1,1,500,30");
  // Only the lower 24 bits are compared; the top byte is left open.
  EXPECT_EQ(t.BackColor & 0xFFFFFFu, 0x123456u);
  // The argument is not a plain truth value: 1 turns the field on, but 2 leaves it at 0.
  Exec("\\ap,2");
  EXPECT_EQ(t.CountTextTime, 0);

  Exec("\\cc");
  Exec("\\gt");
  EXPECT_EQ(r.Int("ResultInt"), 0);
  // \gt tells whether the page has text, not how much: three letters answer 1.
  Exec("\\t,abc");
  Exec("\\gt");
  EXPECT_EQ(r.Int("ResultInt"), 1);
}

TEST_F(ScreenCommands, PositionIntoNamedVariables) {
  InScope("win", kObjMessage);
  Exec("\\var,int,x,y,z[2]");
  // A value no coordinate here has, so that a variable left alone can be told from one written.
  Exec("\\cal,x=-1");
  Exec("\\p,10,20,30,0");
  // An empty place skips that coordinate: x keeps its -1 while y and the array element z[1]
  // receive 20 and 30. Places missing at the end, as in the next call, are skipped in the same
  // way.
  EXPECT_EQ(Exec("\\gp,,y,z[1]"), Calls{});
  EXPECT_EQ(r.Int("x"), -1);
  EXPECT_EQ(r.Int("y"), 20);
  EXPECT_EQ(r.Int("z[1]"), 30);
  EXPECT_EQ(Exec("\\gp,x"), Calls{});
  EXPECT_EQ(r.Int("x"), 10);
}

TEST_F(ScreenCommands, CheckAndLockFlags) {
  TButtonLib& button = AsButton(InScope("b", kObjButton));
  TButtonLib& sysButton = AsButton(InScope("sb", kObjSysButton));
  // The cases build on each other and must stay in this order: the button is still checked in the
  // \lk and \lc rows because of the \ck,1 before them. A word without an argument means on, and 0
  // means off.
  struct Case {
    const char* statement;
    bool checked, locked, sysLocked;
  } cases[] = {
      {"\\ck", true, false, false},   {"\\ck,0", false, false, false},
      {"\\ck,1", true, false, false}, {"\\lk", true, true, false},
      {"\\lk,0", true, false, false}, {"\\lc", true, false, true},
      {"\\lc,0", true, false, false},
  };
  for (const Case& c : cases) {
    // Both buttons are in scope, and each word belongs to just one of the two kinds, so there is
    // exactly one report per statement.
    const Calls errors = Exec(c.statement);
    // A word of one kind only is reported for the other.
    EXPECT_EQ(errors.size(), 1u) << c.statement;
    EXPECT_EQ(button.GetChecked(), c.checked) << c.statement;
    EXPECT_EQ(button.GetLocked(), c.locked) << c.statement;
    EXPECT_EQ(sysButton.GetLocked(), c.sysLocked) << c.statement;
  }
}

TEST_F(ScreenCommands, AGlyphSheetThatFailsIsReported) {
  ASSERT_TRUE(Mount());
  TMessageLib& window = AsWindow(InScope("win", kObjMessage));
  S().SuppressCount = 0;
  EXPECT_EQ(Exec("\\bl,\"none.bmp\",0,0"),
            Calls{"\\bl:外部定義ビットマップフォントのロードに失敗：none.bmp"});
  EXPECT_EQ(S().SuppressCount, 2);
  // The width passed as 0 is not kept as 0: the state reads 32 afterwards, while the given height
  // of 16 stands.
  EXPECT_EQ(Exec("\\bl,\"pic.bmp\",0,16"), Calls{});
  EXPECT_EQ(Join({window.TextState().GlyphWidth, window.TextState().GlyphHeight}), "32,16");
}

}  // namespace
}  // namespace vek::test

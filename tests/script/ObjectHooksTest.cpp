// Script objects through the interpreter: object variables create, free, save and
// restore them in the registry; the file family; a headless frame of declared images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ErrorLogLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/ImageLib.h"
#include "imaging/VekGraphicLib.h"
#include "platform/Sjis.h"
#include "script/VekObjectKinds.h"
#include "script/VekScriptComponents.h"
#include "script/VekScriptLib.h"
#include "tools/lib/ScriptRunner.h"

namespace vek {
namespace {

using Lines = std::vector<std::string>;

// An interpreter on the engine's components, with its registry, in a test game.
class ObjectHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeAnimationUnit();
    Settings().DeferredLoading = 0;
    r_ = std::make_unique<TScriptRunner>();
    S().SetComponentMaker(MakeEngineComponents);
    ASSERT_TRUE(S().Initialize(nullptr, nullptr));
    ASSERT_NE(Registry(), nullptr);
  }
  void TearDown() override {
    r_.reset();
    FinalizeAnimationUnit();
  }
  TVekScript& S() { return r_->Script(); }
  TVekObjectManager* Registry() { return S().Objects().Target(); }
  TVekObjectDataCustom* Find(const std::string& utf8Name) {
    return Registry()->Find(Utf8ToSjis(utf8Name));
  }
  // Runs the statements; the lines they logged (UTF-8, no prefix, no position line).
  Lines Exec(std::string_view utf8Statements) {
    return r_->Logged([&] { S().ExecuteCommands(Utf8ToSjis(utf8Statements)); });
  }
  std::unique_ptr<TScriptRunner> r_;
};

TEST_F(ObjectHooksTest, TheEngineObjectsStandAfterTheSetUp) {
  const std::pair<const char*, uint8_t> standing[] = {
      {"sys,0", kObjSys},    {"dat,0", kObjGameData}, {"sdat,0", kObjSystemData},
      {"eff,0", kObjEffect}, {"csr,0", kObjCursor},   {"scsr,0", kObjSysCursor},
      {"log,0", kObjLog},    {"cam,0", kObjCamera},   {"rep,0", kObjReplace},
      {"path,0", kObjPath},  {"show,0", kObjMovie},   {"tcp,0", kObjTcp},
      {"dlg,0", kObjDialog}, {"llog,0", kObjSkipLog}, {"flog,0", kObjFileLog},
      {"math,0", kObjMath},  {"ext,0", kObjExtend},
  };
  for (const auto& [name, kind] : standing) {
    TVekObjectDataCustom* o = Find(name);
    ASSERT_NE(o, nullptr) << name;
    EXPECT_EQ(o->Kind(), kind) << name;
  }
  // Without a sound front end there are no tracks or channels to stand for.
  EXPECT_EQ(Registry()->ObjectsOfKind(kObjSound).size(), 0u);
  EXPECT_EQ(Registry()->Count(), 17);
  // A reset frees the objects of scripts and makes the standing ones again.
  Exec("\\gvar,img,pic");
  S().ResetState();
  EXPECT_EQ(Find("pic,0"), nullptr);
  ASSERT_NE(Find("sys,0"), nullptr);
  EXPECT_EQ(Registry()->Count(), 17);
}

TEST_F(ObjectHooksTest, DeclaringCreatesAndDeletingFrees) {
  const int standing = Registry()->Count();
  EXPECT_EQ(Exec("\\var,img,bg[2]"), Lines{});
  EXPECT_EQ(Exec("\\gvar,msg,窓"), Lines{});
  EXPECT_EQ(Exec("\\var,btn,b\\var,simg,si\\var,sbtn,sb\\var,file,f"), Lines{});
  ASSERT_NE(Find("bg,0"), nullptr);
  ASSERT_NE(Find("BG,1"), nullptr);
  EXPECT_EQ(Find("bg,0")->Kind(), kObjImage);
  EXPECT_EQ(Find("窓,0")->Kind(), kObjMessage);
  EXPECT_EQ(Find("b,0")->Kind(), kObjButton);
  EXPECT_EQ(Find("si,0")->Kind(), kObjSysImage);
  EXPECT_EQ(Find("sb,0")->Kind(), kObjSysButton);
  EXPECT_EQ(Find("f,0")->Kind(), kObjFile);
  EXPECT_EQ(Registry()->Count(), standing + 7);
  // Objects come last in the list, in the order of their declaration.
  EXPECT_EQ(Registry()->Item(standing).Name(), "bg,0");
  EXPECT_EQ(Registry()->Item(standing + 1).Name(), "bg,1");

  EXPECT_EQ(Exec("\\del,bg,f"), Lines{});
  EXPECT_EQ(Find("bg,0"), nullptr);
  EXPECT_EQ(Find("bg,1"), nullptr);
  EXPECT_EQ(Find("f,0"), nullptr);
  EXPECT_EQ(Registry()->Count(), standing + 4);
}

TEST_F(ObjectHooksTest, AnElementNameTakenAlreadyIsRefused) {
  EXPECT_EQ(Exec("\\var,img,pic"), Lines{});
  TImageLib* first = Find("pic,0")->Screen();
  // The same name one subroutine level down makes the same element name.
  S().SubDepth = 1;
  EXPECT_EQ(Exec("\\var,msg,PIC"), Lines{"Objectの生成に失敗しました：PIC,0"});
  EXPECT_EQ(Find("pic,0")->Screen(), first);
  EXPECT_EQ(Find("pic,0")->Kind(), kObjImage);
  // Creating directly gives the same answer.
  EXPECT_FALSE(S().OnCreateObject("img", "pic", "pic,0"));
  EXPECT_FALSE(S().OnCreateObject("nothing", "x", "x,0"));
  EXPECT_EQ(Find("x,0"), nullptr);
}

TEST_F(ObjectHooksTest, ATableWithEveryKindSavesAndRestores) {
  Exec("\\gvar,img,i\\gvar,msg,m\\gvar,btn,b\\gvar,simg,si\\gvar,sbtn,sb\\gvar,file,f");
  r_->Game().WriteLoose("list.txt", "a=1\r\nb=2\r\n");
  Exec("\\gvar,int,after\\cal,after=7");
  TImageLib* image = Find("i,0")->Screen();
  ASSERT_TRUE(image->LoadRect(0, 0, 10, 10, 0xFFFF0000u));
  image->MoveTo(11, 22, 33, 0);
  auto& file = dynamic_cast<TVekObjectDataFile&>(*Find("f,0"));
  ASSERT_TRUE(file.File().LoadFromFile("list.txt"));

  TMemoryStream saved;
  ASSERT_TRUE(S().Calculation().GlobalTable().SaveToStream(saved));
  image->MoveTo(0, 0, 0, 0);
  file.File().Clear();
  const int count = Registry()->Count();

  saved.SetPosition(0);
  ASSERT_TRUE(S().Calculation().GlobalTable().LoadFromStream(saved));
  EXPECT_EQ(saved.Position(), saved.Size());
  EXPECT_EQ(Registry()->Count(), count);
  for (const char* name : {"i,0", "m,0", "b,0", "si,0", "sb,0", "f,0", "sys,0", "ext,0"})
    EXPECT_NE(Find(name), nullptr) << name;
  EXPECT_EQ(Find("i,0")->Screen()->GetX(0), 11);
  EXPECT_EQ(Find("i,0")->Screen()->GetZ(), 33);
  auto& restored = dynamic_cast<TVekObjectDataFile&>(*Find("f,0"));
  EXPECT_EQ(restored.File().GetValue("B"), "2");
  EXPECT_EQ(r_->Int("after"), 7);
}

// An element whose object has gone still writes a state, so the load stays in step.
TEST_F(ObjectHooksTest, AMissingObjectSavesAFreshState) {
  Exec("\\gvar,img,gone\\gvar,int,after\\cal,after=7");
  ASSERT_TRUE(Registry()->Delete("gone,0"));
  TMemoryStream saved;
  ASSERT_TRUE(S().Calculation().GlobalTable().SaveToStream(saved));
  saved.SetPosition(0);
  ASSERT_TRUE(S().Calculation().GlobalTable().LoadFromStream(saved));
  ASSERT_NE(Find("gone,0"), nullptr);
  EXPECT_FALSE(Find("gone,0")->Screen()->GetVisible());
  EXPECT_EQ(r_->Int("after"), 7);

  // A kind nobody knows writes nothing and reads nothing.
  TMemoryStream stream;
  EXPECT_FALSE(S().OnSaveObject(stream, "zzz", "v", "v,0"));
  EXPECT_EQ(stream.Size(), 0);
  stream.WriteBytes("state");
  stream.SetPosition(0);
  EXPECT_FALSE(S().OnLoadObject(stream, "zzz", "v", "v,0"));
  EXPECT_EQ(stream.Position(), 0);
  // A damaged state is refused and leaves no object behind.
  stream.SetPosition(0);
  EXPECT_FALSE(S().OnLoadObject(stream, "img", "v", "v,0"));
  EXPECT_EQ(Find("v,0"), nullptr);
}

// A whole game: the objects of its variables come back from the save file as saved.
TEST_F(ObjectHooksTest, AGameLoadsItsObjectsBack) {
  r_->AddScript("main.s", "@@TOP\n\\wait,100000\n");
  ASSERT_TRUE(r_->Start("main.s"));
  Exec("\\gvar,img,pic\\var,btn,b[2]\\gvar,int,after\\cal,after=7");
  TImageLib* image = Find("pic,0")->Screen();
  ASSERT_TRUE(image->LoadRect(0, 0, 10, 10, 0xFFFF0000u));
  image->MoveTo(11, 22, 33, 0);
  ASSERT_TRUE(Registry()->Delete("b,1"));  // an element whose object went missing
  ASSERT_TRUE(S().SaveGame("objects.svd", true));

  Exec("\\del,pic,b\\cal,after=0\\gvar,img,other");
  const uint32_t generation = S().StateGeneration();
  ASSERT_TRUE(S().LoadGame("objects.svd")) << ::testing::PrintToString(r_->Errors());
  EXPECT_NE(S().StateGeneration(), generation);
  EXPECT_EQ(Find("other,0"), nullptr);
  ASSERT_NE(Find("pic,0"), nullptr);
  EXPECT_EQ(Find("pic,0")->Screen()->GetX(0), 11);
  EXPECT_EQ(Find("pic,0")->Screen()->State().Source, "rect,0,0,10,10,$ffff0000");
  ASSERT_NE(Find("b,0"), nullptr);
  ASSERT_NE(Find("b,1"), nullptr);
  EXPECT_EQ(r_->Int("after"), 7);
}

TEST_F(ObjectHooksTest, ACommandThatFreesTheObjectsInScopeEndsTheWalk) {
  Exec("\\var,img,a,b");
  Lines seen;
  S().SetCommandFamily(kObjImage, [&](int32_t, const TWordList&, TVekObjectDataCustom* object) {
    seen.push_back(object->Name());
    S().ExecuteStatement("\\del,a,b");
    return true;
  });
  EXPECT_EQ(Exec("\\scp,a,b"), Lines{});
  EXPECT_EQ(Exec("\\zz"), Lines{});
  EXPECT_EQ(seen, Lines{"a,0"});
  EXPECT_EQ(Find("b,0"), nullptr);
}

TEST_F(ObjectHooksTest, ChannelsComeFromTheElementName) {
  Exec("\\var,img,pic[3]");
  EXPECT_EQ(S().GetObjectChannel(*Find("pic,2")), 2);
  EXPECT_EQ(S().GetObjectChannel(*Find("sys,0")), 0);
}

// ---- the file family ----

class FileObjectTest : public ObjectHooksTest {
 protected:
  void SetUp() override {
    ObjectHooksTest::SetUp();
    // CR LF, a lone CR and a lone LF; a name in Shift-JIS; a value holding "=".
    r_->Game().WriteLoose("text\\data.txt",
                          Utf8ToSjis("first\r\n12\rName=値\nnum=42\r\nname=second\r\nx=a=b\r\n"));
    r_->Game().AddToArchive(0, "packed.txt", "level=3\n");
    r_->Game().WriteLoose("..\\outside.txt", "secret=1\n");
    ASSERT_TRUE(r_->Game().Mount());
    Exec("\\var,file,f\\scp,f");
  }
};

TEST_F(FileObjectTest, LinesAndValues) {
  struct Case {
    const char* statement;
    std::string resultStr;
    int32_t resultInt;
  };
  EXPECT_EQ(Exec("\\l,\"TEXT\\DATA.TXT\""), Lines{});
  const Case cases[] = {
      {"\\c", "", 6},
      {"\\gl,0", "first", 0},
      {"\\gl,1", "12", 12},
      {"\\gl,2", "Name=値", 0},
      {"\\gl,6", "", 0},  // the line count itself
      {"\\gl,-1", "", 0},
      {"\\g,\"NAME\"", "値", 0},  // the first match, ignoring case
      {"\\g,\"num\"", "42", 42},
      {"\\g,\"x\"", "a=b", 0},
      {"\\g,\"first\"", "", 0},  // a line without "=" has no name
      {"\\g,\"\"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Exec("\\cal,ResultStr=\"old\"");
    EXPECT_EQ(Exec(c.statement), Lines{});
    if (std::string(c.statement) != "\\c") {
      EXPECT_EQ(r_->Str("ResultStr"), c.resultStr);
    }
    EXPECT_EQ(r_->Int("ResultInt"), c.resultInt);
  }
  auto& f = dynamic_cast<TVekObjectDataFile&>(*Find("f,0"));
  EXPECT_EQ(f.GetStateText(), "file(TEXT\\DATA.TXT)");  // as the script named it

  EXPECT_EQ(Exec("\\i"), Lines{});
  Exec("\\c");
  EXPECT_EQ(r_->Int("ResultInt"), 0);
  EXPECT_EQ(f.GetStateText(), "file()");

  // From an archive, under the name it was found by.
  EXPECT_EQ(Exec("\\l,\"packed.txt\""), Lines{});
  Exec("\\g,\"level\"");
  EXPECT_EQ(r_->Int("ResultInt"), 3);
  EXPECT_EQ(f.File().FileName(), "packed.txt");
}

TEST_F(FileObjectTest, AFileThatCannotBeReadKeepsWhatWasThere) {
  EXPECT_EQ(Exec("\\l,\"text\\data.txt\""), Lines{});
  EXPECT_EQ(Exec("\\l,\"missing.txt\""), Lines{"\\l:ファイルの読み込みに失敗：missing.txt"});
  Exec("\\c");
  EXPECT_EQ(r_->Int("ResultInt"), 6);
  // Nothing outside the game folder is read.
  const Lines outside = Exec("\\l,\"..\\outside.txt\"");
  ASSERT_FALSE(outside.empty());
  EXPECT_EQ(outside.back(), "\\l:ファイルの読み込みに失敗：..\\outside.txt");
  Exec("\\c");
  EXPECT_EQ(r_->Int("ResultInt"), 6);
  // Other words are not the family's.
  EXPECT_EQ(Exec("\\zz"), Lines{"未定義の命令：\\zz"});
}

TEST_F(FileObjectTest, ASavedFileObjectReadsItsFileAgain) {
  auto& f = dynamic_cast<TVekObjectDataFile&>(*Find("f,0"));
  ASSERT_TRUE(f.File().LoadFromFile("text\\data.txt"));
  TMemoryStream stream;
  ASSERT_TRUE(f.SaveToStream(stream));
  EXPECT_EQ(stream.Size(), 2 + 13);
  stream.SetPosition(0);
  TVekObjectDataFile copy("copy");
  ASSERT_TRUE(copy.LoadFromStream(stream));
  EXPECT_EQ(copy.File().GetValue("num"), "42");

  // A save naming a file outside the game folder reads nothing.
  TMemoryStream crafted;
  WriteStreamString(crafted, "..\\outside.txt");
  crafted.SetPosition(0);
  TVekObjectDataFile other("other");
  ErrorFlag() = 0;
  EXPECT_TRUE(other.LoadFromStream(crafted));
  EXPECT_EQ(other.File().Count(), 0);
  EXPECT_EQ(other.File().FileName(), "");
  ErrorFlag() = 0;
  ClearErrorLog();
}

// ---- a headless frame ----

TEST_F(ObjectHooksTest, DeclaredImagesDrawInOrderSwapAndGo) {
  r_->AddScript("main.s",
                "@@TOP\n"
                "\\var,img,bg[2]\n"
                "\\put,bg[0],bg[1]\n");
  ASSERT_TRUE(r_->Start("main.s")) << (r_->Errors().empty() ? "" : r_->Errors()[0]);
  r_->Run();
  ASSERT_FALSE(r_->ErrorRaised()) << (r_->Errors().empty() ? "" : r_->Errors()[0]);
  EXPECT_EQ(r_->Trace(), (Lines{"bg,0", "bg,1"}));

  const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
  TImageLib* back = Find("bg,0")->Screen();
  TImageLib* front = Find("bg,1")->Screen();
  ASSERT_TRUE(back->LoadRect(0, 0, 100, 100, red));
  ASSERT_TRUE(front->LoadRect(0, 0, 100, 100, green));
  back->MoveTo(10, 10, 0, 0);
  front->MoveTo(60, 10, 0, 0);
  back->Show();
  front->Show();

  TVekGraphic& screen = *S().Graphic().Target();
  auto frame = [&] {
    S().Update(16, false);
    S().RefreshScreen(false, true);
  };
  frame();
  EXPECT_EQ(screen.Live().Pixel(30, 50), red);
  EXPECT_EQ(screen.Live().Pixel(80, 50), green);  // the later one over the earlier
  EXPECT_EQ(screen.Live().Pixel(140, 50), green);

  EXPECT_EQ(Exec("\\swap,bg[0],bg[1]"), Lines{});
  frame();
  EXPECT_EQ(screen.Live().Pixel(80, 50), red);
  EXPECT_EQ(screen.Live().Pixel(30, 50), red);
  EXPECT_EQ(screen.Live().Pixel(140, 50), green);

  EXPECT_EQ(Exec("\\del,bg"), Lines{});
  frame();
  EXPECT_EQ(screen.Live().Pixel(80, 50), 0xFF000000u);
}

}  // namespace
}  // namespace vek

// The object registry: names, creation order, the frame's passes by group, swapping,
// and the object kinds with their screen and file objects.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SystemConfigLib.h"
#include "foundation/uMisc.h"
#include "imaging/ARGB8888CellDrawLib.h"
#include "imaging/ARGB8888Lib.h"
#include "imaging/AnimationBmpLib.h"
#include "platform/Clock.h"
#include "platform/Sjis.h"
#include "platform/SoundDevice.h"
#include "script/VekObjectKinds.h"
#include "script/uVekObjectManager.h"
#include "sound/OggWuvorbisLib.h"
#include "sound/uSoundLib.h"
#include "tools/lib/AnimationWriter.h"
#include "tools/lib/TestGame.h"

namespace vek {
namespace {

using Lines = std::vector<std::string>;

// An object that writes each call it gets into a shared log and answers clicks as told.
class TRecordingObject : public TVekObjectDataCustom {
 public:
  // The kind is kObjEffect whatever the group, so the pass tests select by group alone. Both the
  // log and the flag belong to the test; the flag must outlive the object because the destructor
  // writes to it.
  TRecordingObject(std::string name, uint8_t group, Lines& log, bool* freed = nullptr)
      : TVekObjectDataCustom(std::move(name), kObjEffect, group), log_(log), freed_(freed) {}
  ~TRecordingObject() override {
    if (freed_) *freed_ = true;
  }
  // The offset goes into the text so that a test can tell it had reached the object by the time
  // Update ran.
  void Update(int32_t mask, int32_t ms) override {
    Note("update " + std::to_string(mask) + " " + std::to_string(ms) + " at " +
         std::to_string(OffsetX) + "," + std::to_string(OffsetY));
  }
  void Draw(int32_t mask, bool full) override {
    Note("draw " + std::to_string(mask) + (full ? " full" : " part"));
  }
  void MouseMove(int32_t mask, int32_t x, int32_t y) override {
    Note("move " + std::to_string(mask) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  bool Click(int32_t mask, int32_t x, int32_t y) override {
    Note("click " + std::to_string(mask) + " " + std::to_string(x) + "," + std::to_string(y));
    return takes;
  }
  void Reload() override { Note("reload"); }

  bool takes = false;
  std::function<void()> during;  // run after each recorded call

 private:
  // The entry is logged before the callback runs, so it stands even when the callback changes the
  // registry. A callback may free other objects but not its own: that would destroy the
  // std::function while it runs, and Click still reads `takes` afterwards.
  void Note(const std::string& what) {
    log_.push_back(Name() + " " + what);
    if (during) during();
  }
  Lines& log_;
  bool* freed_;
};

// Holds a registry with empty services, which is enough because the recorders need no compositor,
// sound or files.
class ObjectManagerTest : public ::testing::Test {
 protected:
  // The raw pointer is taken before the move, which leaves the unique_ptr empty. It is good only
  // until the registry frees the object, so tests that delete an object must not use its pointer
  // again.
  TRecordingObject* Add(const std::string& name, uint8_t group) {
    auto object = std::make_unique<TRecordingObject>(name, group, log);
    TRecordingObject* raw = object.get();
    EXPECT_TRUE(objects.Add(std::move(object))) << name;
    return raw;
  }
  TVekObjectManager objects{TVekObjectServices{}};
  // Declared after the registry and so destroyed before it; the recorders' destructor must
  // therefore not write to the log.
  Lines log;
};

// ---- names ----

TEST_F(ObjectManagerTest, NamesAreFoundIgnoringCase) {
  Add("bg,0", 1);
  Add(Utf8ToSjis("Ｗｉｎ,0"), 2);
  Add(Utf8ToSjis("ヂ"), 1);  // 83 61: its trail byte reads as "a"
  EXPECT_EQ(objects.IndexOf("BG,0"), 0);
  EXPECT_EQ(objects.IndexOf(Utf8ToSjis("ｗｉｎ,0")), 1);
  // Folding case byte by byte would turn 83 41 into 83 61 and wrongly find the object at index 2.
  EXPECT_EQ(objects.IndexOf(Utf8ToSjis("ア")), -1);  // 83 41: a trail byte is no letter
  EXPECT_EQ(objects.IndexOf(Utf8ToSjis("ヂ")), 2);
  EXPECT_EQ(objects.IndexOf(""), -1);
  EXPECT_EQ(objects.Find(""), nullptr);
  ASSERT_NE(objects.Find("Bg,0"), nullptr);
  // The object keeps the spelling it was created with, whatever spelling found it.
  EXPECT_EQ(objects.Find("Bg,0")->Name(), "bg,0");
  EXPECT_EQ(objects.Find("bg,1"), nullptr);
}

TEST_F(ObjectManagerTest, ADuplicateNameIsRefusedAndTheNewObjectFreed) {
  Add("pic", 1);
  bool freed = false;
  // "PIC" clashes with "pic" because names ignore case. Ownership passes to Add even when it
  // refuses, so the newcomer is already destroyed when the flag is checked on the next line.
  EXPECT_FALSE(objects.Add(std::make_unique<TRecordingObject>("PIC", 1, log, &freed)));
  EXPECT_TRUE(freed);
  EXPECT_FALSE(objects.Add(nullptr));
  EXPECT_EQ(objects.Count(), 1);
}

TEST_F(ObjectManagerTest, FreedNamesLeaveTheCache) {
  // More names than the cache holds, each found twice (once through the cache).
  for (int i = 0; i < 40; ++i) Add("o," + std::to_string(i), 1);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 40; ++i) {
      TVekObjectDataCustom* o = objects.Find("O," + std::to_string(i));
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->Name(), "o," + std::to_string(i));
    }
  // Looked up right before the deletion, so that an entry left in the cache would show as a hit on
  // a freed object in the Find that follows.
  ASSERT_NE(objects.Find("o,39"), nullptr);
  EXPECT_TRUE(objects.Delete("O,39"));
  EXPECT_EQ(objects.Find("o,39"), nullptr);
  EXPECT_FALSE(objects.Delete("o,39"));
  // A new object under a freed name is the one found, not the freed one.
  TRecordingObject* again = Add("o,39", 1);
  EXPECT_EQ(objects.Find("o,39"), again);
  // "o,39" was found just before this, so Clear has to drop remembered names as well as the
  // objects.
  objects.Clear();
  EXPECT_EQ(objects.Count(), 0);
  EXPECT_EQ(objects.Find("o,0"), nullptr);
  EXPECT_EQ(objects.Find("o,39"), nullptr);
}

// ---- passes ----

TEST_F(ObjectManagerTest, PassesVisitTheChosenGroupsInCreationOrder) {
  Add("a", 1);
  Add("none", 0);
  Add("b", 3);
  Add("c", 1);
  Add("high", 12);
  objects.SetOffset(-5, 7);
  // Bit g of the last argument selects group g: here groups 1 and 12, which leaves out "none" (0)
  // and "b" (3). The offset set above arrives with the same pass.
  objects.Update(9, 40, 1 << 1 | 1 << 12);
  EXPECT_EQ(log,
            (Lines{"a update 9 40 at -5,7", "c update 9 40 at -5,7", "high update 9 40 at -5,7"}));
  log.clear();
  // The order of the bits does not matter. "b" of group 3 is drawn between "a" and "c" because it
  // was created between them.
  objects.Draw(-1, false, 1 << 3 | 1 << 1);
  EXPECT_EQ(log, (Lines{"a draw -1 part", "b draw -1 part", "c draw -1 part"}));
  log.clear();
  objects.MouseMove(2, 10, 20, 1 << 3);
  EXPECT_EQ(log, (Lines{"b move 2 10,20"}));
  log.clear();
  // Group 0 is in no set the interpreter passes.
  objects.Draw(1, true, 0xFFFE);
  // 0xFFFE has bits 1 to 15 set, so four of the five objects draw and "none" does not.
  EXPECT_EQ(log.size(), 4u);
  log.clear();
  // Every object reloads, whatever its group.
  objects.ReloadAll();
  EXPECT_EQ(log, (Lines{"a reload", "none reload", "b reload", "c reload", "high reload"}));
}

TEST_F(ObjectManagerTest, ClickAsksEveryMemberAndAnswersTheLastTaker) {
  TRecordingObject* under = Add("under", 3);
  Add("miss", 3);
  TRecordingObject* over = Add("over", 3);
  Add("window", 2);
  under->takes = true;
  over->takes = true;
  // The pass does not stop at the first taker. "under" answers true, "miss" false and "over" true,
  // and the last true wins, which is the object created latest. "window" is in group 2 and is not
  // asked.
  EXPECT_EQ(objects.Click(-1, 30, 40, 1 << 3), over);
  // Each got the point as given.
  EXPECT_EQ(log, (Lines{"under click -1 30,40", "miss click -1 30,40", "over click -1 30,40"}));
  over->takes = false;
  EXPECT_EQ(objects.Click(-1, 30, 40, 1 << 3), under);
  under->takes = false;
  EXPECT_EQ(objects.Click(-1, 30, 40, 1 << 3), nullptr);
}

TEST_F(ObjectManagerTest, APassEndsWhenAnObjectIsFreedDuringIt) {
  TRecordingObject* first = Add("first", 1);
  Add("second", 1);
  Add("third", 1);
  first->during = [this] { objects.Delete("second"); };
  objects.Update(-1, 10, 1 << 1);
  // "third" is still alive but gets no call either: once an object has been freed, the rest of the
  // pass is dropped instead of walking a list that has changed.
  EXPECT_EQ(log, (Lines{"first update -1 10 at 0,0"}));
  log.clear();
  first->during = nullptr;
  first->takes = true;
  TRecordingObject* fourth = Add("fourth", 1);
  // "fourth" is visited last and frees "first" after that one has taken the click. Returning the
  // remembered taker would hand out a dangling pointer, so the answer has to be null.
  fourth->during = [this] { objects.Delete("first"); };
  // The taker is gone by the end of the pass: no answer.
  EXPECT_EQ(objects.Click(-1, 0, 0, 1 << 1), nullptr);
  EXPECT_EQ(log, (Lines{"first click -1 0,0", "third click -1 0,0", "fourth click -1 0,0"}));
  log.clear();
  fourth->during = nullptr;
  objects.Draw(-1, true, 1 << 1);
  EXPECT_EQ(log, (Lines{"third draw -1 full", "fourth draw -1 full"}));
}

TEST_F(ObjectManagerTest, ObjectsAddedDuringAPassWaitForTheNext) {
  TRecordingObject* first = Add("first", 1);
  first->during = [this] {
    // Two objects exist when the draw reaches "first", so "late" is added once; a further call
    // would find three and add nothing.
    if (objects.Count() < 3) objects.Add(std::make_unique<TRecordingObject>("late", 1, log));
  };
  Add("second", 1);
  objects.Draw(-1, true, 1 << 1);
  // Unlike a deletion, an addition does not end the pass: "second" still draws, while "late" is
  // registered but gets no call yet.
  EXPECT_EQ(log, (Lines{"first draw -1 full", "second draw -1 full"}));
  EXPECT_NE(objects.Find("late"), nullptr);
}

TEST_F(ObjectManagerTest, ObjectsOfAKindInCreationOrder) {
  objects.Add(MakeObjectByKeyword("img", "x", {}));
  objects.Add(MakeObjectByKeyword("msg", "m", {}));
  objects.Add(MakeObjectByKeyword("img", "y", {}));
  std::vector<TVekObjectDataCustom*> images = objects.ObjectsOfKind(kObjImage);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0]->Name(), "x");
  EXPECT_EQ(images[1]->Name(), "y");
  EXPECT_TRUE(objects.ObjectsOfKind(kObjButton).empty());
}

// ---- kinds ----

TEST(ObjectKinds, EveryKeywordMakesItsKindAndGroup) {
  struct Case {
    const char* keyword;
    uint8_t kind, group;
    bool screen;
  };
  // The columns are keyword, kind, group and whether there is a screen object. The numbers are
  // written out instead of using the constants, so a changed value fails here. There is no row for
  // kind 24.
  const Case cases[] = {
      {"sys", 1, 0, false},    {"dat", 2, 0, false},   {"sdat", 3, 0, false},
      {"snd", 4, 0, false},    {"dsnd", 5, 0, false},  {"img", 6, 1, true},
      {"msg", 7, 2, true},     {"btn", 8, 3, true},    {"eff", 9, 4, false},
      {"scsr", 10, 5, false},  {"csr", 11, 6, false},  {"log", 12, 0, false},
      {"cam", 13, 10, false},  {"rep", 14, 0, false},  {"path", 15, 0, false},
      {"show", 16, 11, false}, {"simg", 17, 7, true},  {"sbtn", 18, 8, true},
      {"file", 19, 0, false},  {"tcp", 20, 12, false}, {"dlg", 21, 0, false},
      {"slog", 22, 0, false},  {"flog", 23, 0, false}, {"math", 25, 0, false},
      {"ext", 26, 9, false},
  };
  for (const Case& c : cases) {
    // Tries the keyword as written and in capitals, as both must make the same object.
    for (std::string keyword : {std::string(c.keyword), SjisUpperCaseAscii(c.keyword)}) {
      SCOPED_TRACE(keyword);
      auto o = MakeObjectByKeyword(keyword, "Name,1", {});
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->Kind(), c.kind);
      EXPECT_EQ(o->Group(), c.group);
      EXPECT_EQ(o->Name(), "Name,1");
      // The hash equals that of the lower-case spelling, so "Name,1" and "name,1" hash alike and a
      // lookup that ignores case can compare hashes.
      EXPECT_EQ(o->NameHash(), WeightedStringSum("name,1"));
      EXPECT_EQ(o->Screen() != nullptr, c.screen);
    }
  }
  // "image" and "sn" show that a keyword must match whole, neither longer nor shorter; an unknown
  // one gives null, not a default object.
  for (const char* other : {"", "int", "str", "image", "sn", "x"})
    EXPECT_EQ(MakeObjectByKeyword(other, "n", {}), nullptr) << other;
}

TEST(ObjectKinds, SystemFormsDeriveFromTheirBase) {
  auto simg = MakeObjectByKeyword("simg", "s", {});
  auto sbtn = MakeObjectByKeyword("sbtn", "b", {});
  // "simg" and "sbtn" have kinds and groups of their own, so comparing kinds would miss them; the
  // cast to the base type is what finds them together with "img" and "btn".
  EXPECT_NE(dynamic_cast<TVekObjectDataImage*>(simg.get()), nullptr);
  EXPECT_NE(dynamic_cast<TVekObjectDataButton*>(sbtn.get()), nullptr);
  // The temporary object lives until the end of the statement, so the cast pointer may be compared
  // here but not kept.
  EXPECT_NE(dynamic_cast<TVekObjectDataFile*>(MakeObjectByKeyword("file", "f", {}).get()), nullptr);
  EXPECT_NE(dynamic_cast<TVekObjectDataSound*>(MakeObjectByKeyword("snd", "s", {}).get()), nullptr);
}

TEST(ObjectKinds, TheChannelIsTheSecondFieldOfTheName) {
  struct Case {
    const char* name;
    int32_t channel;
  };
  // The field between the first and second comma must be a plain decimal number, with a minus sign
  // allowed. Missing, empty or other text gives 0, and so do a leading space, a "$" form and
  // 99999999999, which does not fit in 32 bits.
  const Case cases[] = {{"snd,3", 3}, {"sys", 0},          {"x,", 0},    {"x,abc", 0},
                        {"x,2,5", 2}, {"dsnd,15", 15},     {"x,-1", -1}, {"x, 4", 0},
                        {"x,$10", 0}, {"x,99999999999", 0}};
  for (const Case& c : cases) {
    TVekObjectDataCustom o(c.name, kObjSound, 0);
    EXPECT_EQ(ObjectChannel(o), c.channel) << c.name;
  }
}

// Visual objects on a small compositor of their own.
class ScreenKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeAnimationUnit();
    Settings().DeferredLoading = 0;
    ASSERT_TRUE(target_.SetSize(64, 48));
    cd_.SetTarget(&target_);
    // The compositor goes into the services before the manager is built, because the tests make
    // their objects from the manager's own Services().
    TVekObjectServices services;
    services.Compositor = &cd_;
    objects_ = std::make_unique<TVekObjectManager>(services);
  }
  void TearDown() override {
    // Frees the screen objects while the animation unit is still up. Left to the fixture's
    // destructor, they would go only after FinalizeAnimationUnit.
    objects_.reset();
    FinalizeAnimationUnit();
  }

  // A 10 by 10 square of the colour at (x, 0) and depth z.
  TImageLib& Add(const std::string& keyword, const std::string& name, uint32_t color = 0,
                 int32_t x = 0, int32_t z = 0) {
    EXPECT_TRUE(objects_->Add(MakeObjectByKeyword(keyword, name, objects_->Services())));
    TImageLib& s = *objects_->Find(name)->Screen();
    // Colour 0 stands for no picture: the object stays empty and hidden, for tests that load
    // something themselves or want the initial state.
    if (color) {
      EXPECT_TRUE(s.LoadRect(0, 0, 10, 10, color));
      s.MoveTo(x, 0, z, 0);
      s.Show();
    }
    return s;
  }
  void Render(bool fullFrame, int32_t planeMask = -1) {
    // 0x1FFE has bits 1 to 12 set, which takes in the groups of the five kinds with a screen
    // object (1, 2, 3, 7 and 8).
    objects_->Draw(planeMask, fullFrame, 0x1FFE);
    // The whole target is composed anew, so an object left out of this pass gives way to black
    // instead of leaving its earlier pixels for the next check.
    cd_.MarkAllDirty();
    cd_.Render(kBlack, false);
  }
  uint32_t Px(int x, int y) const { return target_.Pixel(x, y); }

  // Opaque ARGB values. A test colour must not be 0, which Add reads as no picture.
  static constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u,
                            kBlue = 0xFF0000FFu;
  // The compositor points at the target, so the target is declared first and destroyed after it.
  TARGB8888 target_;
  TARGB8888CellDraw cd_;
  std::unique_ptr<TVekObjectManager> objects_;
};

TEST_F(ScreenKindsTest, TheLaterOfTwoObjectsAtOneDepthIsDrawnOver) {
  Add("img", "first", kRed);
  Add("btn", "second", kGreen, 5);
  Add("simg", "third", kBlue, 12);
  // With equal depth, red covers x 0 to 9, green 5 to 14 and blue 12 to 21. Column 7 is shared by
  // red and green and column 13 by green and blue; the later object shows in both.
  Render(true);
  EXPECT_EQ(Px(2, 5), kRed);
  EXPECT_EQ(Px(7, 5), kGreen);
  EXPECT_EQ(Px(13, 5), kBlue);
  EXPECT_EQ(Px(30, 5), kBlack);
}

TEST_F(ScreenKindsTest, DepthFromAThousandIgnoresTheCameraAndWaitsForAFullFrame) {
  Add("img", "scene", kRed, 0, 999);
  Add("msg", "overlay", kGreen, 30, 1000);
  // An offset of 20 moves the red square from x 0 to 9 over to 20 to 29. The green one at depth
  // 1000 stays at 30 to 39, so the depths 999 and 1000 mark the two sides of the limit.
  objects_->SetOffset(20, 0);
  objects_->Update(-1, 0, 0x1FFE);
  Render(true);
  EXPECT_EQ(Px(25, 5), kRed);  // moved with the camera
  EXPECT_EQ(Px(5, 5), kBlack);
  EXPECT_EQ(Px(35, 5), kGreen);  // where it stands
  // The same scene as a partial frame: the picture at depth 999 is drawn as before, the one at
  // 1000 is left out.
  Render(false);
  EXPECT_EQ(Px(25, 5), kRed);
  EXPECT_EQ(Px(35, 5), kBlack);
}

// An animation with a hit area and the two mouse motions.
std::string HoverAnimation() {
  tools::TAnimFile file;
  file.width = 20;
  file.height = 10;
  // All three motions get the same 20 by 10 hit area, so switching motion does not change where
  // the mouse hits.
  for (const char* name : {"Idle", "*OnMouse", "*OffMouse"}) {
    tools::TAnimMotion m;
    m.name = name;
    tools::TAnimLayer layer;
    tools::TAnimKey key;
    key.drawType = kDrawHitRect;
    key.dest = {0, 0, 20, 10};
    tools::TAnimKey end;
    end.time = 5000;
    layer.keys = {key, end};
    m.layers = {layer};
    file.motions.push_back(m);
  }
  return tools::WriteAnimation(file);
}

TEST_F(ScreenKindsTest, PlaneMasksChooseWhatDrawsAndWhatTakesTheMouse) {
  TTestGame game;
  game.AddToArchive(0, "hover.b", HoverAnimation());
  ASSERT_TRUE(game.Mount());
  for (const char* name : {"a", "b"}) {
    TImageLib& s = Add("sbtn", name);
    ASSERT_TRUE(s.LoadImage("hover.b", "", false));
    s.MoveTo(10, 10, 0, 0);
    s.Show();
  }
  // Both buttons cover x 10 to 29 and y 10 to 19, so the point (15, 12) lies in both and the masks
  // alone decide. A pass with mask 2 shares a bit with 2 but not with 4, so it reaches "a" and not
  // "b".
  objects_->Find("a")->Screen()->SetInputMask(2);
  objects_->Find("b")->Screen()->SetInputMask(4);
  objects_->Update(-1, 0, 0x1FFE);
  objects_->MouseMove(2, 15, 12, 1 << 8);
  EXPECT_EQ(objects_->Find("a")->Screen()->GetMotionName(), "*OnMouse");
  EXPECT_EQ(objects_->Find("b")->Screen()->GetMotionName(), "Idle");
  // Outside the pass's groups nothing moves.
  objects_->MouseMove(4, 15, 12, 1 << 3);
  // Mask 4 suits "b", but 1 << 3 asks for group 3 while "sbtn" objects are in group 8. Plane and
  // group must both match.
  EXPECT_EQ(objects_->Find("b")->Screen()->GetMotionName(), "Idle");
  objects_->MouseMove(4, 15, 12, 1 << 8);
  EXPECT_EQ(objects_->Find("b")->Screen()->GetMotionName(), "*OnMouse");

  TImageLib& shown = Add("img", "drawn", kRed, 30);
  // One shared bit is enough to draw: plane mask 1 has none in common with 2, while 3 does.
  shown.SetDrawMask(2);
  Render(true, 1);
  EXPECT_EQ(Px(35, 5), kBlack);
  Render(true, 3);
  EXPECT_EQ(Px(35, 5), kRed);
}

// Both of two overlapping buttons take a click, each at the point as given; the later
// one answers.
TEST_F(ScreenKindsTest, OverlappingButtonsBothTakeTheClickAndTheLaterAnswers) {
  TTestGame game;
  game.AddToArchive(0, "hover.b", HoverAnimation());
  ASSERT_TRUE(game.Mount());
  Lines clicked;
  for (const char* name : {"under", "over"}) {
    Add("btn", name);
    // The handler sits on the TButtonLib, which the data object hands out through Button().
    TButtonLib& b = dynamic_cast<TVekObjectDataButton&>(*objects_->Find(name)).Button();
    ASSERT_TRUE(b.LoadImage("hover.b", "", false));
    b.MoveTo(10, 10, 0, 0);
    b.Show();
    b.Enable();
    // The list is captured by reference and is gone when the test body ends, while the buttons
    // live until TearDown, so no click may be sent after the body. The name is a pointer to a
    // literal and stays valid.
    b.OnButtonClick = [&clicked, name](TButtonLib&) { clicked.push_back(name); };
  }
  objects_->Update(-1, 0, 0x1FFE);
  EXPECT_EQ(objects_->Click(-1, 15, 12, 1 << 3), objects_->Find("over"));
  EXPECT_EQ(clicked, (Lines{"under", "over"}));
  clicked.clear();
  // (100, 100) is outside both buttons, so no handler runs and there is no taker.
  EXPECT_EQ(objects_->Click(-1, 100, 100, 1 << 3), nullptr);
  EXPECT_TRUE(clicked.empty());
}

TEST_F(ScreenKindsTest, SwappingExchangesWhatTwoObjectsOfOneKindHold) {
  Add("img", "a", kRed);
  Add("img", "b", kGreen, 5);
  Add("msg", "m", kBlue, 40);
  // A swap between two kinds or with an unknown name is refused and changes nothing, as the
  // drawing below confirms.
  EXPECT_FALSE(objects_->Swap("a", "m"));
  EXPECT_FALSE(objects_->Swap("a", "nothing"));
  Render(true);
  EXPECT_EQ(Px(7, 5), kGreen);

  // The pictures change places in the drawing order; names and places stay.
  EXPECT_TRUE(objects_->Swap("A", "b"));
  EXPECT_EQ(objects_->Item(0).Name(), "a");
  EXPECT_EQ(objects_->Item(1).Name(), "b");
  // "a" now holds the green picture, which brought its own position of 5 along.
  EXPECT_EQ(objects_->Find("a")->Screen()->GetX(0), 5);
  Render(true);
  // Red at x 0 to 9 now belongs to "b", the later object, and covers green at 5 to 14. Column 7
  // turns red, and green shows only from 10 on.
  EXPECT_EQ(Px(7, 5), kRed);
  EXPECT_EQ(Px(2, 5), kRed);
  EXPECT_EQ(Px(12, 5), kGreen);

  // Kinds that hold nothing exchange nothing.
  objects_->Add(MakeObjectByKeyword("sys", "s1", {}));
  objects_->Add(MakeObjectByKeyword("sys", "s2", {}));
  EXPECT_FALSE(objects_->Swap("s1", "s2"));

  objects_->Add(MakeObjectByKeyword("file", "f1", {}));
  objects_->Add(MakeObjectByKeyword("file", "f2", {}));
  // These references stay good across the swap, because the two objects remain in the registry and
  // only their contents change places.
  auto& f1 = dynamic_cast<TVekObjectDataFile&>(*objects_->Find("f1"));
  auto& f2 = dynamic_cast<TVekObjectDataFile&>(*objects_->Find("f2"));
  f1.File().Lines.Add("one");
  EXPECT_TRUE(objects_->Swap("f1", "f2"));
  EXPECT_EQ(f1.File().Count(), 0);
  EXPECT_EQ(f2.File().GetLine(0), "one");
}

TEST_F(ScreenKindsTest, StateTexts) {
  TImageLib& s = Add("img", "a", kRed, 5, 3);
  // With a time of 0 the fade is complete at once, so the text below already gives 128 as its
  // fourth number.
  s.FadeTo(128, 0);
  EXPECT_EQ(objects_->Find("a")->GetStateText(),
            "xyza(5,0,3,128)file(rect,0,0,10,10,$ffff0000,)show(1)motion(" +
                std::to_string(s.GetMotion()) + "," + s.GetMotionName() + ")");
  TImageLib& empty = Add("btn", "b");
  // The state of an untouched screen object: at the origin, fully opaque, no source, hidden,
  // motion 0.
  EXPECT_EQ(objects_->Find("b")->GetStateText(),
            "xyza(0,0,0,255)file(,)show(0)motion(0," + empty.GetMotionName() + ")");
  objects_->Add(MakeObjectByKeyword("file", "f", {}));
  EXPECT_EQ(objects_->Find("f")->GetStateText(), "file()");
  // Without a sound front end there is no track to describe.
  objects_->Add(MakeObjectByKeyword("snd", "snd,2", {}));
  EXPECT_EQ(objects_->Find("snd,2")->GetStateText(), "");
  objects_->Add(MakeObjectByKeyword("cam", "cam", {}));
  EXPECT_EQ(objects_->Find("cam")->GetStateText(), "");
}

TEST_F(ScreenKindsTest, SavedStatesRestoreIntoAFreshObject) {
  struct Case {
    const char* keyword;
    int64_t size;
  };
  // Message windows and buttons write records of their own sizes, only read back whole
  // here (-1).
  const Case cases[] = {{"img", TImageLibState::kSize},
                        {"simg", TImageLibState::kSize},
                        {"msg", -1},
                        {"sbtn", -1},
                        {"sys", 0},
                        {"snd", 0},
                        {"file", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    auto saved = MakeObjectByKeyword(c.keyword, "o", objects_->Services());
    if (TImageLib* s = saved->Screen()) {
      ASSERT_TRUE(s->LoadRect(0, 0, 10, 10, kRed));
      s->MoveTo(7, 8, 9, 0);
      s->Show();
    }
    TMemoryStream stream;
    ASSERT_TRUE(saved->SaveToStream(stream));
    // A file object saves its file name as a string with a two-byte length in front, so one
    // without a file writes just those 2 bytes. "sys" and "snd" write nothing and must still load
    // successfully.
    if (c.size >= 0) {
      EXPECT_EQ(stream.Size(), c.size);
    }
    stream.SetPosition(0);
    auto loaded = MakeObjectByKeyword(c.keyword, "o", objects_->Services());
    ASSERT_TRUE(loaded->LoadFromStream(stream));
    // A load must consume exactly what the save wrote, since in a longer stream the next reader
    // starts where this one stopped.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(loaded->GetStateText(), saved->GetStateText());
  }
  // A short record is refused.
  TMemoryStream shortStream;
  shortStream.WriteBytes("abc");
  shortStream.SetPosition(0);
  // Three bytes are less than a whole image record, so the load has to fail instead of restoring
  // part of a state.
  EXPECT_FALSE(MakeObjectByKeyword("img", "o", objects_->Services())->LoadFromStream(shortStream));
  shortStream.SetPosition(0);
  // Cuts the stream to one byte, half of the two-byte length that a file object reads first.
  shortStream.SetSize(1);
  EXPECT_FALSE(MakeObjectByKeyword("file", "o", {})->LoadFromStream(shortStream));
}

TEST_F(ScreenKindsTest, ResetClearsTheScreenObjectAndTheOffset) {
  TImageLib& s = Add("img", "a", kRed, 5);
  TVekObjectDataCustom& o = *objects_->Find("a");
  // The offset belongs to the data object and the picture to its screen object, so Reset has to
  // clear both. It empties the screen object in place, which keeps `s` valid for the checks below.
  o.OffsetX = 4;
  o.Reset();
  EXPECT_EQ(o.OffsetX, 0);
  EXPECT_FALSE(s.GetVisible());
  EXPECT_EQ(s.State().Source, "");
}

// Track and effect-channel objects stand for the channel their name gives.
TEST(SoundKinds, ChannelsAreDescribedAndSwappedByName) {
  ASSERT_TRUE(LoadVorbisDLL("DLL\\wuvorbis.dll"));
  TManualClock clock{1000};
  SetClock(&clock);
  Settings().DeferredLoading = 0;
  {
    // The inner block destroys the registry, then the sound, then the device, before the clock is
    // put back and the library freed. They must not outlive either.
    TNullSoundDevice device;
    TSound sound(&device, 16384);
    // This constructor takes the sound front end and derives the effects pointer from it, so
    // objects made from these services reach both.
    TVekObjectManager objects(nullptr, nullptr, &sound);
    EXPECT_EQ(objects.Services().Sound, &sound);
    EXPECT_EQ(objects.Services().Effects, &sound.Effects());
    for (const char* name : {"dsnd,2", "dsnd,5"})
      objects.Add(MakeObjectByKeyword("dsnd", name, objects.Services()));
    objects.Add(MakeObjectByKeyword("snd", "snd,1", objects.Services()));
    TMemoryStream pcm;
    pcm.WriteBytes(std::string(64, '\0'));
    ASSERT_TRUE(sound.Effects().LoadFromMemory(2, &pcm, "se\\a.wav", 2, true));
    sound.Effects().SetVolume(2, 100);

    // Only effect channel 2 has been filled. The other two objects describe empty channels, which
    // report no name, state 0 and volume 255.
    EXPECT_EQ(objects.Find("dsnd,2")->GetStateText(), "file(se\\a.wav)state(1)vol(100)type(2)");
    EXPECT_EQ(objects.Find("dsnd,5")->GetStateText(), "file()state(0)vol(255)type(0)");
    EXPECT_EQ(objects.Find("snd,1")->GetStateText(), "file()state(0)vol(255)type(0)");

    // The objects stand for channels 2 and 5, so the swap acts on the channels: name, state,
    // volume and type all move to 5 and channel 2 is left empty.
    EXPECT_TRUE(objects.Swap("dsnd,2", "dsnd,5"));
    EXPECT_EQ(sound.Effects().GetName(5), "se\\a.wav");
    EXPECT_EQ(sound.Effects().GetName(2), "");
    EXPECT_EQ(objects.Find("dsnd,5")->GetStateText(), "file(se\\a.wav)state(1)vol(100)type(2)");
    EXPECT_FALSE(objects.Swap("dsnd,5", "snd,1"));
    // Swapping an object with itself counts as success, unlike the pair of different kinds above.
    EXPECT_TRUE(objects.Swap("snd,1", "snd,1"));
  }
  // The clock is a local of this test, so the global pointer to it is cleared before it goes out
  // of scope.
  SetClock(nullptr);
  FreeVorbisDLL();
}

}  // namespace
}  // namespace vek

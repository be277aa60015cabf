/*
 * Drives TButtonLib through hover, click, check, lock, caption and save cases, and compares the
 * motion and the callbacks that result. SetUp writes two generated animations: one has a motion
 * for each state change, the other lacks *offclick, *OffCheck and *OffLock, so the fallbacks show.
 * Button() loads one of them, shows it and routes the three callbacks into events_, which the
 * tests compare as an ordered list. Pointer input goes in through MouseMove and Click against a 20
 * by 10 hit rectangle at the origin.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/uStreams.h"
#include "imaging/AnimationBmpLib.h"
#include "imaging/ButtonLib.h"
#include "tests/imaging/MessageFixture.h"
#include "tools/lib/AnimationWriter.h"

using namespace vek;
using namespace vek::testing;

namespace {

// Makes one motion per name, in the given order, with a single hit layer that lasts 5000 ms.
std::string StateAnimation(const std::vector<std::string>& motions) {
  tools::TAnimFile file;
  file.width = 20;
  file.height = 10;
  for (const std::string& name : motions) {
    tools::TAnimMotion m;
    m.name = name;
    tools::TAnimLayer layer;
    tools::TAnimKey key;
    key.drawType = kDrawHitRect;
    key.dest = {0, 0, 20, 10};
    tools::TAnimKey end = key;
    end.time = 5000;
    layer.keys = {key, end};
    m.layers = {layer};
    file.motions.push_back(m);
  }
  return tools::WriteAnimation(file);
}

class ButtonTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    game_.WriteLoose("full.b",
                     StateAnimation({"Idle", "*OnMouse", "*OffMouse", "*OnClick", "*offclick",
                                     "*OnCheck", "*OffCheck", "*OnLock", "*OffLock"}));
    game_.WriteLoose("bare.b", StateAnimation({"Idle", "*OnMouse", "*OffMouse", "*OnClick",
                                               "*OnCheck", "*OnLock"}));
  }
  std::unique_ptr<TButtonLib> Button(const char* file) {
    // The load is checked with EXPECT because ASSERT_TRUE can't be used in a function that returns
    // a value. The callbacks are attached last, so nothing done while loading or showing lands in
    // events_.
    auto b = TImageLib::New<TButtonLib>(&cd_, &sound_);
    EXPECT_TRUE(b->LoadImage(file, "", false));
    b->SetHitRect(0, 0, 20, 10);
    b->Show();
    b->Update(-1, 0);
    b->OnButtonClick = [this](TButtonLib&) { events_.push_back("click"); };
    b->OnButtonCheck = [this](TButtonLib&) { events_.push_back("check"); };
    b->OnButtonUncheck = [this](TButtonLib&) { events_.push_back("uncheck"); };
    return b;
  }
  static void Move(TButtonLib& b, int32_t x, int32_t y) { b.MouseMove(-1, x, y); }
  std::string Motion(const TButtonLib& b) const { return b.GetMotionName(); }
  std::vector<std::string> events_;
};

TEST_F(ButtonTest, HoverAndClickMotions) {
  auto b = Button("full.b");
  Move(*b, 5, 5);
  EXPECT_EQ(Motion(*b), "*OnMouse");
  int32_t x = 5, y = 5;
  EXPECT_TRUE(b->Click(-1, x, y));
  // A click that is taken overwrites the caller's coordinates with 65536, far outside the hit
  // rectangle. A refused one leaves them alone, which is why x is still 50 at the end.
  EXPECT_EQ(x, 65536);
  EXPECT_EQ(y, 65536);
  EXPECT_EQ(Motion(*b), "*OnClick");
  EXPECT_EQ(events_, std::vector<std::string>{"click"});
  Move(*b, 50, 50);
  EXPECT_EQ(Motion(*b), "*offclick");
  x = 50, y = 50;
  EXPECT_FALSE(b->Click(-1, x, y));
  EXPECT_EQ(x, 50);
}

TEST_F(ButtonTest, WithoutOffClickTheButtonReturnsToOffMouse) {
  auto b = Button("bare.b");
  int32_t x = 5, y = 5;
  EXPECT_TRUE(b->Click(-1, x, y));
  EXPECT_EQ(Motion(*b), "*OnClick");
  Move(*b, 50, 50);
  EXPECT_EQ(Motion(*b), "*OffMouse");
}

TEST_F(ButtonTest, LockedButtonIgnoresClicksAndKeepsItsMotion) {
  auto b = Button("full.b");
  b->SetLocked(true);
  EXPECT_EQ(Motion(*b), "*OnLock");
  Move(*b, 5, 5);
  EXPECT_EQ(Motion(*b), "*OnLock");
  int32_t x = 5, y = 5;
  EXPECT_FALSE(b->Click(-1, x, y));
  EXPECT_TRUE(events_.empty());
  // The pointer position is still recorded while locked, although no motion or event follows from
  // it.
  EXPECT_EQ(b->State().MouseX, 5);
  b->SetLocked(false);
  EXPECT_EQ(Motion(*b), "*OffLock");
}

TEST_F(ButtonTest, CheckedButtonClickedKeepsItsCheckMotion) {
  auto b = Button("full.b");
  b->SetChecked(true);
  EXPECT_EQ(Motion(*b), "*OnCheck");
  int32_t x = 5, y = 5;
  EXPECT_TRUE(b->Click(-1, x, y));
  EXPECT_EQ(Motion(*b), "*OnCheck");
  Move(*b, 50, 50);
  EXPECT_EQ(Motion(*b), "*OnCheck");
  b->SetChecked(false);
  EXPECT_EQ(Motion(*b), "*OffCheck");
  EXPECT_EQ(events_, (std::vector<std::string>{"check", "click", "uncheck"}));
}

TEST_F(ButtonTest, StateChangesTable) {
  struct Case {
    const char* name;
    const char* file;
    std::vector<std::pair<char, bool>> steps;  // 'l' lock, 'c' check
    std::string motion;
    std::vector<std::string> events;
  };
  // In the second row the lock plays *OnLock, the check is stored without motion or event, and the
  // unlock then plays *OnCheck instead of *OffLock.
  const std::vector<Case> cases = {
      {"check while locked is silent", "full.b", {{'l', true}, {'c', true}}, "*OnLock", {}},
      {"unlock shows the check",
       "full.b",
       {{'l', true}, {'c', true}, {'l', false}},
       "*OnCheck",
       {}},
      {"unchanged values do nothing", "full.b", {{'c', true}, {'c', true}}, "*OnCheck", {"check"}},
      {"no *OffCheck falls back",
       "bare.b",
       {{'c', true}, {'c', false}},
       "*OffMouse",
       {"check", "uncheck"}},
      {"no *OffLock falls back", "bare.b", {{'l', true}, {'l', false}}, "*OffMouse", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // events_ belongs to the fixture, so without this the events of one row would be counted in
    // the next.
    events_.clear();
    auto b = Button(c.file);
    for (const auto& [what, flag] : c.steps) {
      if (what == 'l')
        b->SetLocked(flag);
      else
        b->SetChecked(flag);
    }
    EXPECT_EQ(Motion(*b), c.motion);
    EXPECT_EQ(events_, c.events);
  }
}

TEST_F(ButtonTest, InputNeedsAnEnabledButtonOnItsPlane) {
  auto b = Button("full.b");
  b->SetInputMask(2);
  int32_t x = 5, y = 5;
  // Plane 1 shares no bit with mask 2, so the click is refused; -1 has every bit set and matches
  // any non-zero mask.
  EXPECT_FALSE(b->Click(1, x, y));
  b->MouseMove(1, x, y);
  EXPECT_NE(Motion(*b), "*OnMouse");
  EXPECT_TRUE(b->Click(2, x, y));
  b->Hide();
  // The click taken above changed both to 65536, which would miss the button whether it was hidden
  // or not.
  x = 5, y = 5;
  EXPECT_FALSE(b->Click(-1, x, y));
}

TEST_F(ButtonTest, CaptionPrintsAtOnceAndOverflows) {
  auto b = Button("full.b");
  b->SetTextArea(0, 0, 64, 32);
  b->AddText(std::string(kA) + "[w,500]" + kA + "[n]" + kA + "[n]" + kA);
  EXPECT_EQ(b->GetState(), 0);
  EXPECT_EQ(b->TextState().PenY, 96);  // past the area, not waiting for a click
  EXPECT_EQ(b->TextState().WaitLeft, 0);
  b->PutWait(300);
  EXPECT_EQ(b->PageText().find("[w,300]"), std::string::npos);
  b->LogPage();  // a button has no backlog
  EXPECT_EQ(log_.Count(), 0);
}

TEST_F(ButtonTest, SavedStateRestoresCheckAndLockWithoutEvents) {
  auto a = Button("full.b");
  a->SetChecked(true);
  a->SetLocked(true);
  a->SetTextArea(0, 0, 64, 32);
  a->AddText(kA);
  TMemoryStream out;
  a->SaveToStream(&out);
  TMemoryStream message;
  // The qualified call bypasses virtual dispatch and writes just the message part of the same
  // object, which shows that the button adds 2 bytes.
  static_cast<TMessageLib&>(*a).TMessageLib::SaveToStream(&message);
  EXPECT_EQ(out.Size(), message.Size() + 2);

  events_.clear();
  auto b = Button("bare.b");
  out.SetPosition(0);
  ASSERT_TRUE(b->LoadFromStream(&out));
  EXPECT_TRUE(b->GetChecked());
  EXPECT_TRUE(b->GetLocked());
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(b->TextState().PenX, 32);

  // Dropping the last byte cuts into the button's own 2 bytes, and the load must then report
  // failure.
  TMemoryStream shorter(std::string(out.View().substr(0, out.View().size() - 1)));
  auto c = Button("bare.b");
  EXPECT_FALSE(c->LoadFromStream(&shorter));
  c->Clear();
  EXPECT_FALSE(c->GetChecked());
}

}  // namespace

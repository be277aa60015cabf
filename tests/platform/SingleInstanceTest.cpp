/*
 * Checks that one copy of a program at a time holds a named lock file, and that termination
 * signals become a flag which closes a modal form. The lock tests point XDG_RUNTIME_DIR at a
 * temporary folder and play the other copy by locking the same file through a descriptor of their
 * own. The signal tests raise real signals in the test process, so handlers are installed first
 * and the default ones put back at the end. Lock and flag outlast a single call, so they are
 * released or cleared before the next test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/Forms.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

// The lock folder pointed at a folder of the test's own.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied because setenv may invalidate the pointer from getenv. hadOld_ tells a
    // variable that was unset from one that was empty.
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) saved_ = old, hadOld_ = true;
    setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
  }
  void TearDown() override {
    // Runs even when an assertion ended the test early, so no lock leaks into the next test.
    ReleaseSingleInstance();
    if (hadOld_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }
  TTempFolder folder_{"instance"};
  std::string saved_;
  bool hadOld_ = false;
};

// The folder is dropped but the extension stays: "/home/a/MyGame.bin" gives
// "application_mygame.bin".
TEST(SingleInstanceName, IsTheProgramFileNameLowerCased) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {{"/opt/game/Vekandora", "application_vekandora"},
               {"/usr/games/VEKANDORA", "application_vekandora"},
               {"vekandora", "application_vekandora"},
               {"/home/a/MyGame.bin", "application_mygame.bin"}};
  for (const auto& c : cases) EXPECT_EQ(SingleInstanceName(c.path), c.name) << c.path;
}

TEST_F(SingleInstanceTest, AnotherHolderKeepsTheSecondCopyOut) {
  const std::string file = (folder_.Path() / "application_demo.lock").string();
  // flock belongs to the open file, not to the process, so this separate open conflicts with the
  // code under test just as another process would.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(AcquireSingleInstance("application_demo"));
  EXPECT_FALSE(HoldsSingleInstance());
  // A differently named program is not stopped.
  EXPECT_TRUE(AcquireSingleInstance("application_other"));
  EXPECT_TRUE(HoldsSingleInstance());
  ReleaseSingleInstance();
  ::close(fd);  // the first copy ends
  EXPECT_TRUE(AcquireSingleInstance("application_demo"));
  // Without O_CREAT this also shows that the lock file exists under the expected name.
  int second = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(second, 0);
  EXPECT_NE(::flock(second, LOCK_EX | LOCK_NB), 0);
  ::close(second);
  ReleaseSingleInstance();
  EXPECT_FALSE(HoldsSingleInstance());
}

TEST_F(SingleInstanceTest, LockFileIsNotFollowedThroughALink) {
  // The target does not exist, so following the link with a creating open would make "elsewhere"
  // appear.
  std::filesystem::path target = folder_.Path() / "elsewhere";
  std::filesystem::create_symlink(target, folder_.Path() / "application_link.lock");
  // The copy runs without the lock rather than write through someone's link.
  EXPECT_TRUE(AcquireSingleInstance("application_link"));
  EXPECT_FALSE(HoldsSingleInstance());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(TerminationSignals, SetTheFlagInsteadOfEnding) {
  InstallTerminationSignals();
  ClearTerminationRequest();
  EXPECT_FALSE(TerminationRequested());
  // raise returns after the handler has run, so the flag can be read at once.
  std::raise(SIGTERM);
  EXPECT_TRUE(TerminationRequested());
  ClearTerminationRequest();
  std::raise(SIGINT);
  EXPECT_TRUE(TerminationRequested());
  ClearTerminationRequest();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

// A form that only a close can end.
class TWaitingForm : public TForm {
 public:
  std::string Caption() const override { return "wait"; }
  int32_t Width() const override { return 200; }
  int32_t Height() const override { return 100; }
  void Draw(TFormUi& ui) override { ui.Label("waiting"); }
};

TEST(TerminationSignals, CloseAModalForm) {
  InstallTerminationSignals();
  ClearTerminationRequest();
  int32_t frames = 0;
  auto hook = OverrideFormFrameHook([&](TFormSession& s) {
    frames = s.Frame();
    if (s.Frame() == 2) std::raise(SIGTERM);
    if (s.Frame() > 100) ADD_FAILURE() << "the form stayed open";
  });
  TWaitingForm form;
  ShowModal(form);
  EXPECT_TRUE(form.Closed());
  // The signal comes in frame 2, so the form may see at most one more frame.
  EXPECT_LE(frames, 3);
  // Closing the form does not use up the request; code outside the form can still see it.
  EXPECT_TRUE(TerminationRequested());
  ClearTerminationRequest();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The hook refers to the local frames, so it is taken out before the platform is stopped.
  hook.Restore();
  StopPlatform();
}

}  // namespace

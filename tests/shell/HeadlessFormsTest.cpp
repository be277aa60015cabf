// Forms answered from the input file of a headless run: the lines' words, and a game
// whose text dialog is answered, or closed by its box when nothing answers it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "platform/Sjis.h"
#include "shell/VekHeadless.h"
#include "tools/lib/TestGame.h"
#include "tools/lib/TestServices.h"

using namespace vek;

// Form lines are ordered by frame, and the two of frame 6 keep their file order. Unlike other
// events they may use frame 0. Captions to click are converted to Shift-JIS, while typed text
// stays as written, with its inner and trailing spaces; just the line ending is removed. A
// shortcut letter is stored in upper case.
TEST(HeadlessForms, InputLines) {
  std::vector<THeadlessEvent> events;
  std::string error;
  ASSERT_TRUE(
      ParseHeadlessInput("5 form click ロードする\n"
                         "0 form choose ComboBox1 2\n"
                         "7 form type Edit1 二つの 言葉 \r\n"
                         "6 form key x\n"
                         "6 form tab 3\n"
                         "9 form close\n",
                         events, error))
      << error;
  using A = TFormAction;
  std::vector<std::pair<int64_t, TFormAction>> expected = {
      {0, A(A::Choose, "ComboBox1", 2)},
      {5, A(A::Click, Sjis(u8"ロードする"))},
      {6, A(A::Shortcut, {}, 'X')},
      {6, A(A::Tab, {}, 3)},
      {7, A(A::Type, "Edit1", 0, "二つの 言葉 ")},
      {9, A(A::CloseBox)}};
  // Fatal, because the loop below indexes both lists by the same position.
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].What, THeadlessEvent::Form) << i;
    EXPECT_EQ(events[i].Frame, expected[i].first) << i;
    EXPECT_EQ(events[i].Action, expected[i].second) << FormActionText(events[i].Action);
  }
  // Missing, unknown or incomplete actions, a tab count that is no number, a negative frame and a
  // shortcut that is not a letter. The click shows that frame 0 remains closed to events that are
  // not for forms.
  for (const char* bad : {"5 form", "5 form fly", "5 form select List1", "5 form tab x",
                          "-1 form close", "0 click 1 2", "5 form key 7"}) {
    std::vector<THeadlessEvent> out;
    std::string message;
    EXPECT_FALSE(ParseHeadlessInput(bad, out, message)) << bad;
  }
}

namespace {

struct TRun {
  // Stays -1 unless the program exited normally, so a crash cannot be mistaken for one of its own
  // exit codes.
  int status = -1;
  std::string errors;  // the error output, UTF-8
};

// Runs the real program once in the game's folder. The input is written and its stream closed
// before the program starts, and the error output goes to a file that is read back afterwards.
TRun RunGame(TTestGame& game, const std::string& input, int frames) {
  const std::string dir = game.Folder().string();
  { std::ofstream(dir + "/input.txt") << input; }
  std::string command = std::string(VEK_BUILD_DIR) + "/app/vekandora --headless --game '" + dir +
                        "' --input '" + dir + "/input.txt' --frames " + std::to_string(frames) +
                        " 2>'" + dir + "/errors.txt'";
  TRun run;
  int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir + "/errors.txt");
  std::stringstream text;
  text << in.rdbuf();
  run.errors = text.str();
  return run;
}

}  // namespace

// The script asks for a name and ends the game only when it is the one typed.
TEST(HeadlessForms, AGameAnswersItsTextDialog) {
  // The dialog starts with 太郎 in its field. Typing です adds to that text, which gives the 太郎です the
  // script compares with; any other answer leads into the endless wait.
  TTestGame game;
  game.AddScript(0, "Startup.s",
                 "@@TOP\n"
                 "\\scp,dlg\\t,\"名前\"\\p,\"太郎\"\\e\n"
                 "\\if,ResultStr==\"太郎です\"\\scp,sys\\e\\fi\n"
                 "@@wait\n\\wait,100\n\\jmp,@@wait\n");
  game.WriteLoose("GameData\\System\\Message.Dat", "OK=OK\r\n");
  ASSERT_TRUE(game.Mount());

  // The first line names a control the form does not have. It is reported as impossible and the
  // lines after it are still carried out.
  TRun answered = RunGame(game,
                          "1 form select Nothing 0\n"
                          "1 form type Edit1 です\n"
                          "1 form click ＯＫ\n"
                          "50 form click ＯＫ\n",
                          40);
  EXPECT_EQ(answered.status, kHeadlessScriptEnd) << answered.errors;
  for (const char* line :
       {"vekandora: form 名前: 名前 入力してください。 太郎",
        "vekandora: form 名前: cannot select Nothing 0", "vekandora: form 名前: type Edit1 です",
        "vekandora: form 名前: click ＯＫ"})
    EXPECT_NE(answered.errors.find(line), std::string::npos) << line << "\n" << answered.errors;

  // With no lines the dialog is closed by its box, the comparison fails, and the script waits
  // until the frame limit ends the run.
  TRun unanswered = RunGame(game, "", 40);
  EXPECT_EQ(unanswered.status, kHeadlessFrameLimit) << unanswered.errors;
  EXPECT_NE(unanswered.errors.find("vekandora: form 名前: closed by its close box"),
            std::string::npos)
      << unanswered.errors;
}

// A box or question takes the next due form line only when it clicks one of its
// buttons; otherwise it is answered yes (the exit question: quit) and the line is left
// for the forms. Each goes to the error output as one line.
TEST(HeadlessForms, BoxesTakeOnlyALineThatClicksTheirButton) {
  using K = TUnattendedBox;
  // Answer returns a position in the last list, the captions: here 0 is yes and 1 is no.
  const TUnattendedBox question{
      K::Question, {Sjis(u8"消しますか？"), "2"}, {Sjis(u8"はい"), Sjis(u8"いいえ")}};
  // For the exit question 0 quits, 1 returns to the title and 2 cancels.
  const TUnattendedBox exit{K::Exit, {"x"}, {"Q", Sjis(u8"タイトルへ"), "C"}};
  const TUnattendedBox message{K::Message, {"m"}, {"OK"}};
  // A question that shows which line came next, if any.
  const std::vector<std::string> probes = {"-", Sjis(u8"いいえ"), Sjis(u8"設定"), "OK", "C"};
  struct Case {
    const char* what;
    const char* lines;
    const TUnattendedBox& box;
    size_t pressed;
    const char* printed;
    const char* next;  // the line left for what follows
  };
  // A line from an earlier frame still counts as due: the one of frame 2 answers the exit question
  // at frame 5 and leaves C for the next. A line with another caption is not skipped to find a
  // match behind it, so the question takes its default and 設定 stays first. A line that closes a
  // form does not answer a question either.
  const Case cases[] = {
      {"no line", "", question, 0, "vekandora: question 消しますか？ 2 answered yes\n", "-"},
      {"its no", "5 form click いいえ\n", question, 1,
       "vekandora: question 消しますか？ 2 answered no\n", "-"},
      {"a later line", "6 form click いいえ\n", question, 0,
       "vekandora: question 消しますか？ 2 answered yes\n", "-"},
      {"another caption", "5 form click 設定\n5 form click いいえ\n", question, 0,
       "vekandora: question 消しますか？ 2 answered yes\n", "設定"},
      {"a close box", "5 form close\n", question, 0,
       "vekandora: question 消しますか？ 2 answered yes\n", "-"},
      {"exit, no line", "", exit, 0, "vekandora: question x answered quit\n", "-"},
      {"exit, return", "2 form click タイトルへ\n5 form click C\n", exit, 1,
       "vekandora: question x answered return to title\n", "C"},
      {"exit, cancel", "5 form click C\n", exit, 2, "vekandora: question x answered cancel\n", "-"},
      {"message", "4 form click OK\n", message, 0, "vekandora: message m\n", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<THeadlessEvent> events;
    std::string error;
    ASSERT_TRUE(ParseHeadlessInput(c.lines, events, error)) << error;
    THeadlessForms forms(events);
    // Lines up to frame 5 are due from here on, so the case with a line for frame 6 gets the
    // default answer.
    forms.SetFrame(5);
    ::testing::internal::CaptureStderr();
    // The capture encloses this one call, so the output can be compared in full: exactly one line
    // for each box.
    const size_t pressed = forms.Answer(c.box);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_EQ(printed, c.printed);
    ::testing::internal::CaptureStderr();
    // Asks a second question whose buttons are the captions that may be left over. The caption it
    // reports is the line that was waiting. With none due it takes the default, position 0, which
    // is the dash. Its own output is captured and dropped.
    const size_t next = forms.Answer({K::Question, {"probe"}, probes});
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(SjisToUtf8(probes[next]), c.next);
  }
}

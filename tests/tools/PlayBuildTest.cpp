// What `./vek play` builds before the window opens: the targets it names, and whatever
// they pull in, must make the program, the demo and the tools the demo needs, and no
// test program or benchmark (those wait for ./vek test and ./vek bench).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "foundation/uFileStream.h"
#include "tools/lib/TestServices.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

// The targets of the build line in the script's "play)" case.
std::string PlayTargets(const std::string& script) {
  std::istringstream in(script);
  std::string line;
  bool inPlay = false;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, 5, "play)") == 0) inPlay = true;
    if (inPlay && line.find(";;") != std::string::npos) break;
    const size_t at = line.find("--target ");
    if (inPlay && at != std::string::npos) return line.substr(at + 9);
  }
  return {};
}

TEST(PlayBuild, BuildsTheProgramAndTheDemoWithoutTestsOrBenchmarks) {
  const fs::path build = VEK_BUILD_DIR;
  if (!fs::exists(build / "build.ninja")) GTEST_SKIP() << "the build graph is read from Ninja's";
  std::string script;
  ASSERT_TRUE(ReadWholeFile(fs::path(VEK_SOURCE_DIR) / "vek", script));
  const std::string targets = PlayTargets(script);
  ASSERT_FALSE(targets.empty()) << "no --target list in the play case of ./vek";

  // Every command the targets need in a build from nothing, without building anything.
  TTempFolder temp{"play"};
  const fs::path listed = temp.Path() / "commands.txt";
  const std::string command = "ninja -C '" + build.string() + "' -t commands " + targets + " >'" +
                              listed.string() + "' 2>&1";
  const int raw = std::system(command.c_str());
  std::string commands;
  (void)ReadWholeFile(listed, commands);  // a missing file reads as empty
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << commands;

  // The linked programs, and the demo's archive made by its writer.
  std::set<std::string> programs;
  const std::regex linked(R"(-o ((?:app|tools|tests|bench|fuzz)/[A-Za-z0-9_]+)(?:\s|$))");
  for (std::sregex_iterator it(commands.begin(), commands.end(), linked), end; it != end; ++it)
    programs.insert((*it)[1]);
  EXPECT_EQ(programs, (std::set<std::string>{"app/vekandora", "tools/vekdemo", "tools/vekpack"}));
  EXPECT_NE(commands.find("tools/vekdemo " + std::string(VEK_SOURCE_DIR) + "/demo"),
            std::string::npos)
      << "the demo game is not made";
  EXPECT_EQ(commands.find("gtest"), std::string::npos);
  EXPECT_EQ(commands.find("benchmark"), std::string::npos);
}

}  // namespace

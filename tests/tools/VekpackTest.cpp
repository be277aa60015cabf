/*
 * Runs the built vekpack program through the shell on folders written for each test, then judges
 * its exit code and both output streams. Packed archives are also opened with the engine's own
 * classes, so writer and reader are held to the same format. The damage test packs one good
 * archive, keeps its bytes in memory and derives each broken copy from them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/uFilePack.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uStreams.h"
#include "platform/Sjis.h"
#include "tools/lib/TestServices.h"

namespace fs = std::filesystem;
using namespace vek;

namespace {

// The result of one run. An exitCode of -1 means the program did not exit by itself, for example
// after a signal.
struct ToolRun {
  int exitCode;
  std::string out, err;
};

class VekpackTest : public ::testing::Test {
 protected:
  // The arguments go into the shell command as they are, so paths must come through Q(). Each run
  // overwrites the same two output files; their text is copied into the result, which therefore
  // outlives the next run.
  ToolRun Vekpack(const std::string& args) {
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    const std::string cmd = std::string("'") + VEK_BUILD_DIR + "/tools/vekpack' " + args + " >'" +
                            out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
    ToolRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    // A sanitizer report fails the test even where a non-zero exit code is expected and would
    // otherwise hide it.
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    return r;
  }
  static std::string Slurp(const fs::path& p) {
    std::string s;
    (void)ReadWholeFile(p, s);  // a missing file reads as empty
    return s;
  }
  // Single quotes keep spaces and Japanese names whole in the shell; the path itself must not
  // contain a single quote.
  std::string Q(const fs::path& p) const { return "'" + p.string() + "'"; }
  void Put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    ASSERT_TRUE(WriteWholeFile(p, bytes));
  }

  TTempFolder folder_{"vekpack"};
  // Initialised from folder_, so it has to be declared after it.
  const fs::path dir_ = folder_.Path();
};

}  // namespace

TEST_F(VekpackTest, RoundTripsAFolderOfShiftJisNames) {
  const fs::path src = dir_ / "src";
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "line " + std::to_string(i * 7919 % 1000) + "\n";
  const std::vector<std::pair<std::string, std::string>> files = {
      {"Startup.s", "@@TOP\r\n"},
      {"system/ソース/表示.txt", "trail bytes 0x5C in both folder and file names"},
      {"画像/背景Ａ.png", std::string("\x89PNG\0\0", 6)},
      {"empty.dat", ""},
      {"big.txt", big},
  };
  for (const auto& [name, data] : files) Put(src / name, data);

  // The options begin with a space because they are appended straight to the command. The second
  // round packs over the first one's output.
  for (const std::string options : {"", " --no-index --no-compress --no-scramble"}) {
    ToolRun packed = Vekpack("pack " + Q(src) + " " + Q(dir_ / "GameData" / "data0") + options);
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    // In the second round this also expects the index left by the first to be gone, as it would
    // describe an older archive.
    EXPECT_EQ(fs::exists(dir_ / "GameData" / "data0.hash"), options.empty());

    // The engine finds the files under their lower-cased CP932 names.
    THashFilePack archive(dir_ / "GameData" / "data0", false);
    ASSERT_NE(archive.Pack(), nullptr);
    // In CP932 the characters ソ and 表 are the bytes 83 5C and 95 5C, and 5C is also the backslash,
    // so splitting the name byte by byte would cut them in half.
    auto s = archive.OpenFile(Sjis(u8"SYSTEM\\ソース\\表示.TXT"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->View(), files[1].second);

    ToolRun listed = Vekpack("list " + Q(dir_ / "GameData" / "data0.pack"));
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("画像\\背景ａ.png"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("5 entries"), std::string::npos);

    const fs::path out = dir_ / "out";
    // Files from the first round would otherwise satisfy the comparison in the second.
    fs::remove_all(out);
    ToolRun extracted = Vekpack("extract " + Q(dir_ / "GameData" / "data0") + " " + Q(out));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err << extracted.out;
    for (const auto& [name, data] : files) {
      // Names come back as they are stored: lower-cased.
      const std::string lower = SjisToUtf8(SjisLowerCase(Utf8ToSjis(name)));
      EXPECT_EQ(Slurp(out / lower), data) << lower;
    }
  }
}

// The engine reads every script as Shift-JIS; one saved as UTF-8 packs and runs with its
// Japanese garbled, so the packer says so, names the file and packs it all the same.
TEST_F(VekpackTest, WarnsOfScriptsThatAreNotShiftJis) {
  const fs::path src = dir_ / "src";
  const struct {
    const char* name;
    std::string bytes;
    const char* warning;  // null: none
  } files[] = {
      {"Startup.s", Utf8ToSjis("@@TOP\r\n\\scp,mw\\t,{灯台の明かり}\r\n"), nullptr},
      {"ascii.s", "@@TOP\r\n\\wait,10\r\n", nullptr},
      {"scene.s", "@@TOP\r\n\\scp,mw\\t,{灯台の明かり}\r\n", "scene.s: it is UTF-8 text"},
      {"bom.s", "\xEF\xBB\xBF@@TOP\r\n", "bom.s: it is UTF-8 text"},
      {"LOUD.S", "@@TOP\r\nok\r\n\x85\x40\r\n", "LOUD.S: line 3 holds bytes that are not"},
      {"notes.txt", "灯台 in UTF-8, not a script", nullptr},
  };
  for (const auto& f : files) Put(src / f.name, f.bytes);
  ToolRun r = Vekpack("pack " + Q(src) + " " + Q(dir_ / "GameData" / "data0"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // Warnings leave the exit code at 0 and keep no file out of the archive.
  EXPECT_NE(r.out.find("6 files packed"), std::string::npos) << r.out;
  for (const auto& f : files) {
    if (f.warning) {
      EXPECT_NE(r.err.find(std::string("vekpack: warning: ") + f.warning), std::string::npos)
          << r.err;
    } else {
      // The name with its colon is how a warning begins to speak of a file, so its absence shows
      // that the file drew none.
      EXPECT_EQ(r.err.find(std::string(f.name) + ":"), std::string::npos) << r.err;
    }
  }
  EXPECT_NE(r.err.find("iconv -f UTF-8 -t CP932"), std::string::npos) << r.err;
}

// Each step damages one place and expects a message that points to it. Where a single entry is
// hurt, the other one must not be mentioned.
TEST_F(VekpackTest, DamagedArchivesAreRefusedByName) {
  Put(dir_ / "src" / "first.txt", std::string(4000, 'a') + "end of the first entry");
  Put(dir_ / "src" / "second.txt", std::string(4000, 'b') + "end of the second entry");
  const fs::path base = dir_ / "data1";
  ASSERT_EQ(Vekpack("pack " + Q(dir_ / "src") + " " + Q(base)).exitCode, 0);
  const std::string good = Slurp(dir_ / "data1.pack");
  ASSERT_EQ(Vekpack("check " + Q(base)).exitCode, 0);

  TFilePack pack(dir_ / "data1.pack", false);
  ASSERT_EQ(pack.Count(), 2);
  // The steps below rely on this order: entry 1 is the one damaged first.
  ASSERT_EQ(pack.Name(1), "second.txt");
  std::string flipped = good;
  // One bit changes inside the stored bytes of the second entry. The file's length and directory
  // stay as they were, so only reading that entry can reveal it.
  flipped[pack.GetRecord(1).offset + 3] ^= 0x10;
  ASSERT_TRUE(WriteWholeFile(dir_ / "data1.pack", flipped));
  ToolRun r = Vekpack("extract " + Q(base) + " " + Q(dir_ / "out"));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("second.txt: checksum mismatch"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("first.txt"), std::string::npos) << r.err;
  // Extraction carries on around a bad entry, so the intact one is still written.
  EXPECT_TRUE(fs::exists(dir_ / "out" / "first.txt"));

  // Losing five bytes cuts into the trailer at the end of the file, without which nothing marks it
  // as an archive.
  ASSERT_TRUE(WriteWholeFile(dir_ / "data1.pack", good.substr(0, good.size() - 5)));
  r = Vekpack("check " + Q(base));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("not an archive"), std::string::npos) << r.err;

  std::string pastEnd = good;
  // The last twelve bytes are a four-byte count and an eight-byte directory offset. Changing the
  // count's first byte makes it claim far more than the two entries present.
  pastEnd[good.size() - 12] = '\x7F';  // count
  ASSERT_TRUE(WriteWholeFile(dir_ / "data1.pack", pastEnd));
  r = Vekpack("list " + Q(base));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("damaged directory"), std::string::npos) << r.err;

  // A record whose size runs past the end names its entry; the other one still reads.
  uint64_t dirOffset;
  std::memcpy(&dirOffset, &good[good.size() - 8], 8);
  std::string sizePastEnd = good;
  const uint32_t hugeSize = 0xFFFFFFF0;
  // The size field lies 2 + 9 + 8 = 19 bytes into the first record, counting the nine letters of
  // its name. The value is so near the 32-bit limit that adding 16 wraps to 0, so a bounds check
  // done in 32 bits would miss it.
  std::memcpy(&sizePastEnd[dirOffset + 2 + std::strlen("first.txt") + 8], &hugeSize, 4);
  ASSERT_TRUE(WriteWholeFile(dir_ / "data1.pack", sizePastEnd));
  r = Vekpack("check " + Q(base));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("first.txt: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("second.txt"), std::string::npos) << r.err;

  // The archive is made whole again first, so that the complaint can only come from the index.
  ASSERT_TRUE(WriteWholeFile(dir_ / "data1.pack", good));
  std::string hash = Slurp(dir_ / "data1.hash");
  hash[hash.size() - 9] ^= 0x08;
  ASSERT_TRUE(WriteWholeFile(dir_ / "data1.hash", hash));
  r = Vekpack("check " + Q(base));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.err.find("index"), std::string::npos) << r.err;

  EXPECT_NE(Vekpack("check " + Q(dir_ / "nothing")).exitCode, 0);
  // A wrong command line exits with 2, apart from the 1 used for failures in the work itself.
  EXPECT_EQ(Vekpack("frobnicate").exitCode, 2);
}

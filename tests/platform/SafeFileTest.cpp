/*
 * Runs file replacement, exchange and no-overwrite rename against real files in temporary folders,
 * then reads the disk back to judge the result. Contents, permission bits, inode and modification
 * time are checked as well as the returned flag. A refused exchange or rename is followed by a
 * look at the files, because a failure must leave them as they were. Scoped overrides reach into
 * the platform code: one counts replacements about to happen, another makes an exchange fail on
 * demand.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/SafeFile.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as it lies on disk. A file that cannot be opened also reads as "", so
// an empty result does not prove that the file exists.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The player's own files are replaced through here too: a private one stays private.
TEST(SafeFile, ReplacedFilesKeepTheirPermissions) {
  TTempFolder dir("safefile");
  const fs::path kept = dir / "private.txt", fresh = dir / "new.txt";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // replacement starts.
  std::ofstream(kept) << "old";
  // 0600 differs from the 0644 expected of a new file below, so a replacement that lost the old
  // mode would show.
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(ReplaceFileAtomically(kept, "new contents"));
  ASSERT_TRUE(ReplaceFileAtomically(fresh, "fresh"));
  EXPECT_EQ(Read(kept), "new contents");
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_FALSE(ReplaceFileAtomically(dir / "missing" / "x.txt", "x"));
}

// A file that holds the bytes already is not written again: no temporary file, the
// same file (inode and time) after; any other difference is written.
TEST(SafeFile, OnlyChangedBytesAreWritten) {
  const std::string big(70000, 'x');  // past one comparison chunk
  std::string bigChanged = big;
  // Length and the first 69999 bytes stay equal, so comparing sizes or only the first chunk would
  // miss the change.
  bigChanged.back() = 'y';
  const struct {
    const char* what;
    std::string old, now;
    bool written;
  } cases[] = {
      {"same", "settings=1\r\n", "settings=1\r\n", false},
      {"both empty", "", "", false},
      {"same, long", big, big, false},
      {"last byte of a long file", big, bigChanged, true},
      {"one byte more", "abc", "abcd", true},
      {"one byte less", "abcd", "abc", true},
      {"emptied", "abc", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempFolder dir("safefile");
    const fs::path file = dir / "config.txt";
    std::ofstream(file, std::ios::binary) << c.old;
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    int hookCalls = 0;
    {
      auto hook = OverrideBeforeReplaceHook([&](const fs::path&) { ++hookCalls; });
      ASSERT_TRUE(ReplaceFileAtomically(file, c.now));
    }
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(Read(file), c.now);
    EXPECT_EQ(hookCalls, c.written ? 1 : 0);
    // The old file keeps its inode while its replacement is written beside it, so the two numbers
    // cannot coincide after a real replacement.
    EXPECT_EQ(after.st_ino != before.st_ino, c.written);
    if (!c.written) {
      // Seconds alone would miss a rewrite within the same second.
      EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    // One entry means that no temporary file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  }
  // A pipe under the name is no file holding the bytes: it is replaced, not waited on.
  TTempFolder dir("safefile");
  // Opening a pipe for reading blocks until a writer comes, and an empty read would match the
  // empty contents asked for.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_TRUE(ReplaceFileAtomically(dir / "pipe", ""));
  EXPECT_TRUE(fs::is_regular_file(dir / "pipe"));
}

TEST(SafeFile, ExchangeSwapsTwoFilesOrChangesNothing) {
  TTempFolder dir("safefile");
  const fs::path a = dir / "a.svd", b = dir / "b.svd", missing = dir / "c.svd";
  std::ofstream(a) << "A";
  std::ofstream(b) << "B";
  ASSERT_TRUE(ExchangeFiles(a, b));
  EXPECT_EQ(Read(a), "B");
  EXPECT_EQ(Read(b), "A");
  EXPECT_FALSE(ExchangeFiles(a, missing));
  EXPECT_FALSE(fs::exists(missing));
  {
    // The files still hold the result of the first swap, so B and A must remain.
    auto refused = OverrideFileExchangeRefused();
    EXPECT_FALSE(ExchangeFiles(a, b));
  }
  EXPECT_EQ(Read(a), "B");
  EXPECT_EQ(Read(b), "A");
}

TEST(SafeFile, RenameNeverReplacesAFile) {
  TTempFolder dir("safefile");
  const fs::path a = dir / "a.svd", b = dir / "b.svd", free = dir / "c.svd";
  std::ofstream(a) << "A";
  std::ofstream(b) << "B";
  EXPECT_FALSE(RenameWithoutReplacing(a, b));
  EXPECT_EQ(Read(a), "A");
  EXPECT_EQ(Read(b), "B");
  EXPECT_TRUE(RenameWithoutReplacing(a, free));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(Read(free), "A");
  // The previous rename moved a away, so this one fails for want of a source although the target
  // name is free.
  EXPECT_FALSE(RenameWithoutReplacing(a, dir / "d.svd"));
}

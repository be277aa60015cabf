#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/SafeFile.h"
#include "tools/lib/TestServices.h"

using namespace vek;
namespace fs = std::filesystem;

namespace {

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
  std::ofstream(kept) << "old";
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

// The byte-stream header is included nearly everywhere; the file system stays out of
// it (the file stream has a header of its own).
#include "foundation/uStreams.h"

#if defined(_GLIBCXX_FILESYSTEM)
#error "foundation/uStreams.h pulls in <filesystem>"
#endif

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ErrorLogLib.h"
#include "foundation/uFileStream.h"
#include "platform/Sjis.h"
#include "tools/lib/FoundationOverrides.h"
#include "tools/lib/TestServices.h"

using namespace vek;

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  TTempFolder folder_{"filestream"};
  const std::filesystem::path dir_ = folder_.Path();
};

}  // namespace

TEST_F(FileStreamTest, MemoryStreamToFileAndBack) {
  TMemoryStream out(std::string_view("ab\0cd", 5));
  out.SetPosition(3);
  ASSERT_TRUE(SaveToFile(out, dir_ / "bytes.bin"));
  EXPECT_EQ(out.Position(), 3);  // saving writes the whole stream, wherever it stands

  TMemoryStream in("old");
  in.SetPosition(2);
  ASSERT_TRUE(LoadFromFile(in, dir_ / "bytes.bin"));
  EXPECT_EQ(in.View(), std::string_view("ab\0cd", 5));
  EXPECT_EQ(in.Position(), 0);

  // A missing file or folder: false, and the stream keeps what it held.
  EXPECT_FALSE(LoadFromFile(in, dir_ / "missing.bin"));
  EXPECT_EQ(in.Size(), 5);
  EXPECT_FALSE(SaveToFile(out, dir_ / "no" / "such" / "folder.bin"));

  auto file = TFileStream::Open(dir_ / "bytes.bin", TFileMode::OpenRead);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size(), 5);
  EXPECT_EQ(file->ReadBytes(2), "ab");
}

TEST_F(FileStreamTest, WritesThatNeverReachTheDiskAreNamedInTheLog) {
  // /dev/full opens and takes buffered bytes, then fails when they are pushed out.
  auto inMemory = OverrideErrorLogFile(false);
  ClearErrorLog();
  EXPECT_FALSE(WriteWholeFile("/dev/full", "bytes"));
  {
    auto file = TFileStream::Open("/dev/full", TFileMode::Create);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Write("bytes", 5), 5u);
  }
  EXPECT_EQ(ErrorList().Lines(),
            (std::vector<std::string>{Sjis(u8"ファイルに書き込めません：") + "/dev/full"}));
  ClearErrorLog();
  {
    auto file = TFileStream::Open(dir_ / "fine.bin", TFileMode::Create);
    ASSERT_NE(file, nullptr);
    file->Write("bytes", 5);
  }
  EXPECT_EQ(ErrorList().Count(), 0);
}

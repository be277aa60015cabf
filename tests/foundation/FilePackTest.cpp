/*
 * Builds archives with the pack writer and reads them back whole, damaged or missing. An archive
 * is a .pack file holding entries, a directory and a trailer, with an optional .hash index beside
 * it. THashFilePack opens the pair from their common base path, while TFilePack reads the .pack
 * alone. The damage tests take a good archive, change bytes at offsets worked out from its
 * trailer, and expect the affected lookups to find nothing while intact entries stay readable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "foundation/uFilePack.h"
#include "foundation/uFileStream.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/Sjis.h"
#include "tools/lib/PackWriter.h"
#include "tools/lib/TestServices.h"

using namespace vek;
using vek::tools::TPackEntry;
using vek::tools::TPackOptions;

namespace {

class FilePackTest : public ::testing::Test {
 protected:
  std::filesystem::path Base() const { return dir_ / "data0"; }
  std::string ReadFile(const std::string& ext) const {
    std::string s;
    (void)ReadWholeFile(dir_ / ("data0" + ext), s);  // a missing file reads as empty
    return s;
  }
  void WriteFile(const std::string& ext, const std::string& bytes) const {
    ASSERT_TRUE(WriteWholeFile(dir_ / ("data0" + ext), bytes));
  }

  // Must be declared before dir_, which is initialised from it; members are set up in order of
  // declaration.
  TTempFolder folder_{"filepack"};
  const std::filesystem::path dir_ = folder_.Path();
};

std::string Contents(const std::unique_ptr<TMemoryStream>& s) {
  if (!s) return "<none>";
  EXPECT_EQ(s->Position(), 0);
  return std::string(s->View());
}

// Script-like lines mixed with noise: it compresses, in several blocks.
std::string MixedBytes(size_t size) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string big;
  // Whole chunks are added until the size is reached, so the result may run somewhat past it.
  while (big.size() < size) {
    big += "@@label" + std::to_string(big.size()) + "\r\n\\msg,text\r\n";
    for (int i = 0; i < 64; ++i) big.push_back(static_cast<char>(rng()));
  }
  return big;
}

// Tests refer to the first two entries by position and expect five in all. In Shift-JIS the second
// byte of ソ is 0x5C, the same as a backslash, so the second name shows whether bytes are mistaken
// for separators.
std::vector<TPackEntry> SampleEntries() {
  return {
      {"Startup.s", "@@TOP\r\n\\end\r\n"},
      {Sjis(u8"System\\ソース\\画像Ａ.png"), std::string("\x89PNG\r\n\x1A\n", 8) + "body"},
      {"empty.txt", ""},
      {"seven.bin", "1234567"},
      {"big\\big.dat", MixedBytes(40000)},
  };
}

}  // namespace

TEST_F(FilePackTest, RoundTripsEveryOptionCombination) {
  const auto entries = SampleEntries();
  // Each of the four low bits switches one option. For example, 5 is 1 + 4: compress and scramble,
  // with no forced compression and no index. Passes 0 to 7 write no index and come first, so no
  // .hash from an earlier pass is there when Index() is expected to be null.
  for (int bits = 0; bits < 16; ++bits) {
    TPackOptions o;
    o.compress = bits & 1;
    o.forceCompress = bits & 2;
    o.scramble = bits & 4;
    o.writeIndex = bits & 8;
    std::string error;
    ASSERT_TRUE(tools::WritePack(Base(), entries, o, &error)) << error;
    for (bool keepOpen : {false, true}) {
      THashFilePack pack(Base(), keepOpen);
      ASSERT_NE(pack.Pack(), nullptr);
      EXPECT_EQ(pack.Index() != nullptr, o.writeIndex);
      EXPECT_EQ(pack.Pack()->Count(), 5);
      pack.Pack()->SetCheckCRC(true);
      for (const TPackEntry& e : entries) {
        // This must hold without an index too, where the names have to come from the archive's own
        // directory.
        EXPECT_TRUE(pack.Exists(e.name)) << bits;
        EXPECT_EQ(Contents(pack.OpenFile(e.name)), e.data) << bits << " " << e.name;
      }
      // Queries in another letter case find the lower-cased names.
      EXPECT_EQ(Contents(pack.OpenFile("STARTUP.S")), entries[0].data);
      EXPECT_EQ(Contents(pack.OpenFile(Sjis(u8"system\\ソース\\画像ａ.PNG"))), entries[1].data);
      EXPECT_EQ(Contents(pack.OpenFile("BIG/big.dat")), "<none>");  // "/" is not "\"
      EXPECT_FALSE(pack.Exists("startup"));
      EXPECT_EQ(pack.OpenFile("missing.s"), nullptr);
    }
  }
}

TEST_F(FilePackTest, MultiMegabyteEntries) {
  const std::vector<TPackEntry> entries = {{"movie\\raw.bin", MixedBytes(3u << 20)},
                                           {"text.txt", std::string(3u << 20, 'q')}};
  ASSERT_TRUE(tools::WritePack(Base(), entries));
  THashFilePack pack(Base(), true);
  pack.Pack()->SetCheckCRC(true);
  EXPECT_TRUE(pack.Pack()->GetRecord(0).compressed);
  // Three megabytes of a single letter have to shrink below one megabyte.
  EXPECT_LT(pack.Pack()->GetRecord(1).storedSize, 1u << 20);
  for (const TPackEntry& e : entries) EXPECT_EQ(Contents(pack.OpenFile(e.name)), e.data);
}

TEST_F(FilePackTest, DirectoryAndPlainEntriesOnDisk) {
  TPackOptions o;
  // With compression and scrambling both off, the entry's bytes can be looked for directly in the
  // file.
  o.compress = false;
  o.scramble = false;
  ASSERT_TRUE(tools::WritePack(Base(), {{"A.txt", "plain bytes"}, {"b.txt", "more"}}, o));
  const std::string file = ReadFile(".pack");
  // Stored as they are, right where the record says.
  TFilePack pack(dir_ / "data0.pack", false);
  ASSERT_EQ(pack.Count(), 2);
  EXPECT_EQ(pack.Name(0), "a.txt");
  const auto& r = pack.GetRecord(0);
  // The record's offset counts from the start of the file.
  EXPECT_EQ(file.substr(r.offset, r.storedSize), "plain bytes");
  EXPECT_EQ(r.checksum, BufferChecksum("plain bytes", 11));
  EXPECT_TRUE(pack.Exists("A.TXT"));
  EXPECT_EQ(Contents(pack.OpenEntry(1)), "more");
  EXPECT_EQ(pack.OpenEntry(2), nullptr);
  EXPECT_EQ(pack.OpenEntry(-1), nullptr);
  // The trailer: magic in any case, count, directory offset.
  const std::string trailer = file.substr(file.size() - 28);
  EXPECT_EQ(SjisLowerCase(trailer.substr(0, 14)), "filepackver1.0");
  EXPECT_EQ(trailer[16], 2);
}

TEST_F(FilePackTest, WriterRefusesBadEntryLists) {
  std::string error, p, h;
  // Names are compared after lower-casing, so "a.s" and "A.S" collide.
  EXPECT_FALSE(tools::BuildPack({{"a.s", "1"}, {"A.S", "2"}}, {}, p, h, &error));
  EXPECT_NE(error.find("duplicate"), std::string::npos);
  EXPECT_FALSE(tools::BuildPack({{"", "1"}}, {}, p, h, &error));
  EXPECT_TRUE(tools::BuildPack({}, {}, p, h, &error));
  // An archive without entries is valid and consists of the trailer alone.
  EXPECT_EQ(p.size(), 28u);
}

TEST_F(FilePackTest, MissingFilesAndWrongMagic) {
  THashFilePack none(Base(), true);
  EXPECT_EQ(none.Pack(), nullptr);
  EXPECT_FALSE(none.Exists("a"));
  EXPECT_EQ(none.OpenFile("a"), nullptr);

  ASSERT_TRUE(tools::WritePack(Base(), {{"a.txt", "x"}}));
  std::string file = ReadFile(".pack");
  // The first byte of the trailer, and so of the magic. Without it the file counts as no archive
  // at all, which is not the same as a damaged directory.
  file[file.size() - 28] = 'X';
  WriteFile(".pack", file);
  TFilePack pack(dir_ / "data0.pack", false);
  EXPECT_EQ(pack.Count(), 0);
  EXPECT_FALSE(pack.DirectoryDamaged());

  // A damaged index is not replaced by the directory: lookups fail.
  ASSERT_TRUE(tools::WritePack(Base(), {{"a.txt", "x"}}));
  std::string hash = ReadFile(".hash");
  hash[16] = 1;  // bucket count
  WriteFile(".hash", hash);
  THashFilePack indexed(Base(), false);
  EXPECT_FALSE(indexed.Exists("a.txt"));
  EXPECT_EQ(indexed.OpenFile("a.txt"), nullptr);
  EXPECT_TRUE(indexed.Pack()->Exists("a.txt"));
}

TEST_F(FilePackTest, DamagedArchivesAnswerNothing) {
  ASSERT_TRUE(tools::WritePack(Base(), {{"first.txt", std::string(5000, 'a') + "tail"},
                                        {"second.txt", "second entry contents"}}));
  const std::string good = ReadFile(".pack");
  const std::string goodHash = ReadFile(".hash");
  const size_t trailer = good.size() - 28;
  uint64_t dirOffset;
  std::memcpy(&dirOffset, &good[trailer + 20], 8);

  auto patched = [&](size_t at, const void* v, size_t n) {
    std::string b = good;
    std::memcpy(&b[at], v, n);
    return b;
  };
  const uint32_t hugeCount = 0x7FFFFFFF, threeEntries = 3;
  // One offset beyond the file and one at its very start, where entry data lies instead of
  // directory records.
  const uint64_t pastEnd = good.size() + 100, zero = 0;
  // The offset itself is still inside the file, ten bytes before the trailer, so checking only
  // where an entry starts would let it through.
  const uint64_t entryPastEnd = trailer - 10;
  // Close to the top of 32 bits: added to an offset of 0x20 in 32-bit arithmetic it would wrap to
  // 0x10 and look valid.
  const uint32_t hugeSize = 0xFFFFFFF0;
  // The first directory record starts after the first name's stream string.
  const size_t record0 = dirOffset + 2 + std::strlen("first.txt");
  // A record whose bytes lie outside the file spoils only its own entry.
  struct Case {
    const char* what;
    std::string bytes;
    // Set when the trailer can be read but the directory it describes cannot. A file without a
    // whole trailer leaves it false.
    bool directoryDamaged;
    int32_t count;
  } cases[] = {
      {"trailer cut short", good.substr(0, good.size() - 1), false, 0},
      {"only a piece of trailer", good.substr(good.size() - 20), false, 0},
      {"count far past the end", patched(trailer + 16, &hugeCount, 4), true, 0},
      {"count one too many", patched(trailer + 16, &threeEntries, 4), true, 0},
      {"directory offset past the end", patched(trailer + 20, &pastEnd, 8), true, 0},
      {"directory offset at the start", patched(trailer + 20, &zero, 8), true, 0},
      {"entry offset past the end", patched(record0, &entryPastEnd, 8), false, 2},
      {"entry size past the end", patched(record0 + 8, &hugeSize, 4), false, 2},
  };
  for (const Case& c : cases) {
    WriteFile(".pack", c.bytes);
    THashFilePack pack(Base(), false);
    ASSERT_NE(pack.Pack(), nullptr);
    EXPECT_EQ(pack.Pack()->DirectoryDamaged(), c.directoryDamaged) << c.what;
    EXPECT_EQ(pack.Pack()->Count(), c.count) << c.what;
    EXPECT_EQ(pack.OpenFile("first.txt"), nullptr) << c.what;
    if (c.count == 2) {
      // The name is still listed; only opening the entry fails.
      EXPECT_TRUE(pack.Exists("first.txt")) << c.what;
      EXPECT_EQ(Contents(pack.OpenFile("second.txt")), "second entry contents") << c.what;
    }
  }

  // A flipped byte in a stored entry: the checksum names it when checking is on.
  WriteFile(".pack", patched(10, "\x01", 1));
  {
    THashFilePack pack(Base(), true);
    std::vector<std::string> reported;
    pack.Pack()->SetCRCErrorHook([&](const std::string& name) { reported.push_back(name); });
    pack.Pack()->SetCheckCRC(true);
    // Byte 10 lies within the first entry's stored bytes, so the second one still passes its
    // check.
    EXPECT_EQ(pack.OpenFile("first.txt"), nullptr);
    EXPECT_EQ(Contents(pack.OpenFile("second.txt")), "second entry contents");
    EXPECT_EQ(reported, std::vector<std::string>{"first.txt"});
  }
  // Flipped bytes anywhere, checks off: answers may be wrong or none, but nothing breaks.
  for (size_t at = 0; at < good.size(); at += 3) {
    WriteFile(".pack", patched(at, "\x5A", 1));
    THashFilePack pack(Base(), false);
    pack.OpenFile("first.txt");
    pack.OpenFile("second.txt");
  }
  // Puts the sound archive back, so that from here on only the index varies.
  WriteFile(".pack", good);
  for (size_t at = 0; at < goodHash.size(); ++at) {
    std::string h = goodHash;
    // XOR with a nonzero value changes the byte whatever it was, while storing a constant could
    // leave it as it is.
    h[at] ^= 0x21;
    WriteFile(".hash", h);
    THashFilePack pack(Base(), false);
    pack.OpenFile("first.txt");
    pack.Exists("second.txt");
  }
}

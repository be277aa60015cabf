#include <gtest/gtest.h>

#include <cstring>

#include "foundation/KeyParams.h"
#include "foundation/uHashTable.h"
#include "foundation/uMisc.h"
#include "foundation/uMiscCodec.h"
#include "platform/Sjis.h"

using namespace vek;

namespace {

int32_t GetInt(THashTable& t, std::string_view name) {
  int32_t v = -1;
  if (!t.Get(name, &v, sizeof v)) return -999;
  return v;
}

}  // namespace

TEST(StringCache, RingOverwritesTheOldest) {
  TStringCache cache(32);
  for (int i = 0; i < 32; ++i) cache.Add("name" + std::to_string(i), i + 100);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(cache.Find("name" + std::to_string(i), -1), i + 100);
  cache.Add("name32", 132);  // takes slot 0
  EXPECT_EQ(cache.Find("name0", -1), -1);
  EXPECT_EQ(cache.Find("name1", -1), 101);
  EXPECT_EQ(cache.Find("name32", -1), 132);
  cache.Add("name1", 7);  // a present name keeps its slot and the ring does not move
  EXPECT_EQ(cache.Find("name1", -1), 7);
  cache.Add("name33", 133);  // so the next new name takes slot 1, name1's
  EXPECT_EQ(cache.Find("name1", -1), -1);
  EXPECT_EQ(cache.Find("name2", -1), 102);
  EXPECT_EQ(cache.Find("Name2", -1), -1);  // exact comparison

  cache.Remove("name2");
  EXPECT_EQ(cache.Find("name2", -1), -1);
  cache.Add("", 5);
  EXPECT_EQ(cache.Find("", -1), -1);
  cache.Clear();
  EXPECT_EQ(cache.Find("name33", -1), -1);
  cache.Add("a", 1);
  cache.Add("b", 2);
  EXPECT_EQ(cache.Find("a", -1), 1);
  EXPECT_EQ(cache.Find("b", -1), 2);
}

TEST(HashTable, AddFindAndOverwrite) {
  THashTable t(256);
  int32_t one = 1, two = 2, big[4] = {9, 9, 9, 9};
  EXPECT_TRUE(t.Add("Script\\Start.S", &one, 4));
  EXPECT_TRUE(t.Add(Sjis(u8"ＡＢＣソ"), &two, 4));
  EXPECT_EQ(t.EntryCount(), 2u);
  EXPECT_EQ(GetInt(t, "script\\start.s"), 1);
  EXPECT_EQ(GetInt(t, "SCRIPT\\START.S"), 1);
  EXPECT_EQ(GetInt(t, Sjis(u8"ａｂｃソ")), 2);
  EXPECT_EQ(GetInt(t, "missing"), -999);
  EXPECT_TRUE(t.Get("script\\start.s", nullptr, 4));

  // Overwriting keeps the count and never reaches into the next record.
  EXPECT_TRUE(t.Add("script\\start.s", big, sizeof big));
  EXPECT_EQ(t.EntryCount(), 2u);
  EXPECT_EQ(GetInt(t, "script\\start.s"), 9);
  EXPECT_EQ(GetInt(t, Sjis(u8"ａｂｃソ")), 2);
  EXPECT_EQ(t.DataSize(), 8u);
  uint8_t* rec = t.Find("Script\\Start.s");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec[0], 9);
  EXPECT_EQ(t.Find("nothing"), nullptr);

  // Asking for more than a record holds fills the rest with zeros.
  int32_t wide[2] = {-1, -1};
  EXPECT_TRUE(t.Get(Sjis(u8"ａｂｃソ"), wide, sizeof wide));
  EXPECT_EQ(wide[0], 2);
  EXPECT_EQ(wide[1], 0);

  t.Clear();
  EXPECT_EQ(t.EntryCount(), 0u);
  EXPECT_EQ(GetInt(t, "script\\start.s"), -999);
}

TEST(HashTable, RefusesThe65536thName) {
  THashTable t(512);
  uint16_t v = 0;
  for (uint32_t i = 0; i < 65535; ++i) ASSERT_TRUE(t.Add("n" + std::to_string(i), &v, 2)) << i;
  EXPECT_FALSE(t.Add("one too many", &v, 2));
  EXPECT_EQ(t.EntryCount(), 65535u);
  EXPECT_EQ(t.DataSize(), 65535u * 2);
  EXPECT_FALSE(t.Get("one too many", nullptr, 0));
}

TEST(HashTable, SaveAndLoad) {
  THashTable t(256);
  for (int32_t i = 0; i < 500; ++i) t.Add("label" + std::to_string(i), &i, 4);
  TMemoryStream s;
  s.WriteBytes("xx");  // the table starts at the stream's position
  ASSERT_TRUE(t.SaveToStream(&s));
  EXPECT_FALSE(t.SaveToStream(nullptr));

  THashTable back(256);
  s.SetPosition(2);
  ASSERT_TRUE(back.LoadFromStream(&s));
  EXPECT_EQ(s.Position(), s.Size());
  EXPECT_EQ(back.EntryCount(), 500u);
  EXPECT_EQ(GetInt(back, "LABEL0"), 0);
  EXPECT_EQ(GetInt(back, "label499"), 499);
  // Loaded records keep their extent: an oversized overwrite stays inside its own.
  int64_t wide = -1;
  EXPECT_TRUE(back.Add("label7", &wide, sizeof wide));
  EXPECT_EQ(GetInt(back, "label8"), 8);

  THashTable other(512);
  other.Add("keep", "ab", 2);
  s.SetPosition(2);
  EXPECT_FALSE(other.LoadFromStream(&s));
  EXPECT_EQ(other.EntryCount(), 0u);
  EXPECT_FALSE(other.Get("keep", nullptr, 0));
}

// The header's entry count is taken as it stands: a count that differs from what the
// buckets hold still loads every entry, and the count is what the header says.
TEST(HashTable, HeaderCountThatDiffersFromTheBucketsLoads) {
  THashTable t(256);
  for (int32_t i = 0; i < 50; ++i) t.Add("v" + std::to_string(i), &i, 4);
  TMemoryStream s;
  ASSERT_TRUE(t.SaveToStream(&s));
  for (uint32_t claimed : {0u, 1u, 49u, 51u, 65535u}) {
    std::string bytes(s.View());
    std::memcpy(&bytes[20], &claimed, 4);
    THashTable back(256);
    TMemoryStream in(bytes);
    ASSERT_TRUE(back.LoadFromStream(&in)) << claimed;
    EXPECT_EQ(back.EntryCount(), claimed);
    EXPECT_EQ(GetInt(back, "v0"), 0) << claimed;
    EXPECT_EQ(GetInt(back, "V49"), 49) << claimed;
    // The count bounds what may still be added, as it would for a full table.
    int32_t v = 7;
    EXPECT_EQ(back.Add("new", &v, 4), claimed < THashTable::kMaxEntries) << claimed;
  }
}

// Buckets that together hold more names than a table can are refused whatever the
// header claims.
TEST(HashTable, BucketsHoldingTooManyNamesAreRefused) {
  auto stream = [](uint32_t names) {
    auto contents = std::make_unique<TMemoryStream>();
    for (int b = 0; b < 256; ++b) {
      uint32_t n = names / 256 + (static_cast<uint32_t>(b) < names % 256 ? 1 : 0);
      contents->WriteU16(static_cast<uint16_t>(n));
      for (uint32_t i = 0; i < n; ++i) {
        WriteStreamString(contents.get(), "n");
        contents->WriteU64(0);
      }
    }
    std::unique_ptr<TMemoryStream> block = BytePairEncode(std::move(contents));
    ScrambleBuffer(block->Memory(), block->Data().size(), kScramble, keyparams::kIndexBlockKey);
    TMemoryStream out;
    char magic[16] = "HashVer1.2";
    out.WriteBuffer(magic, sizeof magic);
    out.WriteI32(256);
    out.WriteU32(1);  // the header's count says nothing of the buckets
    out.WriteU32(0);
    out.WriteU32(static_cast<uint32_t>(block->Data().size()));
    out.WriteBuffer(block->Memory(), block->Data().size());
    return std::string(out.View());
  };
  for (uint32_t names : {65535u, 65536u}) {
    THashTable t(256);
    TMemoryStream in(stream(names));
    EXPECT_EQ(t.LoadFromStream(&in), names <= THashTable::kMaxEntries) << names;
  }
}

TEST(HashTable, DamagedStreamsLeaveTheTableEmpty) {
  THashTable t(256);
  for (int32_t i = 0; i < 50; ++i) t.Add("v" + std::to_string(i), &i, 4);
  TMemoryStream s;
  ASSERT_TRUE(t.SaveToStream(&s));
  const std::string good(s.View());

  auto load = [](std::string bytes) {
    THashTable table(256);
    TMemoryStream in(bytes);
    bool ok = table.LoadFromStream(&in);
    EXPECT_EQ(ok, table.EntryCount() > 0);
    return ok;
  };
  ASSERT_TRUE(load(good));
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  EXPECT_FALSE(load(patched(0, 0x6C6C6548)));  // magic
  EXPECT_FALSE(load(patched(20, 65536)));      // more than a table can hold
  EXPECT_FALSE(load(patched(20, 0xFFFFFFFF)));
  EXPECT_FALSE(load(patched(24, 0x7FFFFFFF)));   // data size
  EXPECT_FALSE(load(patched(28, good.size())));  // block size past the end
  for (size_t n : {0, 16, 31, 32, 40}) EXPECT_FALSE(load(good.substr(0, n))) << n;
  for (size_t at = 32; at < good.size(); at += 7) {
    std::string b = good;
    b[at] ^= 0x40;
    load(b);  // any answer, as long as nothing breaks
  }
  THashTable table(256);
  EXPECT_FALSE(table.LoadFromStream(nullptr));
  EXPECT_FALSE(table.LoadFromFile("/nonexistent/file.hash"));
}

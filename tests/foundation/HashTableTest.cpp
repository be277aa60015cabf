#include <gtest/gtest.h>

#include <cstring>

#include "foundation/uHashTable.h"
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

TEST(HashTable, DamagedStreamsLeaveTheTableEmpty) {
  THashTable t(256);
  for (int32_t i = 0; i < 50; ++i) t.Add("v" + std::to_string(i), &i, 4);
  TMemoryStream s;
  t.SaveToStream(&s);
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
  EXPECT_FALSE(load(patched(20, 51)));         // entry count above what is there
  EXPECT_FALSE(load(patched(20, 49)));         // and below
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

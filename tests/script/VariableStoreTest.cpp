/*
 * Checks the script variable table through its public calls: declaring, reading, writing,
 * deleting, saving and loading typed arrays of up to four dimensions. Most tests build a table,
 * act on it and compare the records, the saved bytes, the logged lines or the calls made to the
 * object hooks. The recorder of hook calls and the log capture both empty themselves when taken,
 * so a check sees just what happened since the previous take. A table with hooks keeps calling
 * them until it is destroyed, so the recorder is declared before the table and outlives it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/uMisc.h"
#include "script/VekValueLib.h"
#include "tests/script/ScriptTestUtil.h"

using namespace vek;
using vek::test::ErrorLogCapture;
using vek::test::Msg;

namespace {

// Records every hook call as "verb type var element"; objects save a marker word that
// the load hook reads back.
struct RecordingHooks {
  // Hook calls in the order they came, failed creates and frees included, since those hooks record
  // before they answer.
  std::vector<std::string> calls;
  // Makes the hook of that name answer false until cleared; a test may switch these while a table
  // is using the hooks.
  bool failCreate = false, failFree = false, failLoad = false;
  TValueObjectHooks hooks;

  // The hooks capture this, so a copied or moved recorder would still write to the first one's
  // list. They take the local line helper by value because it ends with the constructor.
  RecordingHooks() {
    auto line = [](const char* verb, std::string_view t, std::string_view v, std::string_view e) {
      return std::string(verb) + " " + std::string(t) + " " + std::string(v) + " " + std::string(e);
    };
    hooks.Create = [this, line](auto t, auto v, auto e) {
      calls.push_back(line("create", t, v, e));
      return !failCreate;
    };
    hooks.Free = [this, line](auto t, auto v, auto e) {
      calls.push_back(line("free", t, v, e));
      return !failFree;
    };
    hooks.Save = [this, line](TStream& s, auto t, auto v, auto e) {
      calls.push_back(line("save", t, v, e));
      // The marker carries the element name, for example "state:img,0", so a load that pairs an
      // object with another element's data shows up in the recorded call.
      WriteStreamString(s, "state:" + std::string(e));
      return true;
    };
    hooks.Load = [this, line](TStream& s, auto t, auto v, auto e) {
      // Fails before reading or recording, so a refused load leaves no "load" entry and does not
      // move the stream.
      if (failLoad) return false;
      // The marker has to be consumed even if nobody looks at it, because the next element or
      // variable starts right behind it.
      std::string state = ReadStreamString(s);
      calls.push_back(line("load", t, v, e) + " " + state);
      return true;
    };
  }
  // Hands over the list and leaves an empty one, which is also how tests drop calls they don't
  // care about.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

// Reads without force and ignores the result. The odd starting record makes a read that never
// touched its output visible, as no test expects "untouched". Only the first index is offered,
// which still reaches any element because the table checks just the linear index.
TValueRec ReadRec(TValue& table, std::string_view name, int32_t i0 = 0, int32_t level = 0) {
  TValueRec out{kValueWord, 99, "untouched"};
  table.Read(name, i0, 0, 0, 0, level, out, false);
  return out;
}

// Returns the bytes as a string of their own, since the stream ends with this function.
std::string Save(const TValue& table) {
  TMemoryStream s;
  EXPECT_TRUE(table.SaveToStream(s));
  return std::string(s.View());
}

}  // namespace

TEST(VariableStore, ValuesConvertByTheTargetsType) {
  ErrorLogCapture log;
  TValue t;
  ASSERT_TRUE(t.Declare("i", "int", 1, 1, 1, 1, 0, kValueInt, 255, 0));
  ASSERT_TRUE(t.Declare("s", "str", 1, 1, 1, 1, 0, kValueStr, 255, 0));
  ASSERT_TRUE(t.Declare("o", "img", 1, 1, 1, 1, 0, kValueObject, 255, 1));

  // Fresh elements already hold a value: 0 for an integer, which reads back with the text "0", and
  // empty text for a string.
  EXPECT_EQ(ReadRec(t, "i"), (TValueRec{kValueInt, 0, "0"}));
  EXPECT_EQ(ReadRec(t, "s"), (TValueRec{kValueStr, 0, ""}));

  // Each row writes one record and reads it back. The target's type decides which half of the
  // record is kept, and the other half is worked out anew on reading: {3, "12"} written to a
  // string keeps "12" and reads Int 12, not 3, while {7, "x"} written to an integer reads as 7 and
  // "7".
  struct Case {
    const char* var;
    TValueRec written, read;
  } cases[] = {
      {"s", {kValueStr, 0, "abc"}, {kValueStr, 0, "abc"}},
      {"s", {kValueStr, 0, "-12"}, {kValueStr, -12, "-12"}},
      {"s", {kValueStr, 0, "$10"}, {kValueStr, 0, "$10"}},  // decimal only
      {"s", {kValueInt, 3, "12"}, {kValueStr, 12, "12"}},   // a string takes the Text
      {"s", {kValueInt, 5, ""}, {kValueStr, 0, ""}},
      {"i", {kValueStr, 7, "x"}, {kValueInt, 7, "7"}},  // an integer takes the Int
      {"i", {kValueInt, -2147483647 - 1, ""}, {kValueInt, -2147483647 - 1, "-2147483648"}},
      {"o", {kValueStr, 1, "img,3"}, {kValueObject, 0, "img,3"}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(t.Write(c.var, 0, 0, 0, 0, 0, c.written, false));
    EXPECT_EQ(ReadRec(t, c.var), c.read) << c.var << " " << c.written.Text;
  }
  EXPECT_TRUE(log.Take().empty());
}

TEST(VariableStore, FlagsLocksAndMessages) {
  ErrorLogCapture log;
  TValue t;
  ASSERT_TRUE(t.Declare("ResultBtnInt", "int", 1, 1, 1, 1, 0, kValueInt, kVarReadable, 0));
  ASSERT_TRUE(t.Declare("hidden", "int", 1, 1, 1, 1, 0, kValueInt, kVarWritable, 0));
  // Names are compared without case, so this is a duplicate. An empty name and kind 3 are refused
  // as well. None of the three refusals logs a line, or the first comparison of the log below
  // would fail.
  EXPECT_FALSE(t.Declare("resultbtnint", "int", 1, 1, 1, 1, 0, kValueInt, 7, 0));
  EXPECT_FALSE(t.Declare("", "int", 1, 1, 1, 1, 0, kValueInt, 7, 0));
  EXPECT_FALSE(t.Declare("bad", "int", 1, 1, 1, 1, 0, 3, 7, 0));

  // Both passes expect the same results; switching reports off silences the lines but changes no
  // answer.
  for (bool report : {true, false}) {
    t.SetReportErrors(report);
    EXPECT_FALSE(t.WriteInt("ResultBtnInt", 0, 0, 0, 0, 0, 5, false));
    // Force passes the write lock, and the differently cased name finds the same variable.
    EXPECT_TRUE(t.WriteInt("RESULTBTNINT", 0, 0, 0, 0, 0, 5, true));
    EXPECT_EQ(ReadRec(t, "resultbtnint").Int, 5);

    TValueRec out{kValueInt, 1, "1"};
    EXPECT_FALSE(t.Read("hidden", 0, 0, 0, 0, 0, out, false));
    // A locked or undeclared variable overwrites the output with the error record, unlike an index
    // out of range, which is tested below.
    EXPECT_EQ(out, TValueRec::Error());
    EXPECT_TRUE(t.Read("hidden", 0, 0, 0, 0, 0, out, true));

    EXPECT_FALSE(t.Read("nothing", 0, 0, 0, 0, 0, out, false));
    EXPECT_EQ(out, TValueRec::Error());
    EXPECT_FALSE(t.WriteInt("nothing", 0, 0, 0, 0, 0, 1, false));

    out = {kValueStr, 9, "kept"};
    EXPECT_FALSE(t.Read("ResultBtnInt", 1, 0, 0, 0, 0, out, false));
    EXPECT_EQ(out, (TValueRec{kValueStr, 9, "kept"}));  // out of range leaves it alone
    // Force lifts locks only: an index of -1 is refused even with it.
    EXPECT_FALSE(t.WriteInt("ResultBtnInt", -1, 0, 0, 0, 0, 1, true));

    std::vector<std::string> expected;
    if (report)
      expected = {Msg(u8"変数に書き込みロックがかかっています:", "ResultBtnInt"),
                  Msg(u8"変数に読み込みロックがかかっています:", "hidden"),
                  Msg(u8"変数が宣言されていません:", "nothing"),
                  Msg(u8"変数が宣言されていません:", "nothing"),
                  Msg(u8"範囲外の配列を読み込もうとしました:", "ResultBtnInt"),
                  Msg(u8"範囲外の配列に書き込もうとしました:", "ResultBtnInt")};
    EXPECT_EQ(log.Take(), expected) << report;
  }

  // Deleting needs the deletable flag or force, and never logs.
  t.SetReportErrors(true);
  EXPECT_FALSE(t.Delete("ResultBtnInt", 0, false));
  EXPECT_TRUE(t.Delete("ResultBtnInt", 0, true));
  // The second forced delete fails because the variable is already gone.
  EXPECT_FALSE(t.Delete("ResultBtnInt", 0, true));
  EXPECT_TRUE(log.Take().empty());
}

TEST(VariableStore, LevelsSeparateLocals) {
  TValue t;
  ASSERT_TRUE(t.Declare("p", "int", 1, 1, 1, 1, 1, kValueInt, 255, 0));
  ASSERT_TRUE(t.Declare("p", "int", 1, 1, 1, 1, 2, kValueInt, 255, 0));
  ASSERT_TRUE(t.Declare("q", "int", 1, 1, 1, 1, 3, kValueInt, 255, 0));
  t.WriteInt("p", 0, 0, 0, 0, 1, 10, false);
  t.WriteInt("p", 0, 0, 0, 0, 2, 20, false);
  EXPECT_EQ(ReadRec(t, "p", 0, 1).Int, 10);
  EXPECT_EQ(ReadRec(t, "p", 0, 2).Int, 20);
  // A lookup matches the level exactly and does not fall back to a "p" declared at another level.
  EXPECT_EQ(t.IndexOf("p", 0), -1);

  // Level 1 itself stays; the "p" of level 2 and the "q" of level 3 go.
  t.DeleteAboveLevel(1);
  EXPECT_EQ(t.Count(), 1);
  EXPECT_EQ(ReadRec(t, "p", 0, 1).Int, 10);
}

TEST(VariableStore, OnlyTheLinearIndexIsChecked) {
  TValue t;
  ASSERT_TRUE(t.Declare("m", "int", 2, 3, 1, 1, 0, kValueInt, 255, 0));
  const TValueArrayCustom& a = *t.Item(0).Array;
  EXPECT_EQ(a.Count, 6);
  // The first index runs fastest: linear = i0 + 2*i1 + 6*i2 + 6*i3 for this 2 by 3 array, valid
  // from 0 to 5. So (2,0) is past its own dimension but lands on element 2, (-1,1) gives -1 + 2 =
  // 1, and (0,3) gives 6, one past the end.
  struct Case {
    int32_t i0, i1, i2, i3, linear;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {1, 2, 0, 0, 5},
      {2, 0, 0, 0, 2},
      {0, 3, 0, 0, -1},
      {-1, 1, 0, 0, 1},
      {6, 0, 0, 0, -1},
      {0, 0, 1, 0, -1},
      {0, 0, 0, 1, -1},
      {2147483647, 2147483647, 2147483647, 2147483647, -1},
      {-2147483647 - 1, -2147483647 - 1, 0, 0, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(a.ElementIndex(c.i0, c.i1, c.i2, c.i3), c.linear) << c.i0 << "," << c.i1;

  ASSERT_TRUE(t.Declare("cube", "int", 2, 3, 4, 5, 0, kValueInt, 255, 0));
  const TValueArrayCustom& b = *t.Item(1).Array;
  EXPECT_EQ(b.Count, 120);
  // The strides are 1, 2, 6 and 24, so the last element is 1 + 4 + 18 + 96 = 119.
  EXPECT_EQ(b.ElementIndex(1, 2, 3, 4), 119);
  EXPECT_EQ(b.ElementIndex(1, 1, 1, 1), 1 + 2 + 6 + 24);
}

TEST(VariableStore, HugeOrNegativeShapesAreRefused) {
  ErrorLogCapture log;
  TValue t;
  t.SetReportErrors(false);  // refusals are logged regardless
  // Dimensions are judged one by one as well as by their product: -2 times -3 is a harmless
  // looking 6 and is still refused. The last two rows fit easily in 32 bits, 33554432 integers and
  // 20000 objects, so there is also a cap on the element count.
  struct Case {
    int32_t d0, d1, d2, d3;
    uint8_t type;
  } cases[] = {
      {65536, 65536, 1, 1, kValueInt},  // wraps to 0 in 32 bits
      {65536, 65536, 65536, 65536, kValueStr},
      {2147483647, 2, 1, 1, kValueInt},
      {-1, 1, 1, 1, kValueInt},
      {-2, -3, 1, 1, kValueStr},
      {1 << 25, 1, 1, 1, kValueInt},
      {20000, 1, 1, 1, kValueObject},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(t.Declare("big", "int", c.d0, c.d1, c.d2, c.d3, 0, c.type, 255, 1)) << c.d0;
    EXPECT_EQ(log.Take(), std::vector<std::string>{Msg(u8"配列の大きさが不正です:", "big")});
  }
  // A refused declaration leaves no half-made variable behind.
  EXPECT_EQ(t.Count(), 0);
  // Zero is a valid dimension, unlike a negative one. The array has no elements, so even index 0
  // is out of range.
  EXPECT_TRUE(t.Declare("empty", "int", 0, 5, 1, 1, 0, kValueInt, 255, 0));
  EXPECT_EQ(t.Item(0).Array->Count, 0);
  EXPECT_FALSE(t.WriteInt("empty", 0, 0, 0, 0, 0, 1, false));
}

TEST(VariableStore, ObjectArraysDriveTheHooks) {
  ErrorLogCapture log;
  RecordingHooks rec;
  {
    TValue t(&rec.hooks);
    ASSERT_TRUE(t.Declare("v", "img", 3, 1, 1, 1, 0, kValueObject, 253, 0));
    // Declaring creates one object per element in linear order, each named by the variable and its
    // index.
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"create img v v,0", "create img v v,1",
                                                    "create img v v,2"}));
    EXPECT_EQ(ReadRec(t, "v", 2), (TValueRec{kValueObject, 0, "v,2"}));

    // Shrinking from 3 elements to 1 frees only the tail; "v,0" is kept and not created again.
    ASSERT_TRUE(t.Item(0).Array->SetShape(1, 1, 1, 1));
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"free img v v,1", "free img v v,2"}));

    // No-hooks arrays stay empty and silent.
    ASSERT_TRUE(t.Declare("NULL", "", 2, 1, 1, 1, 0, kValueObject, 1, 1));
    EXPECT_EQ(ReadRec(t, "NULL", 1), (TValueRec{kValueObject, 0, ""}));
    EXPECT_TRUE(t.Delete("NULL", 0, true));
    EXPECT_TRUE(rec.Take().empty());

    // Hook failures are logged even with reporting off.
    t.SetReportErrors(false);
    rec.failCreate = rec.failFree = true;
    // A failing hook is logged but does not undo the operation: the variable is still declared,
    // and later still deleted.
    ASSERT_TRUE(t.Declare("w", "btn", 1, 1, 1, 1, 0, kValueObject, 253, 0));
    EXPECT_TRUE(t.Delete("w", 0, true));
    EXPECT_EQ(log.Take(), (std::vector<std::string>{Msg(u8"Objectの生成に失敗しました：", "w,0"),
                                                    Msg(u8"Objectの解放に失敗しました：", "w,0")}));
    rec.failCreate = rec.failFree = false;
    // Drops the calls for "w", so that the check after the block sees only what the destructor
    // does.
    rec.Take();
  }
  // Destroying the table frees what is left.
  EXPECT_EQ(rec.Take(), std::vector<std::string>{"free img v v,0"});
}

TEST(VariableStore, StreamLayout) {
  TValue t;
  ASSERT_TRUE(t.Declare("Ab", "int", 2, 1, 1, 1, 3, kValueInt, 0x0105, 1));
  // Flags 0x0105 use both bytes, which shows that the field is 16 bits wide and stored low byte
  // first, as 05 01. The no-hooks argument of 1 is expected back as 0 in the bytes.
  t.WriteInt("ab", 1, 0, 0, 0, 3, -2, true);
  // The hash is taken from the lower-case name, while the name itself is saved with its case as
  // declared.
  uint32_t hash = WeightedStringSum("ab");
  std::string expected;
  auto u8 = [&](uint8_t v) { expected += static_cast<char>(v); };
  auto u16 = [&](uint16_t v) { u8(v & 0xFF), u8(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  u32(1);                                  // variables
  u16(3), u16(0x0105), u32(hash);          // level, flags, hash
  u8(0), u8(0);                            // integer; no-hooks kept only by object arrays
  u16(2), expected += "Ab";                // name
  u16(3), expected += "int";               // type name
  u32(2), u32(1), u32(1), u32(1), u32(2);  // D0..D3, Count
  // Integer elements follow in linear order as 32-bit values; -2 is stored as 0xFFFFFFFE.
  u32(0), u32(0xFFFFFFFE);
  EXPECT_EQ(Save(t), expected);
}

TEST(VariableStore, SaveAndLoadRestoreEveryKind) {
  ErrorLogCapture log;
  RecordingHooks rec;
  std::string bytes;
  {
    TValue t(&rec.hooks);
    ASSERT_TRUE(t.Declare("n", "int", 3, 2, 1, 1, 0, kValueInt, 255, 0));
    ASSERT_TRUE(t.Declare("s", "str", 2, 1, 1, 1, 4, kValueStr, 3, 1));
    ASSERT_TRUE(t.Declare("img", "img", 2, 1, 1, 1, 0, kValueObject, 253, 0));
    ASSERT_TRUE(t.Declare("NIL", "", 1, 1, 1, 1, 0, kValueObject, 1, 1));
    ASSERT_TRUE(t.Declare("q", "int", 1, 1, 1, 2, 2, kValueInt, 7, 0));
    t.WriteInt("n", 2, 1, 0, 0, 0, -5, false);
    // The text mixes a byte above 0x7F with quotes, and must come back byte for byte.
    t.WriteStr("s", 1, 0, 0, 0, 4, "\x83\x7c\"x\"", false);
    t.WriteInt("q", 0, 0, 0, 1, 2, 9, false);
    // Flags 1 don't allow a plain write, hence the force. This array has no hooks, so its text
    // alone is saved and no "save" call appears for it below.
    t.WriteObject("NIL", 0, 0, 0, 0, 0, "sys,0", true);
    rec.Take();
    bytes = Save(t);
    EXPECT_EQ(rec.Take(), (std::vector<std::string>{"save img img img,0", "save img img img,1"}));
  }
  rec.Take();

  TValue u(&rec.hooks);
  // Gives the table something to lose: loading replaces the contents and frees the old objects
  // before the first new one is loaded.
  ASSERT_TRUE(u.Declare("old", "img", 1, 1, 1, 1, 0, kValueObject, 253, 0));
  rec.Take();
  TMemoryStream s(bytes);
  ASSERT_TRUE(u.LoadFromStream(s));
  EXPECT_EQ(s.Position(), s.Size());
  // Restored objects arrive through the load hook alone, with no create call before it.
  EXPECT_EQ(rec.Take(),
            (std::vector<std::string>{"free img old old,0", "load img img img,0 state:img,0",
                                      "load img img img,1 state:img,1"}));
  EXPECT_EQ(Save(u), bytes);
  // Element (2,1) of the 3 by 2 array, addressed by its linear index 5.
  EXPECT_EQ(ReadRec(u, "n", 2 + 1 * 3).Int, -5);
  EXPECT_EQ(ReadRec(u, "s", 1, 4).Text, "\x83\x7c\"x\"");
  EXPECT_EQ(u.Item(1).Flags, 3);
  EXPECT_EQ(u.Item(1).Array->NoHooks, 0);  // only object arrays keep the flag
  EXPECT_EQ(ReadRec(u, "NIL").Text, "sys,0");
  TValueRec q;
  EXPECT_TRUE(u.Read("q", 0, 0, 0, 1, 2, q, false));
  EXPECT_EQ(q.Int, 9);
  EXPECT_TRUE(log.Take().empty());
}

TEST(VariableStore, VariableWithoutArrayAndStoredHash) {
  std::string bytes;
  auto put = [&](std::initializer_list<uint8_t> b) { bytes.append(b.begin(), b.end()); };
  // Built by hand because Declare refuses kind 3, though a stream may carry it. The stored hash is
  // kept as it is and not computed again from the name, which is empty here.
  put({1, 0, 0, 0});                          // one variable
  put({2, 0, 7, 0, 0x44, 0x33, 0x22, 0x11});  // level 2, flags 7, hash as stored
  put({3, 1, 0, 0, 0, 0});                    // no array, no-hooks 1, two empty strings
  TValue t;
  TMemoryStream s(bytes);
  ASSERT_TRUE(t.LoadFromStream(s));
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.Item(0).Level, 2);
  EXPECT_EQ(t.Item(0).Hash, 0x11223344u);
  EXPECT_EQ(t.Item(0).Array, nullptr);
  EXPECT_EQ(Save(t), bytes);
}

TEST(VariableStore, DamagedStreamsAreRefusedWhole) {
  ErrorLogCapture log;
  RecordingHooks rec;
  std::string good;
  {
    TValue t(&rec.hooks);
    t.Declare("a", "int", 2, 2, 1, 1, 0, kValueInt, 255, 0);
    t.Declare("o", "img", 3, 1, 1, 1, 0, kValueObject, 253, 0);
    t.Declare("s", "str", 2, 1, 1, 1, 0, kValueStr, 255, 0);
    t.WriteStr("s", 1, 0, 0, 0, 0, "text", false);
    good = Save(t);
  }
  // Every cut of a good stream fails and leaves nothing: each object restored before
  // the cut is freed again.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    rec.Take();
    TValue t(&rec.hooks);
    TMemoryStream s(good.substr(0, cut));
    EXPECT_FALSE(t.LoadFromStream(s)) << cut;
    EXPECT_EQ(t.Count(), 0);
    int loads = 0, frees = 0;
    for (const auto& c : rec.Take()) {
      // Counted before this round's table is destroyed, so the frees come from the failed load
      // itself and not from the destructor.
      loads += c.rfind("load", 0) == 0;
      frees += c.rfind("free", 0) == 0;
    }
    EXPECT_EQ(loads, frees) << cut;
  }

  // Offsets into the good stream: count, then variable "a" (header 14 + 1 + 3 bytes).
  const size_t kShape = 4 + 8 + 2 + 2 + 1 + 2 + 3;
  // Overwrites four bytes, low byte first, in a copy, so that each case damages one field only.
  auto patched = [&](size_t at, int32_t v) {
    std::string b = good;
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>((uint32_t(v) >> (8 * k)) & 0xFF);
    return b;
  };
  // Variable "a" is 2 by 2, so its true element count is 4. The huge shape makes it 2 * 2^30 =
  // 2^31, and the last case claims a fourth variable where the bytes end after three.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative count", patched(0, -1)},
      {"count beyond the bytes", patched(0, 1000000)},
      {"negative dimension", patched(kShape, -2)},
      {"count not the product", patched(kShape + 16, 3)},
      {"negative element count", patched(kShape + 16, -4)},
      {"huge shape", patched(kShape + 4, 1 << 30)},
      {"trailing variable missing", patched(0, 4)},
  };
  for (const auto& c : cases) {
    TValue t(&rec.hooks);
    TMemoryStream s(c.bytes);
    EXPECT_FALSE(t.LoadFromStream(s)) << c.what;
    EXPECT_EQ(t.Count(), 0) << c.what;
  }

  // A load hook that cannot read its object stops the load: the rest is unreadable.
  rec.failLoad = true;
  TValue t(&rec.hooks);
  // A failed load does not bring the former contents back: this variable is gone too.
  t.Declare("keep", "int", 1, 1, 1, 1, 0, kValueInt, 255, 0);
  TMemoryStream s(good);
  EXPECT_FALSE(t.LoadFromStream(s));
  EXPECT_EQ(t.Count(), 0);
  EXPECT_TRUE(log.Take().empty());
}

TEST(VariableStore, EmptyShapeWithHugeDimensionsLoads) {
  // Count 0 agrees with a zero dimension, however large the others are.
  RecordingHooks rec;
  for (uint8_t type : {kValueInt, kValueStr, kValueObject}) {
    std::string bytes;
    {
      TValue t(&rec.hooks);
      ASSERT_TRUE(t.Declare("e", "img", 1, 1, 1, 0, 0, type, 255, 0));
      bytes = Save(t);
    }
    const size_t kShape = 4 + 8 + 2 + 2 + 1 + 2 + 3;
    // Turns D0 to D2 into 0x7FFFFFFF each, stored as ff ff ff 7f. D3 and the element count behind
    // them stay 0.
    for (size_t k = 0; k < 12; ++k) bytes[kShape + k] = k % 4 == 3 ? '\x7f' : '\xff';
    TValue t(&rec.hooks);
    TMemoryStream s(bytes);
    ASSERT_TRUE(t.LoadFromStream(s)) << int(type);
    EXPECT_EQ(t.Item(0).Array->Count, 0);
    EXPECT_EQ(t.Item(0).Array->D[2], 2147483647);
    // Element 0 does not exist, and force does not help.
    EXPECT_FALSE(t.WriteInt("e", 0, 0, 0, 0, 0, 1, true));
  }
}

TEST(VariableStore, ZeroDimensionAmongHugeOnesLoadsAndSavesBack) {
  // A zero dimension makes the array empty whatever the others hold; the element
  // count must come out 0 without multiplying the huge ones first.
  RecordingHooks rec;
  for (uint8_t kind : {kValueInt, kValueStr, kValueObject}) {
    SCOPED_TRACE(int{kind});
    std::string bytes;
    auto u8 = [&](uint8_t v) { bytes += static_cast<char>(v); };
    auto u16 = [&](uint16_t v) { u8(v & 0xFF), u8(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u32(1);
    u16(0), u16(255), u32(WeightedStringSum("v"));
    u8(kind), u8(0);
    u16(1), bytes += "v";
    u16(3), bytes += "int";
    // The zero comes last on purpose: multiplying from the left would reach 2^60 after two
    // dimensions and 2^90 after three, past 64 bits, before meeting it.
    u32(1u << 30), u32(1u << 30), u32(1u << 30), u32(0), u32(0);
    TValue t(&rec.hooks);
    TMemoryStream s(bytes);
    ASSERT_TRUE(t.LoadFromStream(s));
    ASSERT_NE(t.Item(0).Array, nullptr);
    EXPECT_EQ(t.Item(0).Array->Count, 0);
    EXPECT_EQ(Save(t), bytes);
  }
  // With no elements there is nothing to load, save or free, even for the object kind.
  EXPECT_TRUE(rec.Take().empty());
}

TEST(VariableStore, EngineVariables) {
  ErrorLogCapture log;
  RecordingHooks rec;
  TValue g(&rec.hooks);
  DeclareEngineVariables(g, 2, 3);
  std::vector<std::string> created = rec.Take();
  // The two arguments size the "snd" and "dsnd" arrays: after three other objects come snd,0 and
  // snd,1, then dsnd,0 to dsnd,2, which puts them at positions 3 to 7.
  EXPECT_EQ(created.size(), 3u + 2u + 3u + 10u + 1u + 3u);
  EXPECT_EQ(created[3], "create snd snd snd,0");
  EXPECT_EQ(created[7], "create dsnd dsnd dsnd,2");
  // Type and variable name differ here: the type is "slog" and the variable "llog".
  EXPECT_NE(std::find(created.begin(), created.end(), "create slog llog llog,0"), created.end());

  EXPECT_EQ(ReadRec(g, "_QuickSaveFilename").Text, "QuickSaveData.svd");
  EXPECT_EQ(ReadRec(g, "_selectsavefilename").Text, "SelectSaveData.svd");
  EXPECT_EQ(ReadRec(g, "_BackUpSaveFilename").Text, "BackUpSaveData.svd");
  EXPECT_TRUE(g.WriteInt("ResultInt", 0, 0, 0, 0, 0, 1, false));
  EXPECT_TRUE(g.WriteStr("ResultStr", 0, 0, 0, 0, 0, "x", false));
  EXPECT_FALSE(g.Delete("ResultInt", 0, false));
  // The refused writes below would each log a line and spoil the check for an empty log at the
  // end.
  g.SetReportErrors(false);
  for (const char* ro : {"ResultBtn", "ResultBtnInt", "ResultBtnStr", "ResultClkInt", "NULL", "NIL",
                         "SelfFilePath", "SelfFileName", "sys", "snd"})
    EXPECT_FALSE(g.WriteInt(ro, 0, 0, 0, 0, 0, 1, false)) << ro;
  // The type name keeps the case it was declared with.
  EXPECT_EQ(g.Item(g.IndexOf("ResultClkInt", 0)).Array->TypeName, "Int");
  EXPECT_EQ(ReadRec(g, "dsnd", 2).Text, "dsnd,2");
  EXPECT_TRUE(log.Take().empty());
}

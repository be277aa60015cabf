// The two-way record serializer: one function lists a record's fields and both saves
// and loads them; short and damaged input fails the load without throwing.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "foundation/Serializer.h"
#include "foundation/uStreams.h"

namespace vek {
namespace {

using TCut = TSerializer::TCut;

struct TSample {
  uint8_t Flag = 0;
  uint16_t Short = 0;
  int32_t Signed = 0;
  uint32_t Unsigned = 0;
  int64_t Wide = 0;
  float Gain = 0;
  std::array<int32_t, 3> Values{};
  std::string Name;
  std::string Page;

  void Serialize(TSerializer& io) {
    io.Field(Flag);
    io.Field(Short);
    io.Field(Signed);
    io.Field(Unsigned);
    io.Padding(3);
    io.Field(Wide);
    io.Field(Gain);
    io.Fields(Values);
    io.FixedText(Name, 8, TCut::Characters);
    io.StreamString(Page);
  }
  bool operator==(const TSample&) const = default;
};

// The sum fixes the offsets used below: padding starts at 1 + 2 + 4 + 4 = 11, Values at 26, Name
// at 38 and the length of Page at 46, so the page text begins at 48.
constexpr size_t kSampleSize = 1 + 2 + 4 + 4 + 3 + 8 + 4 + 12 + 8 + 2;  // and the page

TSample Filled() {
  TSample s;
  s.Flag = 0xA5;
  s.Short = 0xBEEF;
  s.Signed = -123456789;
  s.Unsigned = 0xFEDCBA98u;
  s.Wide = -0x123456789ABCDEFll;
  s.Gain = -0.375f;
  s.Values = {1, -2, 0x7FFFFFFF};
  s.Name = "abc";
  s.Page = "page";
  return s;
}

TEST(Serializer, FieldsAreLittleEndianInTheOrderListed) {
  TMemoryStream out;
  SaveRecord(Filled(), out);
  const std::string bytes(out.View());
  ASSERT_EQ(bytes.size(), kSampleSize + 4);
  EXPECT_EQ(bytes.substr(0, 3), "\xA5\xEF\xBE");
  EXPECT_EQ(bytes.substr(11, 3), std::string(3, '\0'));
  EXPECT_EQ(bytes.substr(38, 8), std::string("\x03"
                                             "abc\0\0\0\0",
                                             8));
  // Page has a two-byte length, low byte first. The explicit size 6 keeps its zero byte, which
  // would otherwise end the literal.
  EXPECT_EQ(bytes.substr(46), std::string("\x04\x00page", 6));

  TSample back;
  TMemoryStream in(bytes);
  ASSERT_TRUE(LoadRecord(back, in));
  EXPECT_EQ(back, Filled());
  EXPECT_EQ(in.Remaining(), 0);
}

TEST(Serializer, AShortStreamFailsTheLoadAndReadsTheRestAsZero) {
  TMemoryStream out;
  SaveRecord(Filled(), out);
  const std::string bytes(out.View());
  // Byte 9 falls inside Unsigned and byte 40 inside Name; kSampleSize keeps the length of Page but
  // none of its text, and the last cut drops a single letter.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{9}, size_t{40}, kSampleSize, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    TSample back = Filled();
    TMemoryStream in(bytes.substr(0, cut));
    EXPECT_FALSE(LoadRecord(back, in));
    EXPECT_TRUE(back.Page.empty());
    // Values[2] takes bytes 34 to 37, so it survives a cut at 40 but not one at 9. As back starts
    // out filled, a 0 here shows that the failed load wrote it.
    EXPECT_EQ(back.Values[2], cut >= 38 ? 0x7FFFFFFF : 0);
  }
}

TEST(Serializer, FixedTextsAreCutByBytesOrByCharacters) {
  // Two ASCII letters and a double-byte character across the fifth byte of the field.
  const std::string text = std::string("abcd") + "\x82\xA0" + "e";
  struct Case {
    TCut cut;
    std::string kept;
  };
  // One of the six bytes is the length, leaving five for text. The character \x82\xA0 would need
  // the fifth and a sixth: the byte cut keeps its first half, the character cut drops it whole.
  const Case cases[] = {{TCut::Bytes, "abcd\x82"}, {TCut::Characters, "abcd"}};
  for (const Case& c : cases) {
    std::string value = text;
    TMemoryStream out;
    TSerializer save(out, TSerializer::TDirection::Save);
    save.FixedText(value, 6, c.cut);
    EXPECT_EQ(value, text);  // saving never changes the field it is given
    ASSERT_EQ(out.Size(), 6);
    EXPECT_EQ(static_cast<uint8_t>(out.View()[0]), c.kept.size());

    // The same stream is rewound and read back; value still holds the full text, so the load has
    // to replace it.
    out.SetPosition(0);
    TSerializer load(out, TSerializer::TDirection::Load);
    load.FixedText(value, 6, c.cut);
    EXPECT_TRUE(load.Ok());
    EXPECT_EQ(value, c.kept);
  }
}

TEST(Serializer, DamagedLengthsAreHeldToWhatTheFieldHolds) {
  // A length byte above the field's room reads as the whole field.
  TMemoryStream field(
      std::string("\xFF"
                  "abcdefg",
                  8));
  TSerializer in(field, TSerializer::TDirection::Load);
  std::string text;
  in.FixedText(text, 8, TCut::Bytes);
  EXPECT_TRUE(in.Ok());
  EXPECT_EQ(text, "abcdefg");

  // A stream string longer than what remains fails before it is read.
  TMemoryStream page(
      std::string("\xFF\xFF"
                  "abc",
                  5));
  TSerializer load(page, TSerializer::TDirection::Load);
  text = "kept?";
  load.StreamString(text);
  EXPECT_FALSE(load.Ok());
  EXPECT_TRUE(text.empty());
  // Just the two length bytes are consumed: 65535 is compared with the three bytes left before any
  // text is taken.
  EXPECT_EQ(page.Position(), 2);
}

TEST(Serializer, ARecordMayRefuseWhatItRead) {
  struct TChecked {
    int32_t Mode = 0;
    void Serialize(TSerializer& io) {
      io.Field(Mode);
      // The Loading() test lets modes -1 and 3 be saved, which gives the load something to refuse.
      // Fail() makes LoadRecord return false although the bytes themselves were complete.
      if (io.Loading() && (Mode < 0 || Mode > 2)) io.Fail();
    }
  };
  for (int32_t mode : {-1, 0, 2, 3}) {
    TMemoryStream out;
    TChecked record{mode};
    SaveRecord(record, out);
    out.SetPosition(0);
    TChecked back;
    EXPECT_EQ(LoadRecord(back, out), mode >= 0 && mode <= 2) << mode;
  }
}

}  // namespace
}  // namespace vek

#include <gtest/gtest.h>

#include "platform/Pcre.h"
#include "platform/Sjis.h"

using namespace vek;

namespace {

std::vector<int64_t> Find(std::string_view pattern, std::string_view subject, size_t start = 0) {
  std::string error;
  auto re = TSjisRegex::Compile(pattern, {}, error);
  EXPECT_TRUE(re) << error;
  std::vector<int64_t> offsets;
  if (re) re->Match(TSjisSubject(subject), start, false, offsets);
  return offsets;
}

TEST(SjisRegex, OffsetsAreShiftJisBytesEvenAroundStrayBytes) {
  // Half-width kana are one byte, kanji two; 0x80, 0xFD and a lead byte without a
  // trail are no characters but still keep their places.
  const std::string kana = "\xB1\xB2";  // ｱｲ
  std::string subject = Sjis(u8"漢字") + kana + "\x80" + "x" + "\xFD" + Sjis(u8"字") + "\x81";
  EXPECT_EQ(Find("x", subject), (std::vector<int64_t>{7, 8}));
  EXPECT_EQ(Find(Sjis(u8"ｲ(.)x(.)"), subject), (std::vector<int64_t>{5, 9, 6, 7, 8, 9}));
  EXPECT_EQ(Find(Sjis(u8"字(.)$"), subject), (std::vector<int64_t>{9, 12, 11, 12}));
  EXPECT_EQ(Find("\x80", subject), (std::vector<int64_t>{6, 7}));
  EXPECT_EQ(Find(Sjis(u8"字"), subject, 4), (std::vector<int64_t>{9, 11}));
  EXPECT_TRUE(Find("y", subject).empty());
}

TEST(SjisRegex, BadPatternsAnswerAMessage) {
  std::string error;
  EXPECT_FALSE(TSjisRegex::Compile("(", {}, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(TSjisRegex::Compile("a\\C", {}, error));  // would split characters
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "platform/Sjis.h"
#include "platform/SjisLead.h"

using namespace vek;

TEST(SjisLeadByte, RangesAndCharBytes) {
  const struct {
    int byte;
    bool lead;
  } cases[] = {{0x00, false}, {0x5C, false}, {0x7F, false}, {0x80, false},
               {0x81, true},  {0x9F, true},  {0xA0, false}, {0xA1, false},
               {0xDF, false}, {0xE0, true},  {0xFC, true},  {0xFF, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsSJISLeadByte(static_cast<uint8_t>(c.byte)), c.lead) << std::hex << c.byte;
    EXPECT_EQ(IsSJISLeadByte(static_cast<char>(c.byte)), c.lead) << std::hex << c.byte;
  }
}

// The converter takes a trail along exactly after the bytes the rule calls leads, so
// a byte that follows a lead never stands as a character of its own.
TEST(SjisLeadByte, ConverterKeepsLeadAndTrailTogether) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string pair = {static_cast<char>(b), '@'};
    std::string utf8 = SjisToUtf8(pair);
    bool trailStandsAlone = !utf8.empty() && utf8.back() == '@';
    EXPECT_EQ(trailStandsAlone, !IsSJISLeadByte(static_cast<uint8_t>(b))) << std::hex << b;
  }
}

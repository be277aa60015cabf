// The installed families that cover Japanese, as the settings form lists them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/GlyphRaster.h"
#include "platform/Sjis.h"

using namespace vek;

TEST(InstalledJapaneseFamilies, EachOnceSortedByTheirJapaneseNames) {
  const std::vector<std::string> families = InstalledJapaneseFamilies();
  EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
  EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), families.size());
  for (const std::string& f : families) {
    ASSERT_FALSE(f.empty());
    EXPECT_NE(f[0], '@');
  }
  // The project's Japanese face is installed with it; its Japanese name is the one listed,
  // and a glyph renders by that name.
  const std::string gothic = Sjis(u8"IPAゴシック");
  ASSERT_NE(std::find(families.begin(), families.end(), gothic), families.end());
  EXPECT_EQ(std::find(families.begin(), families.end(), "IPAGothic"), families.end());
  TGlyphRendering glyph;
  ASSERT_TRUE(GlyphRasterizer().Render(gothic, 0x88A4, 32, glyph));  // 亜
  EXPECT_GT(std::count(glyph.Coverage.begin(), glyph.Coverage.end(), 255), 50);
}

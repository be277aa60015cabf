#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/CpuFeatures.h"

using namespace vek;

// The kernel's own reading of the processor, which also hides what the system does not
// save (AVX2 without the YMM state), is the independent answer.
TEST(CpuFeatures, AgreeWithTheKernelsFlags) {
  std::ifstream info("/proc/cpuinfo");
  if (!info) GTEST_SKIP() << "no /proc/cpuinfo";
  std::set<std::string> flags;
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;) flags.insert(w);
    break;
  }
  ASSERT_FALSE(flags.empty());
  const TCpuFeatures& f = CpuFeatures();
  EXPECT_EQ(f.sse2, flags.count("sse2") == 1);
  EXPECT_EQ(f.ssse3, flags.count("ssse3") == 1);
  EXPECT_EQ(f.sse41, flags.count("sse4_1") == 1);
  EXPECT_EQ(f.avx2, flags.count("avx2") == 1);
#if defined(__x86_64__)
  EXPECT_TRUE(f.sse2);  // part of every x86-64 processor
#endif
}

// The local date as the system report shows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/LocalTime.h"

using namespace vek;

TEST(LocalShortDate, TheLocaleOfTheEnvironmentFormsIt) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_TRUE(localtime_r(&now, &local));
  // The plain locale writes month/day/year in digits.
  const char* saved = std::getenv("LC_ALL");
  const std::string old = saved ? saved : "";
  setenv("LC_ALL", "C", 1);
  const std::string date = LocalShortDate();
  if (saved)
    setenv("LC_ALL", old.c_str(), 1);
  else
    unsetenv("LC_ALL");
  char want[16];
  std::strftime(want, sizeof want, "%m/%d/%y", &local);
  // Taken at midnight, the two may straddle the day: either date will do.
  const std::time_t later = std::time(nullptr);
  std::tm after{};
  ASSERT_TRUE(localtime_r(&later, &after));
  char wantAfter[16];
  std::strftime(wantAfter, sizeof wantAfter, "%m/%d/%y", &after);
  EXPECT_TRUE(date == want || date == wantAfter) << date;
}

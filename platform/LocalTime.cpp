#include "platform/LocalTime.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <ctime>

namespace vek {

double LocalDateTimeNow() {
  constexpr double kDaysTo1970 = 25569.0;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return kDaysTo1970;
  // Local civil time as if it were UTC, so that the day count carries no zone.
  const std::time_t civil = ::timegm(&local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      now.time_since_epoch() - std::chrono::seconds(seconds))
                      .count();
  return kDaysTo1970 + (static_cast<double>(civil) + static_cast<double>(ms) / 1000.0) / 86400.0;
}

std::string LocalShortDate() {
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return {};
  // The environment's locale without making it the process's: nothing else changes.
  locale_t loc = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", nullptr);
  if (!loc) loc = ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", nullptr);
  if (!loc) return {};
  char text[128] = {};
  const size_t n = ::strftime_l(text, sizeof text, "%x", &local, loc);
  const std::string codeset = ::nl_langinfo_l(CODESET, loc);
  ::freelocale(loc);
  std::string out(text, n);
  // A locale of another character set: its date reads the same in digits alone.
  if (codeset != "UTF-8" && codeset != "ANSI_X3.4-1968") {
    char digits[32] = {};
    out.assign(digits, std::strftime(digits, sizeof digits, "%Y/%m/%d", &local));
  }
  return out;
}

}  // namespace vek

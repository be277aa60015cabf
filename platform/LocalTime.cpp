#include "platform/LocalTime.h"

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

}  // namespace vek

// The local date and time as a day count, the way save headers store it.
#pragma once
#include <string>

namespace vek {

// Days since 30 December 1899 (the fraction is the time of day), local time.
double LocalDateTimeNow();

// Today's date in the short form of the user's locale (LC_TIME from the environment),
// UTF-8.
std::string LocalShortDate();

}  // namespace vek

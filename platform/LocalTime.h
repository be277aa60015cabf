// The local date and time as a day count, the way save headers store it.
#pragma once

namespace vek {

// Days since 30 December 1899 (the fraction is the time of day), local time.
double LocalDateTimeNow();

}  // namespace vek

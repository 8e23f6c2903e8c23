// Date arithmetic on time values (milliseconds since 1970-01-01 UTC, as doubles), the way
// ECMAScript 3rd edition defines it, plus the local time zone read from the system.
#pragma once

#include <string>

namespace engine::script::date {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// The largest time value a date holds (100 million days either side of the epoch).
constexpr double kMaxTime = 8.64e15;

double day(double t);
double timeWithinDay(double t);
double daysInYear(double year);
double dayFromYear(double year);
double timeFromYear(double year);
double yearFromTime(double t);
bool inLeapYear(double t);
double dayWithinYear(double t);
double monthFromTime(double t); // 0..11
double dateFromTime(double t);  // 1..31
double weekDay(double t);       // 0 = Sunday
double hourFromTime(double t);
double minFromTime(double t);
double secFromTime(double t);
double msFromTime(double t);

// The constructors of a time value; any non-finite argument gives NaN.
double makeTime(double hour, double min, double sec, double ms);
double makeDay(double year, double month, double date);
double makeDate(double day, double time);
// NaN outside +-kMaxTime, otherwise the value truncated towards zero.
double timeClip(double t);

// The local offset from UTC in ms (daylight saving included) at the UTC time t, from the
// system's time zone database.
double localOffset(double utc);
double localTime(double utc);
// The UTC time of a local time; in a gap or overlap of a daylight-saving change this picks
// the offset that was valid just before the change.
double utcFromLocal(double local);

// The player's form: "Sat Feb 3 04:05:06 GMT+0545 2001", in local time; "Invalid Date" for NaN.
std::string formatLocal(double utc);

// The fields of a time value, for getters.
struct Fields {
    double year, month, date, weekDay, hours, minutes, seconds, ms;
};
Fields fieldsOf(double t);

} // namespace engine::script::date

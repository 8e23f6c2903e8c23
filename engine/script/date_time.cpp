#include "engine/script/date_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace engine::script::date {

namespace {

double positiveModulo(double a, double b) {
    double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

double toInteger(double v) {
    if (std::isnan(v))
        return 0;
    return std::trunc(v);
}

} // namespace

double day(double t) {
    return std::floor(t / kMsPerDay);
}
double timeWithinDay(double t) {
    return positiveModulo(t, kMsPerDay);
}

double daysInYear(double y) {
    if (std::fmod(y, 4) != 0)
        return 365;
    if (std::fmod(y, 100) != 0)
        return 366;
    if (std::fmod(y, 400) != 0)
        return 365;
    return 366;
}

double dayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double timeFromYear(double y) {
    return kMsPerDay * dayFromYear(y);
}

double yearFromTime(double t) {
    // Estimate, then correct by at most a year or two either way.
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (timeFromYear(y) > t)
        y -= 1;
    while (timeFromYear(y + 1) <= t)
        y += 1;
    return y;
}

bool inLeapYear(double t) {
    return daysInYear(yearFromTime(t)) == 366;
}

double dayWithinYear(double t) {
    return day(t) - dayFromYear(yearFromTime(t));
}

namespace {
// First day of each month within a common year; a leap year adds one from March on.
constexpr int kMonthStart[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

double monthStart(int month, bool leap) {
    return kMonthStart[month] + (leap && month >= 2 ? 1 : 0);
}
} // namespace

double monthFromTime(double t) {
    double d = dayWithinYear(t);
    bool leap = inLeapYear(t);
    for (int m = 0; m < 11; ++m) {
        if (d < monthStart(m + 1, leap))
            return m;
    }
    return 11;
}

double dateFromTime(double t) {
    double d = dayWithinYear(t);
    bool leap = inLeapYear(t);
    int m = static_cast<int>(monthFromTime(t));
    return d - monthStart(m, leap) + 1;
}

double weekDay(double t) {
    return positiveModulo(day(t) + 4, 7);
}
double hourFromTime(double t) {
    return positiveModulo(std::floor(t / kMsPerHour), 24);
}
double minFromTime(double t) {
    return positiveModulo(std::floor(t / kMsPerMinute), 60);
}
double secFromTime(double t) {
    return positiveModulo(std::floor(t / kMsPerSecond), 60);
}
double msFromTime(double t) {
    return positiveModulo(t, kMsPerSecond);
}

double makeTime(double hour, double min, double sec, double ms) {
    if (!std::isfinite(hour) || !std::isfinite(min) || !std::isfinite(sec) || !std::isfinite(ms))
        return NAN;
    return toInteger(hour) * kMsPerHour + toInteger(min) * kMsPerMinute +
           toInteger(sec) * kMsPerSecond + toInteger(ms);
}

double makeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return NAN;
    double y = toInteger(year);
    double m = toInteger(month);
    double dt = toInteger(date);
    double ym = y + std::floor(m / 12);
    // Years this far out give times no date can hold; stop before the arithmetic loses them.
    if (std::fabs(ym) > 400000)
        return NAN;
    int mn = static_cast<int>(positiveModulo(m, 12));
    double t = timeFromYear(ym);
    bool leap = daysInYear(ym) == 366;
    return day(t) + monthStart(mn, leap) + dt - 1;
}

double makeDate(double dayValue, double time) {
    if (!std::isfinite(dayValue) || !std::isfinite(time))
        return NAN;
    return dayValue * kMsPerDay + time;
}

double timeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMaxTime)
        return NAN;
    return toInteger(t) + 0.0; // + 0.0 turns -0 into +0
}

double localOffset(double utc) {
    // Far outside the dates a time value holds there is no zone history to ask.
    if (!(std::fabs(utc) <= 2 * kMaxTime))
        return 0;
    std::time_t seconds = static_cast<std::time_t>(std::floor(utc / 1000));
    std::tm parts{};
    if (!localtime_r(&seconds, &parts))
        return 0;
    return static_cast<double>(parts.tm_gmtoff) * 1000.0;
}

double localTime(double utc) {
    return utc + localOffset(utc);
}

double utcFromLocal(double local) {
    if (!std::isfinite(local))
        return NAN;
    double first = localOffset(local);
    double second = localOffset(local - first);
    if (first == second)
        return local - first;
    // Near a change: take the offset that maps back onto the same local time, else the earlier.
    double third = localOffset(local - second);
    return local - (third == second ? second : std::max(first, second));
}

Fields fieldsOf(double t) {
    return Fields{yearFromTime(t), monthFromTime(t), dateFromTime(t), weekDay(t),
                  hourFromTime(t), minFromTime(t),   secFromTime(t),  msFromTime(t)};
}

std::string formatLocal(double utc) {
    if (std::isnan(utc))
        return "Invalid Date";
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    double offset = localOffset(utc);
    Fields f = fieldsOf(utc + offset);
    int offsetMinutes = static_cast<int>(offset / kMsPerMinute);
    char sign = offsetMinutes < 0 ? '-' : '+';
    offsetMinutes = std::abs(offsetMinutes);
    char text[96];
    std::snprintf(text, sizeof text, "%s %s %d %02d:%02d:%02d GMT%c%02d%02d %.0f",
                  kDays[static_cast<int>(f.weekDay)], kMonths[static_cast<int>(f.month)],
                  static_cast<int>(f.date), static_cast<int>(f.hours), static_cast<int>(f.minutes),
                  static_cast<int>(f.seconds), sign, offsetMinutes / 60, offsetMinutes % 60,
                  f.year);
    return text;
}

} // namespace engine::script::date

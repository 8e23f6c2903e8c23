// Date arithmetic and the local time zone.
#include "engine/script/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

using namespace engine::script::date;

namespace {

// Runs the test body in another time zone and restores the old one afterwards.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    std::optional<std::string> old_;
};

bool haveZone(const char* name) {
    return std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / name);
}

} // namespace

TEST(BuiltinsDateTime, FieldsOfTimeValues) {
    struct {
        double t;
        Fields f;
    } cases[] = {
        {0, {1970, 0, 1, 4, 0, 0, 0, 0}},
        {-500, {1969, 11, 31, 3, 23, 59, 59, 500}},
        {981152406000, {2001, 1, 2, 5, 22, 20, 6, 0}},
        {951782400000, {2000, 1, 29, 2, 0, 0, 0, 0}},  // leap day of a century leap year
        {-2203891200000, {1900, 2, 1, 4, 0, 0, 0, 0}}, // 1900 has no 29 February
        {8.64e15, {275760, 8, 13, 6, 0, 0, 0, 0}},
        {-8.64e15, {-271821, 3, 20, 2, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Fields f = fieldsOf(c.t);
        EXPECT_EQ(c.f.year, f.year) << c.t;
        EXPECT_EQ(c.f.month, f.month) << c.t;
        EXPECT_EQ(c.f.date, f.date) << c.t;
        EXPECT_EQ(c.f.weekDay, f.weekDay) << c.t;
        EXPECT_EQ(c.f.hours, f.hours) << c.t;
        EXPECT_EQ(c.f.minutes, f.minutes) << c.t;
        EXPECT_EQ(c.f.seconds, f.seconds) << c.t;
        EXPECT_EQ(c.f.ms, f.ms) << c.t;
    }
}

TEST(BuiltinsDateTime, MakeDayCarriesOverflowingFields) {
    // Month 13 of 2000 is February 2001; day 0 is the last day of the month before.
    EXPECT_EQ(makeDay(2001, 1, 1), makeDay(2000, 13, 1));
    EXPECT_EQ(makeDay(2000, 1, 29), makeDay(2000, 2, 0));
    EXPECT_EQ(makeDay(1999, 11, 1), makeDay(2000, -1, 1));
    EXPECT_EQ(981152406000, makeDate(makeDay(2001, 1, 2), makeTime(22, 20, 6, 0)));
    EXPECT_EQ(makeTime(1, 0, 0, 0), makeTime(0, 59, 60, 0));
    EXPECT_EQ(makeTime(2, 3, 4, 5), makeTime(2.9, 3.9, 4.9, 5.9));
    EXPECT_TRUE(std::isnan(makeDay(NAN, 0, 1)));
    EXPECT_TRUE(std::isnan(makeTime(0, INFINITY, 0, 0)));
    EXPECT_TRUE(std::isnan(makeDay(1e300, 0, 1)));
}

TEST(BuiltinsDateTime, TimeClip) {
    EXPECT_EQ(5, timeClip(5.5));
    EXPECT_EQ(-5, timeClip(-5.5));
    EXPECT_FALSE(std::signbit(timeClip(-0.5)));
    EXPECT_EQ(8.64e15, timeClip(8.64e15));
    EXPECT_TRUE(std::isnan(timeClip(8.64e15 + 1)));
    EXPECT_TRUE(std::isnan(timeClip(INFINITY)));
}

TEST(BuiltinsDateTime, FormatsInThePlayersForm) {
    TimeZone zone("UTC");
    EXPECT_EQ("Thu Jan 1 00:00:00 GMT+0000 1970", formatLocal(0));
    EXPECT_EQ("Wed Dec 31 23:59:59 GMT+0000 1969", formatLocal(-500));
    EXPECT_EQ("Sat Sep 13 00:00:00 GMT+0000 275760", formatLocal(8.64e15));
    EXPECT_EQ("Tue Apr 20 00:00:00 GMT+0000 -271821", formatLocal(-8.64e15));
    EXPECT_EQ("Invalid Date", formatLocal(NAN));
}

TEST(BuiltinsDateTime, LocalTimeFollowsTheSystemZone) {
    if (!haveZone("Asia/Kathmandu") || !haveZone("Europe/Berlin"))
        GTEST_SKIP() << "no time zone database";
    {
        TimeZone zone("Asia/Kathmandu");
        EXPECT_EQ("Sat Feb 3 04:05:06 GMT+0545 2001", formatLocal(981152406000));
        EXPECT_EQ(345 * kMsPerMinute, localOffset(981152406000));
        EXPECT_EQ(330 * kMsPerMinute, localOffset(0)); // the zone moved by 15 minutes in 1986
        EXPECT_EQ(981152406000, utcFromLocal(localTime(981152406000)));
    }
    {
        TimeZone zone("Europe/Berlin");
        const double winter = makeDate(makeDay(2020, 0, 15), 0);
        const double summer = makeDate(makeDay(2020, 6, 15), 0);
        EXPECT_EQ(60 * kMsPerMinute, localOffset(winter));
        EXPECT_EQ(120 * kMsPerMinute, localOffset(summer));
        EXPECT_EQ("Wed Jul 15 02:00:00 GMT+0200 2020", formatLocal(summer));
        EXPECT_EQ(summer, utcFromLocal(summer + 2 * kMsPerHour));
        // 02:30 on 29 March 2020 does not exist there; it lands an hour either side, never NaN.
        const double gap = makeDate(makeDay(2020, 2, 29), makeTime(2, 30, 0, 0));
        double utc = utcFromLocal(gap);
        EXPECT_TRUE(utc == gap - kMsPerHour || utc == gap - 2 * kMsPerHour) << utc - gap;
    }
    {
        TimeZone zone("America/New_York");
        EXPECT_EQ("Wed Dec 31 19:00:00 GMT-0500 1969", formatLocal(0));
    }
}

// Date: a time value in ms since 1970 UTC with getters and setters in local time (the system's
// time zone) and UTC, Date.UTC, and the player's toString form.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/date_time.h"

#include <QDateTime>

#include <array>
#include <cmath>

namespace engine::script {

namespace {

class DateObject : public Object {
  public:
    DateObject(Object* proto, double time) : Object(proto), time(time) {}
    QString className() const override { return QStringLiteral("Date"); }
    double time;
};

enum Field { Year, Month, Day, Hours, Minutes, Seconds, Ms, FieldCount };

// magic of getters: field (or WeekDay / Time / Offset / YearFrom1900) + kUtc.
enum Getter { GetWeekDay = FieldCount, GetTime, GetOffset, GetShortYear };
constexpr int kUtc = 100;

int magicOf(const Call& c) {
    return c.callee ? static_cast<NativeFunction*>(c.callee)->magic : 0;
}

double now() {
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch());
}

std::array<double, FieldCount> fieldsOf(double t) {
    date::Fields f = date::fieldsOf(t);
    return {f.year, f.month, f.date, f.hours, f.minutes, f.seconds, f.ms};
}

double compose(const std::array<double, FieldCount>& f) {
    return date::makeDate(date::makeDay(f[Year], f[Month], f[Day]),
                          date::makeTime(f[Hours], f[Minutes], f[Seconds], f[Ms]));
}

// setYear reads years 0 to 99 as 1900 to 1999.
double fullYear(double y) {
    double whole = std::trunc(y);
    return whole >= 0 && whole <= 99 ? 1900 + whole : y;
}

// The constructor and Date.UTC add 1900 to every year below 100, negative ones too.
double constructorYear(double y) {
    double whole = std::trunc(y);
    return whole < 100 ? 1900 + whole : y;
}

// The fields from the arguments as the constructor and Date.UTC read them (month and on).
std::array<double, FieldCount> fieldsFromArgs(Call& c) {
    std::array<double, FieldCount> f = {0, 0, 1, 0, 0, 0, 0};
    for (size_t i = 0; i < FieldCount && i < c.count(); ++i)
        f[i] = c.number(i);
    f[Year] = constructorYear(f[Year]);
    return f;
}

Value dateCtor(Call& c) {
    Machine& m = c.machine;
    if (!c.constructing)
        return Value(QString::fromStdString(date::formatLocal(now())));
    double t;
    if (c.count() == 0) {
        t = now();
    } else if (c.count() == 1) {
        t = c.number(0);
        if (!std::isfinite(t) || std::fabs(t) > date::kMaxTime)
            t = std::nan("");
    } else {
        t = date::timeClip(date::utcFromLocal(compose(fieldsFromArgs(c))));
    }
    Object* fallback =
        c.callee ? m.get(static_cast<Object*>(c.callee), m.name(u"prototype")).asObject() : nullptr;
    return Value(static_cast<Object*>(constructedAs<DateObject>(c, fallback, t)));
}

Value dateUtc(Call& c) {
    if (c.count() < 2)
        return Value();
    return Value(compose(fieldsFromArgs(c)));
}

Value dateGet(Call& c) {
    auto* d = thisAs<DateObject>(c);
    if (!d)
        return Value();
    int magic = magicOf(c);
    bool utc = magic >= kUtc;
    int what = magic % kUtc;
    double t = d->time;
    if (what == GetTime)
        return Value(t);
    if (std::isnan(t))
        return Value(std::nan(""));
    if (what == GetOffset)
        return Value((t - date::localTime(t)) / date::kMsPerMinute);
    if (!utc)
        t = date::localTime(t);
    if (what == GetWeekDay)
        return Value(date::weekDay(t));
    if (what == GetShortYear)
        return Value(date::yearFromTime(t) - 1900);
    return Value(fieldsOf(t)[static_cast<size_t>(what)]);
}

// magic of setters: kUtc + first field * 10 + how many fields it takes; setYear is its own.
constexpr int kSetYear = 99;

Value dateSet(Call& c) {
    auto* d = thisAs<DateObject>(c);
    if (!d)
        return Value();
    int magic = magicOf(c);
    bool utc = magic >= kUtc;
    bool shortYear = magic % kUtc == kSetYear;
    int first = shortYear ? Year : (magic % kUtc) / 10;
    int count = shortYear ? 3 : (magic % kUtc) % 10;
    double t = d->time;
    if (c.count() == 0) {
        d->time = std::nan("");
        return Value(d->time);
    }
    // An invalid date takes only a new year, counted from 1970-01-01 00:00 in its own terms.
    if (std::isnan(t) && first != Year)
        return Value(t);
    double local = std::isnan(t) ? 0 : utc ? t : date::localTime(t);
    std::array<double, FieldCount> f = fieldsOf(local);
    for (int i = 0; i < count && static_cast<size_t>(i) < c.count(); ++i)
        f[static_cast<size_t>(first + i)] = c.number(static_cast<size_t>(i));
    if (shortYear)
        f[Year] = fullYear(f[Year]);
    double composed = compose(f);
    d->time = date::timeClip(utc ? composed : date::utcFromLocal(composed));
    return Value(d->time);
}

Value dateSetTime(Call& c) {
    auto* d = thisAs<DateObject>(c);
    if (!d)
        return Value();
    // Nothing and undefined make an invalid date in every version (null is 0 before SWF 7).
    d->time = c.arg(0).isUndefined() ? std::nan("") : date::timeClip(c.number(0));
    return Value(d->time);
}

Value dateToString(Call& c) {
    auto* d = thisAs<DateObject>(c);
    if (!d)
        return Value();
    return Value(QString::fromStdString(date::formatLocal(d->time)));
}

Value dateValueOf(Call& c) {
    auto* d = thisAs<DateObject>(c);
    if (!d)
        return Value();
    return Value(d->time);
}

} // namespace

void installDate(Machine& m, Object& global) {
    Object* proto = m.newObject();
    NativeFunction* ctor = m.newClass(dateCtor, proto);
    m.defineMethod(ctor, u"UTC", dateUtc);
    const struct {
        const char16_t* name;
        int magic;
    } getters[] = {
        {u"getFullYear", Year},
        {u"getYear", GetShortYear},
        {u"getMonth", Month},
        {u"getDate", Day},
        {u"getDay", GetWeekDay},
        {u"getHours", Hours},
        {u"getMinutes", Minutes},
        {u"getSeconds", Seconds},
        {u"getMilliseconds", Ms},
        {u"getTime", GetTime},
        {u"getTimezoneOffset", GetOffset},
        {u"getUTCFullYear", kUtc + Year},
        {u"getUTCYear", kUtc + GetShortYear},
        {u"getUTCMonth", kUtc + Month},
        {u"getUTCDate", kUtc + Day},
        {u"getUTCDay", kUtc + GetWeekDay},
        {u"getUTCHours", kUtc + Hours},
        {u"getUTCMinutes", kUtc + Minutes},
        {u"getUTCSeconds", kUtc + Seconds},
        {u"getUTCMilliseconds", kUtc + Ms},
    };
    for (const auto& g : getters)
        m.defineMethod(proto, g.name, dateGet, attr::Hidden, g.magic);
    const struct {
        const char16_t* name;
        int magic;
    } setters[] = {
        {u"setFullYear", Year * 10 + 3},
        {u"setYear", kSetYear},
        {u"setMonth", Month * 10 + 2},
        {u"setDate", Day * 10 + 1},
        {u"setHours", Hours * 10 + 4},
        {u"setMinutes", Minutes * 10 + 3},
        {u"setSeconds", Seconds * 10 + 2},
        {u"setMilliseconds", Ms * 10 + 1},
        {u"setUTCFullYear", kUtc + Year * 10 + 3},
        {u"setUTCMonth", kUtc + Month * 10 + 2},
        {u"setUTCDate", kUtc + Day * 10 + 1},
        {u"setUTCHours", kUtc + Hours * 10 + 4},
        {u"setUTCMinutes", kUtc + Minutes * 10 + 3},
        {u"setUTCSeconds", kUtc + Seconds * 10 + 2},
        {u"setUTCMilliseconds", kUtc + Ms * 10 + 1},
    };
    for (const auto& s : setters)
        m.defineMethod(proto, s.name, dateSet, attr::Hidden, s.magic);
    m.defineMethod(proto, u"setTime", dateSetTime);
    m.defineMethod(proto, u"toString", dateToString);
    m.defineMethod(proto, u"valueOf", dateValueOf);
    m.defineValue(&global, u"Date", Value(static_cast<Object*>(ctor)));
}

} // namespace engine::script

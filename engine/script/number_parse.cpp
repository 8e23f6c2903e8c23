#include "engine/script/number_parse.h"

#include <charconv>
#include <cmath>

namespace engine::script {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Digits from pos in radix with an optional sign first; NaN when no digit follows.
double readDigits(std::string_view s, size_t pos, int radix) {
    bool negative = false;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) {
        negative = s[pos] == '-';
        ++pos;
    }
    double value = 0;
    bool any = false;
    for (; pos < s.size(); ++pos) {
        int d = digitValue(s[pos]);
        if (d >= radix)
            break;
        value = value * radix + d;
        any = true;
    }
    if (!any)
        return NAN;
    return negative ? -value : value;
}

bool hexPrefixAt(std::string_view s, size_t pos) {
    return pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X');
}

} // namespace

double parseIntText(std::string_view s, std::optional<int> radix) {
    if (radix && (*radix < 2 || *radix > 36))
        return NAN;
    // The prefix is looked for past a sign, but the digits are read from just after the
    // first two characters: "-0x2" reads "x2" and fails, "0x-2" reads -2. A radix given
    // still skips the prefix and reads what follows in that radix ("0x12" in 8 is 10).
    size_t signLength = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (hexPrefixAt(s, signLength))
        return readDigits(s, 2, radix.value_or(16));
    // Without a radix a zero and octal digits only, after any sign, read as octal.
    if (!radix && s.size() > signLength + 1 && s[signLength] == '0') {
        bool octal = true;
        for (size_t i = signLength + 1; i < s.size() && octal; ++i)
            octal = s[i] >= '0' && s[i] <= '7';
        if (octal)
            return readDigits(s, 0, 8);
    }
    size_t pos = 0;
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    return readDigits(s, pos, radix.value_or(10));
}

double parseFloatText(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size() && isSpace(s[pos]))
        ++pos;
    size_t start = pos;
    if (pos < s.size() && (s[pos] == '-' || s[pos] == '+'))
        ++pos;
    size_t digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        ++pos;
        ++digits;
    }
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0)
        return NAN;
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        size_t e = pos + 1;
        if (e < s.size() && (s[e] == '-' || s[e] == '+'))
            ++e;
        if (e < s.size() && s[e] >= '0' && s[e] <= '9') {
            while (e < s.size() && s[e] >= '0' && s[e] <= '9')
                ++e;
            pos = e;
        }
    }
    // from_chars: the C locale's reading whatever locale the program runs in; it takes no '+'.
    if (s[start] == '+')
        ++start;
    double value = NAN;
    auto [end, error] = std::from_chars(s.data() + start, s.data() + pos, value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Too large becomes Infinity, too small zero, as reading with doubles does.
        bool negative = s[start] == '-';
        size_t e = s.find_first_of("eE", start);
        bool tiny = e < pos && s.find('-', e) < pos;
        value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -INFINITY : INFINITY);
    }
    return value;
}

} // namespace engine::script

// Values, strings and the number conversions that need no machine.
#include "engine/script/value.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine::script {

StrRep* String::emptyRep() {
    // Never freed: it starts with one reference of its own.
    static StrRep* empty = new StrRep{};
    return empty;
}

String::String() : r_(emptyRep()) {
    ++r_->refs;
}

String::String(const QString& text) {
    if (text.isEmpty()) {
        r_ = emptyRep();
        ++r_->refs;
        return;
    }
    r_ = new StrRep{};
    r_->text = text;
}

String::String(QString&& text) {
    if (text.isEmpty()) {
        r_ = emptyRep();
        ++r_->refs;
        return;
    }
    r_ = new StrRep{};
    r_->text = std::move(text);
}

void String::destroy(StrRep* r) {
    if (r != emptyRep())
        delete r;
    else
        r->refs = 1 << 30;
}

QString numberToString(double n) {
    if (std::isnan(n))
        return QStringLiteral("NaN");
    if (std::isinf(n))
        return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (n == 0)
        return QStringLiteral("0");
    if (std::fabs(n) < 2147483648.0 && n == std::floor(n))
        return QString::number(static_cast<int64_t>(n));
    // The player prints like printf's %.15g with the exponent unpadded ("1e-9", "1e+21").
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", n);
    char* e = std::strchr(buf, 'e');
    if (!e)
        return QString::fromLatin1(buf);
    char out[40];
    size_t mant = static_cast<size_t>(e - buf);
    std::memcpy(out, buf, mant);
    size_t o = mant;
    out[o++] = 'e';
    const char* p = e + 1;
    out[o++] = *p++; // sign
    while (*p == '0' && p[1])
        ++p;
    while (*p)
        out[o++] = *p++;
    out[o] = 0;
    return QString::fromLatin1(out);
}

QString numberToString(double n, int radix) {
    if (radix == 10 || radix < 2 || radix > 36)
        return numberToString(n);
    if (std::isnan(n))
        return QStringLiteral("NaN");
    if (std::isinf(n))
        return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Integers only, as the player's radix conversion truncates toward zero through int32.
    int32_t i = toInt32(n);
    bool neg = i < 0;
    uint32_t u = neg ? 0u - static_cast<uint32_t>(i) : static_cast<uint32_t>(i);
    QString digits;
    do {
        int d = static_cast<int>(u % static_cast<uint32_t>(radix));
        digits.prepend(QChar(d < 10 ? '0' + d : 'a' + d - 10));
        u /= static_cast<uint32_t>(radix);
    } while (u);
    if (neg)
        digits.prepend(QChar('-'));
    return digits;
}

static bool isSpace(QChar c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

double stringToNumber(QStringView s, int version) {
    qsizetype i = 0, n = s.size();
    while (i < n && isSpace(s[i]))
        ++i;
    if (i == n)
        return version >= 5 ? (n == 0 && version < 7 ? 0.0 : std::nan("")) : 0.0;
    // Hexadecimal with an optional sign: "0x1F", "-0x10".
    {
        qsizetype j = i;
        bool neg = false;
        if (j < n && (s[j] == '-' || s[j] == '+')) {
            neg = s[j] == '-';
            ++j;
        }
        if (j + 1 < n && s[j] == '0' && (s[j + 1] == 'x' || s[j + 1] == 'X')) {
            j += 2;
            if (j == n)
                return std::nan("");
            double v = 0;
            for (; j < n; ++j) {
                int d;
                QChar c = s[j];
                if (c >= '0' && c <= '9')
                    d = c.unicode() - '0';
                else if (c >= 'a' && c <= 'f')
                    d = c.unicode() - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    d = c.unicode() - 'A' + 10;
                else
                    return std::nan("");
                v = v * 16 + d;
            }
            // The player reads hex through a 32-bit integer.
            v = static_cast<double>(static_cast<int32_t>(toUint32(v)));
            return neg ? -v : v;
        }
    }
    QByteArray digits;
    digits.reserve(n - i);
    qsizetype j = i;
    if (j < n && (s[j] == '-' || s[j] == '+'))
        digits.append(static_cast<char>(s[j++].unicode()));
    QStringView rest = s.mid(j);
    if (rest.startsWith(u"Infinity")) {
        qsizetype k = j + 8;
        while (k < n && isSpace(s[k]))
            ++k;
        if (k != n)
            return std::nan("");
        return (!digits.isEmpty() && digits[0] == '-') ? -INFINITY : INFINITY;
    }
    bool any = false;
    while (j < n && s[j] >= '0' && s[j] <= '9') {
        digits.append(static_cast<char>(s[j++].unicode()));
        any = true;
    }
    if (j < n && s[j] == '.') {
        digits.append('.');
        ++j;
        while (j < n && s[j] >= '0' && s[j] <= '9') {
            digits.append(static_cast<char>(s[j++].unicode()));
            any = true;
        }
    }
    if (!any)
        return std::nan("");
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        qsizetype k = j + 1;
        QByteArray ex("e");
        if (k < n && (s[k] == '-' || s[k] == '+'))
            ex.append(static_cast<char>(s[k++].unicode()));
        bool expDigits = false;
        while (k < n && s[k] >= '0' && s[k] <= '9') {
            ex.append(static_cast<char>(s[k++].unicode()));
            expDigits = true;
        }
        if (!expDigits)
            return std::nan("");
        digits.append(ex);
        j = k;
    }
    while (j < n && isSpace(s[j]))
        ++j;
    if (j != n)
        return std::nan("");
    return std::strtod(digits.constData(), nullptr);
}

int32_t toInt32(double n) {
    return static_cast<int32_t>(toUint32(n));
}

uint32_t toUint32(double n) {
    if (!std::isfinite(n))
        return 0;
    if (n >= 0 && n < 4294967296.0)
        return static_cast<uint32_t>(n);
    double t = std::trunc(n);
    double m = std::fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return static_cast<uint32_t>(m);
}

} // namespace engine::script

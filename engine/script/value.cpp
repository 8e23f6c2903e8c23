// Values, strings and the number conversions that need no machine.
#include "engine/script/value.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    // Iterative: a long concatenation chain would otherwise recurse once a piece.
    std::vector<StrRep*> work{r};
    while (!work.empty()) {
        StrRep* x = work.back();
        work.pop_back();
        if (x == emptyRep()) {
            x->refs = 1 << 30;
            continue;
        }
        for (StrRep* half : {x->left, x->right})
            if (half && --half->refs == 0)
                work.push_back(half);
        delete x;
    }
}

void StrRep::flatten() const {
    QString out;
    out.reserve(length);
    std::vector<const StrRep*> work{right, left};
    while (!work.empty()) {
        const StrRep* x = work.back();
        work.pop_back();
        if (x->left) {
            work.push_back(x->right);
            work.push_back(x->left);
        } else {
            out += x->text;
        }
    }
    text = std::move(out);
    StrRep* l = left;
    StrRep* r = right;
    left = right = nullptr;
    String::release(l);
    String::release(r);
}

String String::concat(const String& a, const String& b) {
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    qsizetype n = a.size() + b.size();
    if (n < 256)
        return String(a.text() + b.text());
    auto* r = new StrRep{};
    r->left = a.r_;
    r->right = b.r_;
    ++a.r_->refs;
    ++b.r_->refs;
    r->length = n;
    return String(r);
}

QString numberToString(double n) {
    if (std::isnan(n))
        return QStringLiteral("NaN");
    if (std::isinf(n))
        return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (n == 0)
        return QStringLiteral("0");
    // The player's own digits for the largest number (its last digit differs from rounding).
    if (std::fabs(n) == 1.7976931348623157e308)
        return n > 0 ? QStringLiteral("1.79769313486231e+308")
                     : QStringLiteral("-1.79769313486231e+308");
    if (std::fabs(n) < 2147483648.0 && n == std::floor(n))
        return QString::number(static_cast<int64_t>(n));
    // The player prints 15 significant digits, in fixed notation from 1e-5 up to 1e15 and
    // otherwise as "d.ddde-6" / "d.ddde+15" with the exponent unpadded. It finds the digits
    // in double arithmetic: the number is divided by its power of ten, the digits are peeled
    // off one by one and the sixteenth rounds the fifteenth up from 5. That rounding follows
    // the double's error rather than the exact value (4096.000244140625 prints as
    // 4096.00024414063 and 9.999998874708165e-10 as 9.99999887470817e-10).
    double a = std::fabs(n);
    int exp10 = static_cast<int>(std::floor(std::log10(a)));
    double m = exp10 > -300 ? a / std::pow(10.0, exp10) : (a * 1e300) / std::pow(10.0, exp10 + 300);
    if (m >= 10) {
        m /= 10;
        ++exp10;
    } else if (m < 1) {
        m *= 10;
        --exp10;
    }
    char digits[16];
    int next = 0;
    for (int i = 0; i < 16; ++i) {
        int d = static_cast<int>(m);
        d = d < 0 ? 0 : (d > 9 ? 9 : d);
        if (i < 15)
            digits[i] = static_cast<char>('0' + d);
        else
            next = d;
        m = (m - d) * 10;
    }
    if (next >= 5) {
        int i = 14;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits[0] = '1';
            ++exp10;
        }
    }
    int count = 15;
    while (count > 1 && digits[count - 1] == '0')
        --count;
    char out[48];
    size_t o = 0;
    if (n < 0)
        out[o++] = '-';
    if (exp10 < -5 || exp10 >= 15) {
        out[o++] = digits[0];
        if (count > 1) {
            out[o++] = '.';
            for (int i = 1; i < count; ++i)
                out[o++] = digits[i];
        }
        o += static_cast<size_t>(std::snprintf(out + o, sizeof out - o, "e%c%d",
                                               exp10 < 0 ? '-' : '+', std::abs(exp10)));
    } else if (exp10 < 0) {
        out[o++] = '0';
        out[o++] = '.';
        for (int i = -1; i > exp10; --i)
            out[o++] = '0';
        for (int i = 0; i < count; ++i)
            out[o++] = digits[i];
        out[o] = 0;
    } else {
        for (int i = 0; i <= exp10; ++i)
            out[o++] = i < count ? digits[i] : '0';
        if (count > exp10 + 1) {
            out[o++] = '.';
            for (int i = exp10 + 1; i < count; ++i)
                out[o++] = digits[i];
        }
        out[o] = 0;
    }
    return QString::fromLatin1(out, static_cast<qsizetype>(o));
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

uint64_t nextNanIdentity() {
    static std::atomic<uint64_t> counter{0};
    return (counter.fetch_add(1, std::memory_order_relaxed) % 0x0007ffffffffffffull) + 1;
}

double stringToNumber(QStringView s, int version) {
    qsizetype n = s.size();
    if (n == 0)
        return std::nan(""); // in every version that reads strings this way (SWF 5 on)
    auto digit = [](QChar c, int radix) -> int {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c.unicode() - '0';
        else if (c >= 'a' && c <= 'z')
            d = c.unicode() - 'a' + 10;
        else if (c >= 'A' && c <= 'Z')
            d = c.unicode() - 'A' + 10;
        return d < radix ? d : -1;
    };
    // From SWF 6, "0x..." at the very start is hexadecimal through a 32-bit integer; the sign may
    // follow the prefix ("0x-2" is -2) but not precede it.
    if (version >= 6 && n >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        qsizetype j = 2;
        bool neg = false;
        if (j < n && (s[j] == '-' || s[j] == '+'))
            neg = s[j++] == '-';
        if (j == n)
            return std::nan("");
        double v = 0;
        for (; j < n; ++j) {
            int d = digit(s[j], 16);
            if (d < 0)
                return std::nan("");
            v = v * 16 + d;
        }
        v = static_cast<double>(static_cast<int32_t>(toUint32(v)));
        return neg ? -v : v;
    }
    // A leading 0 followed only by octal digits is octal ("030" is 24, "-030" is -24; " 030"
    // is 30).
    qsizetype sign = n >= 1 && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (version >= 6 && n >= sign + 2 && s[sign] == '0') {
        bool octal = true;
        for (qsizetype j = sign + 1; j < n && octal; ++j)
            octal = s[j] >= '0' && s[j] <= '7';
        if (octal) {
            double v = 0;
            for (qsizetype j = sign + 1; j < n; ++j)
                v = v * 8 + (s[j].unicode() - '0');
            v = static_cast<double>(static_cast<int32_t>(toUint32(v)));
            return sign && s[0] == '-' ? -v : v;
        }
    }
    qsizetype j = 0;
    while (j < n && isSpace(s[j]))
        ++j;
    QByteArray digits;
    digits.reserve(n - j);
    if (j < n && (s[j] == '-' || s[j] == '+'))
        digits.append(static_cast<char>(s[j++].unicode()));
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

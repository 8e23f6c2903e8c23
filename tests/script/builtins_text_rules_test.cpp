// The player's readings and writings of text: parseInt/parseFloat, toString(radix),
// escape/unescape.
#include "engine/script/number_parse.h"
#include "engine/script/string_escape.h"
#include "engine/script/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using namespace engine::script;

namespace {

struct ParseCase {
    const char* text;
    double noRadix; // parseInt(text)
    double radix10; // parseInt(text, 10)
    double radix16; // parseInt(text, 16)
    double radix8;  // parseInt(text, 8)
    double asFloat; // parseFloat(text)
};

void expectSameNumber(double expected, double actual, const std::string& what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " gave " << actual;
    else
        EXPECT_EQ(expected, actual) << what;
}

} // namespace

TEST(BuiltinsNumberParse, PrefixesSignsAndWhiteSpaceAsThePlayerReadsThem) {
    const ParseCase cases[] = {
        {"2", 2, 2, 2, 2, 2},
        {" \t\n2", 2, 2, 2, 2, 2},
        {"0x2", 2, 2, 2, 2, 0},
        {"0X2", 2, 2, 2, 2, 0},
        {"0x123", 291, 123, 291, 83, 0}, // a radix given reads past the prefix in that radix
        {"0x19", 25, 19, 25, 1, 0},
        {"+0123", 83, 123, 291, 83, 123}, // a sign before the octal zero
        {"-0123", -83, -123, -291, -83, -123},
        {"-019", -19, -19, -25, -1, -19},
        {" 0x2", 0, 0, 0, 0, 0}, // white space first: the prefix is not seen
        {"1x2", 1, 1, 1, 1, 1},
        {"030", 24, 30, 48, 24, 30}, // all octal digits: octal without a radix
        {" 030", 30, 30, 48, 24, 30},
        {"030.12", 30, 30, 48, 24, 30.12},
        {"030912", 30912, 30912, 198930, 24, 30912},
        {"030e12", 30, 30, 200210, 24, 30e12},
        {".2", NAN, NAN, NAN, NAN, 0.2},
        {"1.", 1, 1, 1, 1, 1},
        {"--2", NAN, NAN, NAN, NAN, NAN},
        {"- 2", NAN, NAN, NAN, NAN, NAN},
        {" +2", 2, 2, 2, 2, 2},
        {"-\t2", NAN, NAN, NAN, NAN, NAN},
        {"-0x2", NAN, NAN, NAN, NAN, 0}, // the digits are read from the third character
        {"0x-2", -2, -2, -2, -2, 0},
        {"-.2", NAN, NAN, NAN, NAN, -0.2},
        {"AB", NAN, NAN, 171, NAN, NAN},
        {"0x2.1", 2, 2, 2, 2, 0},
        {"Infinity", NAN, NAN, NAN, NAN, NAN},
        {"11Infinity", 11, 11, 17, 9, 11},
        {"110x2", 110, 110, 272, 72, 110},
        {"1a", 1, 1, 26, 1, 1},
        {"", NAN, NAN, NAN, NAN, NAN},
        {"\t", NAN, NAN, NAN, NAN, NAN},
        {"1e400", 1, 1, 0x1e400, 1, INFINITY},
        {"-1e-400", -1, -1, -0x1e, -1, -0.0},
    };
    for (const ParseCase& c : cases) {
        std::string t = c.text;
        expectSameNumber(c.noRadix, parseIntText(t, std::nullopt), "parseInt('" + t + "')");
        expectSameNumber(c.radix10, parseIntText(t, 10), "parseInt('" + t + "', 10)");
        expectSameNumber(c.radix16, parseIntText(t, 16), "parseInt('" + t + "', 16)");
        expectSameNumber(c.radix8, parseIntText(t, 8), "parseInt('" + t + "', 8)");
        expectSameNumber(c.asFloat, parseFloatText(t), "parseFloat('" + t + "')");
    }
    EXPECT_TRUE(std::signbit(parseIntText("-0", std::nullopt)));
    EXPECT_TRUE(std::isnan(parseIntText("10", 1)));
    EXPECT_TRUE(std::isnan(parseIntText("10", 37)));
    EXPECT_EQ(35, parseIntText("z", 36));
}

// numberToString(n, radix), as Number.prototype.toString uses it.
TEST(BuiltinsNumberParse, RadixPrintingTakesTheIntegerPart) {
    struct {
        double value;
        int radix;
        const char* text;
    } cases[] = {
        {-12179.877, 2, "-10111110010011"},
        {-12179.877, 11, "-9172"},
        {-12179.877, 12, "-706b"},
        {-12179.877, 36, "-9eb"},
        {1230312412, 2, "1001001010101010001001111011100"},
        {1230312412, 36, "kchv4s"},
        {-0.38, 2, "0"},
        {0.94, 16, "0"},
        {255, 16, "ff"},
        {4294967295.0, 16, "-1"},
        {NAN, 2, "NaN"},
        {INFINITY, 2, "Infinity"},
        {-2147483648.0, 16, "-80000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, numberToString(c.value, c.radix).toStdString())
            << c.value << " in " << c.radix;
}

TEST(BuiltinsEscape, EverythingButLettersAndDigitsIsEscaped) {
    EXPECT_EQ("%40%2A%5F%2B%2D%2E%2FAz09", escapeText("@*_+-./Az09", true));
    EXPECT_EQ("%20%25%0A", escapeText(" %\n", true));
    EXPECT_EQ("%C3%A4%E3%81%82", escapeText("\xC3\xA4\xE3\x81\x82", true));
    // Before SWF 6 a character is one Latin-1 byte.
    EXPECT_EQ("%E4", escapeText("\xC3\xA4", false));
}

TEST(BuiltinsEscape, UnescapeDropsBrokenEscapes) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"%40%2a%5F", "@*_"},
        {"Hello+World", "Hello World"},
        {"One%20+mo%2re", "One  moe"},
        {"%C4%80%E3%81%82", "\xC4\x80\xE3\x81\x82"},
        {"%u0100", "0100"},
        {"aaa%", "aaa"},
        {"aaa%z", "aaa"},
        {"aaa%zz", "aaaz"},
        {"aaa%4", "aaa"},
        {"aaa%4zz", "aaaz"},
        {"%%", ""},
        {"%_a%@b%.c", "abc"},
        {"start%00end", "start"},
        {"start%C3end", "start\xEF\xBF\xBDnd"}, // a broken sequence takes its length with it
        {"start%C2%80end", "start\xC2\x80"
                           "end"},
        {"start%80end", "start\xC2\x80"
                        "end"}, // a stray continuation byte is Latin-1
        {"start%Bfend", "start\xC2\xBF"
                        "end"},
        {"start%ffend", "start"}, // no sequence starts with it: the text ends
        {"start%c0", "start"},    // cut off by the end
        {"start%6+1", "start1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.out, unescapeText(c.in, true)) << c.in;
    EXPECT_EQ("\xC3\xA4", unescapeText("%E4", false));
    EXPECT_EQ(escapeText("x\xC3\xA4 y", true),
              escapeText(unescapeText(escapeText("x\xC3\xA4 y", true), true), true));
}

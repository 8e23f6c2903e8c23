#include "engine/script/string_escape.h"

#include <cstdint>

namespace engine::script {

namespace {

bool isAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads one UTF-8 sequence at pos; a malformed one yields U+FFFD after its expected length.
uint32_t readUtf8(std::string_view s, size_t& pos) {
    auto lead = static_cast<unsigned char>(s[pos++]);
    if (lead < 0x80)
        return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead >= 0xF8)
        return 0xFFFD;
    uint32_t cp = lead & (0x3F >> extra);
    bool good = true;
    for (int i = 0; i < extra; ++i) {
        if (pos >= s.size()) {
            good = false;
            break;
        }
        auto c = static_cast<unsigned char>(s[pos++]);
        if ((c & 0xC0) != 0x80)
            good = false;
        cp = (cp << 6) | (c & 0x3F);
    }
    return good ? cp : 0xFFFD;
}

} // namespace

std::string escapeText(std::string_view text, bool utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string bytes;
    if (utf8) {
        bytes = std::string(text);
    } else {
        for (size_t pos = 0; pos < text.size();) {
            uint32_t cp = readUtf8(text, pos);
            bytes += static_cast<char>(cp <= 0xFF ? cp : '?');
        }
    }
    std::string out;
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (isAlnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string unescapeText(std::string_view text, bool utf8) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '+') {
            bytes += ' ';
            ++i;
        } else if (c != '%') {
            bytes += c;
            ++i;
        } else {
            // A broken escape drops the characters read so far, the bad one included.
            int high = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
            if (high < 0) {
                i += 2;
                continue;
            }
            int low = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
            i += 3;
            if (low < 0)
                continue;
            bytes += static_cast<char>(high * 16 + low);
        }
    }
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    std::string out;
    out.reserve(bytes.size());
    if (utf8) {
        // The player's reading of the bytes: a stray continuation byte is that Latin-1
        // character, a sequence with a bad byte inside is U+FFFD (taking its length with it),
        // and a sequence cut off by the end or a byte that starts none ends the text.
        for (size_t pos = 0; pos < bytes.size();) {
            auto lead = static_cast<unsigned char>(bytes[pos]);
            if (lead >= 0x80 && lead < 0xC0) {
                appendUtf8(out, lead);
                ++pos;
                continue;
            }
            if (lead >= 0xF8)
                break;
            int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            if (extra > 0 && pos + static_cast<size_t>(extra) >= bytes.size())
                break;
            appendUtf8(out, readUtf8(bytes, pos));
        }
    } else {
        for (char b : bytes)
            appendUtf8(out, static_cast<unsigned char>(b));
    }
    return out;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace engine::script

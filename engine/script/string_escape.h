// escape() and unescape() as the player does them: every byte but ASCII letters and digits is
// written %XX; unescape reads %XX and '+' and drops broken escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::script {

// text is UTF-8; from SWF 6 the bytes of each character are escaped, before that each
// character is taken as one Latin-1 byte where it fits.
std::string escapeText(std::string_view text, bool utf8);

// The result is UTF-8 again: decoded bytes are read as UTF-8 from SWF 6 (a broken sequence
// becomes U+FFFD) and as Latin-1 before. A decoded NUL ends the text.
std::string unescapeText(std::string_view text, bool utf8);

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, uint32_t cp);

} // namespace engine::script

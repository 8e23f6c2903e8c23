// parseInt and parseFloat on plain strings, as the player reads numbers (its own prefix rules,
// not ECMAScript's exactly).
#pragma once

#include <optional>
#include <string_view>

namespace engine::script {

// parseInt(text, radix). Without a radix, "0x" at the very start reads hexadecimal and a text
// of nothing but octal digits after a leading 0 reads octal; leading white space is skipped
// only before a decimal number. A radix outside 2..36 gives NaN.
double parseIntText(std::string_view text, std::optional<int> radix);

// parseFloat(text): the longest decimal prefix after white space; no hex, no "Infinity".
double parseFloatText(std::string_view text);

} // namespace engine::script

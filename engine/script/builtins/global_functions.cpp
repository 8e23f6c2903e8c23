// parseInt, parseFloat, isNaN, isFinite, escape and unescape.
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine.h"
#include "engine/script/number_parse.h"
#include "engine/script/string_escape.h"

#include <cmath>
#include <optional>

namespace engine::script {

namespace {

Value globalParseInt(Call& c) {
    if (c.count() == 0)
        return Value(std::nan(""));
    QByteArray text = c.string(0).text().toUtf8();
    std::optional<int> radix;
    // Only a radix that is given and not undefined is passed on, as a 32-bit integer; otherwise
    // parseIntText gets an empty optional and picks the base itself.
    if (c.count() > 1 && !c.arg(1).isUndefined())
        radix = c.int32(1);
    return Value(parseIntText(std::string_view(text.constData(), text.size()), radix));
}

Value globalParseFloat(Call& c) {
    // With nothing to read parseFloat gives undefined (parseInt gives NaN).
    if (c.count() == 0)
        return Value();
    // The text reaches parseFloatText as UTF-8 bytes, not as 16-bit code units.
    QByteArray text = c.string(0).text().toUtf8();
    return Value(parseFloatText(std::string_view(text.constData(), text.size())));
}

Value globalIsNaN(Call& c) {
    // Unlike isFinite there is no guard for a missing argument, so isNaN() answers whatever
    // c.number(0) converts the absent argument to.
    return Value(std::isnan(c.number(0)));
}

// Called with nothing it answers false, even where undefined counts as 0 (SWF 6 and older).
Value globalIsFinite(Call& c) {
    return Value(c.count() > 0 && std::isfinite(c.number(0)));
}

Value globalEscape(Call& c) {
    if (c.count() == 0)
        return Value();
    QByteArray text = c.string(0).text().toUtf8();
    // The flag is true from SWF 6 on, and the escaped bytes become one character each through
    // Latin-1.
    std::string out = escapeText(std::string_view(text.constData(), text.size()), c.version() >= 6);
    return Value(QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size())));
}

Value globalUnescape(Call& c) {
    if (c.count() == 0)
        return Value();
    QByteArray text = c.string(0).text().toUtf8();
    std::string out =
        unescapeText(std::string_view(text.constData(), text.size()), c.version() >= 6);
    // SWF 5 has no empty result: it answers undefined.
    if (out.empty() && c.version() < 6)
        return Value();
    // The unescaped bytes are read back as UTF-8, so a %-sequence pair such as %C3%A9 gives one
    // character.
    return Value(QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size())));
}

} // namespace

void installGlobalFunctions(Machine& m, Object& global) {
    // No attributes are passed here, so these take defineMethod's default.
    m.defineMethod(&global, u"parseInt", globalParseInt);
    m.defineMethod(&global, u"parseFloat", globalParseFloat);
    m.defineMethod(&global, u"isNaN", globalIsNaN);
    m.defineMethod(&global, u"isFinite", globalIsFinite);
    m.defineMethod(&global, u"escape", globalEscape);
    m.defineMethod(&global, u"unescape", globalUnescape);
}

} // namespace engine::script

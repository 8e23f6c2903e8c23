// Embedded fonts: DefineFont, DefineFont2 and DefineFont3 glyph tables, completed by
// DefineFontInfo and DefineFontInfo2 for the first kind.
#pragma once

#include "engine/swf/reader.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

namespace engine::swf {

struct KerningPair {
    uint16_t left = 0, right = 0;
    int adjustment = 0; // font units
};

struct Font {
    uint16_t id = 0;
    int tagCode = 0;
    QString name;
    bool bold = false, italic = false;
    bool smallText = false, shiftJis = false, ansi = false;
    bool wideCodes = false;
    int language = 0;
    // Font units per em: glyphs of DefineFont3 are stored at twenty times the resolution.
    int emSquare = 1024;

    std::vector<QPainterPath> glyphs; // font units, y down, baseline at 0
    std::vector<uint16_t> codes;      // character code of each glyph; may be shorter
    // Layout (DefineFont2/3 with the layout flag): all in font units.
    bool hasLayout = false;
    double ascent = 0, descent = 0, leading = 0;
    std::vector<double> advances;
    std::vector<QRectF> glyphBounds;
    std::vector<KerningPair> kerning;

    // Index of the glyph for a character code, -1 without one.
    int glyphIndex(uint16_t code) const;
    // Advance of glyph index in font units: the stored advance, else the outline's width.
    double advance(int index) const;
    bool hasGlyphs() const { return !glyphs.empty(); }
};

// Parses DefineFont (10), DefineFont2 (48) or DefineFont3 (75) from just after the font id;
// the caller sets id. Damaged data keeps what was read before the damage (never throws).
Font parseDefineFont(int tagCode, Reader& body);

// DefineFontInfo (13) or DefineFontInfo2 (62) from just after the font id: name, style
// flags and the code table of a DefineFont. Damaged data keeps what was read before it.
void applyFontInfo(Font& font, int tagCode, Reader& body);

// A font or variable name as stored: UTF-8 when valid, else Latin-1; trailing NULs dropped.
QString decodeSwfString(const QByteArray& bytes);

} // namespace engine::swf

// A small embedded font for the font and text tests: 'I' a bar, 'O' a square with a square
// hole, 'D' with a curved side. Coordinates scale with the em square (1024 or 20480).
#pragma once

#include "tests/support/swf_writer.h"

inline swfw::FontDesc testFont(int version) {
    const int k = version == 3 ? 20 : 1; // DefineFont3 stores twenty times the resolution
    swfw::FontDesc f;
    f.name = "Fixture Sans";
    f.bold = true;
    f.ascent = 800 * k;
    f.descent = 224 * k;
    f.leading = 40 * k;
    swfw::Glyph bar;
    bar.code = 'I';
    bar.advance = 512 * k;
    bar.shape.rectangle(QRect(0, -800 * k, 256 * k, 800 * k), 1);
    swfw::Glyph ring;
    ring.code = 'O';
    ring.advance = 1024 * k;
    ring.shape.rectangle(QRect(0, -800 * k, 800 * k, 800 * k), 1);
    ring.shape.rectangle(QRect(200 * k, -600 * k, 400 * k, 400 * k), 1);
    swfw::Glyph d;
    d.code = 'D';
    d.advance = 900 * k;
    d.shape.moveTo(0, -800 * k).fill1(1);
    d.shape.curveTo(800 * k, -800 * k, 800 * k, -400 * k);
    d.shape.curveTo(800 * k, 0, 0, 0);
    d.shape.lineTo(0, -800 * k);
    f.glyphs = {bar, ring, d};
    return f;
}

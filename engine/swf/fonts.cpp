/*
 * Turns the bodies of font tags into Font values and answers per-glyph questions on them.
 * parseDefineFont picks the DefineFont reader or the DefineFont2/3 reader. Both fill outlines
 * through glyphAt and readGlyph, and the second also fills codes, metrics and kerning.
 * applyFontInfo later adds name, flags and codes to a DefineFont that carried only outlines.
 * Damage is absorbed at two levels: a bad glyph becomes an empty path, and any other failure keeps
 * what was already stored in the Font.
 */
#include "engine/swf/fonts.h"

#include "engine/swf/glyphs.h"

#include <QStringDecoder>

#include <algorithm>

namespace engine::swf {

namespace {

// DefineFont2 needs no constant because it is the fallback branch.
constexpr int kDefineFont = 10, kDefineFont3 = 75, kFontInfo2 = 62;

// The glyph stored between two offsets of the font body; a damaged glyph is left empty
// rather than losing the whole font.
QPainterPath glyphAt(const Reader& body, size_t from, size_t to) {
    // An offset pair that is reversed, empty or past the body gives an empty outline without
    // reading anything.
    if (from >= to || to > body.size())
        return {};
    try {
        Reader g(body.data() + from, to - from);
        return readGlyph(g);
    } catch (const MovieError&) {
        return {};
    }
}

// Offsets count from the start of the offset table, and the first one also gives the table's size:
// a first offset of 6 means three 2-byte entries, so three glyphs.
void parseFont1(Font& f, Reader& r) {
    size_t base = r.pos();
    size_t first = r.u16();
    size_t count = first / 2;
    // The table cannot hold more entries than the bytes left plus the two already read, so a
    // too-large first offset is clamped to that.
    if (count * 2 > r.remaining() + 2)
        count = (r.remaining() + 2) / 2;
    std::vector<size_t> offsets{first};
    for (size_t i = 1; i < count; ++i)
        offsets.push_back(r.u16());
    for (size_t i = 0; i < count; ++i) {
        size_t from = base + offsets[i];
        // The last glyph has no end offset and runs to the end of the tag body.
        size_t to = i + 1 < count ? base + offsets[i + 1] : r.size();
        f.glyphs.push_back(glyphAt(r, from, to));
    }
}

// The flag bits sit in different positions from DefineFontInfo's, so the two readers cannot share
// a decoder.
void parseFont2(Font& f, Reader& r) {
    uint8_t flags = r.u8();
    // Reset first so that a font whose layout block fails is not reported as laid out.
    f.hasLayout = false;
    bool layout = flags & 0x80;
    f.shiftJis = flags & 0x40;
    f.smallText = flags & 0x20;
    f.ansi = flags & 0x10;
    bool wideOffsets = flags & 0x08;
    f.wideCodes = flags & 0x04;
    f.italic = flags & 0x02;
    f.bold = flags & 0x01;
    f.language = r.u8();
    f.name = decodeSwfString(r.bytes(r.u8()));
    size_t count = r.u16();
    if (count == 0)
        return; // a device font: name and style only
    size_t offSize = wideOffsets ? 4 : 2;
    // Checked before any entry is read. parseDefineFont catches the throw and keeps a font with
    // name and flags but no glyphs.
    if (count * offSize > r.remaining())
        throw MovieError("Font offset table past the end of its tag");
    // Every offset, including the code table's, counts from here.
    size_t base = r.pos();
    std::vector<size_t> offsets(count + 1);
    for (size_t i = 0; i <= count; ++i) {
        // The entry after the glyph offsets locates the code table. When the tag ends before it,
        // the last glyph runs to the tag's end and the code table starts there, so no codes
        // follow.
        if (i == count && r.remaining() < offSize) {
            offsets[i] = r.size() - base; // no code table offset: glyphs run to the end
            break;
        }
        offsets[i] = wideOffsets ? r.u32() : r.u16();
    }
    for (size_t i = 0; i < count; ++i)
        f.glyphs.push_back(glyphAt(r, base + offsets[i], base + offsets[i + 1]));

    size_t codeTable = base + offsets[count];
    // A code table offset past the tag leaves glyphs without codes.
    if (codeTable > r.size())
        return;
    r.seek(codeTable);
    for (size_t i = 0; i < count; ++i)
        f.codes.push_back(f.wideCodes ? r.u16() : r.u8());
    if (!layout)
        return;
    // Metrics are kept in locals and stored only after every advance has been read, so a short
    // layout block leaves hasLayout false and advance() falls back to outlines.
    double ascent = r.u16(), descent = r.u16(), leading = r.s16();
    std::vector<double> advances(count);
    for (size_t i = 0; i < count; ++i)
        advances[i] = r.s16();
    f.ascent = ascent;
    f.descent = descent;
    f.leading = leading;
    f.advances = std::move(advances);
    // Set before bounds and kerning are read, so damage there still keeps the advances.
    f.hasLayout = true;
    for (size_t i = 0; i < count; ++i)
        f.glyphBounds.push_back(r.rect());
    size_t pairs = r.u16();
    size_t pairSize = f.wideCodes ? 6 : 4;
    // The declared count is capped by what fits: with 8-bit codes a pair takes 4 bytes, so 10
    // bytes left allow 2 pairs.
    pairs = std::min(pairs, r.remaining() / pairSize);
    for (size_t i = 0; i < pairs; ++i) {
        KerningPair k;
        k.left = f.wideCodes ? r.u16() : r.u8();
        k.right = f.wideCodes ? r.u16() : r.u8();
        k.adjustment = r.s16();
        f.kerning.push_back(k);
    }
}

} // namespace

// Trailing NULs are stripped before decoding, so a name stored with its terminator decodes like
// one without. Bytes that are not valid UTF-8 map one byte to one character instead.
QString decodeSwfString(const QByteArray& bytes) {
    QByteArray b = bytes;
    while (b.endsWith('\0'))
        b.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(b);
    if (utf8.hasError())
        return QString::fromLatin1(b);
    return s;
}

// Linear search where the first of any duplicate codes wins. A code whose position lies past the
// glyph list gives -1.
int Font::glyphIndex(uint16_t code) const {
    auto it = std::find(codes.begin(), codes.end(), code);
    if (it == codes.end())
        return -1;
    auto i = static_cast<int>(it - codes.begin());
    return i < static_cast<int>(glyphs.size()) ? i : -1;
}

// A negative index is glyphIndex's "no glyph" and advances nothing.
double Font::advance(int index) const {
    if (index < 0)
        return 0;
    auto i = static_cast<size_t>(index);
    if (hasLayout && i < advances.size())
        return advances[i];
    if (i < glyphs.size()) {
        QRectF b = glyphs[i].boundingRect();
        // With no stored advance, an empty outline advances a third of an em (1024 / 3 ≈ 341
        // units). Otherwise it advances to the outline's right edge plus a twentieth of an em, so
        // a right edge of 600 at 1024 gives 651.2.
        return b.isEmpty() ? emSquare / 3.0 : b.right() + emSquare / 20.0;
    }
    return 0;
}

Font parseDefineFont(int tagCode, Reader& body) {
    Font f;
    f.tagCode = tagCode;
    // DefineFont3 outlines use 20480 units per em and the others 1024. advance's fallback widths
    // scale with this value.
    f.emSquare = tagCode == kDefineFont3 ? 1024 * 20 : 1024;
    try {
        if (tagCode == kDefineFont)
            parseFont1(f, body);
        else
            parseFont2(f, body);
    } catch (const MovieError&) {
        // What was read before the damage stays usable.
    }
    return f;
}

// Bit positions are one lower than in DefineFont2: bold is 0x02 here but 0x01 there. Language is
// read only for DefineFontInfo2.
void applyFontInfo(Font& font, int tagCode, Reader& body) {
    try {
        font.name = decodeSwfString(body.bytes(body.u8()));
        uint8_t flags = body.u8();
        font.smallText = flags & 0x20;
        font.shiftJis = flags & 0x10;
        font.ansi = flags & 0x08;
        font.italic = flags & 0x04;
        font.bold = flags & 0x02;
        font.wideCodes = flags & 0x01;
        if (tagCode == kFontInfo2)
            font.language = body.u8();
        // Codes are replaced, not merged. At most one code is read per glyph, stopping at the
        // tag's end, so glyphs past a short table never match in glyphIndex.
        font.codes.clear();
        for (size_t i = 0; i < font.glyphs.size() && !body.atEnd(); ++i)
            font.codes.push_back(font.wideCodes ? body.u16() : body.u8());
    } catch (const MovieError&) {
    }
}

} // namespace engine::swf

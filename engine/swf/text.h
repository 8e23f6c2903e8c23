// Text characters: DefineText/DefineText2 glyph runs and DefineEditText fields.
#pragma once

#include "engine/swf/reader.h"
#include "engine/swf/types.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine::swf {

struct GlyphEntry {
    int index = 0;
    int advance = 0; // twips
};

// One run of glyphs with its style resolved: a record that leaves out the font, colour or a
// position continues where the previous one left off.
struct TextRecord {
    uint16_t fontId = 0;
    double height = 0; // twips
    QRgb color = 0xff000000;
    double x = 0, y = 0; // start of the run in the text's own space, twips
    std::vector<GlyphEntry> glyphs;
};

struct StaticText {
    QRectF bounds; // twips
    Matrix matrix; // text space to character space
    std::vector<TextRecord> records;
};

// DefineText (11) or DefineText2 (33) from just after the character id. Damaged records end
// the list; what was read before them stays (never throws).
StaticText parseDefineText(int tagCode, Reader& body);

// A piece of an edit text's content with one style. HTML content is broken into these;
// plain text becomes one span a paragraph.
struct TextSpan {
    QString text;
    QRgb color = 0xff000000;
    double height = 240; // twips
    QString face;        // empty: the field's font
    bool bold = false, italic = false, underline = false;
};

struct TextParagraph {
    int align = 0; // 0 left, 1 right, 2 centre, 3 justify
    std::vector<TextSpan> spans;
};

struct EditText {
    QRectF bounds; // twips
    bool hasText = false, wordWrap = false, multiline = false, password = false;
    bool readOnly = false, hasTextColor = false, hasMaxLength = false, hasFont = false;
    bool hasFontClass = false, autoSize = false, hasLayout = false, noSelect = false;
    bool border = false, wasStatic = false, html = false, useOutlines = false;
    uint16_t fontId = 0;
    QString fontClass;
    double height = 240; // twips
    QRgb color = 0xff000000;
    int maxLength = 0;
    int align = 0;
    double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0; // twips
    QString variableName;
    QString initialText;

    // The initial text as styled paragraphs (HTML tags applied, line breaks split).
    std::vector<TextParagraph> paragraphs() const;
};

// DefineEditText (37) from just after the character id. Damaged data keeps what was read
// before it (never throws).
EditText parseDefineEditText(Reader& body);

// Plain text of HTML content, tags dropped and entities replaced; paragraphs end in '\n'.
QString htmlToPlainText(const QString& html);

} // namespace engine::swf

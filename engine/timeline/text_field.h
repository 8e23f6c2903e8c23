// A text field's live content as scripts change it: the characters with one style each, the
// field's settings, the HTML the player reads and writes back, line layout, and an editing
// model (caret, selection, insert, delete) for typing.
#pragma once

#include "engine/swf/fonts.h"
#include "engine/swf/movie_data.h"
#include "engine/swf/text.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {

namespace script {
class Object;
}

// The style of one character; every part is set. Sizes and margins in pixels.
struct TextStyle {
    QString font = QStringLiteral("Times New Roman");
    double size = 12;
    QRgb color = 0; // 0xRRGGBB
    bool bold = false, italic = false, underline = false;
    QString url, target;
    int align = 0; // 0 left, 1 right, 2 centre, 3 justify
    double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0, blockIndent = 0;
    bool bullet = false;
    std::vector<double> tabStops;
    double letterSpacing = 0;
    bool kerning = false;
    bool operator==(const TextStyle&) const = default;
};

// What a TextFormat object holds: any part may be unset (null to scripts).
struct TextFormatValues {
    std::optional<QString> font, url, target;
    std::optional<double> size, leftMargin, rightMargin, indent, leading, blockIndent,
        letterSpacing;
    std::optional<QRgb> color;
    std::optional<bool> bold, italic, underline, bullet, kerning;
    std::optional<int> align;
    std::optional<std::vector<double>> tabStops;

    // Sets every part this holds on `s`.
    void applyTo(TextStyle& s) const;
    // Every part of s, set.
    static TextFormatValues of(const TextStyle& s);
    // Keeps only the parts that s shares.
    void intersect(const TextStyle& s);
};

// Measures characters for layout, in twips.
struct TextMeasure {
    // Advance of c in the style, letter spacing not included.
    std::function<double(QChar c, const TextStyle&)> advance;
    // Ascent and descent of the style's font.
    std::function<std::pair<double, double>(const TextStyle&)> extent;
};

struct TextLine {
    int start = 0, end = 0; // characters [start, end) of the text, the break not included
    double x = 0;           // left of the first character, from the field's left, twips
    double width = 0;
    double ascent = 0, descent = 0, leading = 0;
    double top = 0; // from the top of the text, twips
};

struct TextLayout {
    std::vector<TextLine> lines;
    std::vector<double> advances; // per character, twips (letter spacing included)
    double width = 0, height = 0; // textWidth and textHeight, twips
};

class TextField {
  public:
    // Flash keeps this gutter between a field's edge and its text.
    static constexpr double kGutter = 40; // twips
    // Each character carries its style: a field holds no more than this many, so that a
    // script cannot exhaust memory through one.
    static constexpr int kMaxLength = 1 << 20;

    TextField() = default;
    // A field as DefineEditText describes it (its initial text not yet set).
    explicit TextField(const swf::EditText& e, const swf::Font* font);

    // ---- settings
    QRectF bounds{0, 0, 2000, 2000}; // twips, in the field's space
    bool html = false, multiline = false, wordWrap = false, password = false;
    bool selectable = true, editable = false, border = false, background = false;
    bool embedFonts = false, condenseWhite = false, mouseWheelEnabled = true;
    bool autoSizeFromTag = false; // DefineEditText's autoSize flag
    QRgb borderColor = 0xff000000, backgroundColor = 0xffffffff;
    int autoSize = 0; // 0 none, 1 left, 2 centre, 3 right
    int maxChars = 0; // 0: any number
    std::optional<QString> restrict;
    QString variable;
    QString initialText; // DefineEditText's, as stored (HTML when html)
    QString antiAliasType = QStringLiteral("normal"), gridFitType = QStringLiteral("pixel");
    double sharpness = 0, thickness = 0;
    int scroll = 1, hscroll = 0; // scroll: the first line shown, from 1; hscroll in pixels
    bool fontFromTag = false;    // DefineEditText named an embedded font
    uint16_t fontId = 0;
    const MovieData* movie = nullptr; // whose embedded fonts the field uses
    int version = 8;                  // the SWF version of that movie (HTML line breaks)
    std::shared_ptr<int> liveCount;   // the stage's count of fields, one less when this goes
    // The character the display object shows: the field's own copy, its bounds kept current.
    swf::Character character = swf::EditTextChar{};
    script::Object* object = nullptr; // the TextField object scripts see
    bool focused = false;             // holds the keyboard focus: an editable one shows its caret
    ~TextField() {
        if (liveCount)
            --*liveCount;
    }
    TextField(const TextField&) = delete;
    TextField& operator=(const TextField&) = delete;

    // ---- content
    const QString& text() const { return text_; }
    const std::vector<TextStyle>& styles() const { return styles_; }
    TextStyle newFormat;
    // What HTML content starts from: the field's format as it was made.
    TextStyle htmlBase;
    // Replaces everything with plain text in the new-text format; '\n' and "\r\n" become '\r'.
    void setText(const QString& plain);
    // Replaces everything with HTML content, each tag changing the style it opens with.
    void setHtmlText(const QString& html);
    // The content as the player writes it back: P and FONT tags for every paragraph.
    QString htmlText() const;
    // Replaces characters [from, to) with plain text in `style` (or the style at `from`);
    // line breaks become '\r' unless `raw`.
    void replace(int from, int to, const QString& plain, const TextStyle* style = nullptr,
                 bool raw = false);
    // Styles characters [from, to).
    void applyFormat(int from, int to, const TextFormatValues& f);
    // The parts shared by characters [from, to) (all unset for an empty range).
    TextFormatValues formatOf(int from, int to) const;

    // A digest of everything that decides how the field looks, to tell when it must be drawn
    // again: its text and styles, settings, scrolling and selection.
    uint64_t stamp() const;

    // ---- layout (twips); `measure` gives the fonts' metrics
    TextLayout layout(const TextMeasure& measure) const;
    // Grows or shrinks the bounds to the text as autoSize asks.
    void fitBounds(const TextLayout& l);
    // The last line that can come first and still fill the field (maxscroll), from 1.
    int maxScroll(const TextLayout& l) const;
    // The last line wholly shown when `scroll` comes first, from 1.
    int bottomScroll(const TextLayout& l) const;
    int maxHScroll(const TextLayout& l) const;

    // ---- editing (caret and selection are character positions)
    int caret() const { return caret_; }
    int selectionBegin() const { return std::min(selAnchor_, caret_); }
    int selectionEnd() const { return std::max(selAnchor_, caret_); }
    void setSelection(int anchor, int caret);
    // Typing: replaces the selection with text allowed by restrict and maxChars; returns
    // whether anything changed.
    bool insert(const QString& typed);
    // Backspace (forward false) or delete (true): the selection, else one character.
    bool erase(bool forward);
    // replaceSel: the selection becomes `text` (unfiltered), the caret after it.
    void replaceSelection(const QString& text);
    // Characters restrict lets through.
    QString filtered(const QString& typed) const;
    // The line holding character position `pos`, from 0: the first that does, where one line
    // ends where the next begins.
    static int lineOf(const TextLayout& l, int pos);
    // The character position nearest a point in the field's space (twips), as scrolled.
    int positionAt(const TextLayout& l, QPointF local) const;
    // The character position of line `line` nearest x, in twips from the text's left edge.
    static int positionOnLine(const TextLayout& l, int line, double x);

  private:
    void clampSelection();
    QString text_;
    std::vector<TextStyle> styles_;
    int caret_ = 0, selAnchor_ = 0;
};

// Metrics of the field's fonts: embedded outlines from the movie where the field uses them, a
// device font otherwise (its own metrics where a GUI font database exists, an estimate
// elsewhere).
TextMeasure textMeasure(const TextField& field, const MovieData* movie);

// The movie's embedded font with this name and style, or null.
const swf::Font* embeddedFont(const MovieData* movie, const QString& name, bool bold, bool italic);

} // namespace engine

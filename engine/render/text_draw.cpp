/*
 * Draws text in three forms: static text records from embedded glyph outlines, edit-text fields
 * that are laid out here (line breaking, alignment and a face per span), and text fields whose
 * layout comes from the field itself, drawn with embedded glyphs or device fonts together with
 * their box, underlines and caret. Each drawing function saves the painter, places each glyph or
 * run by composing a local transform with the painter's incoming transform, which maps the text's
 * twips to the device, and restores the painter before it returns. deviceFont turns a movie's font
 * name into a list of fallback families for device text.
 */
#include "engine/render/text_draw.h"

#include "engine/timeline/text_field.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

namespace engine::render {

namespace {

// Flash keeps a two-pixel gutter between a field's edge and its text.
constexpr double kGutter = 40; // twips

// The colour transform is applied even when it is the identity.
QColor transformed(const ColorTransform& cx, QRgb c) {
    return QColor::fromRgba(cx.apply(c));
}

// How one span of an edit text is measured and drawn: embedded outlines or a device font.
struct SpanFace {
    // A span uses embedded glyphs when font is set; otherwise it uses device and metrics, which
    // are filled in together.
    const Font* font = nullptr; // embedded glyphs when set
    double scale = 0;           // font units to twips
    std::optional<QFont> device;
    std::optional<QFontMetricsF> metrics;
    double ascent = 0, descent = 0;

    double advance(QChar c) const {
        if (font) {
            int i = font->glyphIndex(c.unicode());
            // A character the font has no glyph for takes no room.
            return i < 0 ? 0 : font->advance(i) * scale;
        }
        // Only reached for device-font spans, whose metrics are set together with the font.
        return metrics->horizontalAdvance(c);
    }
};

struct Item {
    QChar c;
    // Index into the per-span faces and spans tables, counted across all paragraphs.
    int span;
    double advance;
};

struct Line {
    std::vector<Item> items;
    double width = 0;
    bool first = false; // a paragraph's first line, which takes the indent
};

} // namespace

// Names beginning with an underscore are treated as generic: only the fallback list is used. Names
// beginning with times or courier pick serif or monospace fallbacks, and any other name falls back
// to sans serif. A real name goes first in the list. The size is rounded and kept at least 1, so
// 0.4 gives 1.
QFont deviceFont(const QString& name, double pixelSize, bool bold, bool italic) {
    QFont f;
    QString n = name.trimmed();
    QString lower = n.toLower();
    QStringList families;
    QFont::StyleHint hint = QFont::SansSerif;
    if (lower == "_serif" || lower.startsWith("times")) {
        families = {"Times New Roman", "Liberation Serif", "Nimbus Roman", "DejaVu Serif"};
        hint = QFont::Serif;
    } else if (lower == "_typewriter" || lower.startsWith("courier")) {
        families = {"Courier New", "Liberation Mono", "Nimbus Mono PS", "DejaVu Sans Mono"};
        hint = QFont::TypeWriter;
    } else {
        families = {"Arial", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"};
    }
    if (!n.isEmpty() && !n.startsWith('_'))
        families.prepend(n);
    f.setFamilies(families);
    f.setStyleHint(hint);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setBold(bold);
    f.setItalic(italic);
    // Outlines are drawn scaled from twips to pixels: hinting at the twips size would distort
    // them.
    f.setHintingPreference(QFont::PreferNoHinting);
    // Kerning is off, so drawn text keeps to the advances measured one character at a time.
    f.setKerning(false);
    return f;
}

void drawStaticText(QPainter& painter, const StaticText& text, const FontLookup& fonts,
                    const ColorTransform& cx) {
    const QTransform base = painter.transform();
    const QTransform textSpace = text.matrix * base;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const swf::TextRecord& rec : text.records) {
        // Records without a font, with a height of zero or less, or with a fully transparent
        // colour are skipped.
        const Font* font = fonts ? fonts(rec.fontId) : nullptr;
        if (!font || rec.height <= 0)
            continue;
        QColor color = transformed(cx, rec.color);
        if (color.alpha() == 0)
            continue;
        // Font units to twips: a height of 240 with a 1024 em square gives 0.234375.
        const double s = rec.height / font->emSquare;
        double x = rec.x;
        for (const swf::GlyphEntry& g : rec.glyphs) {
            if (g.index >= 0 && static_cast<size_t>(g.index) < font->glyphs.size()) {
                const QPainterPath& path = font->glyphs[static_cast<size_t>(g.index)];
                if (!path.isEmpty()) {
                    // Glyph space is scaled and moved to its place on the record's baseline, then
                    // mapped through the text's matrix and the painter's transform.
                    painter.setTransform(QTransform(s, 0, 0, s, x, rec.y) * textSpace);
                    painter.fillPath(path, color);
                }
            }
            // The advance counts even for glyphs that are out of range or empty, so the glyphs
            // after them stay in place.
            x += g.advance;
        }
    }
    painter.restore();
}

// Steps in order: box, clip, choice between outlines and device fonts, one face per span, line
// breaking, then drawing line by line from the top gutter.
void drawEditText(QPainter& painter, const EditText& text, const FontLookup& fonts,
                  const ColorTransform& cx) {
    const QRectF b = text.bounds;
    if (b.width() <= 0 || b.height() <= 0)
        return;
    const QTransform base = painter.transform();
    painter.save();
    painter.setPen(Qt::NoPen);
    if (text.border) {
        // A white background and a one-pixel black outline through both corner points, so
        // the outline reaches one pixel past the right and bottom edges (all but the corner
        // pixel there), as the player draws it.
        double det = std::abs(base.determinant());
        // The length of one device pixel in field units: under a uniform scale the determinant is
        // the scale squared, so twips at 1/20 pixel give 20. A degenerate transform falls back to
        // 20.
        double px = det > 0 ? 1 / std::sqrt(det) : 20;
        const double x0 = b.left(), y0 = b.top(), x1 = b.right(), y1 = b.bottom();
        const QColor black = transformed(cx, qRgb(0, 0, 0));
        painter.fillRect(b, transformed(cx, qRgb(255, 255, 255)));
        painter.fillRect(QRectF(x0, y0, x1 - x0 + px, px), black);
        painter.fillRect(QRectF(x0, y0, px, y1 - y0 + px), black);
        painter.fillRect(QRectF(x1, y0, px, y1 - y0), black);
        painter.fillRect(QRectF(x0, y1, x1 - x0, px), black);
    }
    if (!text.autoSize)
        painter.setClipRect(b, Qt::IntersectClip);

    const Font* fieldFont = text.hasFont && fonts ? fonts(text.fontId) : nullptr;
    // Outlines are used only when the field asks for them and its font is found and has glyphs;
    // everything else draws with device fonts.
    const bool outlines = text.useOutlines && fieldFont && fieldFont->hasGlyphs();
    // Device fonts need the font database of a GUI application; without one (a plain
    // QCoreApplication, or none) such text is left out rather than crashing.
    if (!outlines && !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        painter.restore();
        return;
    }
    // Without a field font, the font class name is used, and without that a default serif.
    QString deviceName =
        fieldFont ? fieldFont->name : (text.hasFontClass ? text.fontClass : "Times New Roman");

    std::vector<swf::TextParagraph> paragraphs = text.paragraphs();
    // spans points into the local paragraphs, which must stay unchanged while it is in use; spans
    // and faces run in step, one entry per span in paragraph order.
    std::vector<const swf::TextSpan*> spans;
    std::vector<SpanFace> faces;
    for (const swf::TextParagraph& p : paragraphs)
        for (const swf::TextSpan& s : p.spans) {
            spans.push_back(&s);
            SpanFace f;
            if (outlines) {
                f.font = fieldFont;
                f.scale = s.height / fieldFont->emSquare;
                if (fieldFont->hasLayout) {
                    f.ascent = fieldFont->ascent * f.scale;
                    f.descent = fieldFont->descent * f.scale;
                } else {
                    // Without the font's layout metrics, the ascent and descent are taken as 80%
                    // and 20% of the span height.
                    f.ascent = s.height * 0.8;
                    f.descent = s.height * 0.2;
                }
            } else {
                bool bold = s.bold || (fieldFont && fieldFont->bold);
                bool italic = s.italic || (fieldFont && fieldFont->italic);
                f.device =
                    deviceFont(s.face.isEmpty() ? deviceName : s.face, s.height, bold, italic);
                // The glyph cache does not follow the painter's hint; the font must say it.
                if (!painter.testRenderHint(QPainter::TextAntialiasing))
                    f.device->setStyleStrategy(QFont::NoAntialias);
                f.metrics.emplace(*f.device);
                f.ascent = f.metrics->ascent();
                f.descent = f.metrics->descent();
            }
            faces.push_back(std::move(f));
        }

    // Text runs between the gutters and margins; a field narrower than these gives zero room.
    const double left = b.left() + kGutter + text.leftMargin;
    const double right = b.right() - kGutter - text.rightMargin;
    const double avail = std::max(0.0, right - left);

    // Break each paragraph into lines, at spaces when the field wraps.
    std::vector<std::pair<Line, int>> lines; // line and its paragraph's alignment
    // Counted in the same order as the faces above, so each item finds its own span's face.
    int spanIndex = 0;
    for (const swf::TextParagraph& p : paragraphs) {
        std::vector<Item> items;
        for (const swf::TextSpan& s : p.spans) {
            for (QChar c : s.text) {
                // Password fields show and measure '*' for every character; tabs are measured and
                // drawn as spaces.
                QChar shown = text.password ? QChar('*') : c;
                if (shown == '\t')
                    shown = ' ';
                items.push_back(
                    {shown, spanIndex, faces[static_cast<size_t>(spanIndex)].advance(shown)});
            }
            ++spanIndex;
        }
        Line line;
        line.first = true;
        const double indent = std::max(0.0, text.indent);
        for (size_t i = 0; i < items.size(); ++i) {
            line.items.push_back(items[i]);
            line.width += items[i].advance;
            // Only a paragraph's first line gives up room to the indent.
            double limit = avail - (line.first ? indent : 0);
            // An indent wider than the field leaves no room to wrap into: the player keeps
            // such a line whole.
            if (!text.wordWrap || line.width <= limit || line.items.size() == 1 || limit <= 0)
                continue;
            // Break after the last space; a single long word breaks where it overflows.
            size_t cut = line.items.size() - 1;
            for (size_t k = line.items.size() - 1; k > 0; --k)
                if (line.items[k - 1].c == ' ') {
                    cut = k;
                    break;
                }
            Line rest;
            rest.items.assign(line.items.begin() + static_cast<long>(cut), line.items.end());
            line.items.resize(cut);
            while (!line.items.empty() && line.items.back().c == ' ')
                line.items.pop_back();
            line.width = 0;
            for (const Item& it : line.items)
                line.width += it.advance;
            lines.push_back({line, p.align});
            // Leading spaces of the carried part are dropped; it is checked against the limit
            // again only when the next character is added.
            while (!rest.items.empty() && rest.items.front().c == ' ')
                rest.items.erase(rest.items.begin());
            line = rest;
            line.width = 0;
            for (const Item& it : line.items)
                line.width += it.advance;
        }
        // The last line of each paragraph is kept even when empty, so an empty paragraph still
        // takes up a line.
        lines.push_back({line, p.align});
    }

    // Empty lines get their height from the field font's layout scaled to the field height, or
    // else from the first span's face, or else from 80/20 of the field height.
    const double fieldAscent = outlines && fieldFont->hasLayout
                                   ? fieldFont->ascent * text.height / fieldFont->emSquare
                                   : (faces.empty() ? text.height * 0.8 : faces.front().ascent);
    const double fieldDescent = outlines && fieldFont->hasLayout
                                    ? fieldFont->descent * text.height / fieldFont->emSquare
                                    : (faces.empty() ? text.height * 0.2 : faces.front().descent);
    double top = b.top() + kGutter;
    // A line is as tall as the largest ascent and descent among the spans on it.
    for (const auto& [line, align] : lines) {
        double ascent = 0, descent = 0;
        for (const Item& it : line.items) {
            ascent = std::max(ascent, faces[static_cast<size_t>(it.span)].ascent);
            descent = std::max(descent, faces[static_cast<size_t>(it.span)].descent);
        }
        if (line.items.empty()) {
            ascent = fieldAscent;
            descent = fieldDescent;
        }
        const double baseline = top + ascent;
        double x = left + (line.first ? std::max(0.0, text.indent) : 0);
        // 1 aligns right and 2 centres, measured from the trimmed width; both ignore the indent.
        if (align == 1)
            x = right - line.width;
        else if (align == 2)
            x = left + (avail - line.width) / 2;

        // Runs of one span are drawn together.
        size_t i = 0;
        // Consecutive items from one span form a run that is drawn with one face and one colour.
        while (i < line.items.size()) {
            size_t j = i;
            const int span = line.items[i].span;
            const SpanFace& face = faces[static_cast<size_t>(span)];
            QColor color = transformed(cx, spans[static_cast<size_t>(span)]->color);
            if (face.font) {
                for (; j < line.items.size() && line.items[j].span == span; ++j) {
                    const Item& it = line.items[j];
                    int g = face.font->glyphIndex(it.c.unicode());
                    // A missing glyph draws nothing but still advances, with the width measured
                    // earlier.
                    if (g >= 0 && color.alpha() > 0) {
                        painter.setTransform(QTransform(face.scale, 0, 0, face.scale, x, baseline) *
                                             base);
                        painter.fillPath(face.font->glyphs[static_cast<size_t>(g)], color);
                    }
                    x += it.advance;
                }
                // Back to field space for the device-text runs and the lines that follow.
                painter.setTransform(base);
            } else {
                QString run;
                double width = 0;
                for (; j < line.items.size() && line.items[j].span == span; ++j) {
                    run.append(line.items[j].c);
                    width += line.items[j].advance;
                }
                if (color.alpha() > 0) {
                    painter.setFont(*face.device);
                    painter.setPen(color);
                    // The run is drawn as one string from its start, while x moves by the summed
                    // measured advances, so the next run starts where the measurement puts it.
                    painter.drawText(QPointF(x, baseline), run);
                    painter.setPen(Qt::NoPen);
                }
                x += width;
            }
            i = j;
        }
        // The next line starts below this line's descent plus the field's leading.
        top = baseline + descent + text.leading;
        // The line that crosses the bottom edge is still drawn under the clip; lines after it are
        // not.
        if (top > b.bottom() && !text.autoSize)
            break;
    }
    painter.restore();
}

namespace {

// A one-pixel outline through both corner points, so that it reaches one pixel past the right
// and bottom edges (all but the corner pixel there), as the player draws it.
void drawOutline(QPainter& painter, const QRectF& b, const QColor& color) {
    // The length of one device pixel in field units, worked out as for the edit-text border.
    const double det = std::abs(painter.transform().determinant());
    const double px = det > 0 ? 1 / std::sqrt(det) : 20;
    const double x0 = b.left(), y0 = b.top(), x1 = b.right(), y1 = b.bottom();
    painter.fillRect(QRectF(x0, y0, x1 - x0 + px, px), color);
    painter.fillRect(QRectF(x0, y0, px, y1 - y0 + px), color);
    painter.fillRect(QRectF(x1, y0, px, y1 - y0), color);
    painter.fillRect(QRectF(x0, y1, x1 - x0, px), color);
}

} // namespace

void drawTextField(QPainter& painter, const TextField& f, const FontLookup& fonts,
                   const ColorTransform& cx) {
    const QRectF b = f.bounds;
    if (b.width() <= 0 || b.height() <= 0)
        return;
    const QTransform base = painter.transform();
    // A field mirrored by a negative scale is not drawn at all.
    if (base.m11() < 0 || base.m22() < 0)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    if (base.m12() == 0 && base.m21() == 0) {
        // Unrotated, the box keeps to whole device pixels, as the player draws it.
        const QRectF d = base.mapRect(b);
        // Edges are rounded separately: a left edge at 10.4 and a right edge at 50.6 give a box
        // from 10 to 51, 41 pixels wide.
        const double x0 = std::round(d.left()), y0 = std::round(d.top());
        const double x1 = std::round(d.right()), y1 = std::round(d.bottom());
        painter.setTransform(QTransform());
        if (f.background)
            painter.fillRect(QRectF(x0, y0, x1 - x0, y1 - y0),
                             transformed(cx, f.backgroundColor | 0xff000000));
        if (f.border)
            drawOutline(painter, QRectF(x0, y0, x1 - x0, y1 - y0),
                        transformed(cx, f.borderColor | 0xff000000));
        painter.setTransform(base);
    } else {
        if (f.background)
            painter.fillRect(b, transformed(cx, f.backgroundColor | 0xff000000));
        if (f.border)
            drawOutline(painter, b, transformed(cx, f.borderColor | 0xff000000));
    }
    // The clip is set after the box, so the outline can reach past the bounds while the text
    // cannot.
    painter.setClipRect(b, Qt::IntersectClip);

    // Device-font runs are drawn only in a GUI application and only in fields that do not embed
    // fonts; otherwise they are left blank but still take their measured width.
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const Font* tagFont = f.fontFromTag && fonts ? fonts(f.fontId) : nullptr;
    // The tag's font is used only when the field embeds fonts, the font has glyphs and its name
    // matches the style's; anything else goes to the movie's embedded-font lookup, which may find
    // none.
    auto embeddedFor = [&](const TextStyle& s) -> const Font* {
        if (f.embedFonts && tagFont && tagFont->hasGlyphs() && tagFont->name == s.font)
            return tagFont;
        // Layout measures a device font the movie embeds by its outlines; drawing follows.
        return embeddedFont(f.movie, s.font, s.bold, s.italic);
    };
    const TextMeasure measure = textMeasure(f, f.movie);
    const TextLayout l = f.layout(measure);
    const QString& text = f.text();
    const auto& styles = f.styles();
    if (l.lines.empty()) {
        painter.restore();
        return;
    }
    // scroll is 1-based and clamped to the lines there are: 0 shows from the first line, and 99
    // with three lines shows only the last.
    const size_t first =
        static_cast<size_t>(std::clamp(f.scroll, 1, static_cast<int>(l.lines.size())) - 1);
    // Lines are placed relative to the top of the first line shown.
    const double scrollTop = l.lines[first].top;
    for (size_t li = first; li < l.lines.size(); ++li) {
        const TextLine& line = l.lines[li];
        const double top = b.top() + TextField::kGutter + line.top - scrollTop;
        if (top > b.bottom())
            break;
        const double baseline = top + line.ascent;
        // hscroll is counted in pixels, twenty twips each.
        double x = b.left() + TextField::kGutter + line.x - f.hscroll * 20.0;
        int i = line.start;
        while (i < line.end) {
            const TextStyle& s = styles[static_cast<size_t>(i)];
            int j = i;
            double runWidth = 0;
            // A run lasts while the style stays the same; its width comes from the layout's
            // advances, whether or not it is drawn.
            while (j < line.end && styles[static_cast<size_t>(j)] == s) {
                runWidth += l.advances[static_cast<size_t>(j)];
                ++j;
            }
            const QColor color = transformed(cx, s.color | 0xff000000);
            const Font* font = embeddedFor(s);
            if (color.alpha() > 0) {
                if (font) {
                    // Points to twips at 20 each, then divided by the em square.
                    const double k = s.size * 20 / font->emSquare;
                    double gx = x;
                    for (int q = i; q < j; ++q) {
                        const QChar c = f.password ? QChar(u'*') : text[q];
                        const int g = font->glyphIndex(c.unicode());
                        if (g >= 0 && static_cast<size_t>(g) < font->glyphs.size()) {
                            painter.setTransform(QTransform(k, 0, 0, k, gx, baseline) * base);
                            painter.fillPath(font->glyphs[static_cast<size_t>(g)], color);
                        }
                        gx += l.advances[static_cast<size_t>(q)];
                    }
                    painter.setTransform(base);
                } else if (gui && !f.embedFonts) {
                    QFont df = deviceFont(s.font, s.size * 20, s.bold, s.italic);
                    if (!painter.testRenderHint(QPainter::TextAntialiasing))
                        df.setStyleStrategy(QFont::NoAntialias);
                    painter.setFont(df);
                    painter.setPen(color);
                    double gx = x;
                    // Without letter spacing the run goes out as one string, with tabs shown as
                    // spaces; with spacing, each character is drawn at its own measured position.
                    if (s.letterSpacing == 0) {
                        QString run = f.password ? QString(j - i, QChar(u'*'))
                                                 : text.mid(i, j - i).replace(u'\t', u' ');
                        painter.drawText(QPointF(gx, baseline), run);
                    } else {
                        for (int q = i; q < j; ++q) {
                            const QChar c = f.password ? QChar(u'*') : text[q];
                            painter.drawText(QPointF(gx, baseline), QString(c));
                            gx += l.advances[static_cast<size_t>(q)];
                        }
                    }
                    painter.setPen(Qt::NoPen);
                }
                if (s.underline)
                    painter.fillRect(QRectF(x, baseline + 20, runWidth, 20), color);
            }
            x += runWidth;
            i = j;
        }
    }
    // The focused editable field shows a one-pixel caret the height of its line, in the colour
    // of the text it follows.
    if (f.focused && f.editable) {
        const int caret = f.caret();
        const size_t li = static_cast<size_t>(TextField::lineOf(l, caret));
        // A caret on a line scrolled above the first one shown is not drawn; one below the bottom
        // is drawn but clipped.
        if (li >= first) {
            const TextLine& line = l.lines[li];
            double x = b.left() + TextField::kGutter + line.x - f.hscroll * 20.0;
            for (int i = line.start; i < caret && i < line.end; ++i)
                x += l.advances[static_cast<size_t>(i)];
            const double top = b.top() + TextField::kGutter + line.top - scrollTop;
            // The caret takes the style of the character before it: at position 0 the first
            // character's, and past the end of the styles the field's new-text format.
            const size_t at = static_cast<size_t>(std::max(0, caret - 1));
            const TextStyle& s = at < styles.size() ? styles[at] : f.newFormat;
            const QColor color = transformed(cx, s.color | 0xff000000);
            const QRectF r(x, top, 0, line.ascent + line.descent);
            if (base.m12() == 0 && base.m21() == 0) {
                // Unrotated, it covers one whole device pixel column.
                const QRectF d = base.mapRect(r);
                painter.setTransform(QTransform());
                // Left edge floored and top rounded; one pixel wide and at least one pixel tall.
                painter.fillRect(QRectF(std::floor(d.left()), std::round(d.top()), 1,
                                        std::max(1.0, std::round(d.height()))),
                                 color);
                painter.setTransform(base);
            } else {
                const double det = std::abs(base.determinant());
                // Rotated, the caret is one device pixel wide in field units, with 20 as the
                // fallback for a degenerate transform.
                painter.fillRect(r.adjusted(0, 0, det > 0 ? 1 / std::sqrt(det) : 20, 0), color);
            }
        }
    }
    painter.restore();
}

} // namespace engine::render

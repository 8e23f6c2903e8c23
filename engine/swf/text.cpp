#include "engine/swf/text.h"

#include "engine/swf/fonts.h"

#include <QHash>

#include <algorithm>

namespace engine::swf {

namespace {

constexpr int kDefineText2 = 33;

// name="value" pairs of a tag, names lower-cased.
QHash<QString, QString> attributes(const QString& tag) {
    QHash<QString, QString> out;
    int i = 0;
    const int n = static_cast<int>(tag.size());
    while (i < n && !tag[i].isSpace())
        ++i; // the tag name
    while (i < n) {
        while (i < n && (tag[i].isSpace() || tag[i] == '/'))
            ++i;
        int start = i;
        while (i < n && tag[i] != '=' && !tag[i].isSpace())
            ++i;
        QString name = tag.mid(start, i - start).toLower();
        while (i < n && tag[i].isSpace())
            ++i;
        QString value;
        if (i < n && tag[i] == '=') {
            ++i;
            while (i < n && tag[i].isSpace())
                ++i;
            if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
                QChar q = tag[i++];
                int vs = i;
                while (i < n && tag[i] != q)
                    ++i;
                value = tag.mid(vs, i - vs);
                ++i;
            } else {
                int vs = i;
                while (i < n && !tag[i].isSpace())
                    ++i;
                value = tag.mid(vs, i - vs);
            }
        }
        if (!name.isEmpty())
            out.insert(name, value);
    }
    return out;
}

QString entity(const QString& name) {
    static const QHash<QString, QString> named = {{"lt", "<"},    {"gt", ">"},   {"amp", "&"},
                                                  {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
    if (name.startsWith('#')) {
        bool ok = false;
        uint code = name.startsWith("#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                               : name.mid(1).toUInt(&ok, 10);
        if (ok && code > 0 && code <= 0x10ffff)
            return QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        return {};
    }
    return named.value(name.toLower());
}

int alignOf(const QString& v, int fallback) {
    QString a = v.toLower();
    if (a == "left")
        return 0;
    if (a == "right")
        return 1;
    if (a == "center")
        return 2;
    if (a == "justify")
        return 3;
    return fallback;
}

class HtmlBuilder {
  public:
    HtmlBuilder(const TextSpan& base, int align) : defaultAlign_(align) {
        styles_.push_back(base);
        current_.align = align;
    }

    void text(QChar c) {
        if (current_.spans.empty() || !sameStyle(current_.spans.back(), styles_.back())) {
            TextSpan s = styles_.back();
            s.text.clear();
            current_.spans.push_back(s);
        }
        current_.spans.back().text.append(c);
    }
    void breakParagraph(int nextAlign) {
        paragraphs_.push_back(current_);
        current_ = TextParagraph{};
        current_.align = nextAlign;
    }
    void tag(const QString& body) {
        bool closing = body.startsWith('/');
        QString inner = closing ? body.mid(1) : body;
        QString name = inner.section(' ', 0, 0).toLower();
        if (name.endsWith('/'))
            name.chop(1);
        if (name == "br" || name == "sbr") {
            breakParagraph(current_.align);
        } else if (name == "p" || name == "li") {
            if (closing) {
                breakParagraph(defaultAlign_);
                afterParagraph_ = true;
                return;
            }
            if (!current_.spans.empty() && !afterParagraph_)
                breakParagraph(defaultAlign_);
            current_.align = alignOf(attributes(inner).value("align"), current_.align);
        } else if (name == "font" || name == "b" || name == "i" || name == "u" || name == "a" ||
                   name == "span") {
            if (closing) {
                if (styles_.size() > 1)
                    styles_.pop_back();
                return;
            }
            TextSpan s = styles_.back();
            if (name == "b")
                s.bold = true;
            else if (name == "i")
                s.italic = true;
            else if (name == "u")
                s.underline = true;
            else if (name == "font") {
                auto a = attributes(inner);
                QString color = a.value("color");
                if (color.startsWith('#') && color.size() == 7) {
                    bool ok = false;
                    uint v = color.mid(1).toUInt(&ok, 16);
                    if (ok)
                        s.color = 0xff000000u | v;
                }
                QString size = a.value("size");
                bool ok = false;
                int v = size.toInt(&ok);
                if (ok && (size.startsWith('+') || size.startsWith('-')))
                    s.height = std::max(20.0, s.height + v * 20.0);
                else if (ok && v > 0)
                    s.height = v * 20.0;
                if (a.contains("face"))
                    s.face = a.value("face");
            }
            styles_.push_back(s);
        }
        afterParagraph_ = false;
    }
    void markText() { afterParagraph_ = false; }

    std::vector<TextParagraph> finish() {
        if (!current_.spans.empty())
            paragraphs_.push_back(current_);
        return std::move(paragraphs_);
    }

  private:
    static bool sameStyle(const TextSpan& a, const TextSpan& b) {
        return a.color == b.color && a.height == b.height && a.face == b.face && a.bold == b.bold &&
               a.italic == b.italic && a.underline == b.underline;
    }
    int defaultAlign_;
    bool afterParagraph_ = false;
    std::vector<TextSpan> styles_;
    TextParagraph current_;
    std::vector<TextParagraph> paragraphs_;
};

std::vector<TextParagraph> parseHtml(const QString& html, const TextSpan& base, int align) {
    HtmlBuilder b(base, align);
    const int n = static_cast<int>(html.size());
    for (int i = 0; i < n; ++i) {
        QChar c = html[i];
        if (c == '<') {
            int end = html.indexOf('>', i + 1);
            if (end < 0)
                break; // an unfinished tag hides the rest, as the player does
            b.tag(html.mid(i + 1, end - i - 1).trimmed());
            i = end;
        } else if (c == '&') {
            int end = html.indexOf(';', i + 1);
            QString e = end > i && end - i <= 10 ? entity(html.mid(i + 1, end - i - 1)) : QString();
            b.markText();
            if (e.isEmpty()) {
                b.text(c);
            } else {
                for (QChar ch : e)
                    b.text(ch);
                i = end;
            }
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && html[i + 1] == '\n')
                ++i;
            b.breakParagraph(align);
        } else {
            b.markText();
            b.text(c);
        }
    }
    return b.finish();
}

} // namespace

StaticText parseDefineText(int tagCode, Reader& r) {
    StaticText t;
    try {
        t.bounds = r.rect();
        t.matrix = r.matrix();
        int glyphBits = r.u8(), advanceBits = r.u8();
        if (glyphBits > 32 || advanceBits > 32)
            return t;
        TextRecord state;
        while (!r.atEnd()) {
            uint8_t flags = r.u8();
            if ((flags & 0x80) == 0)
                break; // end of records
            TextRecord rec = state;
            rec.glyphs.clear();
            if (flags & 0x08)
                rec.fontId = r.u16();
            if (flags & 0x04)
                rec.color = tagCode == kDefineText2 ? r.rgba() : r.rgb();
            if (flags & 0x01)
                rec.x = r.s16();
            if (flags & 0x02)
                rec.y = r.s16();
            if (flags & 0x08)
                rec.height = r.u16();
            int count = r.u8();
            double x = rec.x;
            for (int i = 0; i < count; ++i) {
                GlyphEntry g;
                g.index = static_cast<int>(r.ub(glyphBits));
                g.advance = r.sb(advanceBits);
                x += g.advance;
                rec.glyphs.push_back(g);
            }
            r.align();
            state = rec;
            state.x = x; // the next run starts where this one ended
            t.records.push_back(std::move(rec));
        }
    } catch (const MovieError&) {
        // Records read before the damage stay.
    }
    return t;
}

EditText parseDefineEditText(Reader& r) {
    EditText e;
    try {
        e.bounds = r.rect();
        uint8_t f1 = r.u8(), f2 = r.u8();
        e.hasText = f1 & 0x80;
        e.wordWrap = f1 & 0x40;
        e.multiline = f1 & 0x20;
        e.password = f1 & 0x10;
        e.readOnly = f1 & 0x08;
        e.hasTextColor = f1 & 0x04;
        e.hasMaxLength = f1 & 0x02;
        e.hasFont = f1 & 0x01;
        e.hasFontClass = f2 & 0x80;
        e.autoSize = f2 & 0x40;
        e.hasLayout = f2 & 0x20;
        e.noSelect = f2 & 0x10;
        e.border = f2 & 0x08;
        e.wasStatic = f2 & 0x04;
        e.html = f2 & 0x02;
        e.useOutlines = f2 & 0x01;
        if (e.hasFont)
            e.fontId = r.u16();
        if (e.hasFontClass)
            e.fontClass = decodeSwfString(r.cString());
        if (e.hasFont || e.hasFontClass)
            e.height = r.u16();
        if (e.hasTextColor)
            e.color = r.rgba();
        if (e.hasMaxLength)
            e.maxLength = r.u16();
        if (e.hasLayout) {
            e.align = r.u8();
            e.leftMargin = r.u16();
            e.rightMargin = r.u16();
            e.indent = r.s16(); // stored as signed by the tools; negative means none
            e.leading = r.s16();
        }
        e.variableName = decodeSwfString(r.cString());
        if (e.hasText)
            e.initialText = decodeSwfString(r.cString());
    } catch (const MovieError&) {
        // The fields read before the damage stay.
    }
    return e;
}

std::vector<TextParagraph> EditText::paragraphs() const {
    TextSpan base;
    base.color = color;
    base.height = height;
    if (html)
        return parseHtml(initialText, base, align);
    std::vector<TextParagraph> out;
    QString text = initialText;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    for (const QString& line : text.split('\n')) {
        TextParagraph p;
        p.align = align;
        TextSpan s = base;
        s.text = line;
        p.spans.push_back(s);
        out.push_back(std::move(p));
    }
    return out;
}

QString htmlToPlainText(const QString& html) {
    QStringList lines;
    for (const TextParagraph& p : parseHtml(html, TextSpan{}, 0)) {
        QString line;
        for (const TextSpan& s : p.spans)
            line += s.text;
        lines << line;
    }
    return lines.join('\n');
}

} // namespace engine::swf

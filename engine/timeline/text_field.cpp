#include "engine/timeline/text_field.h"

#include "engine/render/text_draw.h"
#include "engine/swf/movie_data.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <map>

namespace engine {

// ---- formats

void TextFormatValues::applyTo(TextStyle& s) const {
    if (font)
        s.font = *font;
    if (size)
        s.size = *size;
    if (color)
        s.color = *color & 0xffffff;
    if (bold)
        s.bold = *bold;
    if (italic)
        s.italic = *italic;
    if (underline)
        s.underline = *underline;
    if (url)
        s.url = *url;
    if (target)
        s.target = *target;
    if (align)
        s.align = *align;
    if (leftMargin)
        s.leftMargin = *leftMargin;
    if (rightMargin)
        s.rightMargin = *rightMargin;
    if (indent)
        s.indent = *indent;
    if (leading)
        s.leading = *leading;
    if (blockIndent)
        s.blockIndent = *blockIndent;
    if (bullet)
        s.bullet = *bullet;
    if (tabStops)
        s.tabStops = *tabStops;
    if (letterSpacing)
        s.letterSpacing = *letterSpacing;
    if (kerning)
        s.kerning = *kerning;
}

TextFormatValues TextFormatValues::of(const TextStyle& s) {
    TextFormatValues f;
    f.font = s.font;
    f.size = s.size;
    f.color = s.color;
    f.bold = s.bold;
    f.italic = s.italic;
    f.underline = s.underline;
    f.url = s.url;
    f.target = s.target;
    f.align = s.align;
    f.leftMargin = s.leftMargin;
    f.rightMargin = s.rightMargin;
    f.indent = s.indent;
    f.leading = s.leading;
    f.blockIndent = s.blockIndent;
    f.bullet = s.bullet;
    f.tabStops = s.tabStops;
    f.letterSpacing = s.letterSpacing;
    f.kerning = s.kerning;
    return f;
}

namespace {
template <class T, class U> void keepIfSame(std::optional<T>& o, const U& v) {
    if (o && !(*o == v))
        o.reset();
}
} // namespace

void TextFormatValues::intersect(const TextStyle& s) {
    keepIfSame(font, s.font);
    keepIfSame(size, s.size);
    keepIfSame(color, s.color);
    keepIfSame(bold, s.bold);
    keepIfSame(italic, s.italic);
    keepIfSame(underline, s.underline);
    keepIfSame(url, s.url);
    keepIfSame(target, s.target);
    keepIfSame(align, s.align);
    keepIfSame(leftMargin, s.leftMargin);
    keepIfSame(rightMargin, s.rightMargin);
    keepIfSame(indent, s.indent);
    keepIfSame(leading, s.leading);
    keepIfSame(blockIndent, s.blockIndent);
    keepIfSame(bullet, s.bullet);
    keepIfSame(tabStops, s.tabStops);
    keepIfSame(letterSpacing, s.letterSpacing);
    keepIfSame(kerning, s.kerning);
}

// ---- the field

TextField::TextField(const swf::EditText& e, const swf::Font* font) {
    bounds = e.bounds;
    html = e.html;
    multiline = e.multiline;
    wordWrap = e.wordWrap;
    password = e.password;
    selectable = !e.noSelect;
    editable = !e.readOnly;
    border = background = e.border;
    autoSizeFromTag = e.autoSize;
    autoSize = e.autoSize ? 1 : 0;
    maxChars = e.hasMaxLength ? e.maxLength : 0;
    variable = e.variableName;
    embedFonts = e.useOutlines;
    fontFromTag = e.hasFont;
    fontId = e.fontId;
    if (font) {
        newFormat.font = font->name;
        newFormat.bold = font->bold;
        newFormat.italic = font->italic;
    } else if (e.hasFontClass) {
        newFormat.font = e.fontClass;
    }
    newFormat.size = e.height / 20;
    if (e.hasTextColor)
        newFormat.color = e.color & 0xffffff;
    if (e.hasLayout) {
        newFormat.align = e.align;
        newFormat.leftMargin = e.leftMargin / 20;
        newFormat.rightMargin = e.rightMargin / 20;
        newFormat.indent = std::max(0.0, e.indent / 20); // the player ignores a negative one
        newFormat.leading = e.leading / 20;
    }
    htmlBase = newFormat;
}

namespace {

QString normalizedBreaks(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i)
        out.append(s[i] == u'\n' ? QChar(u'\r') : s[i]);
    return out;
}

} // namespace

void TextField::setText(const QString& plain) {
    text_.clear();
    styles_.clear();
    replace(0, 0, plain, &newFormat);
}

void TextField::replace(int from, int to, const QString& plain, const TextStyle* style, bool raw) {
    const int n = static_cast<int>(text_.size());
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    QString s = raw ? plain : normalizedBreaks(plain);
    s.truncate(std::max(0, kMaxLength - (n - (to - from))));
    TextStyle st = style      ? *style
                   : from < n ? styles_[static_cast<size_t>(from)]
                   : n > 0    ? styles_.back()
                              : newFormat;
    text_.replace(from, to - from, s);
    styles_.erase(styles_.begin() + from, styles_.begin() + to);
    styles_.insert(styles_.begin() + from, static_cast<size_t>(s.size()), st);
    clampSelection();
}

void TextField::applyFormat(int from, int to, const TextFormatValues& f) {
    const int n = static_cast<int>(text_.size());
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    // Paragraph parts (alignment, margins) change whole paragraphs.
    const bool paragraph = f.align || f.leftMargin || f.rightMargin || f.indent || f.leading ||
                           f.blockIndent || f.bullet || f.tabStops;
    for (int i = from; i < to; ++i)
        f.applyTo(styles_[static_cast<size_t>(i)]);
    if (!paragraph || from >= to)
        return;
    int ps = from;
    while (ps > 0 && text_[ps - 1] != u'\r')
        --ps;
    int pe = to;
    while (pe < n && text_[pe - 1] != u'\r')
        ++pe;
    TextFormatValues para;
    para.align = f.align;
    para.leftMargin = f.leftMargin;
    para.rightMargin = f.rightMargin;
    para.indent = f.indent;
    para.leading = f.leading;
    para.blockIndent = f.blockIndent;
    para.bullet = f.bullet;
    para.tabStops = f.tabStops;
    for (int i = ps; i < pe; ++i)
        para.applyTo(styles_[static_cast<size_t>(i)]);
}

TextFormatValues TextField::formatOf(int from, int to) const {
    const int n = static_cast<int>(text_.size());
    from = std::clamp(from, 0, n);
    to = std::clamp(to, from, n);
    if (from >= to)
        return TextFormatValues();
    TextFormatValues f = TextFormatValues::of(styles_[static_cast<size_t>(from)]);
    for (int i = from + 1; i < to; ++i)
        f.intersect(styles_[static_cast<size_t>(i)]);
    return f;
}

// ---- HTML

namespace {

struct Tag {
    QString name; // lower case, '/' first for a closing tag
    std::map<QString, QString> attrs;
};

// Reads a tag from just after '<' to just after '>'; false when there is no end or a value
// is not quoted.
bool readTag(const QString& s, qsizetype& i, Tag& tag) {
    const qsizetype end = s.indexOf(u'>', i);
    if (end < 0)
        return false;
    QStringView body = QStringView(s).mid(i, end - i);
    i = end + 1;
    qsizetype k = 0;
    auto skipSpace = [&] {
        while (k < body.size() && body[k].isSpace())
            ++k;
    };
    skipSpace();
    qsizetype start = k;
    if (k < body.size() && body[k] == u'/')
        ++k;
    while (k < body.size() && !body[k].isSpace() && body[k] != u'/')
        ++k;
    tag.name = body.mid(start, k - start).toString().toLower();
    while (k < body.size()) {
        skipSpace();
        start = k;
        while (k < body.size() && body[k] != u'=' && !body[k].isSpace())
            ++k;
        QString key = body.mid(start, k - start).toString().toLower();
        skipSpace();
        if (k >= body.size() || body[k] != u'=') {
            if (key.isEmpty())
                ++k;
            continue;
        }
        ++k;
        skipSpace();
        QString value;
        if (k < body.size() && (body[k] == u'"' || body[k] == u'\'')) {
            const QChar q = body[k++];
            start = k;
            while (k < body.size() && body[k] != q)
                ++k;
            value = body.mid(start, k - start).toString();
            ++k;
        } else {
            return false; // the player reads no unquoted value: the content ends here
        }
        if (!key.isEmpty())
            tag.attrs.emplace(key, value);
    }
    return true;
}

QString decodeEntity(const QString& s, qsizetype& i) {
    // i is at '&'
    const qsizetype semi = s.indexOf(u';', i);
    if (semi < 0 || semi - i > 10) {
        ++i;
        return QStringLiteral("&");
    }
    const QString name = s.mid(i + 1, semi - i - 1);
    QString out;
    if (name == u"lt")
        out = QStringLiteral("<");
    else if (name == u"gt")
        out = QStringLiteral(">");
    else if (name == u"amp")
        out = QStringLiteral("&");
    else if (name == u"quot")
        out = QStringLiteral("\"");
    else if (name == u"apos")
        out = QStringLiteral("'");
    else if (name == u"nbsp")
        out = QString(QChar(0xa0));
    else if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(u"#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                      : name.mid(1).toUInt(&ok);
        if (ok && code > 0 && code < 0x110000)
            out = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
    }
    if (out.isNull()) {
        ++i;
        return QStringLiteral("&");
    }
    i = semi + 1;
    return out;
}

// "#" and hex digits up to the first other character; the last six count. None: no colour.
std::optional<QRgb> parseColor(const QString& v) {
    QStringView h(v);
    if (!h.startsWith(u'#'))
        return std::nullopt;
    uint32_t c = 0;
    int digits = 0;
    qsizetype i = 1;
    while (i < h.size() && h[i].isSpace())
        ++i;
    for (; i < h.size(); ++i) {
        const int d = QChar(h[i]).isDigit()            ? h[i].unicode() - u'0'
                      : (h[i] >= u'a' && h[i] <= u'f') ? h[i].unicode() - u'a' + 10
                      : (h[i] >= u'A' && h[i] <= u'F') ? h[i].unicode() - u'A' + 10
                                                       : -1;
        if (d < 0)
            break;
        c = (c << 4) | static_cast<uint32_t>(d);
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return c & 0xffffff;
}

} // namespace

void TextField::setHtmlText(const QString& source) {
    text_.clear();
    styles_.clear();
    // SWF 8 starts from the new-text format (a style a previous content left open among
    // it); older movies from the field's format as it was made.
    std::vector<TextStyle> stack{version >= 8 ? newFormat : htmlBase};
    std::vector<QString> open; // tag names of the stack above the base
    auto push = [&](const QString& name, const TextStyle& s) {
        stack.push_back(s);
        open.push_back(name);
    };
    auto pop = [&](const QString& name) {
        for (size_t k = open.size(); k > 0; --k)
            if (open[k - 1] == name) {
                open.resize(k - 1);
                stack.resize(k);
                return;
            }
    };
    auto add = [&](QChar c) {
        if (text_.size() >= kMaxLength)
            return;
        text_.append(c);
        styles_.push_back(stack.back());
    };
    auto paragraphEnd = [&] { add(QChar(u'\r')); };
    bool lastWasSpace = true;
    int pending = 0; // line breaks not written yet (multi-line fields)
    // A single-line field remembers where a paragraph end left a break to make and whether a
    // line feed has come since.
    qsizetype breakAt = -1;
    bool lineFeed = false;
    auto insertBreak = [&](qsizetype at) {
        at = std::clamp<qsizetype>(at, 0, text_.size());
        if (text_.size() >= kMaxLength)
            return;
        const TextStyle st = at < text_.size() ? styles_[static_cast<size_t>(at)] : stack.back();
        text_.insert(at, QChar(u'\r'));
        styles_.insert(styles_.begin() + at, st);
    };
    auto restyleParagraph = [&] {
        // A paragraph tag sets the paragraph's parts on the characters already in it.
        // Only a paragraph's first opener styles it; one inside running text changes nothing
        // of the paragraph.
        if (pending == 0 && !text_.isEmpty() && text_.back() != u'\r')
            return;
        qsizetype k = text_.size();
        while (k > 0 && text_[k - 1] != u'\r')
            --k;
        for (qsizetype j = k; j < text_.size(); ++j) {
            TextStyle& s = styles_[static_cast<size_t>(j)];
            const TextStyle& t = stack.back();
            s.align = t.align;
            s.leftMargin = t.leftMargin;
            s.rightMargin = t.rightMargin;
            s.indent = t.indent;
            s.leading = t.leading;
            s.blockIndent = t.blockIndent;
            s.bullet = t.bullet;
            s.tabStops = t.tabStops;
        }
    };
    // Line breaks wait for what follows them. A multi-line field counts them: text brings
    // them in, a new paragraph takes their place, the end keeps them. A single-line field
    // makes a paragraph end's break only when a line feed and then text follow, or when a
    // later paragraph opens after more text; the end drops it (version 8 breaks at once on
    // a line feed).
    auto flush = [&] {
        if (multiline) {
            for (; pending > 0; --pending)
                paragraphEnd();
        } else if (lineFeed) {
            insertBreak(breakAt);
            breakAt = -1;
            lineFeed = false;
        }
    };
    auto lineBreak = [&] {
        if (multiline) {
            ++pending;
        } else if (version >= 8) {
            paragraphEnd();
        } else {
            if (breakAt < 0)
                breakAt = text_.size();
            lineFeed = true;
        }
    };
    auto paragraphOpens = [&] {
        pending = 0;
        if (!multiline && breakAt >= 0 && text_.size() > breakAt)
            insertBreak(breakAt);
        breakAt = -1;
        lineFeed = false;
    };
    for (qsizetype i = 0; i < source.size();) {
        const QChar c = source[i];
        if (c == u'<') {
            qsizetype j = i + 1;
            Tag tag;
            if (!readTag(source, j, tag))
                break; // an unfinished tag ends the content, as the player reads it
            i = j;
            const QString& n = tag.name;
            TextStyle s = stack.back();
            if (n == u"b") {
                s.bold = true;
                push(n, s);
            } else if (n == u"i") {
                s.italic = true;
                push(n, s);
            } else if (n == u"u") {
                s.underline = true;
                push(n, s);
            } else if (n == u"font") {
                if (auto it = tag.attrs.find(QStringLiteral("face")); it != tag.attrs.end())
                    s.font = it->second;
                if (auto it = tag.attrs.find(QStringLiteral("size")); it != tag.attrs.end()) {
                    const QString v = it->second.trimmed();
                    bool ok = false;
                    const double d = v.toDouble(&ok);
                    if (ok && (v.startsWith(u'+') || v.startsWith(u'-')))
                        s.size = std::max(0.0, s.size + d);
                    else if (ok)
                        s.size = d;
                }
                if (auto it = tag.attrs.find(QStringLiteral("color")); it != tag.attrs.end())
                    if (auto col = parseColor(it->second))
                        s.color = *col;
                if (auto it = tag.attrs.find(QStringLiteral("letterspacing"));
                    it != tag.attrs.end())
                    s.letterSpacing = it->second.toDouble();
                if (auto it = tag.attrs.find(QStringLiteral("kerning")); it != tag.attrs.end())
                    s.kerning = it->second.toInt() != 0;
                push(n, s);
            } else if (n == u"a") {
                if (auto it = tag.attrs.find(QStringLiteral("href")); it != tag.attrs.end())
                    s.url = it->second;
                if (auto it = tag.attrs.find(QStringLiteral("target")); it != tag.attrs.end())
                    s.target = it->second;
                push(n, s);
            } else if (n == u"p" || n == u"li") {
                if (n == u"li")
                    s.bullet = true;
                paragraphOpens();
                if (auto it = tag.attrs.find(QStringLiteral("align")); it != tag.attrs.end()) {
                    const QString a = it->second.toLower();
                    s.align = a == u"right" ? 1 : a == u"center" ? 2 : a == u"justify" ? 3 : 0;
                }
                push(n, s);
                restyleParagraph();
            } else if (n == u"textformat") {
                auto num = [&](const char* key, double& into) {
                    auto it = tag.attrs.find(QString::fromLatin1(key));
                    if (it != tag.attrs.end())
                        into = it->second.toDouble();
                };
                num("indent", s.indent);
                num("leftmargin", s.leftMargin);
                num("rightmargin", s.rightMargin);
                num("leading", s.leading);
                num("blockindent", s.blockIndent);
                if (auto it = tag.attrs.find(QStringLiteral("tabstops")); it != tag.attrs.end()) {
                    s.tabStops.clear();
                    for (const QString& part : it->second.split(u',', Qt::SkipEmptyParts))
                        s.tabStops.push_back(part.trimmed().toDouble());
                }
                push(n, s);
                restyleParagraph();
            } else if (n == u"span") {
                push(n, s);
            } else if (n == u"br" || n == u"br/" || n == u"sbr") {
                flush();
                breakAt = -1;
                paragraphEnd();
                lastWasSpace = true;
            } else if (n == u"/p" || n == u"/li") {
                flush();
                if (multiline)
                    paragraphEnd();
                else if (breakAt < 0)
                    breakAt = text_.size();
                pop(n.mid(1));
                lastWasSpace = true;
            } else if (n.startsWith(u'/')) {
                pop(n.mid(1));
            }
            continue;
        }
        QString chunk;
        if (c == u'&') {
            chunk = decodeEntity(source, i);
        } else {
            chunk = c;
            ++i;
        }
        for (QChar ch : chunk) {
            if (condenseWhite && (ch.isSpace() && ch != QChar(0xa0))) {
                if (lastWasSpace)
                    continue;
                ch = u' ';
            }
            if (ch == u'\n' || ch == u'\r') {
                lineBreak();
                continue;
            }
            flush();
            lastWasSpace = ch.isSpace() && ch != QChar(0xa0);
            add(ch);
        }
    }
    if (multiline)
        flush();
    // Text set later takes a style left open at the end.
    if (stack.size() > 1)
        newFormat = stack.back();
    clampSelection();
}

namespace {

QString escapeHtml(QStringView s) {
    QString out;
    for (QChar c : s) {
        if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'\'')
            out += QStringLiteral("&apos;");
        else
            out += c;
    }
    return out;
}

QString number(double v) {
    return QString::number(v, 'g', 15);
}

QString colorText(QRgb c) {
    return QStringLiteral("#%1").arg(c & 0xffffff, 6, 16, QChar(u'0')).toUpper();
}

const char* alignName(int a) {
    switch (a) {
    case 1:
        return "RIGHT";
    case 2:
        return "CENTER";
    case 3:
        return "JUSTIFY";
    default:
        return "LEFT";
    }
}

// The FONT attributes of `s` that differ from `base` (all of them without a base).
QString fontAttrs(const TextStyle& s, const TextStyle* base) {
    QString a;
    if (!base || base->font != s.font)
        a += QStringLiteral(" FACE=\"%1\"").arg(escapeHtml(s.font));
    if (!base || base->size != s.size)
        a += QStringLiteral(" SIZE=\"%1\"").arg(number(s.size));
    if (!base || base->color != s.color)
        a += QStringLiteral(" COLOR=\"%1\"").arg(colorText(s.color));
    if (!base || base->letterSpacing != s.letterSpacing)
        a += QStringLiteral(" LETTERSPACING=\"%1\"").arg(number(s.letterSpacing));
    if (!base || base->kerning != s.kerning)
        a += QStringLiteral(" KERNING=\"%1\"").arg(s.kerning ? 1 : 0);
    return a;
}

} // namespace

QString TextField::htmlText() const {
    QString out;
    const qsizetype n = text_.size();
    if (n == 0)
        return out;
    qsizetype start = 0;
    while (true) {
        qsizetype end = text_.indexOf(u'\r', start);
        const bool last = end < 0;
        if (last)
            end = n;
        // A paragraph with nothing after the last break is not written, unless it is the only
        // one.
        if (last && start == n && n > 0)
            break;
        const TextStyle& ps = start < n ? styles_[static_cast<size_t>(start)]
                              : n > 0   ? styles_.back()
                                        : newFormat;
        QString tf;
        if (ps.leftMargin != 0)
            tf += QStringLiteral(" LEFTMARGIN=\"%1\"").arg(number(ps.leftMargin));
        if (ps.rightMargin != 0)
            tf += QStringLiteral(" RIGHTMARGIN=\"%1\"").arg(number(ps.rightMargin));
        if (ps.indent != 0)
            tf += QStringLiteral(" INDENT=\"%1\"").arg(number(ps.indent));
        if (ps.leading != 0)
            tf += QStringLiteral(" LEADING=\"%1\"").arg(number(ps.leading));
        if (ps.blockIndent != 0)
            tf += QStringLiteral(" BLOCKINDENT=\"%1\"").arg(number(ps.blockIndent));
        if (!ps.tabStops.empty()) {
            QStringList stops;
            for (double t : ps.tabStops)
                stops << number(t);
            tf += QStringLiteral(" TABSTOPS=\"%1\"").arg(stops.join(u','));
        }
        if (!tf.isEmpty())
            out += QStringLiteral("<TEXTFORMAT") + tf + u'>';
        if (ps.bullet)
            out += QStringLiteral("<LI>");
        else
            out += QStringLiteral("<P ALIGN=\"%1\">").arg(QLatin1String(alignName(ps.align)));
        out += QStringLiteral("<FONT") + fontAttrs(ps, nullptr) + u'>';
        // The FONT tags open: the paragraph's, then each one inside the one before, written
        // with what differs from it. A run goes back out to an open one whose font it has,
        // else opens another inside the innermost.
        std::vector<const TextStyle*> fonts{&ps};
        qsizetype i = start;
        while (i < end) {
            const TextStyle& s = styles_[static_cast<size_t>(i)];
            qsizetype j = i + 1;
            while (j < end && styles_[static_cast<size_t>(j)] == s)
                ++j;
            QString open, close;
            size_t same = fonts.size();
            while (same > 0 && !fontAttrs(s, fonts[same - 1]).isEmpty())
                --same;
            if (same > 0) {
                for (; fonts.size() > same; fonts.pop_back())
                    out += QStringLiteral("</FONT>");
            } else {
                open += QStringLiteral("<FONT") + fontAttrs(s, fonts.back()) + u'>';
                fonts.push_back(&s);
            }
            if (!s.url.isEmpty()) {
                open += QStringLiteral("<A HREF=\"%1\" TARGET=\"%2\">")
                            .arg(escapeHtml(s.url), escapeHtml(s.target));
                close.prepend(QStringLiteral("</A>"));
            }
            if (s.bold) {
                open += QStringLiteral("<B>");
                close.prepend(QStringLiteral("</B>"));
            }
            if (s.italic) {
                open += QStringLiteral("<I>");
                close.prepend(QStringLiteral("</I>"));
            }
            if (s.underline) {
                open += QStringLiteral("<U>");
                close.prepend(QStringLiteral("</U>"));
            }
            out += open + escapeHtml(QStringView(text_).mid(i, j - i)) + close;
            i = j;
        }
        for (; fonts.size() > 1; fonts.pop_back())
            out += QStringLiteral("</FONT>");
        out += QStringLiteral("</FONT>");
        out += ps.bullet ? QStringLiteral("</LI>") : QStringLiteral("</P>");
        if (!tf.isEmpty())
            out += QStringLiteral("</TEXTFORMAT>");
        if (last)
            break;
        start = end + 1;
    }
    return out;
}

// ---- layout

TextLayout TextField::layout(const TextMeasure& measure) const {
    TextLayout l;
    const qsizetype n = text_.size();
    l.advances.resize(static_cast<size_t>(n), 0);
    for (qsizetype i = 0; i < n; ++i) {
        const TextStyle& s = styles_[static_cast<size_t>(i)];
        QChar c = password ? QChar(u'*') : text_[i];
        if (c == u'\r')
            continue;
        if (c == u'\t')
            c = u' ';
        l.advances[static_cast<size_t>(i)] = measure.advance(c, s) + s.letterSpacing * 20;
    }
    const double fieldWidth = bounds.width() - 2 * kGutter;
    const bool wraps = wordWrap && autoSize == 0 ? true : wordWrap;
    auto finish = [&](TextLine& line, bool firstOfParagraph) {
        const TextStyle& s =
            line.start < n ? styles_[static_cast<size_t>(line.start)]
            : n > 0        ? styles_[static_cast<size_t>(std::max<qsizetype>(0, line.start - 1))]
                           : newFormat;
        double ascent = 0, descent = 0, leading = s.leading * 20;
        for (int k = line.start; k < line.end; ++k) {
            auto [a, d] = measure.extent(styles_[static_cast<size_t>(k)]);
            ascent = std::max(ascent, a);
            descent = std::max(descent, d);
        }
        if (line.end == line.start) {
            auto [a, d] = measure.extent(s);
            ascent = a;
            descent = d;
        }
        line.ascent = ascent;
        line.descent = descent;
        line.leading = leading;
        const double left = (s.leftMargin + s.blockIndent + (firstOfParagraph ? s.indent : 0)) * 20;
        const double room = fieldWidth - (s.leftMargin + s.rightMargin + s.blockIndent) * 20 -
                            (firstOfParagraph ? s.indent * 20 : 0);
        // Trailing spaces do not count towards alignment.
        double visible = line.width;
        for (int k = line.end; k > line.start && text_[k - 1] == u' '; --k)
            visible -= l.advances[static_cast<size_t>(k - 1)];
        line.x = left;
        if (s.align == 1)
            line.x = left + room - visible;
        else if (s.align == 2)
            line.x = left + (room - visible) / 2;
        if (autoSize == 0 || wordWrap)
            line.x = std::max(line.x, left < 0 ? left : 0.0);
        line.top = l.height;
        l.height += ascent + descent + leading;
        l.width = std::max(l.width, visible + left);
        l.lines.push_back(line);
    };
    qsizetype start = 0;
    while (true) {
        qsizetype end = text_.indexOf(u'\r', start);
        const bool last = end < 0;
        if (last)
            end = n;
        TextLine line;
        line.start = static_cast<int>(start);
        bool first = true;
        const TextStyle& ps = start < n ? styles_[static_cast<size_t>(start)] : newFormat;
        for (qsizetype i = start; i < end; ++i) {
            const double adv = l.advances[static_cast<size_t>(i)];
            const double room = fieldWidth -
                                (ps.leftMargin + ps.rightMargin + ps.blockIndent) * 20 -
                                (first ? ps.indent * 20 : 0);
            // An indent or margins wider than the field leave no room to wrap into: the player
            // keeps such a line whole.
            if (wraps && room > 0 && line.width + adv > room && i > line.start &&
                text_[i] != u' ') {
                // Break after the last space of the line, or inside a word too long for it.
                qsizetype cut = i;
                for (qsizetype k = i; k > line.start; --k)
                    if (text_[k - 1] == u' ') {
                        cut = k;
                        break;
                    }
                line.end = static_cast<int>(cut);
                line.width = 0;
                for (qsizetype k = line.start; k < cut; ++k)
                    line.width += l.advances[static_cast<size_t>(k)];
                finish(line, first);
                first = false;
                line = TextLine();
                line.start = static_cast<int>(cut);
                for (qsizetype k = cut; k < i; ++k)
                    line.width += l.advances[static_cast<size_t>(k)];
            }
            line.width += adv;
        }
        line.end = static_cast<int>(end);
        finish(line, first);
        if (last)
            break;
        start = end + 1;
    }
    // The last line's leading is not part of the text's height.
    if (!l.lines.empty())
        l.height -= l.lines.back().leading;
    if (n == 0) {
        l.width = 0;
        l.height = 0;
    }
    return l;
}

void TextField::fitBounds(const TextLayout& l) {
    if (autoSize == 0)
        return;
    const double w = std::ceil((l.width + 2 * kGutter) / 20) * 20;
    const double h = std::ceil((l.height + 2 * kGutter) / 20) * 20;
    if (!wordWrap) {
        const double old = bounds.width();
        if (autoSize == 1)
            bounds.setWidth(w);
        else if (autoSize == 2) {
            bounds.setLeft(bounds.left() + (old - w) / 2);
            bounds.setWidth(w);
        } else {
            bounds.setLeft(bounds.right() - w);
        }
    }
    bounds.setHeight(h);
}

int TextField::bottomScroll(const TextLayout& l) const {
    const double room = bounds.height() - 2 * kGutter;
    const int first = std::clamp(scroll, 1, std::max<int>(1, static_cast<int>(l.lines.size())));
    int last = first;
    const double top0 = l.lines.empty() ? 0 : l.lines[static_cast<size_t>(first - 1)].top;
    for (size_t k = static_cast<size_t>(first - 1); k < l.lines.size(); ++k) {
        const TextLine& line = l.lines[k];
        if (line.top - top0 + line.ascent + line.descent > room &&
            k > static_cast<size_t>(first - 1))
            break;
        last = static_cast<int>(k) + 1;
    }
    return last;
}

int TextField::maxScroll(const TextLayout& l) const {
    const double room = bounds.height() - 2 * kGutter;
    if (l.lines.empty())
        return 1;
    const double bottom = l.lines.back().top + l.lines.back().ascent + l.lines.back().descent;
    int first = 1;
    while (first < static_cast<int>(l.lines.size()) &&
           bottom - l.lines[static_cast<size_t>(first - 1)].top > room)
        ++first;
    return first;
}

int TextField::maxHScroll(const TextLayout& l) const {
    if (wordWrap)
        return 0;
    const double room = bounds.width() - 2 * kGutter;
    return std::max(0, static_cast<int>(std::ceil((l.width - room) / 20)));
}

// ---- editing

void TextField::clampSelection() {
    const int n = static_cast<int>(text_.size());
    caret_ = std::clamp(caret_, 0, n);
    selAnchor_ = std::clamp(selAnchor_, 0, n);
}

void TextField::setSelection(int anchor, int caret) {
    selAnchor_ = anchor;
    caret_ = caret;
    clampSelection();
}

namespace {

// Whether restrict lets c through: characters and ranges (a-z), '^' toggles exclusion, '\\'
// escapes.
bool restrictAllows(const QString& r, QChar c) {
    bool any = false, excluding = false;
    const bool startsExcluding = r.startsWith(u'^');
    bool allowed = startsExcluding;
    for (qsizetype k = 0; k < r.size(); ++k) {
        QChar a = r[k];
        if (a == u'^') {
            excluding = !excluding;
            continue;
        }
        if (a == u'\\' && k + 1 < r.size())
            a = r[++k];
        QChar b = a;
        if (k + 2 < r.size() && r[k + 1] == u'-') {
            b = r[k + 2];
            k += 2;
        }
        any = true;
        if (c >= a && c <= b)
            allowed = !excluding;
    }
    return allowed || (!any && !startsExcluding);
}

} // namespace

QString TextField::filtered(const QString& typed) const {
    QString out;
    for (QChar c : typed) {
        if (c == u'\n' || c == u'\r') {
            if (!multiline)
                continue;
        } else if (restrict && !restrictAllows(*restrict, c)) {
            // A letter restrict leaves out in one case comes through in the other if allowed.
            const QChar other = c.isUpper() ? c.toLower() : c.toUpper();
            if (other == c || !restrictAllows(*restrict, other))
                continue;
            c = other;
        }
        out.append(c);
    }
    return out;
}

bool TextField::insert(const QString& typed) {
    QString s = filtered(typed);
    const int from = selectionBegin(), to = selectionEnd();
    if (maxChars > 0) {
        const int room = maxChars - (static_cast<int>(text_.size()) - (to - from));
        s.truncate(std::max(0, room));
    }
    if (s.isEmpty() && from == to)
        return false;
    replace(from, to, s,
            from == to && from > 0 ? &styles_[static_cast<size_t>(from - 1)] : nullptr);
    caret_ = selAnchor_ = from + static_cast<int>(normalizedBreaks(s).size());
    return true;
}

bool TextField::erase(bool forward) {
    int from = selectionBegin(), to = selectionEnd();
    if (from == to) {
        if (forward)
            to = std::min(to + 1, static_cast<int>(text_.size()));
        else
            from = std::max(0, from - 1);
    }
    if (from == to)
        return false;
    replace(from, to, QString());
    caret_ = selAnchor_ = from;
    return true;
}

int TextField::lineOf(const TextLayout& l, int pos) {
    for (size_t i = 0; i < l.lines.size(); ++i)
        if (pos <= l.lines[i].end)
            return static_cast<int>(i);
    return std::max(0, static_cast<int>(l.lines.size()) - 1);
}

int TextField::positionAt(const TextLayout& l, QPointF local) const {
    if (l.lines.empty())
        return 0;
    const size_t first =
        static_cast<size_t>(std::clamp(scroll, 1, static_cast<int>(l.lines.size())) - 1);
    const double y = local.y() - bounds.top() - kGutter + l.lines[first].top;
    // Above the first line shown is its line; below the last line is the last.
    size_t at = first;
    for (size_t i = first; i < l.lines.size(); ++i)
        if (y >= l.lines[i].top)
            at = i;
    return positionOnLine(l, static_cast<int>(at),
                          local.x() - bounds.left() - kGutter + hscroll * 20.0);
}

int TextField::positionOnLine(const TextLayout& l, int line, double x) {
    const TextLine& on = l.lines[static_cast<size_t>(line)];
    x -= on.x;
    int pos = on.start;
    for (; pos < on.end; ++pos) {
        const double adv = l.advances[static_cast<size_t>(pos)];
        if (x < adv / 2)
            break;
        x -= adv;
    }
    return pos;
}

void TextField::replaceSelection(const QString& s) {
    const int from = selectionBegin(), to = selectionEnd();
    replace(from, to, s, &newFormat);
    caret_ = selAnchor_ = from + static_cast<int>(normalizedBreaks(s).size());
}

// ---- metrics

const swf::Font* embeddedFont(const MovieData* movie, const QString& name, bool bold, bool italic) {
    if (!movie)
        return nullptr;
    const swf::Font* loose = nullptr;
    for (const auto& [id, ch] : movie->dictionary) {
        auto* f = std::get_if<swf::FontChar>(ch.get());
        if (!f || !f->font.hasGlyphs() || f->font.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (f->font.bold == bold && f->font.italic == italic)
            return &f->font;
        if (!loose)
            loose = &f->font;
    }
    return loose;
}

TextMeasure textMeasure(const TextField& field, const MovieData* movie) {
    TextMeasure m;
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const bool embedded = field.embedFonts;
    struct Cache {
        std::map<std::tuple<QString, int, bool, bool>, std::shared_ptr<QFontMetricsF>> metrics;
    };
    auto cache = std::make_shared<Cache>();
    auto fontOf = [movie, embedded](const TextStyle& s) -> const swf::Font* {
        // A device font the movie also embeds is measured by its embedded outlines: the
        // movie was made with that font at hand.
        return embeddedFont(movie, s.font, s.bold, s.italic);
    };
    auto metricsOf = [cache](const TextStyle& s) -> std::shared_ptr<QFontMetricsF> {
        const auto key =
            std::make_tuple(s.font, static_cast<int>(std::lround(s.size * 20)), s.bold, s.italic);
        auto it = cache->metrics.find(key);
        if (it != cache->metrics.end())
            return it->second;
        auto fm = std::make_shared<QFontMetricsF>(
            render::deviceFont(s.font, s.size * 20, s.bold, s.italic));
        cache->metrics.emplace(key, fm);
        return fm;
    };
    m.advance = [fontOf, metricsOf, gui, embedded](QChar c, const TextStyle& s) -> double {
        if (const swf::Font* f = fontOf(s)) {
            const int g = f->glyphIndex(c.unicode());
            return g < 0 ? 0 : f->advance(g) * s.size * 20 / f->emSquare;
        }
        if (embedded)
            return 0; // no embedded glyphs: nothing shows
        if (gui)
            return metricsOf(s)->horizontalAdvance(c);
        // Without a font database: an even estimate of a proportional font.
        return s.size * 20 * (c == u' ' ? 0.25 : 0.5);
    };
    m.extent = [fontOf, metricsOf, gui](const TextStyle& s) -> std::pair<double, double> {
        // Lines are whole pixels high: ascent and descent are rounded each.
        auto pixels = [](double a, double d) {
            return std::make_pair(std::round(a / 20) * 20, std::round(d / 20) * 20);
        };
        if (const swf::Font* f = fontOf(s); f && f->hasLayout) {
            const double k = s.size * 20 / f->emSquare;
            return pixels(f->ascent * k, f->descent * k);
        }
        if (gui) {
            auto fm = metricsOf(s);
            return pixels(fm->ascent(), fm->descent());
        }
        return pixels(s.size * 20 * 0.9, s.size * 20 * 0.22);
    };
    return m;
}

uint64_t TextField::stamp() const {
    size_t h = qHash(text_);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    const TextStyle* last = nullptr;
    for (const TextStyle& s : styles_) {
        if (last && s == *last)
            continue;
        last = &s;
        mix(qHash(s.font));
        mix(qHash(s.url));
        mix(qHash(s.size));
        mix(s.color);
        mix(size_t(s.bold) | size_t(s.italic) << 1 | size_t(s.underline) << 2 |
            size_t(s.bullet) << 3 | size_t(s.kerning) << 4 | size_t(s.align) << 5);
        for (double v :
             {s.leftMargin, s.rightMargin, s.indent, s.leading, s.blockIndent, s.letterSpacing})
            mix(qHash(v));
        for (double v : s.tabStops)
            mix(qHash(v));
    }
    mix(styles_.size());
    for (double v : {bounds.x(), bounds.y(), bounds.width(), bounds.height(), sharpness, thickness})
        mix(qHash(v));
    mix(size_t(html) | size_t(multiline) << 1 | size_t(wordWrap) << 2 | size_t(password) << 3 |
        size_t(selectable) << 4 | size_t(editable) << 5 | size_t(border) << 6 |
        size_t(background) << 7 | size_t(embedFonts) << 8 | size_t(condenseWhite) << 9);
    mix(borderColor);
    mix(backgroundColor);
    mix(size_t(autoSize));
    mix(size_t(scroll));
    mix(size_t(hscroll));
    mix(qHash(antiAliasType));
    mix(qHash(gridFitType));
    mix(size_t(caret_));
    mix(size_t(selAnchor_));
    mix(size_t(focused));
    return h;
}

} // namespace engine

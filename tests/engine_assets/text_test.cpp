// Static and edit texts: parsing, the HTML subset of edit texts, and drawing checked by pixels
// with antialiasing off.
#include "engine/render/text_draw.h"
#include "engine/swf/fonts.h"
#include "engine/swf/text.h"
#include "tests/engine_assets/font_fixture.h"

#include <gtest/gtest.h>

#include <QPainter>

using engine::swf::EditText;
using engine::swf::Font;
using engine::swf::Reader;
using engine::swf::StaticText;

namespace {

const int kFontId = 5;

Font fixtureFont() {
    QByteArray body = swfw::fontBody(kFontId, testFont(3), 3);
    Reader r(body);
    r.u16();
    Font f = engine::swf::parseDefineFont(swfw::tag::DefineFont3, r);
    f.id = kFontId;
    return f;
}

StaticText parseText(const QByteArray& body, int tag) {
    Reader r(body);
    r.u16();
    return engine::swf::parseDefineText(tag, r);
}

EditText parseEdit(const QByteArray& body) {
    Reader r(body);
    r.u16();
    return engine::swf::parseDefineEditText(r);
}

// Draws into a grey image with twips mapped to pixels and no antialiasing.
template <typename Draw> QImage drawn(QSize size, Draw draw) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(qRgb(128, 128, 128));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, false);
    p.scale(0.05, 0.05);
    draw(p);
    p.end();
    return img;
}

std::vector<swfw::TextRun> twoRuns() {
    swfw::TextRun a;
    a.fontId = kFontId;
    a.height = 400;
    a.color = qRgb(255, 0, 0);
    a.x = 0;
    a.y = 1000;
    a.glyphs = {{0, 300}, {1, 500}};
    swfw::TextRun b; // keeps font and height, continues at x = 800
    b.color = qRgba(0, 0, 255, 255);
    b.y = 1800;
    b.glyphs = {{0, 300}};
    return {a, b};
}

TEST(StaticText, RecordsInheritStyleAndPosition) {
    for (bool alpha : {false, true}) {
        StaticText t =
            parseText(swfw::textBody(1, QRect(0, 0, 4000, 2000), QTransform::fromTranslate(200, 0),
                                     twoRuns(), alpha),
                      alpha ? swfw::tag::DefineText2 : swfw::tag::DefineText);
        EXPECT_EQ(t.bounds, QRectF(0, 0, 4000, 2000));
        EXPECT_EQ(t.matrix, QTransform::fromTranslate(200, 0));
        ASSERT_EQ(t.records.size(), 2u);
        EXPECT_EQ(t.records[0].fontId, kFontId);
        EXPECT_EQ(t.records[0].color, qRgb(255, 0, 0));
        ASSERT_EQ(t.records[0].glyphs.size(), 2u);
        EXPECT_EQ(t.records[0].glyphs[1].index, 1);
        EXPECT_EQ(t.records[0].glyphs[1].advance, 500);
        EXPECT_EQ(t.records[1].fontId, kFontId);
        EXPECT_DOUBLE_EQ(t.records[1].height, 400);
        EXPECT_DOUBLE_EQ(t.records[1].x, 800);
        EXPECT_DOUBLE_EQ(t.records[1].y, 1800);
        EXPECT_EQ(t.records[1].color, qRgb(0, 0, 255));
    }
}

TEST(StaticText, TruncatedRecordsKeepTheWholeOnes) {
    QByteArray body = swfw::textBody(1, QRect(0, 0, 4000, 2000), QTransform(), twoRuns(), false);
    StaticText whole = parseText(body, swfw::tag::DefineText);
    for (int n = 2; n < body.size(); ++n) {
        StaticText t = parseText(body.left(n), swfw::tag::DefineText);
        EXPECT_LE(t.records.size(), whole.records.size());
    }
}

TEST(StaticText, DrawsGlyphsWithTheTextMatrixAndColourTransform) {
    Font font = fixtureFont();
    engine::render::FontLookup lookup = [&](uint16_t id) {
        return id == kFontId ? &font : nullptr;
    };
    StaticText t = parseText(swfw::textBody(1, QRect(0, 0, 4000, 2000),
                                            QTransform::fromTranslate(200, 0), twoRuns(), true),
                             swfw::tag::DefineText2);
    QImage img =
        drawn({100, 100}, [&](QPainter& p) { engine::render::drawStaticText(p, t, lookup, {}); });
    // The bar 'I' (5 px wide, 15.6 px tall on the baseline at y 50) starts at x 10.
    EXPECT_EQ(img.pixel(12, 45), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(17, 45), qRgb(128, 128, 128));
    // 'O' from x 25 with its hole at 29..36 x 38..46.
    EXPECT_EQ(img.pixel(26, 42), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(32, 42), qRgb(128, 128, 128));
    // The second run continues at x 50 on the baseline at y 90.
    EXPECT_EQ(img.pixel(52, 85), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(52, 45), qRgb(128, 128, 128));

    engine::swf::ColorTransform green;
    green.mul[0] = green.mul[1] = green.mul[2] = 0;
    green.add[1] = 200;
    QImage tinted = drawn(
        {100, 100}, [&](QPainter& p) { engine::render::drawStaticText(p, t, lookup, green); });
    EXPECT_EQ(tinted.pixel(12, 45), qRgb(0, 200, 0));
    EXPECT_EQ(tinted.pixel(52, 85), qRgb(0, 200, 0));
    // Unknown fonts draw nothing.
    QImage none = drawn({100, 100}, [&](QPainter& p) {
        engine::render::drawStaticText(p, t, [](uint16_t) { return nullptr; }, {});
    });
    EXPECT_EQ(none.pixel(12, 45), qRgb(128, 128, 128));
}

TEST(EditText, FieldsRoundTrip) {
    swfw::EditTextDesc s;
    s.bounds = QRect(-40, -40, 4000, 1000);
    s.text = "Hello";
    s.fontId = kFontId;
    s.height = 360;
    s.color = qRgba(1, 2, 3, 200);
    s.wordWrap = s.multiline = s.border = s.useOutlines = true;
    s.maxLength = 12;
    s.layout = true;
    s.align = 2;
    s.leftMargin = 20;
    s.rightMargin = 40;
    s.indent = 60;
    s.leading = -20;
    s.variable = "_root.name";
    EditText e = parseEdit(swfw::editTextBody(3, s));
    EXPECT_EQ(e.bounds, QRectF(-40, -40, 4000, 1000));
    EXPECT_TRUE(e.wordWrap && e.multiline && e.border && e.useOutlines && e.readOnly);
    EXPECT_FALSE(e.html || e.password || e.autoSize);
    EXPECT_EQ(e.fontId, kFontId);
    EXPECT_DOUBLE_EQ(e.height, 360);
    EXPECT_EQ(e.color, qRgba(1, 2, 3, 200));
    EXPECT_EQ(e.maxLength, 12);
    EXPECT_EQ(e.align, 2);
    EXPECT_DOUBLE_EQ(e.leftMargin, 20);
    EXPECT_DOUBLE_EQ(e.rightMargin, 40);
    EXPECT_DOUBLE_EQ(e.indent, 60);
    EXPECT_DOUBLE_EQ(e.leading, -20);
    EXPECT_EQ(e.variableName, "_root.name");
    EXPECT_EQ(e.initialText, "Hello");

    swfw::EditTextDesc c;
    c.fontClass = "Embedded";
    c.height = 300;
    c.hasText = false;
    EditText ec = parseEdit(swfw::editTextBody(3, c));
    EXPECT_TRUE(ec.hasFontClass);
    EXPECT_EQ(ec.fontClass, "Embedded");
    EXPECT_DOUBLE_EQ(ec.height, 300);
    EXPECT_TRUE(ec.initialText.isEmpty());
}

TEST(EditText, HtmlToPlainText) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"a<br>b<br/>c", "a\nb\nc"},
        {"<p>one</p><p>two</p>", "one\ntwo"},
        {"<b>bold</b> and <i>it</i>", "bold and it"},
        {"&lt;tag&gt; &amp; &quot;q&quot; &apos;", "<tag> & \"q\" '"},
        {"&#65;&#x42;", "AB"},
        {"x &unknown; y", "x &unknown; y"},
        {"a & b", "a & b"},
        {"line\rnext", "line\nnext"},
        {"unfinished <b", "unfinished "},
        {"<textformat leading=\"2\"><p align=\"left\">t</p></textformat>", "t"},
    };
    for (auto [html, plain] : cases)
        EXPECT_EQ(engine::swf::htmlToPlainText(html), QString(plain)) << html;
}

TEST(EditText, HtmlParagraphsCarryAlignmentColourAndSize) {
    EditText e;
    e.html = true;
    e.color = qRgb(0, 0, 0);
    e.height = 240;
    e.initialText = "<p align=\"center\"><font color=\"#FF0000\" size=\"20\">Hi</font> there</p>"
                    "<p><font size=\"+2\" face=\"_serif\">Next</font></p>";
    auto ps = e.paragraphs();
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].align, 2);
    ASSERT_EQ(ps[0].spans.size(), 2u);
    EXPECT_EQ(ps[0].spans[0].text, "Hi");
    EXPECT_EQ(ps[0].spans[0].color, qRgb(255, 0, 0));
    EXPECT_DOUBLE_EQ(ps[0].spans[0].height, 400);
    EXPECT_EQ(ps[0].spans[1].text, " there");
    EXPECT_EQ(ps[0].spans[1].color, qRgb(0, 0, 0));
    EXPECT_EQ(ps[1].align, 0);
    ASSERT_EQ(ps[1].spans.size(), 1u);
    EXPECT_DOUBLE_EQ(ps[1].spans[0].height, 280);
    EXPECT_EQ(ps[1].spans[0].face, "_serif");
}

class EditTextDrawing : public ::testing::Test {
  protected:
    Font font = fixtureFont();
    engine::render::FontLookup lookup = [this](uint16_t id) {
        return id == kFontId ? &font : nullptr;
    };

    EditText field(const QString& text, QRect bounds) {
        swfw::EditTextDesc s;
        s.bounds = bounds;
        s.text = text;
        s.fontId = kFontId;
        s.height = 400;
        s.color = qRgb(0, 0, 0);
        s.useOutlines = true;
        return parseEdit(swfw::editTextBody(1, s));
    }
    QImage draw(const EditText& e, QSize size = {200, 100}) {
        return drawn(size, [&](QPainter& p) { engine::render::drawEditText(p, e, lookup, {}); });
    }
    static bool inkInRows(const QImage& img, int y0, int y1, QRgb ink) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == ink)
                    return true;
        return false;
    }
};

TEST_F(EditTextDrawing, EmbeddedGlyphsRightAlignedInsideABorder) {
    EditText e = field("IO", QRect(0, 0, 3980, 1980)); // 199 x 99 px
    e.hasLayout = true;
    e.align = 1;
    e.border = true;
    QImage img = draw(e);
    // The outline runs through both corners: one pixel past the right and bottom edges,
    // without the bottom-right corner pixel. Inside is white.
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(199, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(199, 98), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(0, 99), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(198, 99), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(199, 99), qRgb(128, 128, 128));
    EXPECT_EQ(img.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(100, 50), qRgb(255, 255, 255));
    // 30 px of text ending at the 2 px gutter: the bar 'I' at x 167..172 above the baseline
    // at y 17.6.
    EXPECT_EQ(img.pixel(169, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(5, 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(165, 10), qRgb(255, 255, 255));
}

TEST_F(EditTextDrawing, WordWrapBreaksAtSpaces) {
    const QRect narrow(0, 0, 1200, 2000); // 60 px: room for one "III" a line
    EditText e = field("III III III", narrow);
    e.wordWrap = e.multiline = true;
    QImage wrapped = draw(e, {60, 100});
    // Lines are 20 px apart: the third line's bars stand on y 57.6.
    EXPECT_TRUE(inkInRows(wrapped, 3, 17, qRgb(0, 0, 0)));
    EXPECT_TRUE(inkInRows(wrapped, 43, 57, qRgb(0, 0, 0)));
    EXPECT_FALSE(inkInRows(wrapped, 63, 100, qRgb(0, 0, 0)));

    e.wordWrap = false;
    QImage single = draw(e, {60, 100});
    EXPECT_TRUE(inkInRows(single, 3, 17, qRgb(0, 0, 0)));
    EXPECT_FALSE(inkInRows(single, 22, 100, qRgb(0, 0, 0)));
}

TEST_F(EditTextDrawing, DeviceFontTextStaysInsideTheField) {
    swfw::EditTextDesc s;
    s.bounds = QRect(200, 200, 800, 600); // 40 x 30 px at (10, 10)
    s.text = "Wide device text";
    s.height = 400;
    s.color = qRgb(0, 0, 255);
    EditText e = parseEdit(swfw::editTextBody(1, s));
    QImage img = draw(e);
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            if (img.pixel(x, y) == qRgb(128, 128, 128))
                continue;
            (x >= 10 && x < 50 && y >= 10 && y < 40 ? inside : outside)++;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(EditTextDrawing, PasswordFieldsHideTheirText) {
    EditText e = field("OOO", QRect(0, 0, 4000, 2000));
    e.password = true; // the fixture font has no '*', so nothing is drawn
    QImage img = draw(e);
    EXPECT_FALSE(inkInRows(img, 0, 100, qRgb(0, 0, 0)));
}

} // namespace

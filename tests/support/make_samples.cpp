// Writes the demo movies of resources/samples: zep_make_samples OUTPUT_FOLDER
#include "tests/support/swf_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cmath>
#include <cstdio>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A circle of quadratic curves around (cx, cy), eight segments (twips).
void circle(swfw::Shape& s, int cx, int cy, int r, int fill, int line = 0) {
    const double step = kPi / 4;
    const double controlRadius = r / std::cos(step / 2);
    s.moveTo(cx + r, cy).fill1(fill).fill0(0).line(line);
    for (int i = 1; i <= 8; ++i) {
        double mid = (i - 0.5) * step, end = i * step;
        s.curveTo(cx + static_cast<int>(std::lround(controlRadius * std::cos(mid))),
                  cy + static_cast<int>(std::lround(controlRadius * std::sin(mid))),
                  cx + static_cast<int>(std::lround(r * std::cos(end))),
                  cy + static_cast<int>(std::lround(r * std::sin(end))));
    }
}

// A gradient square (32768 twips wide) scaled to a box of size twips centred at (x, y).
QTransform gradientBox(double size, double x = 0, double y = 0, double angle = 0) {
    QTransform m;
    m.translate(x, y);
    m.rotate(angle);
    m.scale(size / 32768, size / 32768);
    return m;
}

bool bouncingBall(const QString& path) {
    swfw::Movie m(8, {400, 300}, 24);
    m.setBackground(qRgb(200, 225, 245));

    swfw::Shape floor;
    int floorFill = floor.addFill(swfw::FillStyle::linear(
        gradientBox(1600, 4000, 5600, 90), {{0, qRgb(90, 160, 70)}, {255, qRgb(40, 90, 30)}}));
    floor.rectangle(QRect(0, 4800, 8000, 1200), floorFill);
    int floorId = m.defineShape(floor);

    swfw::Shape shadow;
    int shadowFill = shadow.addFill(swfw::FillStyle::radial(
        gradientBox(1400), {{0, qRgba(0, 0, 0, 120)}, {255, qRgba(0, 0, 0, 0)}}));
    circle(shadow, 0, 0, 700, shadowFill);
    int shadowId = m.defineShape(shadow);

    swfw::Shape ball;
    int ballFill = ball.addFill(swfw::FillStyle::focalRadial(
        gradientBox(1300, 0, 0, -45),
        {{0, qRgb(255, 240, 240)}, {90, qRgb(235, 40, 40)}, {255, qRgb(110, 0, 0)}}, -0.6));
    int outline = ball.addLine(swfw::LineStyle::solid(30, qRgb(90, 0, 0)));
    circle(ball, 0, 0, 600, ballFill, outline);
    int ballId = m.defineShape(ball);

    m.place({.depth = 1, .character = floorId});
    const int frames = 36;
    const double floorY = 4800 - 600, top = 1400;
    for (int f = 0; f < frames; ++f) {
        double t = static_cast<double>(f) / frames;
        double height = std::abs(std::sin(kPi * t));
        double y = floorY - height * (floorY - top);
        double x = 1200 + 5600 * (0.5 - 0.5 * std::cos(2 * kPi * t));
        bool squash = height < 0.12;
        QTransform ballM;
        ballM.translate(x, y + (squash ? 90 : 0));
        if (squash)
            ballM.scale(1.18, 0.85);
        QTransform shadowM;
        shadowM.translate(x, 4800 + 120);
        shadowM.scale(1.0 - 0.5 * height, 0.25 * (1.0 - 0.5 * height));
        engine::swf::ColorTransform fade;
        fade.mul[3] = 1.0 - 0.6 * height;
        if (f == 0) {
            m.place({.depth = 2, .character = shadowId, .matrix = shadowM, .cxform = fade});
            m.place({.depth = 3, .character = ballId, .matrix = ballM});
        } else {
            m.place({.depth = 2, .move = true, .matrix = shadowM, .cxform = fade});
            m.place({.depth = 3, .move = true, .matrix = ballM});
        }
        m.showFrame();
    }
    return m.save(path);
}

std::vector<QPoint> starPoints(int points, int outer, int inner) {
    std::vector<QPoint> out;
    for (int i = 0; i < points * 2; ++i) {
        double a = -kPi / 2 + i * kPi / points;
        int r = i % 2 ? inner : outer;
        out.push_back(QPoint(static_cast<int>(std::lround(r * std::cos(a))),
                             static_cast<int>(std::lround(r * std::sin(a)))));
    }
    return out;
}

bool gradientStar(const QString& path) {
    swfw::Movie m(8, {400, 300}, 24);
    m.setBackground(qRgb(16, 20, 48));

    swfw::Shape star;
    int fill = star.addFill(swfw::FillStyle::linear(
        gradientBox(4000, 0, 0, 30),
        {{0, qRgb(255, 250, 160)}, {128, qRgb(255, 170, 20)}, {255, qRgb(210, 40, 20)}}));
    swfw::LineStyle edge = swfw::LineStyle::solid(60, qRgb(255, 255, 255));
    edge.join = 2;
    edge.miterLimit = 3;
    int line = star.addLine(edge);
    star.polygon(starPoints(5, 2000, 800), fill, 0, line);
    int starId = m.defineShape(star);

    swfw::Shape glow;
    int glowFill = glow.addFill(swfw::FillStyle::radial(
        gradientBox(6000), {{0, qRgba(255, 200, 80, 150)}, {255, qRgba(255, 120, 0, 0)}}));
    circle(glow, 0, 0, 3000, glowFill);
    int glowId = m.defineShape(glow);

    const int frames = 60;
    for (int f = 0; f < frames; ++f) {
        double angle = 6.0 * f;
        double pulse = 1.0 + 0.12 * std::sin(2 * kPi * f / frames * 2);
        QTransform big;
        big.translate(4000, 3000);
        big.rotate(angle);
        big.scale(pulse, pulse);
        QTransform small;
        small.translate(4000 + 2600 * std::cos(-2 * kPi * f / frames),
                        3000 + 2000 * std::sin(-2 * kPi * f / frames));
        small.rotate(-2 * angle);
        small.scale(0.3, 0.3);
        QTransform glowM = QTransform::fromTranslate(4000, 3000);
        glowM.scale(pulse, pulse);
        engine::swf::ColorTransform tint;
        tint.mul[0] = 0.4;
        tint.mul[1] = 0.8;
        tint.add[2] = 160;
        tint.mul[3] = 0.85;
        bool first = f == 0;
        m.place({.depth = 1, .character = first ? glowId : 0, .move = !first, .matrix = glowM});
        m.place({.depth = 2, .character = first ? starId : 0, .move = !first, .matrix = big});
        m.place({.depth = 3,
                 .character = first ? starId : 0,
                 .move = !first,
                 .matrix = small,
                 .cxform = tint});
        m.showFrame();
    }
    return m.save(path);
}

// Block letters Z, E and P, 1200 twips tall; P's bowl has a hole drawn with the fill on the
// other side of its edges.
swfw::Shape letters() {
    swfw::Shape s;
    int f = s.addFill(swfw::FillStyle::solid(0xffffffff));
    // Z
    s.rectangle(QRect(0, 0, 900, 220), f);
    s.rectangle(QRect(0, 980, 900, 220), f);
    s.polygon({{640, 220}, {900, 220}, {260, 980}, {0, 980}}, f);
    // E
    s.rectangle(QRect(1100, 0, 240, 1200), f);
    s.rectangle(QRect(1340, 0, 560, 220), f);
    s.rectangle(QRect(1340, 490, 440, 220), f);
    s.rectangle(QRect(1340, 980, 560, 220), f);
    // P: stem, then the bowl as an outer square with a hole.
    s.rectangle(QRect(2100, 0, 240, 1200), f);
    s.polygon({{2340, 0}, {3000, 0}, {3000, 700}, {2340, 700}}, f);
    s.polygon({{2340, 220}, {2780, 220}, {2780, 480}, {2340, 480}}, 0, f); // hole
    return s;
}

QImage checkerboard() {
    QImage img(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            img.setPixel(x, y, ((x / 8) + (y / 8)) % 2 ? qRgb(40, 40, 60) : qRgb(60, 60, 90));
    return img;
}

bool colourTitle(const QString& path) {
    swfw::Movie m(8, {400, 300}, 20);
    m.setBackground(qRgb(0, 0, 0));

    int tile = m.defineBitsLossless(checkerboard(), 2, swfw::LosslessFormat::Rgb32);
    swfw::Shape back;
    int tiles =
        back.addFill(swfw::FillStyle::bitmap(tile, QTransform::fromScale(40, 40), false, false));
    back.rectangle(QRect(0, 0, 8000, 6000), tiles);
    int backId = m.defineShape(back);

    int lettersId = m.defineShape(letters());

    // The title's own timeline: a colour cycle of 24 frames.
    swfw::Timeline title;
    const int cycle = 24;
    for (int f = 0; f < cycle; ++f) {
        double a = 2 * kPi * f / cycle;
        engine::swf::ColorTransform c;
        c.mul[0] = 0.5 + 0.5 * std::cos(a);
        c.mul[1] = 0.5 + 0.5 * std::cos(a + 2 * kPi / 3);
        c.mul[2] = 0.5 + 0.5 * std::cos(a + 4 * kPi / 3);
        title.place({.depth = 1,
                     .character = f == 0 ? lettersId : 0,
                     .move = f != 0,
                     .matrix = QTransform::fromTranslate(-1500, -600),
                     .cxform = c});
        title.showFrame();
    }
    int titleId = m.defineSprite(title);

    swfw::Shape bar;
    int barFill = bar.addFill(
        swfw::FillStyle::linear(gradientBox(6400, 4000, 0), {{0, qRgba(255, 255, 255, 0)},
                                                             {128, qRgba(255, 255, 255, 200)},
                                                             {255, qRgba(255, 255, 255, 0)}}));
    bar.rectangle(QRect(800, -30, 6400, 60), barFill);
    int barId = m.defineShape(bar);

    // A font without glyphs names a device font.
    swfw::FontDesc sans;
    sans.name = "_sans";
    sans.layout = false;
    int sansId = m.defineFont(sans, 2);

    swfw::EditTextDesc caption;
    caption.bounds = QRect(400, 4300, 7200, 600);
    caption.text = "Zentrope EXE Packager";
    caption.fontId = sansId;
    caption.height = 360;
    caption.color = qRgb(230, 230, 240);
    caption.layout = true;
    caption.align = 2;
    caption.noSelect = true;
    int captionId = m.defineEditText(caption);

    m.frameLabel("start");
    m.place({.depth = 1, .character = backId});
    m.place({.depth = 2, .character = barId, .matrix = QTransform::fromTranslate(0, 3950)});
    m.place({.depth = 3, .character = captionId});
    const int frames = 48;
    for (int f = 0; f < frames; ++f) {
        double s = 1.6 + 0.25 * std::sin(2 * kPi * f / frames);
        QTransform t;
        t.translate(4000, 2400);
        t.rotate(4 * std::sin(2 * kPi * f / frames));
        t.scale(s, s);
        m.place({.depth = 4,
                 .character = f == 0 ? titleId : 0,
                 .move = f != 0,
                 .matrix = t,
                 .name = f == 0 ? std::optional<QString>("title") : std::nullopt});
        if (f == frames - 1)
            m.doAction(swfw::Actions().gotoLabel("start").play());
        m.showFrame();
    }
    return m.save(path);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zep_make_samples OUTPUT_FOLDER\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = bouncingBall(out.filePath("bouncing_ball.swf")) &&
              gradientStar(out.filePath("gradient_star.swf")) &&
              colourTitle(out.filePath("colour_title.swf"));
    if (!ok) {
        std::fprintf(stderr, "cannot write the samples into %s\n", argv[1]);
        return 1;
    }
    return 0;
}

#include "bench/flashcontrol/playback_movies.h"

#include "tests/support/swf_writer.h"

#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

namespace bench {

namespace {

constexpr QSize kStage(550, 400);

swfw::Shape gradientBlob(int i) {
    swfw::Shape s;
    const QRgb c1 = qRgb(40 + (i * 53) % 200, 60 + (i * 97) % 180, 80 + (i * 31) % 170);
    const QRgb c2 = qRgb((i * 71) % 255, (i * 13) % 255, 255 - (i * 29) % 255);
    const QTransform g = QTransform::fromScale(0.03, 0.03);
    if (i % 2)
        s.addFill(swfw::FillStyle::radial(g, {{0, c1}, {255, c2}}));
    else
        s.addFill(swfw::FillStyle::linear(g, {{0, c1}, {128, c2}, {255, c1}}));
    s.addLine(swfw::LineStyle::solid(40, qRgb(20, 20, 20)));
    // A rounded star about 40 px across, centred on its origin.
    const int r = 400, inner = 200;
    s.fill1(1).line(1).moveTo(r, 0);
    for (int k = 1; k <= 10; ++k) {
        const double a = k * M_PI / 5;
        const int rr = k % 2 ? inner : r;
        const double am = (k - 0.5) * M_PI / 5;
        s.curveTo(static_cast<int>(std::cos(am) * (r + inner) / 2),
                  static_cast<int>(std::sin(am) * (r + inner) / 2),
                  static_cast<int>(std::cos(a) * rr), static_cast<int>(std::sin(a) * rr));
    }
    return s;
}

QTransform placeAt(double x, double y, double degrees, double scale = 1) {
    QTransform m;
    m.translate(x * 20, y * 20);
    m.rotate(degrees);
    m.scale(scale, scale);
    return m;
}

QImage photograph(int n) {
    // Smooth light and fine grain, as a photograph has: the grain keeps the JPEG honest.
    QImage img(2048, 1536, QImage::Format_RGB32);
    QPainter p(&img);
    QRadialGradient g(QPointF(600 + 300 * n, 500 + 150 * n), 1800);
    g.setColorAt(0, QColor::fromHsv((n * 80) % 360, 120, 250));
    g.setColorAt(1, QColor::fromHsv((n * 80 + 140) % 360, 200, 60));
    p.fillRect(img.rect(), g);
    QRandomGenerator rng(static_cast<quint32>(n + 1));
    for (int k = 0; k < 300; ++k) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromHsv(rng.bounded(360), 150, 200, 90));
        p.drawEllipse(QPointF(rng.bounded(2048), rng.bounded(1536)), rng.bounded(20, 200),
                      rng.bounded(20, 200));
    }
    p.end();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int d = static_cast<int>(rng.bounded(17)) - 8;
            auto c = [d](int v) { return std::clamp(v + d, 0, 255); };
            line[x] = qRgb(c(qRed(line[x])), c(qGreen(line[x])), c(qBlue(line[x])));
        }
    }
    return img;
}

} // namespace

QByteArray stillMovie() {
    swfw::Movie m(8, kStage, 24);
    m.setBackground(qRgb(250, 250, 245));
    for (int i = 0; i < 40; ++i) {
        const int id = m.defineShape(gradientBlob(i));
        m.place({.depth = i + 1,
                 .character = id,
                 .matrix = placeAt(30 + (i % 8) * 65, 40 + (i / 8) * 75, i * 9, 1.2)});
    }
    m.showFrame();
    return m.bytes();
}

QByteArray vectorMovie() {
    constexpr int kShapes = 200, kFrames = 120;
    swfw::Movie m(8, kStage, 30);
    m.setBackground(qRgb(255, 255, 255));
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i)
        ids.push_back(m.defineShape(gradientBlob(i)));
    for (int f = 0; f < kFrames; ++f) {
        for (int i = 0; i < kShapes; ++i) {
            const double phase = 2 * M_PI * f / kFrames + i;
            const double x = 275 + std::cos(phase + i * 0.1) * (60 + i % 200);
            const double y = 200 + std::sin(phase * 2 + i * 0.3) * (40 + (i * 7) % 150);
            const QTransform at = placeAt(x, y, f * 3.0 + i * 11, 0.5 + (i % 5) * 0.12);
            if (f == 0)
                m.place(
                    {.depth = i + 1, .character = ids[static_cast<size_t>(i % 20)], .matrix = at});
            else
                m.place({.depth = i + 1, .move = true, .matrix = at});
        }
        m.showFrame();
    }
    return m.bytes();
}

QByteArray photoMovie() {
    constexpr int kPhotos = 4, kEach = 180, kFade = 30; // three seconds each, half a second fade
    swfw::Movie m(8, kStage, 60);
    m.setBackground(qRgb(0, 0, 0));
    std::vector<int> shapes;
    for (int n = 0; n < kPhotos; ++n) {
        const int bitmap = m.defineBitsJPEG2(photograph(n));
        swfw::Shape s;
        s.addFill(swfw::FillStyle::bitmap(bitmap, QTransform::fromScale(20, 20), true, true));
        s.rectangle(QRect(0, 0, 2048 * 20, 1536 * 20), 1);
        shapes.push_back(m.defineShape(s));
    }
    auto photoAt = [](int n, int f) {
        // From a little more than the stage's width to a third more, drifting sideways.
        const double t = static_cast<double>(f) / (kEach + kFade);
        const double scale = 0.3 + 0.12 * t;
        const double x = -40 * t - (n % 2) * 30, y = -20 * t;
        QTransform m;
        m.translate(x * 20, y * 20);
        m.scale(scale, scale);
        return m;
    };
    for (int n = 0; n < kPhotos; ++n) {
        for (int f = 0; f < kEach; ++f) {
            swfw::Place p{.depth = n + 1, .matrix = photoAt(n, f)};
            if (f == 0)
                p.character = shapes[static_cast<size_t>(n)];
            else
                p.move = true;
            if (n > 0 && f <= kFade) {
                swfw::ColorTransform cx;
                cx.mul[3] = static_cast<double>(f) / kFade;
                p.cxform = cx;
            }
            m.place(p);
            // The one before drifts on while this one fades in over it, then leaves.
            if (n > 0 && f < kFade)
                m.place({.depth = n, .move = true, .matrix = photoAt(n - 1, kEach + f)});
            else if (n > 0 && f == kFade)
                m.remove(n);
            m.showFrame();
        }
    }
    return m.bytes();
}

} // namespace bench

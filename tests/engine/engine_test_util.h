// Helpers shared by the engine tests: movies from the SWF writer, frames drawn without
// antialiasing so pixels can be checked exactly.
#pragma once

#include "engine/engine.h"
#include "tests/support/swf_writer.h"

#include <QImage>
#include <QStringList>

#include <memory>

namespace enginetest {

inline std::shared_ptr<const engine::Movie> load(const swfw::Movie& m) {
    return engine::Movie::fromBytes(m.bytes());
}

inline QImage frame(const engine::Player& p, QSize size) {
    engine::ViewOptions view;
    view.quality = engine::Quality::Low;
    return p.renderImage(size, view).convertToFormat(QImage::Format_ARGB32);
}

// A solid square shape of side `px` pixels at the origin.
inline int square(swfw::Movie& m, int px, QRgb color) {
    swfw::Shape s;
    int f = s.addFill(swfw::FillStyle::solid(color));
    s.rectangle(QRect(0, 0, px * 20, px * 20), f);
    return m.defineShape(s);
}

// What the movie traces, line by line.
class TraceLines : public engine::ScriptOutput {
  public:
    void trace(const QString& line) override { lines << line; }
    QStringList lines;
};

// A player of the movie with its trace lines kept.
struct Playing {
    explicit Playing(const swfw::Movie& m) : movie(load(m)), player(movie, true, setup()) {}
    engine::ScriptSetup setup() {
        engine::ScriptSetup s;
        s.output = &out;
        return s;
    }
    // The lines traced since the last take.
    QStringList take() {
        QStringList l = out.lines;
        out.lines.clear();
        return l;
    }
    TraceLines out;
    std::shared_ptr<const engine::Movie> movie;
    engine::Player player;
};

} // namespace enginetest

// Helpers shared by the engine tests: movies from the SWF writer, frames drawn without
// antialiasing so pixels can be checked exactly.
#pragma once

#include "engine/engine.h"
#include "tests/support/swf_writer.h"

#include <QImage>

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

} // namespace enginetest

// Small value types shared by the loader and the renderer.
#pragma once

#include <QColor>
#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cstdint>

namespace engine::swf {

// An affine matrix; translation in twips in movie data.
using Matrix = QTransform;

// Colour transform: each channel c becomes c * mul + add, clamped to 0..255.
struct ColorTransform {
    double mul[4] = {1, 1, 1, 1}; // red, green, blue, alpha
    double add[4] = {0, 0, 0, 0};

    bool isIdentity() const {
        return mul[0] == 1 && mul[1] == 1 && mul[2] == 1 && mul[3] == 1 && add[0] == 0 &&
               add[1] == 0 && add[2] == 0 && add[3] == 0;
    }
    // This transform applied after inner (inner first, then this).
    ColorTransform after(const ColorTransform& inner) const {
        ColorTransform r;
        for (int i = 0; i < 4; ++i) {
            r.mul[i] = mul[i] * inner.mul[i];
            r.add[i] = add[i] + mul[i] * inner.add[i];
        }
        return r;
    }
    // Applies to a straight (not premultiplied) colour.
    QRgb apply(QRgb c) const {
        auto ch = [&](int i, int v) {
            return std::clamp(static_cast<int>(v * mul[i] + add[i]), 0, 255);
        };
        return qRgba(ch(0, qRed(c)), ch(1, qGreen(c)), ch(2, qBlue(c)), ch(3, qAlpha(c)));
    }
};

} // namespace engine::swf

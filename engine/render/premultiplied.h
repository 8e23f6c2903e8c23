// Arithmetic on premultiplied ARGB32 pixels, two channels to a 32-bit multiply.
#pragma once

#include <QRgb>

#include <cstdint>

namespace engine::render {

// Every channel times k / 255, rounded to nearest.
inline QRgb scalePixel(QRgb p, uint32_t k) {
    uint32_t rb = (p & 0x00ff00ffu) * k + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    uint32_t ag = ((p >> 8) & 0x00ff00ffu) * k + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
    return rb | ag;
}

// a over b. Valid premultiplied pixels never carry from one channel into the next.
inline QRgb over(QRgb a, QRgb b) {
    return a + scalePixel(b, 255 - (a >> 24));
}

// a + b per channel, saturating at 255 (rounding can push a channel one past).
inline QRgb addSaturated(QRgb a, QRgb b) {
    uint32_t rb = (a & 0x00ff00ffu) + (b & 0x00ff00ffu);
    uint32_t ag = ((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu);
    rb = (rb | (((rb >> 8) & 0x00010001u) * 0xffu)) & 0x00ff00ffu;
    ag = (ag | (((ag >> 8) & 0x00010001u) * 0xffu)) & 0x00ff00ffu;
    return rb | (ag << 8);
}

} // namespace engine::render

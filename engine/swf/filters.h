// Blend modes and filter lists as PlaceObject3 stores them. Parsing only: the pixel work lives in
// engine/render/filters/ and engine/render/blend.h.
#pragma once

#include "engine/swf/reader.h"

#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

namespace engine::swf {

// Values as stored in the file; 0 also means Normal.
enum class BlendMode : uint8_t {
    Normal = 1,
    Layer = 2,
    Multiply = 3,
    Screen = 4,
    Lighten = 5,
    Darken = 6,
    Difference = 7,
    Add = 8,
    Subtract = 9,
    Invert = 10,
    Alpha = 11,
    Erase = 12,
    Overlay = 13,
    Hardlight = 14,
};

// Unknown values draw as Normal, as the player does.
BlendMode blendModeFromByte(uint8_t value);

// Limits that keep hostile values from making filter work unbounded. They match the ranges the
// authoring tool offers, so real movies are not affected.
inline constexpr double kMaxFilterBlur = 255;      // pixels, each axis
inline constexpr int kMaxFilterPasses = 15;        // quality
inline constexpr double kMaxFilterStrength = 255;  // multiplier of alpha
inline constexpr double kMaxFilterDistance = 1024; // pixels
inline constexpr int kMaxConvolutionSize = 15;     // columns and rows
inline constexpr int kMaxGradientFilterStops = 16; // more stops are read but not kept

struct Filter {
    enum class Type : uint8_t {
        DropShadow = 0,
        Blur = 1,
        Glow = 2,
        Bevel = 3,
        GradientGlow = 4,
        Convolution = 5,
        ColorMatrix = 6,
        GradientBevel = 7,
    };
    Type type = Type::Blur;

    // Drop shadow, glow: the colour. Bevel: the shadow colour, on the edges the angle points to.
    // Straight (not premultiplied).
    QRgb color = 0xff000000;
    QRgb highlight = 0xffffffff; // bevel: on the edges facing away from the angle
    // Gradient glow and gradient bevel: the stops, ratios 0..255 rising.
    std::vector<QRgb> gradientColors;
    std::vector<uint8_t> gradientRatios;

    double blurX = 0, blurY = 0; // pixels in object space, 0..kMaxFilterBlur
    double angle = 0;            // radians, clockwise from the x axis (y points down)
    double distance = 0;         // pixels in object space
    double strength = 1;         // multiplies the effect's alpha, 0..kMaxFilterStrength
    bool inner = false;
    bool knockout = false;
    bool compositeSource = true; // false hides the object itself, leaving only the effect
    bool onTop = false;          // bevel kinds: effect drawn over the object
    int passes = 1;              // blur quality, 0..kMaxFilterPasses

    // Colour matrix: 4 rows (red, green, blue, alpha) of 5 (r, g, b, a multipliers, offset 0..255)
    // applied to straight colour. Non-finite entries read as 0.
    std::array<float, 20> matrix{1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

    // Convolution: matrixX columns by matrixY rows, row-major. A kernel larger than
    // kMaxConvolutionSize on either side is stepped over and kept empty (the filter does nothing).
    int matrixX = 0, matrixY = 0;
    std::vector<float> kernel;
    float divisor = 1; // 0 or not finite reads as 1
    float bias = 0;
    QRgb defaultColor = 0; // straight; used for pixels outside the image when clamp is off
    bool clamp = true;
    bool preserveAlpha = false;
};

// Reads a FILTERLIST: a count byte then the filters. Every count is checked against the bytes that
// remain before anything is allocated. Throws MovieError on truncated data or an unknown filter
// type (the rest of the record cannot be found then).
std::vector<Filter> parseFilterList(Reader& r);

// The same over a list kept as stored bytes; a list that cannot be read yields no filters.
std::vector<Filter> parseStoredFilterList(const QByteArray& stored);

} // namespace engine::swf

/*
 * Checks the filter renderer: box blur kernels and passes, drop shadow, glow, gradient glow,
 * bevel, colour matrix and convolution, plus the margins each filter adds. applyFilters takes a
 * premultiplied image, a filter list applied in order, and x and y scales that multiply the
 * filters' sizes. It returns a new image and the offset of that image's top-left from the input's.
 * filterMargins and filteredRect predict that growth. The helpers build canvases and single
 * filters, with every other field left at its default.
 */
#include "engine/render/filters/filter_ops.h"
#include "engine/render/filters/filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace engine::render;
using engine::swf::Filter;
using Type = engine::swf::Filter::Type;

namespace {

// A premultiplied w by h image filled with one colour, clear by default.
QImage canvas(int w, int h, QRgb fill = 0) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

// Sets every pixel of r, with its right and bottom edges inclusive as QRect reports them.
void fillRect(QImage& img, const QRect& r, QRgb c) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            img.setPixel(x, y, c);
}

double totalAlpha(const QImage& img) {
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += qAlpha(img.pixel(x, y));
    return sum;
}

Filter blurFilter(double bx, double by, int passes) {
    Filter f;
    f.type = Type::Blur;
    f.blurX = bx;
    f.blurY = by;
    f.passes = passes;
    return f;
}

// A shadow with no blur and one pass, so its pixels come out as the plain colour, red by default.
Filter shadowFilter(double angle, double distance, QRgb color = 0xffff0000) {
    Filter f;
    f.type = Type::DropShadow;
    f.color = color;
    f.angle = angle;
    f.distance = distance;
    f.blurX = f.blurY = 0;
    f.passes = 1;
    return f;
}

// In these cases width() is 2*radius + 1 + edge, where edge adds a half-pixel border on even
// widths, and reach is radius + edge. A width of 4.5 gives a box of 5 with radius 2, and 4.4 gives
// a box of 4 with radius 1 and edge 1. Widths of 1 or less blur nothing, and the radius stops at
// 255.
TEST(Blur, KernelForWidth) {
    struct Case {
        double width;
        int radius, edge, reach;
    } cases[] = {{0, 0, 0, 0},  {1, 0, 0, 0},       {2, 0, 1, 1},      {3, 1, 0, 1},
                 {5, 2, 0, 2},  {16, 7, 1, 8},      {4.5, 2, 0, 2},    {4.4, 1, 1, 2},
                 {-4, 0, 0, 0}, {255, 127, 0, 127}, {1e9, 255, 0, 255}};
    for (const Case& c : cases) {
        const BoxKernel k = boxKernel(c.width);
        EXPECT_EQ(k.radius, c.radius) << c.width;
        EXPECT_EQ(k.edge, c.edge) << c.width;
        EXPECT_EQ(k.width(), c.radius * 2 + 1 + c.edge) << c.width;
        EXPECT_EQ(k.reach(), c.reach) << c.width;
    }
    // Passes add their reach: three passes of width 16, each reaching 8, reach 24 in all.
    EXPECT_EQ(blurReach(16, 3), 24);
    EXPECT_EQ(blurReach(16, 0), 0);
}

TEST(Blur, SinglePixelSpreadsIntoItsBox) {
    QImage img = canvas(41, 41);
    img.setPixel(20, 20, 0xffffffff);
    blurImage(img, 5, 5, 1);
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            const bool inside = std::abs(x - 20) <= 2 && std::abs(y - 20) <= 2;
            // 255 / 5 = 51 across, then 51 / 5 = 10 down.
            ASSERT_EQ(img.pixel(x, y), inside ? 0x0a0a0a0au : 0u) << x << "," << y;
        }
}

// A blur of width 10 across the edge at x = 50 ramps over the ten pixels 45 to 54. The two pixels
// either side of the edge sum to about 255.
TEST(Blur, EdgeRampIsAsWideAsTheBlur) {
    QImage img = canvas(100, 3);
    fillRect(img, QRect(50, 0, 50, 3), 0xff000000);
    blurImage(img, 10, 0, 1);
    EXPECT_EQ(qAlpha(img.pixel(44, 1)), 0);
    EXPECT_GT(qAlpha(img.pixel(45, 1)), 0);
    EXPECT_LT(qAlpha(img.pixel(54, 1)), 255);
    EXPECT_EQ(qAlpha(img.pixel(55, 1)), 255);
    EXPECT_NEAR(qAlpha(img.pixel(49, 1)) + qAlpha(img.pixel(50, 1)), 255, 2); // symmetric
    EXPECT_EQ(qAlpha(img.pixel(50, 0)), qAlpha(img.pixel(50, 2)));            // no vertical blur
}

// Four-byte pixels take wider paths than single planes (whole registers of pixels across, and of
// bytes down); both must give the same bytes, at every row length (so every tail) and with and
// without half-pixel box edges.
TEST(Blur, PixelsBlurAsTheirChannelsDo) {
    // A fixed linear congruential generator makes the input repeatable. Each colour channel is
    // drawn no larger than alpha so the pixels are validly premultiplied, and blue is left at 0.
    uint32_t seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int w = 1; w <= 19; ++w)
        for (double bw : {3.0, 4.5, 9.0, 16.0}) {
            QImage img = canvas(w, 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint32_t a = next() & 0xff;
                    img.setPixel(x, y, qRgba(next() % (a + 1), next() % (a + 1), 0, a));
                }
            QImage blurred = img;
            blurImage(blurred, bw, bw, 2);
            // Each byte of a pixel, copied into its own plane and blurred alone, must match that
            // byte of the four-channel result.
            for (int c = 0; c < 4; ++c) {
                AlphaPlane plane(w, 5);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < w; ++x)
                        plane.row(y)[x] = img.constScanLine(y)[4 * x + c];
                blurPlane(plane, bw, bw, 2, 0);
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(blurred.constScanLine(y)[4 * x + c], plane.at(x, y))
                            << "width " << w << " blur " << bw << " at " << x << "," << y;
            }
        }
}

// Three passes of width 16 reach 24, so the 10 by 10 object grows to 58 by 58 at offset (-24,-24).
// Total alpha stays within 2% of the 25500 it started with.
TEST(Blur, FilterKeepsTotalAlphaAndGrowsByItsReach) {
    QImage obj = canvas(10, 10, 0xff204080);
    for (int passes : {1, 2, 3}) {
        const FilterResult r = applyFilters(obj, {blurFilter(16, 16, passes)}, 1, 1);
        const int reach = blurReach(16, passes);
        EXPECT_EQ(r.offset, QPoint(-reach, -reach));
        EXPECT_EQ(r.image.size(), QSize(10 + 2 * reach, 10 + 2 * reach));
        EXPECT_NEAR(totalAlpha(r.image), 100 * 255.0, 100 * 255.0 * 0.02) << passes;
    }
}

TEST(Blur, PremultipliedColourStaysWithinAlpha) {
    QImage img = canvas(30, 30);
    fillRect(img, QRect(10, 10, 5, 5), 0xffff8000);
    fillRect(img, QRect(15, 10, 5, 5), 0x40400000);
    blurImage(img, 7, 3, 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const QRgb p = img.pixel(x, y);
            ASSERT_LE(qRed(p), qAlpha(p));
            ASSERT_LE(qGreen(p), qAlpha(p));
        }
}

// The scales multiply the filter's widths, so 5 by 3 at scale 2 must give exactly what 10 by 6
// gives at scale 1.
TEST(Blur, SizeFollowsTheScale) {
    QImage obj = canvas(12, 12);
    fillRect(obj, QRect(3, 3, 6, 6), 0xffffffff);
    const FilterResult a = applyFilters(obj, {blurFilter(5, 3, 2)}, 2, 2);
    const FilterResult b = applyFilters(obj, {blurFilter(10, 6, 2)}, 1, 1);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.image, b.image);
}

// Zero passes means no blur, so the image and offset come back unchanged despite the width of 20.
TEST(Blur, NoPassesChangeNothing) {
    QImage obj = canvas(5, 5);
    obj.setPixel(2, 2, 0xffffffff);
    const FilterResult r = applyFilters(obj, {blurFilter(20, 20, 0)}, 1, 1);
    EXPECT_EQ(r.offset, QPoint());
    EXPECT_EQ(r.image, obj);
}

// The shadow moves by distance times scale along the angle, with y pointing down. For example,
// pi/4 at distance 10 gives 7.07 on each axis, placed at (7,7), and 2*pi at distance 8 and scale
// 1.5 gives (12,0).
TEST(DropShadow, OffsetFollowsAngleAndDistance) {
    const double pi = std::numbers::pi;
    struct Case {
        double angle, distance, scale;
        QPoint shadow; // where the shadow's top-left lies relative to the object's
    } cases[] = {{0, 10, 1, {10, 0}},           {pi / 2, 10, 1, {0, 10}}, {pi, 10, 1, {-10, 0}},
                 {3 * pi / 2, 10, 1, {0, -10}}, {pi / 4, 10, 1, {7, 7}},  {0, 10, 2, {20, 0}},
                 {0, -6, 1, {-6, 0}},           {2 * pi, 8, 1.5, {12, 0}}};
    const QImage obj = canvas(4, 4, 0xffffffff);
    for (const Case& c : cases) {
        const FilterResult r =
            applyFilters(obj, {shadowFilter(c.angle, c.distance)}, c.scale, c.scale);
        auto at = [&](QPoint p) { return r.image.pixel(p - r.offset); };
        // The result covers the union of object and shadow. Its offset is therefore negative only
        // on an axis where the shadow lies before the object.
        EXPECT_EQ(r.offset, QPoint(std::min(0, c.shadow.x()), std::min(0, c.shadow.y())));
        EXPECT_EQ(at(QPoint(0, 0)), 0xffffffffu) << c.angle; // the object on top
        EXPECT_EQ(at(c.shadow + QPoint(3, 3)), 0xffff0000u) << c.angle;
        EXPECT_EQ(r.image.rect().translated(r.offset),
                  QRect(0, 0, 4, 4).united(QRect(c.shadow, QSize(4, 4))))
            << c.angle;
    }
}

TEST(DropShadow, FlagsDecideWhatShows) {
    const QImage obj = canvas(4, 1, 0xffffffff);
    struct Case {
        const char* name;
        bool inner, knockout, composite;
        const char* row; // W white, R red shadow, . clear, for x = 0..5
    } cases[] = {
        {"shadow under object", false, false, true, "WWWWRR"},
        {"knockout", false, true, true, "....RR"},
        {"hide object", false, false, false, "..RRRR"},
        {"inner", true, false, true, "RRWW"},
        {"inner knockout", true, true, true, "RR.."},
        {"inner hidden", true, false, false, "RR.."},
    };
    // The object is 4 by 1 and the shadow sits 2 to the right. An outer result is 6 wide with the
    // shadow at x 2..5, and hiding the object uncovers the shadow at 2 and 3. An inner result
    // keeps the object's 4 pixels and shades the two away from the shift.
    for (const Case& c : cases) {
        Filter f = shadowFilter(0, 2);
        f.inner = c.inner;
        f.knockout = c.knockout;
        f.compositeSource = c.composite;
        const FilterResult r = applyFilters(obj, {f}, 1, 1);
        const std::string row = c.row;
        ASSERT_EQ(r.image.width(), static_cast<int>(row.size())) << c.name;
        for (size_t x = 0; x < row.size(); ++x) {
            const QRgb want = row[x] == 'W' ? 0xffffffff : row[x] == 'R' ? 0xffff0000 : 0;
            EXPECT_EQ(r.image.pixel(static_cast<int>(x), 0), want) << c.name << " x=" << x;
        }
    }
}

TEST(Glow, StrengthAndColourAlphaScaleTheGlow) {
    QImage obj = canvas(8, 8, 0xff000000);
    // A glow of width 6 reaches 3 pixels, hence the offset (-3,-3). Pixel (1,5) of the result lies
    // two pixels left of the object's edge, where the blurred alpha is partial.
    auto glowAlpha = [&](double strength, QRgb color) {
        Filter f;
        f.type = Type::Glow;
        f.color = color;
        f.blurX = f.blurY = 6;
        f.strength = strength;
        const FilterResult r = applyFilters(obj, {f}, 1, 1);
        EXPECT_EQ(r.offset, QPoint(-3, -3));
        return qAlpha(r.image.pixel(1, 5)); // two pixels left of the object
    };
    const int base = glowAlpha(1, 0xff00ff00);
    ASSERT_GT(base, 20);
    ASSERT_LT(base, 128);
    // Alpha scales linearly with strength and with the colour's own alpha, saturates at 255 and
    // vanishes at strength 0.
    EXPECT_NEAR(glowAlpha(2, 0xff00ff00), 2 * base, 2);
    EXPECT_NEAR(glowAlpha(1, 0x8000ff00), base / 2, 2);
    EXPECT_EQ(glowAlpha(100, 0xff00ff00), 255);
    EXPECT_EQ(glowAlpha(0, 0xff00ff00), 0);
}

// Builds a 256-entry premultiplied table from the stops, so the first stop's clear red becomes 0.
// Entry 64 lies halfway between alpha 0 at ratio 0 and alpha 255 at ratio 128, so its alpha is
// 128.
TEST(GradientGlow, RatiosPickTheColour) {
    const auto t = gradientTable(
        {qRgba(255, 0, 0, 0), qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 255)}, {0, 128, 255});
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[128], 0xffff0000u);
    EXPECT_EQ(t[255], 0xff0000ffu);
    EXPECT_EQ(qAlpha(t[64]), 128);
    EXPECT_EQ(gradientTable({}, {})[100], 0u);
    // Outside the stops the end colours hold.
    const auto u = gradientTable({0xff00ff00, 0xff0000ff}, {100, 200});
    EXPECT_EQ(u[0], 0xff00ff00u);
    EXPECT_EQ(u[255], 0xff0000ffu);
}

// The angle pi/4 points down and to the right in y-down image space. The highlight therefore lands
// on the top-left edge and the shadow colour on the bottom-right.
TEST(Bevel, HighlightFacesAwayFromTheAngle) {
    QImage obj = canvas(8, 8, 0xff808080);
    Filter f;
    f.type = Type::Bevel;
    f.highlight = 0xffffffff;
    f.color = 0xff000000;
    f.angle = std::numbers::pi / 4;
    f.distance = 1.5; // one pixel each way
    f.inner = true;
    FilterResult r = applyFilters(obj, {f}, 1, 1);
    EXPECT_EQ(r.offset, QPoint());
    EXPECT_EQ(r.image.pixel(0, 0), 0xffffffffu); // top-left edge lit
    EXPECT_EQ(r.image.pixel(7, 7), 0xff000000u); // bottom-right edge shaded
    EXPECT_EQ(r.image.pixel(4, 4), 0xff808080u); // flat face untouched

    f.inner = false; // outer: the bevel lies around the object
    r = applyFilters(obj, {f}, 1, 1);
    EXPECT_EQ(r.offset, QPoint(-1, -1));
    EXPECT_EQ(r.image.pixel(0, 0), 0xffffffffu); // just outside the top-left corner
    EXPECT_EQ(r.image.pixel(9, 9), 0xff000000u); // just outside the bottom-right corner
    EXPECT_EQ(r.image.pixel(1, 1), 0xff808080u); // the object itself
}

TEST(ColorMatrix, IdentityAndKnownMatrices) {
    QImage img = canvas(3, 1);
    img.setPixel(0, 0, 0xff102030);
    img.setPixel(1, 0, 0x80800000); // straight (255, 0, 0) at half alpha
    img.setPixel(2, 0, 0x00000000);

    Filter identity;
    identity.type = Type::ColorMatrix;
    EXPECT_EQ(applyFilters(img, {identity}, 1, 1).image, img);

    Filter swap = identity; // red and blue trade places
    // Rows are red, green, blue and alpha, each holding factors on r, g, b and a plus an offset.
    // Here the red row reads blue and the blue row reads red.
    swap.matrix = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    QImage s = applyFilters(img, {swap}, 1, 1).image;
    EXPECT_EQ(s.pixel(0, 0), 0xff302010u);
    EXPECT_EQ(s.pixel(1, 0), 0x80000080u);

    Filter invert = identity; // works on straight colour: full red at half alpha becomes black
    // The rows act on straight colour and the result is premultiplied again. The half-alpha pixel
    // is straight (255,0,0), inverts to (0,255,255) and at alpha 128 stores as 0x80008080. The
    // clear pixel keeps alpha 0 and so stays 0.
    invert.matrix = {-1, 0, 0, 0, 255, 0, -1, 0, 0, 255, 0, 0, -1, 0, 255, 0, 0, 0, 1, 0};
    QImage v = applyFilters(img, {invert}, 1, 1).image;
    EXPECT_EQ(v.pixel(0, 0), 0xffefdfcfu);
    EXPECT_EQ(v.pixel(1, 0), 0x80008080u);
    EXPECT_EQ(v.pixel(2, 0), 0u);

    Filter opaque = identity; // an alpha offset fills even clear pixels
    opaque.matrix[19] = 255;
    opaque.matrix[4] = 255;
    EXPECT_EQ(applyFilters(img, {opaque}, 1, 1).image.pixel(2, 0), 0xffff0000u);
}

TEST(Convolution, IdentityAndEdges) {
    QImage img = canvas(3, 3, 0xffffffff);
    img.setPixel(1, 1, 0xff204060);
    Filter f;
    f.type = Type::Convolution;
    f.matrixX = f.matrixY = 3;
    f.kernel = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(applyFilters(img, {f}, 1, 1).image, img);

    // A box average: with clamped edges a flat image stays flat.
    QImage flat = canvas(3, 3, 0xffffffff);
    f.kernel.assign(9, 1);
    f.divisor = 9;
    f.clamp = true;
    EXPECT_EQ(applyFilters(flat, {f}, 1, 1).image, flat);

    // Without clamping the clear default colour comes in at the corners: 4 of 9 inside.
    f.clamp = false;
    f.defaultColor = 0;
    QImage c = applyFilters(flat, {f}, 1, 1).image;
    // At a corner only 4 of the 9 taps fall on the image, so alpha is 255 * 4 / 9 = 113.
    EXPECT_EQ(qAlpha(c.pixel(0, 0)), 113);
    EXPECT_EQ(qAlpha(c.pixel(1, 1)), 255);
    f.preserveAlpha = true;
    EXPECT_EQ(qAlpha(applyFilters(flat, {f}, 1, 1).image.pixel(0, 0)), 255);

    // A bias lifts every channel.
    QImage black = canvas(2, 2, 0xff000000);
    f.kernel = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    f.divisor = 1;
    f.bias = 16;
    // The bias of 16 is added to every colour channel, turning black into 0x10 in each.
    EXPECT_EQ(applyFilters(black, {f}, 1, 1).image.pixel(1, 1), 0xff101010u);
}

TEST(Filters, MarginsPerKind) {
    Filter glow;
    glow.type = Type::Glow;
    glow.blurX = glow.blurY = 8;
    glow.passes = 2;
    glow.distance = 100; // glows have no distance
    // Two passes of width 8, each reaching 4, give a margin of 8 on every side.
    EXPECT_EQ(filterMargins({glow}, 1, 1), QMargins(8, 8, 8, 8));

    Filter shadow = shadowFilter(0, 10);
    shadow.blurX = shadow.blurY = 4;
    // A blur of 4 reaches 2. The shadow 10 to the right then needs 12 on the right and 2 above and
    // below, but none on the left, where its blur stays under the object.
    EXPECT_EQ(filterMargins({shadow}, 1, 1), QMargins(0, 2, 12, 2));
    shadow.inner = true;
    EXPECT_EQ(filterMargins({shadow}, 1, 1), QMargins());

    Filter matrix;
    matrix.type = Type::ColorMatrix;
    // The colour matrix adds nothing. Each glow at x scale 2 reaches 16 across and 8 down, and the
    // two glows add up.
    EXPECT_EQ(filterMargins({matrix, glow, glow}, 2, 1), QMargins(32, 16, 32, 16));
    EXPECT_EQ(filteredRect(QRect(10, 10, 5, 5), {glow}, 1, 1), QRect(2, 2, 21, 21));
}

TEST(Filters, AppliedInOrder) {
    // A shadow then a colour matrix that turns everything blue differs from the reverse order.
    const QImage obj = canvas(2, 2, 0xffffffff);
    Filter blue;
    blue.type = Type::ColorMatrix;
    blue.matrix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 1, 0};
    // Shadow first: the shadow's pixel at x = 3 is then turned blue by the matrix.
    const FilterResult a = applyFilters(obj, {shadowFilter(0, 2), blue}, 1, 1);
    EXPECT_EQ(a.image.pixel(3, 0), 0xff0000ffu);
    // Matrix first: the object turns blue, and the red shadow added afterwards stays red.
    const FilterResult b = applyFilters(obj, {blue, shadowFilter(0, 2)}, 1, 1);
    EXPECT_EQ(b.image.pixel(3, 0), 0xffff0000u);
    EXPECT_EQ(b.image.pixel(0, 0), 0xff0000ffu);
}

TEST(Filters, HostileListsStayBounded) {
    const QImage obj = canvas(64, 64, 0xffffffff);
    // 255 blurs at the widest width with 15 passes at scale 4 must still give an output within
    // 8192 pixels a side, and the margins at scale 1000 must stay within that too.
    std::vector<Filter> many(255, blurFilter(255, 255, 15));
    const FilterResult r = applyFilters(obj, many, 4, 4);
    EXPECT_LE(r.image.width(), 8192);
    EXPECT_LE(r.image.height(), 8192);
    const QMargins m = filterMargins(many, 1000, 1000);
    EXPECT_LE(m.left(), 8192);

    Filter far = shadowFilter(0, engine::swf::kMaxFilterDistance);
    const FilterResult s =
        applyFilters(obj, {far, far, far, far, far, far, far, far, far}, 100, 100);
    EXPECT_LE(s.image.width(), 8192);
}

TEST(Filters, EmptyInputs) {
    // A null image gives a null result. An empty list gives back the input with a zero offset.
    EXPECT_TRUE(applyFilters(QImage(), {blurFilter(4, 4, 1)}, 1, 1).image.isNull());
    const QImage obj = canvas(3, 3, 0xff00ff00);
    const FilterResult r = applyFilters(obj, {}, 1, 1);
    EXPECT_EQ(r.image, obj);
    EXPECT_EQ(r.offset, QPoint());
}

} // namespace

TEST(Filters, WorkBudgetNarrowsTheSpreadBeforeDroppingTheFilter) {
    const QImage obj = canvas(64, 64, 0xffffffff);
    const Filter wide = blurFilter(255, 255, 3);
    const FilterResult full = applyFilters(obj, {wide}, 1, 1);
    // The fifth argument is a work budget. 1e6 is small enough to narrow this blur, yet the result
    // is still wider than the object and blurred at its centre.
    const FilterResult narrow = applyFilters(obj, {wide}, 1, 1, 1e6);
    EXPECT_LT(narrow.image.width(), full.image.width());
    EXPECT_GT(narrow.image.width(), 64);
    const QPoint centre = QPoint(32, 32) - narrow.offset;
    EXPECT_LT(qAlpha(narrow.image.pixel(centre)), 255); // still blurred
    // Small views get the floor, large ones many times their pixels.
    EXPECT_EQ(filterWorkBudget(QSize(64, 48)), filterWorkBudget(QSize(1, 1)));
    EXPECT_GT(filterWorkBudget(QSize(1920, 1080)), 32.0 * 1920 * 1080);
}

// A control keeps the frame it drew and redraws only where the engine says the next one
// differs. Whatever a frame does — moving, removing, recolouring, filtering, masking — the
// picture made that way must equal the frame drawn whole, pixel for pixel.
#include "engine/timeline/player_state.h"
#include "tests/engine/engine_test_util.h"
#include "tests/support/script_asm.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace {

using swfw::ColorTransform;

struct Place3 {
    int depth = 1;
    int character = 0; // 0: a move
    std::optional<QTransform> matrix{};
    std::optional<ColorTransform> cx{};
    QByteArray filters{};
    int filterCount = 0;
    int blendMode = 0;
    std::optional<int> clipDepth{};
};

void place3(swfw::Timeline& t, const Place3& p) {
    swfw::BitWriter w;
    w.flag(false); // clip actions
    w.flag(p.clipDepth.has_value());
    w.flag(false); // name
    w.flag(false); // ratio
    w.flag(p.cx.has_value());
    w.flag(p.matrix.has_value());
    w.flag(p.character != 0);
    w.flag(p.character == 0); // move
    w.ub(0, 5);
    w.flag(false); // cache as bitmap
    w.flag(p.blendMode != 0);
    w.flag(p.filterCount > 0);
    w.u16(p.depth);
    if (p.character)
        w.u16(p.character);
    if (p.matrix)
        w.matrix(*p.matrix);
    if (p.cx)
        w.cxform(*p.cx, true);
    if (p.clipDepth)
        w.u16(*p.clipDepth);
    if (p.filterCount > 0) {
        w.u8(p.filterCount);
        w.bytes(p.filters);
    }
    if (p.blendMode != 0)
        w.u8(p.blendMode);
    t.addTag(swfw::tag::PlaceObject3, w.data());
}

QByteArray dropShadow(double blur, double distance) {
    swfw::BitWriter w;
    w.u8(0); // drop shadow
    w.rgba(qRgba(0, 0, 0, 200));
    w.u32(static_cast<uint32_t>(blur * 65536));
    w.u32(static_cast<uint32_t>(blur * 65536));
    w.u32(static_cast<uint32_t>(0.785 * 65536));
    w.u32(static_cast<uint32_t>(distance * 65536));
    w.fixed8(1);
    w.u8(0x21); // composite source, one pass
    return w.data();
}

QTransform at(double x, double y, double degrees = 0) {
    QTransform m;
    m.translate(x * 20, y * 20);
    m.rotate(degrees);
    return m;
}

// A stroked square with a gradient, so antialiased edges and stroke reach are tested too.
int framedSquare(swfw::Movie& m, int px, QRgb a, QRgb b) {
    swfw::Shape s;
    s.addFill(swfw::FillStyle::linear(QTransform::fromScale(0.02, 0.02), {{0, a}, {255, b}}));
    s.addLine(swfw::LineStyle::solid(60, qRgb(30, 30, 30)));
    s.rectangle(QRect(-px * 10, -px * 10, px * 20, px * 20), 1, 1);
    return m.defineShape(s);
}

// Each frame changes one thing, in the ways a movie changes its stage.
swfw::Movie changingMovie() {
    swfw::Movie m(8, {200, 150}, 24);
    m.setBackground(qRgb(240, 240, 230));
    const int a = framedSquare(m, 30, qRgb(255, 0, 0), qRgb(255, 200, 0));
    const int b = framedSquare(m, 24, qRgb(0, 0, 255), qRgb(0, 200, 255));
    const int c = framedSquare(m, 20, qRgb(0, 160, 0), qRgb(200, 255, 0));
    const int maskShape = enginetest::square(m, 40, qRgb(0, 0, 0));
    const int inner = framedSquare(m, 16, qRgb(120, 0, 120), qRgb(255, 120, 255));
    swfw::Timeline spriteBody;
    spriteBody.place({.depth = 1, .character = inner, .matrix = at(0, 0)});
    spriteBody.showFrame();
    const int sprite = m.defineSprite(spriteBody);

    place3(m, {.depth = 1, .character = a, .matrix = at(40, 40)});
    place3(m, {.depth = 2, .character = b, .matrix = at(70, 60)});
    place3(m, {.depth = 3,
               .character = c,
               .matrix = at(140, 40),
               .filters = dropShadow(4, 6),
               .filterCount = 1});
    place3(m, {.depth = 5, .character = c, .matrix = at(60, 50, 10), .blendMode = 3}); // multiply
    place3(m, {.depth = 10, .character = maskShape, .matrix = at(120, 90), .clipDepth = 12});
    place3(m, {.depth = 11, .character = a, .matrix = at(140, 110, 20)});
    place3(m, {.depth = 20, .character = sprite, .matrix = at(30, 120)});
    m.showFrame();
    place3(m, {.depth = 1, .matrix = at(55, 45)}); // moved
    m.showFrame();
    ColorTransform tint;
    tint.mul[0] = 0.3;
    tint.add[1] = 80;
    place3(m, {.depth = 2, .cx = tint}); // recoloured
    m.showFrame();
    m.remove(1); // removed
    m.showFrame();
    place3(m, {.depth = 3, .filters = dropShadow(10, 12), .filterCount = 1}); // refiltered
    m.showFrame();
    place3(m, {.depth = 3, .matrix = at(150, 55)});    // a filtered object moved
    place3(m, {.depth = 5, .matrix = at(75, 70, 30)}); // and one that blends with what is below
    m.showFrame();
    m.showFrame();                                   // nothing at all
    place3(m, {.depth = 10, .matrix = at(100, 80)}); // the mask moved
    m.showFrame();
    place3(m, {.depth = 20, .matrix = at(60, 125, 30)}); // a sprite moved and turned
    m.showFrame();
    place3(m, {.depth = 2, .matrix = at(70, 60, 45)});             // under the others, turned
    place3(m, {.depth = 1, .character = c, .matrix = at(70, 60)}); // and something new above
    m.showFrame();
    return m;
}

QImage whole(const engine::Player& p, QSize size, const engine::ViewOptions& view) {
    return p.renderImage(size, view);
}

struct Case {
    const char* name;
    engine::Quality quality;
    QSize size;
};

TEST(FrameChanges, PartialRedrawsEqualWholeFrames) {
    const Case cases[] = {
        {"high, stage size", engine::Quality::High, {200, 150}},
        {"low, stage size", engine::Quality::Low, {200, 150}},
        {"high, scaled up", engine::Quality::High, {530, 397}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Player p(enginetest::load(changingMovie()), true);
        engine::ViewOptions view;
        view.quality = c.quality;
        const QRect viewport(QPoint(0, 0), c.size);
        QImage kept = whole(p, c.size, view);
        EXPECT_EQ(p.takeChangedArea(viewport, view), QRegion(viewport)); // nothing kept yet
        int partial = 0;
        for (int frame = 1; frame < p.totalFrames(); ++frame) {
            SCOPED_TRACE(frame);
            p.advance();
            ASSERT_EQ(p.currentFrame(), frame);
            const QRegion area = p.takeChangedArea(viewport, view);
            if (frame == 6) // a frame that changes nothing draws nothing
                EXPECT_TRUE(area.isEmpty());
            else
                EXPECT_FALSE(area.isEmpty());
            if (area != QRegion(viewport))
                ++partial;
            {
                QPainter painter(&kept);
                painter.setClipRegion(area);
                p.render(painter, viewport, view);
            }
            const QImage expected = whole(p, c.size, view);
            ASSERT_EQ(kept, expected);
        }
        EXPECT_GE(partial, 8); // most frames were redrawn in part
    }
}

TEST(FrameChanges, NothingChangedMeansNothingToDraw) {
    // A still movie, a stopped one and a paused one: the frame clock ticks on, nothing moves.
    swfw::Movie still(8, {100, 100}, 24);
    still.place({.depth = 1, .character = enginetest::square(still, 40, qRgb(9, 9, 9))});
    still.showFrame();
    swfw::Movie stops(8, {100, 100}, 24);
    const int sq = enginetest::square(stops, 40, qRgb(9, 9, 9));
    stops.place({.depth = 1, .character = sq});
    stops.doAction(swfw::Actions().stop());
    stops.showFrame();
    stops.place({.depth = 1, .move = true, .matrix = at(30, 30)});
    stops.showFrame();
    for (const swfw::Movie* m : {&still, &stops}) {
        engine::Player p(enginetest::load(*m), true);
        const QRect viewport(0, 0, 100, 100);
        engine::ViewOptions view;
        EXPECT_FALSE(p.takeChangedArea(viewport, view).isEmpty());
        const uint64_t count = p.changeCount();
        for (int i = 0; i < 10; ++i) {
            p.advance();
            EXPECT_TRUE(p.takeChangedArea(viewport, view).isEmpty());
        }
        EXPECT_EQ(p.changeCount(), count); // not even looked at again
        // The view is part of the picture: another zoom, viewport or quality draws it all.
        view.zoom = 0.5;
        EXPECT_EQ(p.takeChangedArea(viewport, view), QRegion(viewport));
        EXPECT_EQ(p.takeChangedArea(QRect(0, 0, 80, 60), view), QRegion(0, 0, 80, 60));
        view.quality = engine::Quality::Low;
        EXPECT_EQ(p.takeChangedArea(QRect(0, 0, 80, 60), view), QRegion(0, 0, 80, 60));
        EXPECT_TRUE(p.takeChangedArea(QRect(0, 0, 80, 60), view).isEmpty());
    }
}

TEST(FrameChanges, ScriptsThatMoveAClipMarkTheChange) {
    // A one-frame movie whose clip moves itself on every enterFrame: no frame is entered, only
    // the script's property setting says that something changed, and where.
    swfw::Movie m(8, {200, 100}, 24);
    const int sq = enginetest::square(m, 10, qRgb(200, 0, 0));
    swfw::Timeline body;
    body.place({.depth = 1, .character = sq});
    body.showFrame();
    const int sprite = m.defineSprite(body);
    swfw::Asm move;
    move.push({"", 0, "", 0}).op(swfw::op::GetProperty);
    move.push({7}).op(swfw::op::Add).op(swfw::op::SetProperty);
    m.place(
        {.depth = 1,
         .character = sprite,
         .matrix = at(10, 10),
         .name = QString("box"),
         .clipActions = {{.events = engine::swf::ClipEvent::EnterFrame, .code = move.bytes()}}});
    m.place({.depth = 2, .character = sq, .matrix = at(150, 70)});
    m.showFrame();
    engine::Player p(enginetest::load(m), true);
    const QRect viewport(0, 0, 200, 100);
    engine::ViewOptions view;
    view.quality = engine::Quality::Low;
    QImage kept = whole(p, viewport.size(), view);
    p.takeChangedArea(viewport, view);
    for (int i = 0; i < 4; ++i) {
        p.advance();
        const QRegion area = p.takeChangedArea(viewport, view);
        ASSERT_FALSE(area.isEmpty());
        EXPECT_FALSE(area.intersects(QRect(150, 70, 10, 10))); // the still square is left alone
        QPainter painter(&kept);
        painter.setClipRegion(area);
        p.render(painter, viewport, view);
        painter.end();
        ASSERT_EQ(kept, whole(p, viewport.size(), view));
    }
}

} // namespace

namespace {

TEST(FrameChanges, AnObjectMarkedAsChangedInItselfIsDrawnAgain) {
    // Text set, pixels written, lines drawn by a script: nothing the display list shows moved,
    // only the object knows. A shape is drawn again where it stands; a clip, which may hold
    // what a script drew into it, everywhere.
    swfw::Movie m(8, {200, 100}, 24);
    const int sq = enginetest::square(m, 10, qRgb(200, 0, 0));
    swfw::Timeline body;
    body.place({.depth = 1, .character = sq});
    body.showFrame();
    m.place({.depth = 1, .character = m.defineSprite(body), .matrix = at(10, 10)});
    m.place({.depth = 2, .character = sq, .matrix = at(150, 70)});
    m.showFrame();
    engine::Player p(enginetest::load(m));
    const QRect viewport(0, 0, 200, 100);
    const engine::ViewOptions view;
    p.takeChangedArea(viewport, view);
    engine::PlayerState& s = p.state();
    s.changes.mark(s.root->list.at(2));
    const QRegion shape = p.takeChangedArea(viewport, view);
    EXPECT_TRUE(shape.boundingRect().contains(QRect(150, 70, 10, 10)));
    EXPECT_FALSE(shape.intersects(QRect(10, 10, 10, 10)));
    s.changes.mark(s.root->list.at(1));
    EXPECT_EQ(p.takeChangedArea(viewport, view), QRegion(viewport));
    EXPECT_TRUE(p.takeChangedArea(viewport, view).isEmpty());
}

} // namespace

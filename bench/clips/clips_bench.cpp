// Clips moved and made by script: 1000 attached clips each moved by its onEnterFrame handler
// every frame of a 550 x 400 movie (the frame's scripts alone, and with the frame drawn), and
// 1000 clips attached and removed again by one script call.
#include "engine/engine.h"
#include "engine/script/machine.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "tests/support/script_asm.h"
#include "tests/support/swf_writer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

using swfw::Asm;
namespace op = swfw::op;

// Number of clips each attach loop creates and removes, and the per-iteration item count every
// benchmark here reports.
constexpr int kClips = 1000;

// for (i = 0; i < 1000; i++) { c = attachMovie("Ball", "b" + i, i); c._x = i % 550;
//   c._y = i % 400; c.onEnterFrame = move; }
Asm attachLoop(const char* prefix, int depthBase, bool moving) {
    // Builds the loop as stack code: the counter lives in script variable i and each new clip in
    // c. The clip's depth is depthBase + i and its name is prefix + i.
    Asm a;
    a.push({"i", 0}).op(op::SetVariable);
    a.label("top");
    // Less2 then Not jumps to done once i < 1000 is false, so i runs from 0 to 999.
    a.push({"i"}).op(op::GetVariable).push({kClips}).op(op::Less2).op(op::Not).ifTrue("done");
    // "c" is pushed first so it sits under the attachMovie result for the SetVariable below; the
    // depth goes below the name and "Ball".
    a.push({"c", "i"}).op(op::GetVariable).push({depthBase}).op(op::Add2);
    a.push({prefix, "i"}).op(op::GetVariable).op(op::Add2);
    // The three arguments lie under the object and method name, with "Ball" on top. For i = 7 this
    // calls attachMovie("Ball", "b7", 7) for the moving clips and attachMovie("Ball", "t7", 5007)
    // in churn.
    a.push({"Ball", 3, "this"}).op(op::GetVariable).push({"attachMovie"}).op(op::CallMethod);
    a.op(op::SetVariable);
    if (moving) {
        // Spreads the clips over the stage: for i = 600, _x is 600 % 550 = 50 and _y is 600 % 400
        // = 200.
        a.push({"c"}).op(op::GetVariable).push({"_x", "i"}).op(op::GetVariable);
        a.push({550}).op(op::Modulo).op(op::SetMember);
        a.push({"c"}).op(op::GetVariable).push({"_y", "i"}).op(op::GetVariable);
        a.push({400}).op(op::Modulo).op(op::SetMember);
        // Reads the variable move, which the frame defines before this loop's code runs, so each
        // clip gets the function as its handler.
        a.push({"c"}).op(op::GetVariable).push({"onEnterFrame", "move"}).op(op::GetVariable);
        a.op(op::SetMember);
    }
    a.push({"i", "i"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
    a.jump("top").label("done");
    return a;
}

// The movie: an exported 8 px square "Ball"; frame 1 defines move() and churn(), attaches the
// moving clips and stops.
std::shared_ptr<const engine::Movie> movie() {
    // The 550 x 400 stage matches the image the drawing benchmark renders into.
    swfw::Movie m(8, QSize(550, 400), 30);
    swfw::Shape s;
    const int f = s.addFill(swfw::FillStyle::solid(qRgb(200, 40, 40)));
    // 160 units across is the 8 px square: 20 units to a pixel.
    s.rectangle(QRect(0, 0, 160, 160), f);
    const int shape = m.defineShape(s);
    swfw::Timeline ball;
    ball.place({.depth = 1, .character = shape});
    ball.showFrame();
    const int ballId = m.defineSprite(ball);
    // Exporting the sprite under "Ball" is what lets attachMovie find it by that name.
    m.exportAssets({{ballId, QStringLiteral("Ball")}});

    // function move() { this._x = (this._x + 3) % 550; this._y = (this._y + 2) % 400; }
    Asm move;
    // Emits the same statement for each axis. The wrap keeps clips on stage: an _x of 549 becomes
    // (549 + 3) % 550 = 2.
    for (auto [prop, step, size] : {std::tuple{"_x", 3, 550}, std::tuple{"_y", 2, 400}}) {
        // this is pushed first as the SetMember target, then the property name, then this's
        // current value of it.
        move.push({"this"}).op(op::GetVariable).push({prop, "this"}).op(op::GetVariable);
        move.push({prop}).op(op::GetMember).push({step}).op(op::Add2).push({size});
        move.op(op::Modulo).op(op::SetMember);
    }
    // function churn() { attach 1000 at depths 5000..; remove them all }
    Asm churn = attachLoop("t", 5000, false);
    // Resets i so the removal loop walks the same 1000 names.
    churn.push({"i", 0}).op(op::SetVariable);
    churn.label("back");
    churn.push({"i"}).op(op::GetVariable).push({kClips}).op(op::Less2).op(op::Not);
    churn.ifTrue("out");
    // The 0 is removeMovieClip's argument count; this["t" + i] is the clip it is called on.
    churn.push({0, "this"}).op(op::GetVariable).push({"t", "i"}).op(op::GetVariable);
    churn.op(op::Add2).op(op::GetMember).push({"removeMovieClip"}).op(op::CallMethod);
    // Drops each call's return value so the stack stays balanced over 1000 iterations.
    churn.op(op::Pop);
    churn.push({"i", "i"}).op(op::GetVariable).op(op::Increment).op(op::SetVariable);
    churn.jump("back").label("out");

    Asm frame;
    frame.defineFunction("move", {}, move);
    frame.defineFunction("churn", {}, churn);
    frame.bytesRaw(attachLoop("b", 0, true).bytes(false));
    // Stopping on frame 1 means later advances only run the clips' onEnterFrame handlers instead
    // of replaying the frame's actions.
    frame.op(op::Stop);
    m.doAction(frame.bytes());
    m.showFrame();
    return engine::Movie::fromBytes(m.bytes());
}

struct Scene {
    // One advance runs frame 1's actions, so all 1000 moving clips exist before any timing starts.
    Scene() : player(movie(), true) { player.advance(); }
    engine::Player player;
};

void BM_OnEnterFrame1000_Scripts(benchmark::State& state) {
    Scene s;
    for (auto _ : state)
        s.player.advance();
    // Each iteration moves every one of the 1000 clips once.
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_OnEnterFrame1000_Scripts)->Unit(benchmark::kMillisecond);

void BM_OnEnterFrame1000_ScriptsAndDraw(benchmark::State& state) {
    Scene s;
    QImage out(550, 400, QImage::Format_ARGB32_Premultiplied);
    engine::ViewOptions view;
    for (auto _ : state) {
        s.player.advance();
        // The painter is built and destroyed inside the iteration, so each frame's painting is
        // ended before the next advance.
        QPainter p(&out);
        s.player.render(p, out.rect(), view);
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_OnEnterFrame1000_ScriptsAndDraw)->Unit(benchmark::kMillisecond);

void BM_AttachAndRemove1000(benchmark::State& state) {
    Scene s;
    // The machine and the interned churn name are looked up once, outside the timed loop.
    auto& m = s.player.state().stage().machine();
    engine::script::Object* root = s.player.state().root->object;
    const auto churn = m.name(u"churn");
    for (auto _ : state) {
        // Calls churn with the root clip as this, so attachMovie and the removals act on the
        // root's children.
        m.callMethod(engine::script::Value(root), churn, {});
        // Runs the actions queued during the call, so their cost falls in this iteration rather
        // than the next.
        s.player.state().runQueuedActions();
    }
    state.SetItemsProcessed(state.iterations() * kClips);
}
BENCHMARK(BM_AttachAndRemove1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Set before QGuiApplication is constructed, so the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

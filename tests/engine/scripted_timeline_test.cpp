// Scripts on the timeline: the order frame actions, init actions and clip events run in, what a
// removed clip still sees in its unload handler, and characters imported from another file.
#include "engine/swf/movie_data.h"
#include "engine_test_util.h"
#include "tests/support/script_asm.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using swfw::Asm;
using swfw::ClipActionDesc;
namespace op = swfw::op;
namespace ev = engine::swf::ClipEvent;

class Lines : public engine::ScriptOutput {
  public:
    void trace(const QString& line) override { lines << line; }
    void fsCommand(const QString& command, const QString& args) override {
        lines << QStringLiteral("fscommand %1 %2").arg(command, args);
    }
    QStringList lines;
};

QByteArray traceCode(const QString& text) {
    return Asm().trace(text).bytes();
}

// Plays `frames` frames (the first included) and returns what the scripts traced.
QStringList play(const std::shared_ptr<const engine::Movie>& movie, int frames) {
    Lines out;
    engine::ScriptSetup setup;
    setup.output = &out;
    engine::Player p(movie, true, setup);
    for (int i = 1; i < frames; ++i)
        p.advance();
    return out.lines;
}

QStringList play(const swfw::Movie& m, int frames) {
    return play(enginetest::load(m), frames);
}

TEST(ScriptedTimeline, FrameActionsAndClipEventsInOrder) {
    // The root: frame 1 traces, then places a sprite with handlers, then traces again; frame 3
    // removes the sprite. The sprite traces on each of its two frames.
    swfw::Movie m(8);
    swfw::Timeline sprite;
    sprite.doAction(traceCode("child 1"));
    sprite.showFrame();
    sprite.doAction(traceCode("child 2"));
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    m.doAction(traceCode("root 1a"));
    m.place({.depth = 1,
             .character = id,
             .name = QStringLiteral("kid"),
             .clipActions = {{ev::Load, 0, traceCode("load")},
                             {ev::EnterFrame, 0, traceCode("enterFrame")},
                             {ev::Unload, 0, traceCode("unload")},
                             {ev::Construct, 0, traceCode("construct")}}});
    m.doAction(traceCode("root 1b"));
    m.showFrame();
    m.doAction(traceCode("root 2"));
    m.showFrame();
    m.remove(1);
    m.doAction(Asm().trace("root 3").op(op::Stop).bytes());
    m.showFrame();
    const QStringList expected = {
        // The construct handler runs as the clip is made; its load event and first frame
        // follow the root's actions that came before it in the frame, and precede the later.
        "construct", "root 1a", "load", "child 1", "root 1b",
        // Newer clips run first, each with its enterFrame before its frame.
        "enterFrame", "child 2", "root 2",
        // The enterFrame queued for the removed clip is dropped; its unload runs.
        "unload", "root 3"};
    EXPECT_EQ(play(m, 5), expected);
}

TEST(ScriptedTimeline, ClipsMadeByScriptAreInitializedAfterTheRunningList) {
    // trace(this + ": " + what)
    auto says = [](const QString& what) {
        return Asm()
            .push({"this"})
            .op(op::GetVariable)
            .push({": " + what})
            .op(op::Add2)
            .op(op::Trace)
            .bytes();
    };
    swfw::Movie m(6);
    swfw::Timeline sprite;
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    m.doAction(Asm()
                   .trace("duplicating")
                   .push({"movie", "foo", 16384 + 10}) // source, name, depth as the file counts
                   .op(op::CloneSprite)
                   .trace("done")
                   .bytes());
    m.place({.depth = 1,
             .character = id,
             .name = QStringLiteral("movie"),
             .clipActions = {{ev::Initialize, 0, says("init")},
                             {ev::Construct, 0, says("construct")},
                             {ev::Load, 0, says("load")}}});
    m.showFrame();
    EXPECT_EQ(play(m, 1),
              QStringList({"_level0.movie: init", "_level0.movie: construct", "duplicating",
                           "_level0.foo: construct", "done", "_level0.foo: init",
                           "_level0.movie: load", "_level0.foo: load"}));
}

TEST(ScriptedTimeline, InitActionsRunOnceBeforeTheirFrame) {
    swfw::Movie m(8);
    swfw::Timeline sprite;
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    // Placed before the init actions in the frame, constructed after them.
    m.place({.depth = 1,
             .character = id,
             .clipActions = {{ev::Construct, 0,
                              Asm()
                                  .push({"_global"})
                                  .op(op::GetVariable)
                                  .push({"ready"})
                                  .op(op::GetMember)
                                  .op(op::Trace)
                                  .bytes()}}});
    m.doInitAction(id, Asm()
                           .push({"_global"})
                           .op(op::GetVariable)
                           .push({"ready", "set by init"})
                           .op(op::SetMember)
                           .trace("init")
                           .bytes());
    m.doAction(traceCode("frame 1"));
    m.showFrame();
    m.doAction(traceCode("frame 2"));
    m.showFrame();
    // Looping back to frame 1 runs its frame actions again but not its init actions.
    EXPECT_EQ(play(m, 3), QStringList({"init", "set by init", "frame 1", "frame 2", "frame 1"}));
}

// A clip the timeline places runs its initialize handlers at once, as a plain clip; its class,
// construct handlers and constructor wait until its frame's tags have run, init actions that
// follow it among them. Init actions run where they stand, in a sprite's frame too, and once
// for each sprite however many blocks name it.
TEST(ScriptedTimeline, PlacedClipsAreConstructedAfterTheirFramesInitActions) {
    // trace(this.__proto__ == holder[.ctor].prototype)
    auto protoIs = [](const QString& holder, const QString& ctor) {
        Asm a;
        a.push({"this"}).op(op::GetVariable).push({"__proto__"}).op(op::GetMember);
        a.push({holder}).op(op::GetVariable);
        if (!ctor.isEmpty())
            a.push({ctor}).op(op::GetMember);
        a.push({"prototype"}).op(op::GetMember).op(op::Equals2).op(op::Trace);
        return a;
    };
    swfw::Movie m(7);
    swfw::Timeline a, b, c;
    a.showFrame();
    c.showFrame();
    const int aId = m.defineSprite(a);
    const int cId = m.defineSprite(c);
    b.doInitAction(aId, traceCode("a again"));
    b.doInitAction(cId, traceCode("init c, from b"));
    b.showFrame();
    const int bId = m.defineSprite(b);
    m.exportAssets({{aId, QStringLiteral("A")}});
    m.doAction(traceCode("root"));
    // _global.A = function () { trace("ctor " + this); }; Object.registerClass("A", _global.A)
    Asm ctorBody;
    ctorBody.push({"ctor "}).push({"this"}).op(op::GetVariable).op(op::Add2).op(op::Trace);
    Asm initA;
    initA.push({"_global"}).op(op::GetVariable).push({"A"}).defineFunction("", {}, ctorBody);
    initA.op(op::SetMember);
    initA.push({"_global"}).op(op::GetVariable).push({"A"}).op(op::GetMember);
    initA.push({"A", 2, "Object"}).op(op::GetVariable).push({"registerClass"});
    initA.op(op::CallMethod).op(op::Pop).trace("init a");
    m.doInitAction(aId, initA.bytes());
    m.place({.depth = 1,
             .character = aId,
             .name = QStringLiteral("one"),
             .clipActions = {{ev::Initialize, 0, Asm().trace("initialize one").bytes()},
                             {ev::Initialize, 0, protoIs("MovieClip", "").bytes()},
                             {ev::Construct, 0, Asm().trace("construct one").bytes()},
                             {ev::Construct, 0, protoIs("_global", "A").bytes()}}});
    m.place({.depth = 2,
             .character = bId,
             .name = QStringLiteral("two"),
             .clipActions = {{ev::Initialize, 0, Asm().traceVar("_root.late").bytes()},
                             {ev::Construct, 0, Asm().traceVar("_root.late").bytes()},
                             {ev::Load, 0, traceCode("load two")}}});
    m.doInitAction(bId, Asm().set("late", "set late").trace("init b").bytes());
    m.showFrame();
    EXPECT_EQ(play(m, 1), QStringList({"init a", "initialize one", "true", "init c, from b",
                                       "undefined", "init b", "construct one", "true",
                                       "ctor _level0.one", "set late", "root", "load two"}));
}

// attachMovie's init object is on the clip before its class's constructor runs, over what the
// prototype holds, and still after the clip's first frame is placed.
TEST(ScriptedTimeline, AttachedClipsConstructorSeesTheInitObject) {
    for (const int version : {6, 7, 8}) {
        SCOPED_TRACE(version);
        swfw::Movie m(version);
        swfw::Timeline a;
        a.showFrame();
        const int aId = m.defineSprite(a);
        m.exportAssets({{aId, QStringLiteral("A")}});
        // _global.C = function () { trace(this.source); trace(this.extra); };
        // C.prototype.source = "proto"; Object.registerClass("A", C);
        Asm ctorBody;
        ctorBody.push({"this"}).op(op::GetVariable).push({"source"}).op(op::GetMember);
        ctorBody.op(op::Trace);
        ctorBody.push({"this"}).op(op::GetVariable).push({"extra"}).op(op::GetMember);
        ctorBody.op(op::Trace);
        Asm code;
        code.push({"_global"}).op(op::GetVariable).push({"C"}).defineFunction("", {}, ctorBody);
        code.op(op::SetMember);
        code.push({"_global"}).op(op::GetVariable).push({"C"}).op(op::GetMember);
        code.push({"prototype"}).op(op::GetMember).push({"source", "proto"}).op(op::SetMember);
        code.push({"_global"}).op(op::GetVariable).push({"C"}).op(op::GetMember);
        code.push({"A", 2, "Object"}).op(op::GetVariable).push({"registerClass"});
        code.op(op::CallMethod).op(op::Pop);
        // attachMovie("A", "a", 1, {source: "init", extra: 2}); trace(a.source);
        code.push({"source", "init", "extra", 2, 2}).op(op::InitObject);
        code.push({1, "a", "A", 4, "attachMovie"}).op(op::CallFunction).op(op::Pop);
        code.push({"a"}).op(op::GetVariable).push({"source"}).op(op::GetMember).op(op::Trace);
        m.doAction(code.bytes());
        m.showFrame();
        EXPECT_EQ(play(m, 1), QStringList({"init", "2", "init"}));
    }
}

// A sprite whose header counts no frames reports none loaded and none in all; one with frames
// reports them.
TEST(ScriptedTimeline, SpriteDeclaringNoFramesReportsNone) {
    struct Case {
        int showFrames;
        QStringList lines;
    };
    for (const Case& k : {Case{0, {"0", "0"}}, Case{1, {"1", "1"}}, Case{3, {"3", "3"}}}) {
        SCOPED_TRACE(k.showFrames);
        swfw::Movie m(6);
        swfw::Timeline sprite;
        for (int i = 0; i < k.showFrames; ++i)
            sprite.showFrame();
        const int id = m.defineSprite(sprite);
        m.place({.depth = 1, .character = id, .name = QStringLiteral("s")});
        m.doAction(Asm()
                       .push({"s"})
                       .op(op::GetVariable)
                       .push({"_totalframes"})
                       .op(op::GetMember)
                       .op(op::Trace)
                       .push({"s"})
                       .op(op::GetVariable)
                       .push({"_framesloaded"})
                       .op(op::GetMember)
                       .op(op::Trace)
                       .bytes());
        m.showFrame();
        EXPECT_EQ(play(m, 1), k.lines);
    }
}

TEST(ScriptedTimeline, UnloadHandlersSeeTheClipWhereItWas) {
    swfw::Movie m(8);
    // a = createEmptyMovieClip("a", 3); a.onUnload = function () { trace(this + " " +
    // this.getDepth()); }; a.removeMovieClip(); trace(typeof a + " " + a.getDepth());
    Asm body;
    body.push({"this"})
        .op(op::GetVariable)
        .push({" "})
        .op(op::Add2)
        .push({0, "this"})
        .op(op::GetVariable)
        .push({"getDepth"})
        .op(op::CallMethod)
        .op(op::Add2)
        .op(op::Trace);
    Asm a;
    a.push({"a", 3, "a", 2, "_root"})
        .op(op::GetVariable)
        .push({"createEmptyMovieClip"})
        .op(op::CallMethod)
        .op(op::SetVariable)
        .push({"a"})
        .op(op::GetVariable)
        .push({"onUnload"})
        .defineFunction("", {}, body)
        .op(op::SetMember)
        .push({0, "a"})
        .op(op::GetVariable)
        .push({"removeMovieClip"})
        .op(op::CallMethod)
        .op(op::Pop)
        .push({0, "a"})
        .op(op::GetVariable)
        .push({"getDepth"})
        .op(op::CallMethod)
        .op(op::Trace);
    m.doAction(a.bytes());
    m.showFrame();
    m.doAction(Asm()
                   .push({"_root"})
                   .op(op::GetVariable)
                   .push({"a"})
                   .op(op::GetMember)
                   .op(op::Trace)
                   .bytes());
    m.showFrame();
    // Parked at -32769 - depth while its handler is due; a frame later the variable holds a
    // clip that is gone, which reads as the empty string.
    EXPECT_EQ(play(m, 2), QStringList({"-32772", "_level0.a -32772", ""}));
}

// An onUnload of any value but undefined, on the prototype too, keeps a removed clip where
// scripts find it until its unload has run, even while another clip of the same depth waits.
TEST(ScriptedTimeline, RemovedClipsWaitForAnyUnloadValue) {
    swfw::Movie m(7);
    auto setProtoUnload = [](Asm& a, const Asm* fn, int number) {
        a.push({"MovieClip"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember);
        if (fn)
            a.push({"onUnload"}).defineFunction("", {}, *fn);
        else
            a.push({"onUnload", number});
        a.op(op::SetMember);
    };
    auto makeAndRemove = [](Asm& a, const QString& name) {
        a.push({0, name, 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::Pop);
        a.push({0, name}).op(op::GetVariable).push({"removeMovieClip"});
        a.op(op::CallMethod).op(op::Pop);
    };
    const Asm says =
        Asm().push({"unload "}).push({"this"}).op(op::GetVariable).op(op::Add2).op(op::Trace);
    Asm a;
    setProtoUnload(a, &says, 0);
    makeAndRemove(a, "a");
    setProtoUnload(a, nullptr, 42);
    makeAndRemove(a, "c");
    a.push({"MovieClip"}).op(op::GetVariable).push({"prototype"}).op(op::GetMember);
    a.push({"onUnload"}).op(op::Delete).op(op::Pop);
    makeAndRemove(a, "b");
    a.traceVar("a").traceVar("c").traceVar("b");
    m.doAction(a.bytes());
    m.showFrame();
    m.showFrame();
    // The handler is looked up when the unload runs: deleted by then, nothing is called.
    EXPECT_EQ(play(m, 2), QStringList({"_level0.a", "_level0.c", "undefined"}));
}

// A clip swapDepths has moved, and the one it changed places with, no longer follow the
// timeline's moves at the depths they now hold; an untouched clip still does.
TEST(ScriptedTimeline, SwappedClipsIgnoreTheTimelinesMoves) {
    swfw::Movie m(7);
    swfw::Timeline sprite;
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i)
        m.place({.depth = i + 1,
                 .character = id,
                 .matrix = QTransform::fromTranslate(20 * (i + 1), 0),
                 .name = QString::fromLatin1(names[i])});
    Asm swap;
    swap.push({"b"}).op(op::GetVariable).push({1, "a"}).op(op::GetVariable);
    swap.push({"swapDepths"}).op(op::CallMethod);
    swap.op(op::Pop);
    m.doAction(swap.bytes());
    m.showFrame();
    for (int i = 0; i < 3; ++i)
        m.place({.depth = i + 1, .move = true, .matrix = QTransform::fromTranslate(400, 0)});
    m.doAction(Asm().traceVar("a._x").traceVar("b._x").traceVar("c._x").bytes());
    m.showFrame();
    const QStringList shown = play(m, 2);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].toDouble() * 2, shown[1].toDouble());  // where they were placed
    EXPECT_EQ(shown[2].toDouble(), shown[0].toDouble() * 20); // moved by the timeline
}

// A clip's load event comes before those of the clips its first frame holds, and clips that a
// button's state shows run their frames and enterFrame events as any other clip.
TEST(ScriptedTimeline, NestedClipsLoadParentFirstAndButtonsClipsRun) {
    swfw::Movie m(7);
    swfw::Timeline inner;
    Asm named;
    named.push({"this"}).op(op::GetVariable).push({"_name"}).op(op::GetMember).op(op::Trace);
    Asm onEnter;
    onEnter.push({"this"}).op(op::GetVariable).push({"onEnterFrame"});
    onEnter.defineFunction("", {}, named).op(op::SetMember);
    inner.doAction(onEnter.bytes());
    inner.showFrame();
    const int innerId = m.defineSprite(inner);
    swfw::Timeline outer;
    outer.place({.depth = 1,
                 .character = innerId,
                 .name = QStringLiteral("child"),
                 .clipActions = {{ev::Load, 0, traceCode("child load")}}});
    outer.showFrame();
    const int outerId = m.defineSprite(outer);
    const int button = m.defineButton2(innerId, {});
    m.place({.depth = 1,
             .character = outerId,
             .name = QStringLiteral("parent"),
             .clipActions = {{ev::Load, 0, traceCode("parent load")}}});
    m.place({.depth = 2, .character = button, .name = QStringLiteral("b")});
    m.showFrame();
    m.showFrame();
    // The button's clip is the newest: its enterFrame comes first.
    EXPECT_EQ(play(m, 2), QStringList({"parent load", "child load", "instance1", "child"}));
}

// Removing a button removes the clips its state shows: they run no more, and a script that
// holds one sees a clip that has left.
TEST(ScriptedTimeline, ClipsInARemovedButtonLeaveWithIt) {
    swfw::Movie m(7);
    swfw::Timeline inner;
    Asm onEnter;
    onEnter.push({"_root"}).op(op::GetVariable).push({"kept", "this"}).op(op::GetVariable);
    onEnter.op(op::SetMember);
    onEnter.push({"this"}).op(op::GetVariable).push({"onEnterFrame"});
    onEnter.defineFunction("", {}, Asm().trace("enterFrame")).op(op::SetMember);
    inner.doAction(onEnter.bytes());
    inner.showFrame();
    const int button = m.defineButton2(m.defineSprite(inner), {});
    m.place({.depth = 1, .character = button, .name = QStringLiteral("b")});
    m.showFrame();
    m.showFrame();
    m.remove(1);
    Asm after;
    after.push({"kept"}).op(op::GetVariable).push({"_name"}).op(op::GetMember).op(op::Trace);
    after.traceVar("kept").op(op::Stop);
    m.doAction(after.bytes());
    m.showFrame();
    EXPECT_EQ(play(m, 4), QStringList({"enterFrame", "undefined", ""}));
}

// The path before a variable's colon may step through variables holding any object, ".."
// leads from a clip to its parent, and a step is at most 127 characters: the rest of a
// longer name is the next step.
TEST(ScriptedTimeline, VariablePathsStepThroughObjects) {
    const QString n127 = QString(127, u'n');
    const QString n128 = n127 + u'H';
    struct Case {
        QString path;
        const char* trace;
    } cases[] = {
        {"o/clip/..:v", "root"},      {"o/clip:_name", "foo"}, {"o/w:x", "7"},
        {"o/nothing:x", "undefined"}, {n127 + ":yo", "1"},     {n128 + ":yo", "42"},
        {"/o/clip/..:v", "root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        swfw::Movie m(7);
        Asm a;
        a.set("v", "root").push({"o", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"o"}).op(op::GetVariable).push({"clip", 1, "foo", 2, "createEmptyMovieClip"});
        a.op(op::CallFunction).op(op::SetMember);
        a.push({"o"}).op(op::GetVariable).push({"w", "x", 7, 1}).op(op::InitObject);
        a.op(op::SetMember);
        a.push({"c", 2, n127, 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::SetVariable);
        a.push({"c"}).op(op::GetVariable).push({"yo", 1}).op(op::SetMember);
        a.push({"c"}).op(op::GetVariable).push({"H", "yo", 42, 1}).op(op::InitObject);
        a.op(op::SetMember);
        a.traceVar(c.path);
        m.doAction(a.bytes());
        m.showFrame();
        EXPECT_EQ(play(m, 1), QStringList({c.trace}));
    }
}

// Inside `with (clip)` a variable's relative path starts from that clip, and from the
// timeline when the clip has nothing of that name.
TEST(ScriptedTimeline, VariablePathsStartFromWithClips) {
    swfw::Movie m(6);
    Asm a;
    a.push({0, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::Pop);
    a.push({0, "a", 2, "a"}).op(op::GetVariable).push({"createEmptyMovieClip"});
    a.op(op::CallMethod).op(op::Pop);
    a.push({1, "b", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::Pop);
    a.push({"a"}).op(op::GetVariable).push({"x", 1}).op(op::SetMember);
    a.push({"a"}).op(op::GetVariable).push({"a"}).op(op::GetMember).push({"x", 2});
    a.op(op::SetMember);
    a.push({"b"}).op(op::GetVariable).push({"x", 3}).op(op::SetMember);
    Asm body;
    body.traceVar("a:x").traceVar("b:x").traceVar("/a:x");
    a.push({"a"}).op(op::GetVariable).with(body);
    a.traceVar("a:x");
    m.doAction(a.bytes());
    m.showFrame();
    EXPECT_EQ(play(m, 1), QStringList({"2", "3", "1", "1"}));
}

// How GetVariable and SetVariable read "path:name" and "path.name": the last colon or dot
// ends the path; slashes, dots and colons may be mixed in the path, but after a slash or ".."
// a dot belongs to the next name; a step names a child clip before a variable; a delimiter out
// of place, an empty path or an empty name finds nothing.
TEST(ScriptedTimeline, VariablePathDelimiters) {
    struct Case {
        const char* name;
        const char* trace;
    } cases[] = {
        {"a.v", "1"},
        {"a:v", "1"},
        {"a/a.v", "2"},
        {"a.a:v", "2"},
        {"a:a:v", "2"},
        {"a/a/a:v", "3"},
        {"::a.v", "1"},
        {"a..v", "1"},
        {"a/.v", "1"},
        {"a/:v", "1"},
        {"a/..:v", "r"},
        {"a:..:v", "r"},
        {"a/a/..:v", "1"},
        {"/.v", "r"},
        {"/a/a:v", "2"},
        {"a/..c:v", "c"},
        {"a/b.c:v", "bc"},
        {"a/b.c.v", "bc"},
        {"a/../v", "undefined"},
        {"a...v", "undefined"},
        {"a/a.:v", "undefined"},
        {"a//a:v", "undefined"},
        {"a/::v", "undefined"},
        {":v", "undefined"},
        {"a.", "undefined"},
        {"a:", "undefined"},
        {"../:v", "undefined"},
        {"a", "[object Object]"},
        {"a/a", "_level0.a.a"},
        {"a/a/", "_level0.a.a"},
        {"a/a:_flash0", "_level0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swfw::Movie m(6);
        Asm a;
        a.set("v", "r");
        a.push({"c1", 0, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction);
        a.op(op::SetVariable);
        const char* made[][3] = {
            {"c2", "a", "c1"}, {"c3", "a", "c2"}, {"d1", "..c", "c1"}, {"d2", "b.c", "c1"}};
        int depth = 0;
        for (const auto& [var, name, parent] : made) {
            a.push({var, depth++, name, 2, parent}).op(op::GetVariable);
            a.push({"createEmptyMovieClip"}).op(op::CallMethod).op(op::SetVariable);
        }
        const char* values[][2] = {
            {"c1", "1"}, {"c2", "2"}, {"c3", "3"}, {"d1", "c"}, {"d2", "bc"}};
        for (const auto& [var, v] : values)
            a.push({var}).op(op::GetVariable).push({"v", v}).op(op::SetMember);
        // A variable of the root with the name of its child clip.
        a.push({"a", "v", "obj", 1}).op(op::InitObject).op(op::SetVariable);
        a.traceVar(c.name);
        m.doAction(a.bytes());
        m.showFrame();
        EXPECT_EQ(play(m, 1), QStringList({c.trace}));
    }
}

// SetVariable finds the object to set on as GetVariable does.
TEST(ScriptedTimeline, SetVariableTakesTheSamePaths) {
    swfw::Movie m(6);
    Asm a;
    a.push({"c1", 0, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::SetVariable);
    a.push({"c2", 0, "a", 2, "c1"}).op(op::GetVariable).push({"createEmptyMovieClip"});
    a.op(op::CallMethod).op(op::SetVariable);
    a.push({":a.w", 1}).op(op::SetVariable);  // on c1
    a.push({"a/a.w", 2}).op(op::SetVariable); // on c2
    a.push({"a...w", 3}).op(op::SetVariable); // nowhere
    a.push({"a.", 4}).op(op::SetVariable);    // nowhere
    a.traceVar("c1.w").traceVar("c2.w").traceVar("a..w").traceVar("a...w");
    m.doAction(a.bytes());
    m.showFrame();
    EXPECT_EQ(play(m, 1), QStringList({"1", "2", "1", "undefined"}));
}

// SetTarget2 reads a string as a variable's path is read; a clip value goes by its path, so
// the first clip of its name answers; any other object goes by its string. A target that is not
// there leaves the timeline's own.
TEST(ScriptedTimeline, SetTarget2ReadsPathsAsVariablesDo) {
    struct Case {
        const char* value; // the target is this root variable's value
        const char* path;  // or, when there is none, this string
        const char* target;
        const char* x;
    } cases[] = {
        {"", "a.b", "/a/b", "b"}, {"", "::a:b", "/a/b", "b"}, {"", "a/b/..", "/a", "1"},
        {"", "a..", "/", "r"},    {"", "a/b.", "/", "r"},     {"", "a//b", "/", "r"},
        {"", ".:a", "/", "r"},    {"second", "", "/a", "1"},  {"obj", "", "/a/b", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        SCOPED_TRACE(c.value);
        swfw::Movie m(6);
        Asm a;
        a.push({"c1", 0, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction);
        a.op(op::SetVariable);
        a.push({0, "b", 2, "c1"}).op(op::GetVariable).push({"createEmptyMovieClip"});
        a.op(op::CallMethod).op(op::Pop);
        // A second clip called "a", above the first.
        a.push({"second", 1, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction);
        a.op(op::SetVariable);
        a.set("x", "r").set("c1/b:x", "b");
        a.push({"c1"}).op(op::GetVariable).push({"x", "1"}).op(op::SetMember);
        a.push({"second"}).op(op::GetVariable).push({"x", "2"}).op(op::SetMember);
        Asm toString;
        toString.push({"a/b"}).op(op::Return);
        a.push({"obj", 0}).op(op::InitObject).op(op::SetVariable);
        a.push({"obj"}).op(op::GetVariable).push({"toString"});
        a.defineFunction("", {}, toString).op(op::SetMember);
        if (*c.value)
            a.push({c.value}).op(op::GetVariable);
        else
            a.push({c.path});
        a.op(op::SetTarget2).traceVar("_target").traceVar("x").setTarget("");
        m.doAction(a.bytes());
        m.showFrame();
        EXPECT_EQ(play(m, 1), QStringList({c.target, c.x}));
    }
}

// A target path is read as a variable's path; "this" is no step of it, _flashN is _levelN,
// dots after a level are passed over, and a path ending at a number is no target (the player
// says so). After SetTarget names nothing the current clip has no properties, while variables
// still come from the list's own timeline.
TEST(ScriptedTimeline, TargetPathsAndLostTargets) {
    struct Case {
        const char* path;
        const char* x; // _x of the target after SetTarget (traced)
        const char* v; // the variable v there
        bool warned;
    } cases[] = {
        {"a", "2", "in a", false},
        {"_flash0/a", "2", "in a", false},
        {"_level0..", "0", "root", false},
        {"_level0..:/", "0", "root", false},
        {"this", "undefined", "root", false},
        {"//", "undefined", "root", false},
        {"a/..", "0", "root", false},
        {"a:n", "undefined", "root", true},
        {"n", "undefined", "root", true},
        {":n", "undefined", "root", true},
    };
    const QString warning = QStringLiteral("Parameters of primitive types are no longer "
                                           "coerced into the required type - Object.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        swfw::Movie m(6);
        Asm a;
        a.set("v", "root").set("n", 5);
        a.push({"c", 0, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::SetVariable);
        a.push({"c"}).op(op::GetVariable).push({"_x", 2}).op(op::SetMember);
        a.push({"c"}).op(op::GetVariable).push({"v", "in a"}).op(op::SetMember);
        a.push({"c"}).op(op::GetVariable).push({"n", 7}).op(op::SetMember);
        a.setTarget(c.path);
        a.push({"", 0}).op(op::GetProperty).op(op::Trace).traceVar("v").setTarget("");
        m.doAction(a.bytes());
        m.showFrame();
        QStringList want = {c.x, c.v};
        if (c.warned)
            want.prepend(warning);
        EXPECT_EQ(play(m, 1), want);
    }
}

// A target that leaves while SetTarget still names it gives way for variables: to the clip
// made again at its path, or else to the root.
TEST(ScriptedTimeline, ARemovedTargetGivesWayToItsSuccessorOrTheRoot) {
    struct Case {
        const char* again; // the clip made after the target left, or none
        const char* v;     // what v reads then
        const char* w;     // where an assignment to w lands ("a" or the root's)
    } cases[] = {
        {"a", "again", "a"},
        {"b", "root", "root"},
        {"", "root", "root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.again);
        swfw::Movie m(6);
        Asm a;
        a.set("v", "root");
        a.push({"c", 0, "a", 2, "createEmptyMovieClip"}).op(op::CallFunction).op(op::SetVariable);
        a.push({"c"}).op(op::GetVariable).push({"v", "in a"}).op(op::SetMember);
        a.setTarget("a");
        a.traceVar("v");
        a.push({"_root"}).op(op::GetVariable).push({"a"}).op(op::GetMember);
        a.op(op::RemoveSprite);
        if (*c.again) {
            a.push({"d", 0, c.again, 2, "createEmptyMovieClip"})
                .op(op::CallFunction)
                .op(op::SetVariable);
            a.push({"d"}).op(op::GetVariable).push({"v", "again"}).op(op::SetMember);
        }
        a.traceVar("v").set("w", "set");
        a.setTarget("");
        a.push({"_root"}).op(op::GetVariable).push({"a"}).op(op::GetMember).push({"w"});
        a.op(op::GetMember).op(op::Trace);
        a.traceVar("w");
        m.doAction(a.bytes());
        m.showFrame();
        const bool inA = QLatin1String(c.w) == QLatin1String("a");
        const QStringList want = {"in a", c.v, inA ? "set" : "undefined",
                                  inA ? "undefined" : "set"};
        EXPECT_EQ(play(m, 1), want);
    }
}

TEST(ScriptedTimeline, QuitAndUrlReachTheOutput) {
    swfw::Movie m(6);
    m.doAction(Asm()
                   .getUrl("FSCommand:quit", "")
                   .push({"_url"})
                   .op(op::GetVariable)
                   .op(op::Trace)
                   .bytes());
    m.showFrame();
    Lines out;
    engine::ScriptSetup setup;
    setup.output = &out;
    setup.url = QStringLiteral("file:///games/intro.swf");
    engine::Player p(enginetest::load(m), true, setup);
    EXPECT_EQ(out.lines, QStringList({"fscommand quit ", "file:///games/intro.swf"}));
    EXPECT_DOUBLE_EQ(p.clock(), 0);
    p.advance();
    EXPECT_DOUBLE_EQ(p.clock(), 1000.0 / 24);
}

TEST(ScriptedTimeline, ImportedSpritesRunFromTheirOwnMovie) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The library: SWF 5, so "Lib" and "lib" are one name in its code; its sprite places its own
    // shape (id 1 there) and traces from its first frame.
    swfw::Movie lib(5);
    const int shape = enginetest::square(lib, 4, qRgb(0, 0, 255));
    swfw::Timeline inside;
    inside.place({.depth = 1, .character = shape});
    inside.doAction(Asm(5).set("Lib", 5).push({"lib"}).op(op::GetVariable).op(op::Trace).bytes());
    inside.showFrame();
    const int exported = lib.defineSprite(inside);
    lib.exportAssets({{exported, QStringLiteral("widget")}});
    lib.showFrame();
    ASSERT_TRUE(lib.save(dir.filePath("lib.swf")));

    swfw::Movie main(8);
    swfw::BitWriter imp;
    imp.cString("lib.swf");
    imp.u16(1);
    imp.u16(7); // the id the main movie gives the sprite
    imp.cString("widget");
    main.addTag(57, imp.data());
    main.place({.depth = 1, .character = 7, .name = QStringLiteral("w")});
    main.doAction(Asm()
                      .push({"w"})
                      .op(op::GetVariable)
                      .push({"_width"})
                      .op(op::GetMember)
                      .op(op::Trace)
                      .bytes());
    main.showFrame();
    ASSERT_TRUE(main.save(dir.filePath("main.swf")));

    EXPECT_EQ(play(engine::Movie::fromFile(dir.filePath("main.swf")), 1), QStringList({"5", "4"}));
    // Without the folder the import stays out, and the placement with it.
    const auto alone = engine::Movie::fromBytes(main.bytes());
    EXPECT_FALSE(alone->data().character(7));
    EXPECT_EQ(play(alone, 1), QStringList({"undefined"}));
}

} // namespace

// The clip properties newer players brought (blendMode, _lockroot, cacheAsBitmap, stored
// values) and the answers of empty clips.
#include "engine/script/machine.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine_test_util.h"

#include <gtest/gtest.h>

namespace {

using engine::script::Machine;
using engine::script::Object;
using engine::script::Value;

// Builds a one-frame movie of the given version, then makes two empty clips by script at depth 1:
// a under the root and b under a. Each test reaches the properties through the machine's get and
// set, as a script would.
struct Clips {
    explicit Clips(int version = 8) {
        swfw::Movie m(version);
        m.showFrame();
        player = std::make_unique<engine::Player>(enginetest::load(m), false);
        a = make(root(), u"a", 1);
        b = make(a, u"b", 1);
    }
    Machine& vm() { return player->state().stage().machine(); }
    Object* root() { return player->state().root->object; }
    Object* make(Object* parent, const char16_t* name, int depth) {
        const Value args[] = {Value(QString::fromUtf16(name)), Value(depth)};
        // Calls createEmptyMovieClip on parent with the name and depth, and keeps the object it
        // answers.
        return vm().callMethod(Value(parent), vm().name(u"createEmptyMovieClip"), args).asObject();
    }
    Value get(Object* o, const char16_t* n) { return vm().get(o, vm().name(n)); }
    void set(Object* o, const char16_t* n, const Value& v) { vm().set(o, vm().name(n), v); }
    QString text(const Value& v) { return vm().toString(v).text(); }

    std::unique_ptr<engine::Player> player;
    Object *a = nullptr, *b = nullptr;
};

TEST(ClipProperties, BlendModeByNameOrNumber) {
    struct Case {
        Value set;
        const char* expect;
    };
    Clips s;
    // The cases run in order on one clip, so each reading follows the one before it: 259 and 3.5
    // read as multiply just as 3 does, and the last two cases expect the same text that true left
    // behind.
    const Case cases[] = {
        {Value(QStringLiteral("layer")), "layer"},
        {Value::null(), "normal"},
        {Value(3), "multiply"},
        {Value(256 + 3), "multiply"},
        {Value(3.5), "multiply"},
        {Value(14), "hardlight"},
        {Value(), "normal"},
        {Value(true), "invert"},
        {Value(QStringLiteral("lAyEr")), "invert"},
        {Value(-1), "invert"},
    };
    EXPECT_EQ(s.text(s.get(s.a, u"blendMode")), "normal");
    for (const Case& c : cases) {
        SCOPED_TRACE(s.text(c.set).toStdString());
        s.set(s.a, u"blendMode", c.set);
        EXPECT_EQ(s.text(s.get(s.a, u"blendMode")), c.expect);
    }
    Clips old(7); // a newer player's property: absent for older movies
    EXPECT_TRUE(old.get(old.a, u"blendMode").isUndefined());
}

TEST(ClipProperties, LockRootMakesTheNearestLockedClipTheRoot) {
    Clips s;
    // Before anything is locked, _root seen from b is the movie's root.
    EXPECT_EQ(s.get(s.b, u"_root").asObject(), s.root());
    EXPECT_EQ(s.text(s.get(s.a, u"_lockroot")), "false");
    // Locking a makes a the _root seen from its child b. Locking b as well makes b its own _root,
    // so the nearest locked clip wins, while the real root still answers itself.
    s.set(s.a, u"_lockroot", Value(true));
    EXPECT_EQ(s.get(s.b, u"_root").asObject(), s.a);
    s.set(s.b, u"_lockroot", Value(true));
    EXPECT_EQ(s.get(s.b, u"_root").asObject(), s.b);
    EXPECT_EQ(s.get(s.root(), u"_root").asObject(), s.root());
}

TEST(ClipProperties, DefaultsAndStoredValues) {
    Clips s;
    EXPECT_EQ(s.text(s.get(s.a, u"enabled")), "true");
    EXPECT_EQ(s.text(s.get(s.a, u"useHandCursor")), "true");
    EXPECT_EQ(s.text(s.get(s.a, u"cacheAsBitmap")), "false");
    s.set(s.a, u"cacheAsBitmap", Value(1));
    EXPECT_EQ(s.text(s.get(s.a, u"cacheAsBitmap")), "true");
    EXPECT_TRUE(s.get(s.a, u"scrollRect").isUndefined());
    Object* rect = s.vm().newObject();
    s.set(s.a, u"scrollRect", Value(rect));
    // A collection runs between storing and reading, so the pointer comparison shows that the
    // object survived through the clip's stored value.
    s.vm().collect();
    EXPECT_EQ(s.get(s.a, u"scrollRect").asObject(), rect); // kept alive by the clip
    // The value is stored per clip: b, a's child, does not inherit it.
    EXPECT_TRUE(s.get(s.b, u"scrollRect").isUndefined());
    // An empty clip has loaded nothing, and its bounds in its own space sit one twip further.
    const Value none[] = {Value(s.a)};
    // getBytesTotal, called with no arguments, answers 0.
    EXPECT_EQ(s.text(s.vm().callMethod(Value(s.a), s.vm().name(u"getBytesTotal"), {})), "0");
    // Passing a itself as the target asks for the bounds in a's own space.
    const Value own = s.vm().callMethod(Value(s.a), s.vm().name(u"getBounds"), none);
    EXPECT_EQ(s.text(s.get(own.asObject(), u"xMin")), "6710886.4");
    const Value other[] = {Value(s.root())};
    // With the root as the target, the same empty bounds are carried into root space and read one
    // twip (0.05 px) lower.
    const Value theirs = s.vm().callMethod(Value(s.a), s.vm().name(u"getBounds"), other);
    EXPECT_EQ(s.text(s.get(theirs.asObject(), u"xMin")), "6710886.35");
}

TEST(ClipProperties, AlphaIsKeptInSteps256th) {
    Clips s;
    // _alpha is kept as a count of 1/256 steps, cut toward zero. 60 is 153.6 steps, kept as 153
    // and read as 153 × 100 / 256 = 59.765625. 100.2 is 256.5 steps and reads 100. 0.3 is 0.768
    // steps and reads 0. -12800 is exactly -32768 steps.
    const struct {
        double set;
        const char* read;
    } cases[] = {{60, "59.765625"}, {50, "50"}, {-12800, "-12800"}, {100.2, "100"}, {0.3, "0"}};
    for (const auto& k : cases) {
        s.set(s.a, u"_alpha", Value(k.set));
        EXPECT_EQ(s.text(s.get(s.a, u"_alpha")), k.read) << k.set;
    }
}

// Runs once for a version 6 movie and once for a version 8 movie, so the name lookup is checked on
// both sides of the case-folding change.
TEST(ClipProperties, ChildrenByNameFollowEveryChange) {
    for (int version : {6, 8}) {
        SCOPED_TRACE(version);
        Clips s(version);
        Object* root = s.root();
        auto named = [&](const char16_t* n) { return s.get(root, n).asObject(); };
        Object* x5 = s.make(root, u"x", 5);
        EXPECT_EQ(named(u"x"), x5);
        EXPECT_EQ(named(u"X") == x5, version < 7); // names fold case before version 7
        Object* x3 = s.make(root, u"x", 3);        // the lower depth answers for a repeated name
        EXPECT_EQ(named(u"x"), x3);
        // Once the lower clip is gone, the name falls back to the clip at depth 5.
        s.vm().callMethod(Value(x3), s.vm().name(u"removeMovieClip"), {});
        EXPECT_EQ(named(u"x"), x5);
        // Renaming x5 moves its entry from "x" to "y", so the old name finds nothing.
        s.set(x5, u"_name", Value(QStringLiteral("y")));
        EXPECT_FALSE(named(u"x"));
        EXPECT_EQ(named(u"y"), x5);
        const Value depth[] = {Value(9)};
        // Moving to the empty depth 9 keeps the lookup by name pointing at the same clip.
        s.vm().callMethod(Value(x5), s.vm().name(u"swapDepths"), depth);
        EXPECT_EQ(named(u"y"), x5);
        Object* y2 = s.make(root, u"y", 9); // replaces the clip at that depth
        EXPECT_EQ(named(u"y"), y2);
        // Removing y2 leaves no "y" at all, because x5 was replaced when y2 took depth 9.
        s.vm().callMethod(Value(y2), s.vm().name(u"removeMovieClip"), {});
        EXPECT_FALSE(named(u"y"));
    }
}

// A button that the timeline places at depth 3 under the name "b" is reached by script as a
// property of the root.
TEST(ClipProperties, ButtonsAreScriptObjects) {
    swfw::Movie m(8);
    const int button = m.defineButton2(enginetest::square(m, 10, qRgb(0, 0, 255)), {});
    m.place({.depth = 3,
             .character = button,
             .matrix = QTransform::fromTranslate(100, 60),
             .name = QStringLiteral("b")});
    m.showFrame();
    engine::Player player(enginetest::load(m), false);
    Machine& vm = player.state().stage().machine();
    Object* root = player.state().root->object;
    Object* b = vm.get(root, vm.name(u"b")).asObject();
    ASSERT_TRUE(b);
    EXPECT_EQ(vm.typeOf(Value(b)), "object");
    // The place matrix is in twips, so a translation of 100 reads as _x 5 px; the 10 px square
    // gives _width 10.
    EXPECT_EQ(vm.toString(vm.get(b, vm.name(u"_x"))).text(), "5");
    EXPECT_EQ(vm.toString(vm.get(b, vm.name(u"_width"))).text(), "10");
    // Timeline depth 3 reads back as 3 − 16384 = -16381.
    EXPECT_EQ(vm.toString(vm.callMethod(Value(b), vm.name(u"getDepth"), {})).text(), "-16381");
    EXPECT_EQ(vm.toString(vm.get(b, vm.name(u"enabled"))).text(), "true");
    EXPECT_EQ(vm.toString(vm.get(b, vm.name(u"useHandCursor"))).text(), "true");
    EXPECT_TRUE(vm.get(b, vm.name(u"gotoAndPlay")).isUndefined()); // no clip methods
    Object* buttonClass = vm.get(vm.global(), vm.name(u"Button")).asObject();
    ASSERT_TRUE(buttonClass);
    // The button's __proto__ is the prototype of the global Button class.
    EXPECT_EQ(vm.get(Value(b), vm.name(u"__proto__")).asObject(),
              vm.get(buttonClass, vm.name(u"prototype")).asObject());
}

TEST(ClipProperties, BoundsAreTheOwnRectangleSeenFromTheOtherSpace) {
    Clips s;
    // A 10 px square drawn in b, b turned by 45 degrees inside a: from the root, the box
    // around the turned square, in whole twips.
    auto call = [&](Object* o, const char16_t* method, std::vector<Value> args) {
        return s.vm().callMethod(Value(o), s.vm().name(method), args);
    };
    call(s.b, u"beginFill", {Value(0)});
    call(s.b, u"moveTo", {Value(0), Value(0)});
    call(s.b, u"lineTo", {Value(10), Value(0)});
    call(s.b, u"lineTo", {Value(10), Value(10)});
    call(s.b, u"lineTo", {Value(0), Value(10)});
    call(s.b, u"endFill", {});
    s.set(s.b, u"_rotation", Value(45));
    const Value fromRoot = call(s.b, u"getBounds", {Value(s.root())});
    // The rotated square's half diagonal, 10·√2/2 ≈ 7.071 px or 141.4 twips, is kept as 141 twips,
    // which is 7.05 px. For yMax, 10·√2 ≈ 282.8 twips becomes 283, which is 14.15 px.
    EXPECT_EQ(s.text(s.get(fromRoot.asObject(), u"xMin")), "-7.05");
    EXPECT_EQ(s.text(s.get(fromRoot.asObject(), u"xMax")), "7.05");
    EXPECT_EQ(s.text(s.get(fromRoot.asObject(), u"yMax")), "14.15");
    // The slash path /a/b names b itself, so the bounds stay in b's own space, where the square
    // ends at 10.
    const Value byPath = call(s.b, u"getBounds", {Value(QStringLiteral("/a/b"))});
    EXPECT_EQ(s.text(s.get(byPath.asObject(), u"xMax")), "10");
}

} // namespace

// Movie clips as script objects: display properties by name, target paths, and the clips
// scripts make, move and remove. These go through the machine's property rules and the host,
// with no byte code.
#include "engine/script/machine.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine_test_util.h"

#include <gtest/gtest.h>

namespace {

using engine::ScriptStage;
using engine::TimelineInstance;
using engine::script::Machine;
using engine::script::Object;
using engine::script::Value;

// The root holds sprite "outer" (a 10 px square inside, and sprite "inner" holding another
// square), an unnamed sprite, and exports the outer sprite as "Outer".
struct Stage {
    explicit Stage(int version = 8) {
        swfw::Movie m(version);
        const int square = enginetest::square(m, 10, qRgb(255, 0, 0));
        swfw::Timeline inner;
        inner.place({.depth = 1, .character = square});
        inner.showFrame();
        inner.showFrame();
        const int innerId = m.defineSprite(inner);
        swfw::Timeline outer;
        outer.place({.depth = 1, .character = square});
        outer.place({.depth = 2,
                     .character = innerId,
                     .matrix = QTransform::fromTranslate(200, 0),
                     .name = QStringLiteral("Inner")});
        outer.showFrame();
        outerId = m.defineSprite(outer);
        m.exportAssets({{outerId, QStringLiteral("Outer")}});
        m.place({.depth = 1,
                 .character = outerId,
                 .matrix = QTransform::fromTranslate(100, 40),
                 .name = QStringLiteral("outer")});
        m.place({.depth = 2, .character = innerId});
        m.showFrame();
        m.showFrame();
        player = std::make_unique<engine::Player>(enginetest::load(m), false);
    }
    ScriptStage& stage() { return player->state().stage(); }
    Machine& machine() { return stage().machine(); }
    Object* root() { return player->state().root->object; }
    Value get(Object* o, const QString& name) { return machine().get(o, machine().name(name)); }
    void set(Object* o, const QString& name, const Value& v) {
        machine().set(o, machine().name(name), v);
    }
    Object* clip(const QString& path) { return stage().resolveTarget(machine(), root(), path); }
    Value call(Object* o, const QString& method, std::vector<Value> args = {}) {
        return machine().callMethod(Value(o), machine().name(method), args);
    }
    QString text(const Value& v) { return machine().toString(v).text(); }

    std::unique_ptr<engine::Player> player;
    int outerId = 0;
};

TEST(ClipObject, DisplayPropertiesRoundTrip) {
    struct Case {
        const char* name;
        double set;
        double expect;
    };
    // _alpha keeps 256ths: 25 is one of its steps (see ClipProperties.AlphaIsKeptInSteps256th).
    const Case cases[] = {
        {"_x", 12.5, 12.5},    {"_y", -3, -3},         {"_xscale", 50, 50},
        {"_yscale", 250, 250}, {"_rotation", 370, 10}, {"_rotation", 190, -170},
        {"_alpha", 25, 25},    {"_X", 7, 7},           {"_width", 25, 25},
        {"_height", 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        Object* outer = s.clip("outer");
        ASSERT_TRUE(outer);
        s.set(outer, c.name, Value(c.set));
        EXPECT_NEAR(s.machine().toNumber(s.get(outer, c.name)), c.expect, 1e-9);
    }
}

TEST(ClipObject, ScaleAndRotationStayApart) {
    Stage s;
    Object* outer = s.clip("outer");
    s.set(outer, "_rotation", Value(90));
    s.set(outer, "_xscale", Value(200));
    EXPECT_NEAR(s.machine().toNumber(s.get(outer, "_rotation")), 90, 1e-9);
    EXPECT_NEAR(s.machine().toNumber(s.get(outer, "_xscale")), 200, 1e-9);
    // The square and the inner clip's square side by side: 10 px, a gap, 10 px.
    s.set(outer, "_rotation", Value(0));
    EXPECT_DOUBLE_EQ(s.machine().toNumber(s.get(outer, "_width")), 40);
    EXPECT_DOUBLE_EQ(s.machine().toNumber(s.get(outer, "_height")), 10);
    EXPECT_DOUBLE_EQ(s.machine().toNumber(s.get(outer, "_x")), 5);
    // Values that are no numbers leave the property alone.
    s.set(outer, "_x", Value(QStringLiteral("wide")));
    EXPECT_DOUBLE_EQ(s.machine().toNumber(s.get(outer, "_x")), 5);
}

TEST(ClipObject, TimelineFactsAndNames) {
    Stage s;
    Object* outer = s.clip("outer");
    EXPECT_EQ(s.text(s.get(s.root(), "_totalframes")), "2");
    EXPECT_EQ(s.text(s.get(s.root(), "_currentframe")), "1");
    EXPECT_EQ(s.text(s.get(outer, "_name")), "outer");
    EXPECT_EQ(s.text(s.get(outer, "_target")), "/outer");
    EXPECT_EQ(s.text(s.get(s.root(), "_target")), "/");
    EXPECT_EQ(s.text(Value(outer)), "_level0.outer");
    EXPECT_EQ(s.machine().typeOf(Value(outer)), "movieclip");
    // A clip placed without a name gets the player's next instance name.
    EXPECT_TRUE(s.clip("instance1"));
    EXPECT_EQ(s.get(outer, "_parent").asObject(), s.root());
    EXPECT_EQ(s.get(outer, "_root").asObject(), s.root());
    EXPECT_EQ(s.get(outer, "_level0").asObject(), s.root());
    // A variable named like a level hides the level, until it is deleted.
    s.set(outer, "_level0", Value(QStringLiteral("hi")));
    EXPECT_EQ(s.text(s.get(outer, "_level0")), "hi");
    EXPECT_EQ(s.get(s.root(), "_level0").asObject(), s.root());
    s.machine().remove(outer, s.machine().name(u"_level0"));
    EXPECT_EQ(s.get(outer, "_level0").asObject(), s.root());
    EXPECT_TRUE(s.get(s.root(), "_parent").isUndefined());
    // A variable of the clip hides a child of the same name.
    Object* inner = s.clip("outer.Inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ(s.get(outer, "Inner").asObject(), inner);
    s.set(outer, "Inner", Value(5));
    EXPECT_EQ(s.text(s.get(outer, "Inner")), "5");
    s.set(inner, "_name", Value(QStringLiteral("renamed")));
    EXPECT_EQ(s.clip("outer/renamed"), inner);
}

// for-in over a clip lists its variables, $version on a level's root, and the named clips
// and text fields it holds (once each, however they are also stored).
TEST(ClipObject, EnumerationListsChildrenAndVariables) {
    Stage s;
    Machine& m = s.machine();
    auto keys = [&](Object* o) {
        QStringList names;
        for (const auto& n : m.enumerate(o))
            names << n.text();
        names.sort();
        return names.join(u',');
    };
    s.set(s.root(), "v", Value(1));
    s.call(s.root(), "createTextField",
           {Value(QStringLiteral("field")), Value(7.0), Value(0.0), Value(0.0), Value(5.0),
            Value(5.0)});
    EXPECT_EQ(keys(s.root()), "$version,field,instance1,outer,v");
    Object* outer = s.clip("outer");
    EXPECT_EQ(keys(outer), "Inner");
    s.set(outer, "Inner", Value(s.clip("outer.Inner")));
    EXPECT_EQ(keys(outer), "Inner");
    s.call(s.clip("outer.Inner"), "removeMovieClip");
    s.call(outer, "createEmptyMovieClip", {Value(QStringLiteral("made")), Value(4.0)});
    EXPECT_EQ(keys(outer), "Inner,made");
}

TEST(ClipObject, TargetPaths) {
    struct Case {
        int version;
        const char* path;
        const char* from;
        const char* expect; // _target of the result, or "" for none
    };
    const Case cases[] = {
        {8, "/outer/Inner", "", "/outer/Inner"},
        {8, "outer/Inner", "", "/outer/Inner"},
        {8, "_root.outer.Inner", "", "/outer/Inner"},
        {8, "_level0.outer", "", "/outer"},
        {8, "../Inner", "outer.Inner", "/outer/Inner"},
        {8, "_parent", "outer.Inner", "/outer"},
        {8, "..", "outer", "/"},
        {8, "/", "outer.Inner", "/"},
        {8, "", "outer", "/outer"},
        {6, "OUTER/inner", "", "/outer/Inner"},
        {7, "OUTER/inner", "", ""},
        {8, "nowhere/Inner", "", ""},
        {8, "_level4", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + c.from);
        Stage s(c.version);
        Object* base = *c.from ? s.clip(c.from) : s.root();
        ASSERT_TRUE(base);
        Object* found = s.stage().resolveTarget(s.machine(), base, QString::fromUtf8(c.path));
        if (!*c.expect) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(s.text(s.get(found, "_target")), c.expect);
    }
}

TEST(ClipObject, ClipsMadeMovedAndRemovedByScript) {
    Stage s;
    Object* root = s.root();
    Value empty = s.call(root, "createEmptyMovieClip", {Value(QStringLiteral("e")), Value(5)});
    ASSERT_TRUE(empty.isObject());
    EXPECT_EQ(s.text(s.call(empty.object(), "getDepth")), "5");
    EXPECT_EQ(s.text(s.get(empty.object(), "_target")), "/e");
    EXPECT_EQ(s.text(s.call(root, "getNextHighestDepth")), "6");

    Value attached = s.call(root, "attachMovie",
                            {Value(QStringLiteral("Outer")), Value(QStringLiteral("copy")),
                             Value(9), Value(s.machine().newObject())});
    ASSERT_TRUE(attached.isObject());
    EXPECT_TRUE(s.clip("copy/Inner")); // the attached sprite's own first frame is there
    EXPECT_FALSE(
        s.call(root, "attachMovie",
               {Value(QStringLiteral("NoSuchExport")), Value(QStringLiteral("x")), Value(10)})
            .isObject());
    EXPECT_EQ(s.call(root, "getInstanceAtDepth", {Value(9)}).asObject(), attached.object());
    // Undefined names no depth; null and false count as depth 0.
    Value zero = s.call(root, "createEmptyMovieClip", {Value(QStringLiteral("z")), Value(0)});
    EXPECT_TRUE(s.call(root, "getInstanceAtDepth", {Value()}).isUndefined());
    EXPECT_EQ(s.call(root, "getInstanceAtDepth", {Value::null()}).asObject(), zero.asObject());
    EXPECT_EQ(s.call(root, "getInstanceAtDepth", {Value(false)}).asObject(), zero.asObject());

    // Duplicates copy the transform of their source.
    Object* outer = s.clip("outer");
    Value dup = s.call(outer, "duplicateMovieClip", {Value(QStringLiteral("twin")), Value(3)});
    ASSERT_TRUE(dup.isObject());
    EXPECT_EQ(s.text(s.get(dup.object(), "_x")), "5");
    EXPECT_EQ(s.text(s.get(dup.object(), "_y")), "2");

    // Swapping by depth and by clip.
    s.call(empty.object(), "swapDepths", {Value(9)});
    EXPECT_EQ(s.text(s.call(empty.object(), "getDepth")), "9");
    EXPECT_EQ(s.text(s.call(attached.object(), "getDepth")), "5");
    s.call(attached.object(), "swapDepths", {Value(outer)});
    EXPECT_EQ(s.text(s.call(attached.object(), "getDepth")), "-16383");
    EXPECT_EQ(s.text(s.call(outer, "getDepth")), "5");
    EXPECT_EQ(s.clip("outer"), outer);

    // Script depths can be removed; a clip on a timeline depth stays.
    s.call(dup.object(), "removeMovieClip");
    EXPECT_FALSE(s.clip("twin"));
    EXPECT_TRUE(s.get(dup.object(), "_name").isUndefined()); // it answers as an empty object
    Object* instance = s.clip("instance1");
    s.call(instance, "removeMovieClip");
    EXPECT_EQ(s.clip("instance1"), instance);
}

// A removed clip's memory serves the clips made after it: the new clip starts fresh, and the
// old clip's object stays an empty one that never reaches the new clip.
TEST(ClipObject, RemovedClipsLeaveNothingToTheirSuccessors) {
    Stage s;
    Object* root = s.root();
    auto attach = [&](const QString& name, int depth) {
        return s.call(root, "attachMovie",
                      {Value(QStringLiteral("Outer")), Value(name), Value(depth)});
    };
    Value old = attach(QStringLiteral("old"), 1);
    ASSERT_TRUE(old.isObject());
    s.set(old.object(), "_x", Value(7));
    s.call(s.clip("old/Inner"), "gotoAndStop", {Value(2)});
    s.call(old.object(), "stop");
    s.call(old.object(), "removeMovieClip");

    for (int round = 0; round < 3; ++round) {
        const QString name = QStringLiteral("new%1").arg(round);
        Value made = attach(name, 1);
        ASSERT_TRUE(made.isObject());
        EXPECT_NE(made.object(), old.object());
        EXPECT_EQ(s.text(s.get(made.object(), "_x")), "0");
        EXPECT_EQ(s.text(s.get(made.object(), "_name")), name);
        EXPECT_EQ(s.text(s.get(made.object(), "_currentframe")), "1");
        EXPECT_EQ(s.text(s.get(s.clip(name + "/Inner"), "_currentframe")), "1");
        EXPECT_EQ(s.call(root, "getInstanceAtDepth", {Value(1)}).asObject(), made.object());
        EXPECT_TRUE(s.get(old.object(), "_name").isUndefined());
        EXPECT_TRUE(s.get(old.object(), "Inner").isUndefined());
        EXPECT_FALSE(s.clip("old"));
        s.call(made.object(), "removeMovieClip");
        EXPECT_TRUE(s.get(made.object(), "_x").isUndefined());
    }

    // Clips made and removed many times over the tree's bound all count as gone.
    for (int round = 0; round < 3; ++round) {
        std::vector<Object*> made;
        for (int i = 0; i < engine::PlayerState::kMaxObjects / 8; ++i) {
            Value c = attach(QStringLiteral("c%1").arg(i), 100 + i);
            ASSERT_TRUE(c.isObject()) << "round " << round << " clip " << i;
            made.push_back(c.object());
        }
        EXPECT_EQ(s.clip(QStringLiteral("c%1").arg(made.size() - 1)), made.back());
        for (Object* c : made)
            s.call(c, "removeMovieClip");
        EXPECT_FALSE(s.clip("c0"));
        s.player->state().runQueuedActions();
        s.machine().collect();
    }
}

// A reference kept to a clip that has left goes by the path the clip had: a clip made again
// there answers for it (reads and writes), a clip made elsewhere does not.
TEST(ClipObject, ReferenceToARemovedClipFindsTheClipMadeAgainAtItsPath) {
    struct Case {
        const char* again; // the name the second clip gets
        const char* kept;  // the path of the reference kept, from the first clip
        bool reaches;      // whether the reference reaches the second clip
    };
    const Case cases[] = {
        {"a", "", true},
        {"a", "Inner", true},
        {"b", "", false},
        {"b", "Inner", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.again) + " / " + c.kept);
        Stage s;
        Object* root = s.root();
        auto attach = [&](const QString& name) {
            return s.call(root, "attachMovie",
                          {Value(QStringLiteral("Outer")), Value(name), Value(1)});
        };
        Value first = attach(QStringLiteral("a"));
        ASSERT_TRUE(first.isObject());
        Object* kept = *c.kept ? s.clip(QStringLiteral("a/") + c.kept) : first.object();
        ASSERT_TRUE(kept);
        s.set(kept, "answer", Value(42));
        s.call(first.object(), "removeMovieClip");
        Value second = attach(QString::fromLatin1(c.again));
        ASSERT_TRUE(second.isObject());
        Object* now =
            *c.kept ? s.clip(QString::fromLatin1(c.again) + u'/' + c.kept) : second.object();
        ASSERT_TRUE(now);
        s.set(now, "_x", Value(9));
        if (c.reaches) { // the clip answering has none of the old clip's variables
            EXPECT_TRUE(s.get(kept, "answer").isUndefined());
        }
        EXPECT_EQ(s.get(kept, "_x").isUndefined(), !c.reaches);
        s.set(kept, "mark", Value(1));
        EXPECT_EQ(s.get(now, "mark").isUndefined(), !c.reaches);
        s.call(second.object(), "removeMovieClip");
        EXPECT_TRUE(s.get(kept, "_x").isUndefined()); // nothing is there any more
    }
}

// A name exported in a later frame is there for attachMovie only once the root has played that
// frame, and stays there when the root goes back.
TEST(ClipObject, AnExportWaitsForItsFrame) {
    swfw::Movie m(6);
    const int square = enginetest::square(m, 10, qRgb(0, 0, 255));
    swfw::Timeline sprite;
    sprite.place({.depth = 1, .character = square});
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    m.showFrame();
    m.showFrame();
    m.exportAssets({{id, QStringLiteral("Late")}});
    m.showFrame();
    m.showFrame();
    engine::Player player(enginetest::load(m), true);
    ScriptStage& stage = player.state().stage();
    Machine& machine = stage.machine();
    int depth = 1;
    auto attach = [&]() {
        const QString name = QStringLiteral("c%1").arg(depth);
        const std::vector<Value> args = {Value(QStringLiteral("late")), Value(name),
                                         Value(depth++)};
        return machine
            .callMethod(Value(player.state().root->object), machine.name(u"attachMovie"), args)
            .isObject();
    };
    const bool expect[] = {false, false, true, true};
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        if (frame)
            player.advance();
        EXPECT_EQ(attach(), expect[frame]);
    }
    player.gotoFrame(0);
    EXPECT_TRUE(attach());
}

TEST(ClipObject, TreeStaysBounded) {
    // Each copy of the outer sprite is four display objects.
    Stage s;
    Object* root = s.root();
    int made = 0;
    for (int i = 0; i < engine::PlayerState::kMaxObjects / 4 + 100; ++i)
        if (s.call(root, "attachMovie",
                   {Value(QStringLiteral("Outer")), Value(QStringLiteral("c%1").arg(i)), Value(i)})
                .isObject())
            ++made;
    EXPECT_LT(made, engine::PlayerState::kMaxObjects / 4);
    EXPECT_GT(made, 4000);
}

} // namespace

// Text fields as scripts and the stage see them: the live content and its HTML, formats and
// their ranges, layout-driven properties, variable binding and the editing model.
#include "engine/script/machine.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/text_field.h"
#include "engine_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using engine::TextField;
using engine::TextFormatValues;
using engine::script::Machine;
using engine::script::Object;
using engine::script::Value;

// A movie whose root holds an edit text "field" bound to the variable "shown", and
// optionally an HTML one "rich".
struct Stage {
    // Builds a movie of the given version with a white background and two fields at depths 1 and
    // 2. The plain field is not read-only and starts with the given text and variable. The HTML
    // field's markup centres nothing but right-aligns one paragraph with a bold word. After two
    // shown frames the movie is loaded into a Player that every helper below reaches through.
    explicit Stage(int version = 8, const QString& initial = QStringLiteral("Hello"),
                   const QString& variable = QStringLiteral("shown")) {
        swfw::Movie m(version, {20, 20});
        m.setBackground(qRgb(255, 255, 255));
        swfw::EditTextDesc e;
        e.bounds = QRect(0, 0, 2000, 400);
        e.text = initial;
        e.variable = variable;
        e.readOnly = false;
        const int id = m.defineEditText(e);
        swfw::EditTextDesc h;
        h.bounds = QRect(0, 0, 2000, 400);
        h.html = true;
        h.text = QStringLiteral("<p align=\"right\"><b>bold</b> plain</p>");
        const int htmlId = m.defineEditText(h);
        m.place({.depth = 1, .character = id, .name = QStringLiteral("field")});
        m.place({.depth = 2, .character = htmlId, .name = QStringLiteral("rich")});
        m.showFrame();
        m.showFrame();
        player = std::make_unique<engine::Player>(enginetest::load(m), false);
    }
    Machine& machine() { return player->state().stage().machine(); }
    Object* root() { return player->state().root->object; }
    // Every lookup goes through the machine's interned name for the string, so helpers take plain
    // strings.
    Value get(Object* o, const QString& name) { return machine().get(o, machine().name(name)); }
    void set(Object* o, const QString& name, const Value& v) {
        machine().set(o, machine().name(name), v);
    }
    // Reads a property of the root as an object; tests ASSERT the result against nullptr before
    // using it.
    Object* object(const QString& name) { return get(root(), name).asObject(); }
    Value call(Object* o, const QString& method, std::vector<Value> args = {}) {
        return machine().callMethod(Value(o), machine().name(method), args);
    }
    // Converts with the script's own toString rules, so a field object reads as its target path
    // and a number as its shortest text.
    QString text(const Value& v) { return machine().toString(v).text(); }

    std::unique_ptr<engine::Player> player;
};

TEST(TextFieldObject, PlacedFieldIsAScriptObjectWithItsContent) {
    Stage s;
    Object* field = s.object("field");
    ASSERT_NE(field, nullptr);
    // "Hello" is the constructor's default initial text, and its five characters give length 5.
    EXPECT_EQ(s.text(s.get(field, "text")), "Hello");
    EXPECT_EQ(s.text(Value(field)), "_level0.field");
    EXPECT_EQ(s.text(s.get(field, "_name")), "field");
    EXPECT_EQ(s.get(field, "length").number(), 5);
    // The plain field was described with readOnly false, and it reads back as type "input".
    EXPECT_EQ(s.text(s.get(field, "type")), "input");
    EXPECT_EQ(s.get(field, "_parent").asObject(), s.root());
    Object* rich = s.object("rich");
    ASSERT_NE(rich, nullptr);
    // The tags are dropped from the live text, and the closing paragraph adds no break here.
    EXPECT_EQ(s.text(s.get(rich, "text")), "bold plain");
    // htmlText is rebuilt rather than echoed: tags come back in upper case with the field's full
    // default font wrapped round the runs, even though the source gave only align and bold.
    EXPECT_EQ(s.text(s.get(rich, "htmlText")),
              "<P ALIGN=\"RIGHT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" "
              "LETTERSPACING=\"0\" KERNING=\"0\"><B>bold</B> plain</FONT></P>");
}

TEST(TextFieldObject, VariableBindingGoesBothWays) {
    Stage s;
    Object* field = s.object("field");
    ASSERT_NE(field, nullptr);
    // The unset variable took the field's text.
    EXPECT_EQ(s.text(s.get(s.root(), "shown")), "Hello");
    s.set(field, "text", Value(QStringLiteral("typed")));
    EXPECT_EQ(s.text(s.get(s.root(), "shown")), "typed");
    // A number put in the variable reaches the field as its string conversion, so 42.0 shows as
    // "42".
    s.set(s.root(), "shown", Value(42.0));
    EXPECT_EQ(s.text(s.get(field, "text")), "42");
    // A variable path to nothing leaves the field's text as it is.
    s.set(field, "variable", Value(QStringLiteral("nowhere.x")));
    EXPECT_EQ(s.text(s.get(field, "text")), "42");
}

TEST(TextFieldObject, AnObjectInTheVariableShowsAsItConvertedWhenItCame) {
    Stage s;
    Machine& m = s.machine();
    Object* field = s.object("field");
    ASSERT_NE(field, nullptr);
    // Array.prototype.join is borrowed because a plain object with no length joins to the empty
    // string, which makes a conversion change visible.
    const Value join =
        s.get(s.get(s.get(m.global(), "Array").asObject(), "prototype").asObject(), "join");
    Object* first = m.newObject();
    // The object is converted once, when it lands in the variable, by the ordinary toString.
    s.set(s.root(), "shown", Value(first));
    EXPECT_EQ(s.text(s.get(field, "text")), "[object Object]");
    // The same object converting differently now leaves the field as it was ...
    s.set(first, "toString", join);
    EXPECT_EQ(s.text(s.get(field, "text")), "[object Object]");
    // Even a whole frame later the field does not convert the object again.
    s.player->advance();
    EXPECT_EQ(s.text(s.get(field, "text")), "[object Object]");
    // ... another object in the variable shows as it converts.
    Object* second = m.newObject();
    s.set(second, "toString", join);
    s.set(s.root(), "shown", Value(second));
    // The new object is converted on arrival with join, so the field shows "".
    EXPECT_EQ(s.text(s.get(field, "text")), "");
}

TEST(TextFieldObject, FieldsAreFoundByPathAndListenToThemselves) {
    Stage s;
    Machine& m = s.machine();
    Object* field = s.object("field");
    auto& stage = s.player->state().stage();
    // Slash, dotted, _root and _level0 spellings must all lead to the same field object.
    for (const char* path : {"field", "/field", "_root.field", "_level0.field"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(stage.resolveTarget(m, s.root(), QString::fromLatin1(path)), field);
    }
    Object* listeners = s.get(field, "_listeners").asObject();
    ASSERT_NE(listeners, nullptr);
    // A field starts as the first entry of its own listener list.
    EXPECT_EQ(s.get(listeners, "0").asObject(), field);
    // The engine's enumerate skips hidden members, so a visible _listeners would break this check.
    const auto names = m.enumerate(field); // the listener list is hidden
    EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                             [](const auto& n) { return n.text() == u"_listeners"; }));
}

TEST(TextFieldObject, VariablePathsReachObjectsAndClips) {
    Stage s;
    Machine& m = s.machine();
    Object* field = s.object("field");
    Object* holder = m.newObject();
    s.set(holder, "v", Value(QStringLiteral("held")));
    s.set(s.root(), "holder", Value(holder));
    // The dotted path goes through a plain object stored on the root, not a clip.
    s.set(field, "variable", Value(QStringLiteral("holder.v")));
    EXPECT_EQ(s.text(s.get(field, "text")), "held");
    // A plain object's property is read when bound, not watched.
    s.set(holder, "v", Value(QStringLiteral("changed")));
    // Changing the bound property afterwards does not reach the field, since only clip variables
    // are watched.
    EXPECT_EQ(s.text(s.get(field, "text")), "held");
    s.set(field, "text", Value(QStringLiteral("typed")));
    // Writing the field's text still writes back through the path into the plain object.
    EXPECT_EQ(s.text(s.get(holder, "v")), "typed");
    // A fresh variable starts from the field's first text; slash paths name clips.
    s.set(field, "variable", Value(QStringLiteral("/:fresh")));
    // The field's text is "typed" by now, yet the new variable "fresh" on the root receives
    // "Hello".
    EXPECT_EQ(s.text(s.get(s.root(), "fresh")), "Hello");
}

// A conversion that takes the field off the stage while the field is being used.
Object* gVictim = nullptr;
// Native body used as both valueOf and toString. It removes gVictim from the stage during the
// conversion, then still returns 7 so the conversion has a value to finish with.
Value removeVictim(engine::script::Call& c) {
    c.machine.callMethod(Value(gVictim), c.machine.name(u"removeTextField"), {});
    return Value(7.0);
}

TEST(TextFieldObject, ConversionsThatRemoveTheFieldAreSafe) {
    const char* uses[] = {"text", "_x", "_name", "_width", "scroll", "htmlText"};
    for (const char* use : uses) {
        SCOPED_TRACE(use);
        Stage s;
        Machine& m = s.machine();
        // Arguments are name, depth, x, y, width and height, as the createTextField test below
        // checks.
        s.call(s.root(), "createTextField",
               {Value(QStringLiteral("made")), Value(3.0), Value(0.0), Value(0.0), Value(50.0),
                Value(20.0)});
        gVictim = s.object("made");
        ASSERT_NE(gVictim, nullptr);
        Object* evil = m.newObject();
        // Both conversions are overridden so the removal runs whether the setter asks for a number
        // or for a string.
        m.defineMethod(evil, u"valueOf", removeVictim);
        m.defineMethod(evil, u"toString", removeVictim);
        s.set(gVictim, use, Value(evil));
        // The conversion inside the setter has already taken the field off the root.
        EXPECT_TRUE(s.get(s.root(), "made").isUndefined());
        // A bound variable whose value removes the field when read.
        s.call(s.root(), "createTextField",
               {Value(QStringLiteral("made")), Value(3.0), Value(0.0), Value(0.0), Value(50.0),
                Value(20.0)});
        gVictim = s.object("made");
        s.set(s.root(), "v", Value(evil));
        s.set(gVictim, "variable", Value(QStringLiteral("v")));
        // Reading the property converts the variable's object and removes the field during the
        // read. The test passes as long as this read and the frame advance return.
        s.get(gVictim, use);
        s.player->advance();
    }
    gVictim = nullptr;
}

TEST(TextFieldObject, CreateTextFieldMakesAFieldAtTheDepth) {
    Stage s;
    const Value made = s.call(s.root(), "createTextField",
                              {Value(QStringLiteral("made")), Value(5.0), Value(10.0), Value(20.0),
                               Value(100.0), Value(50.0)});
    Object* f = s.object("made");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(made.asObject(), f); // version 8 returns the field
    EXPECT_EQ(s.get(f, "_x").number(), 10);
    EXPECT_EQ(s.get(f, "_y").number(), 20);
    EXPECT_EQ(s.get(f, "_width").number(), 100);
    EXPECT_EQ(s.get(f, "_height").number(), 50);
    // getDepth reports the depth given as the second argument, 5.
    EXPECT_EQ(s.call(f, "getDepth").number(), 5);
    EXPECT_EQ(s.text(s.get(f, "text")), "");
    // MovieClip's getSWFVersion borrowed by a field tells the version of the field's movie.
    s.set(f, "version", s.get(s.root(), "getSWFVersion"));
    EXPECT_EQ(s.call(f, "version").number(), 8);
    // So does its getDepth: the field's own depth; TextField's on a clip answers nothing.
    s.set(f, "clipDepth", s.get(s.root(), "getDepth"));
    EXPECT_EQ(s.call(f, "clipDepth").number(), 5);
    s.set(s.root(), "fieldDepth", s.get(f, "getDepth"));
    // TextField's getDepth, called with a clip as this, gives undefined rather than the clip's
    // depth.
    EXPECT_TRUE(s.call(s.root(), "fieldDepth").isUndefined());
    s.call(f, "removeTextField");
    EXPECT_TRUE(s.get(s.root(), "made").isUndefined());
    // The test still holds the removed field's object, but its properties read as undefined.
    EXPECT_TRUE(s.get(f, "text").isUndefined());
    // After removal the borrowed getSWFVersion answers -1, and the borrowed getDepth gives
    // undefined.
    EXPECT_EQ(s.call(f, "version").number(), -1);
    EXPECT_TRUE(s.call(f, "clipDepth").isUndefined());
}

// ASnative(104, 200) is createTextField: called on a clip it makes the field there, and
// returns it only where createTextField does (version 8).
TEST(TextFieldObject, NumberedCreateTextFieldActsOnTheClip) {
    // Version 6 and version 8 movies are run through the same steps, to compare what the numbered
    // function returns.
    for (int version : {6, 8}) {
        SCOPED_TRACE(version);
        Stage s(version);
        Machine& m = s.machine();
        // ASnative is called with the two numbers and must hand back a callable object.
        const Value fn = s.call(m.global(), "ASnative", {Value(104.0), Value(200.0)});
        ASSERT_TRUE(fn.isObject());
        const Value args[] = {Value(QStringLiteral("made")),
                              Value(3.0),
                              Value(0.0),
                              Value(0.0),
                              Value(50.0),
                              Value(20.0)};
        // The root is passed as this, which decides where the field is created.
        const Value made = m.call(fn, Value(s.root()), args);
        Object* f = s.object("made");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(s.call(f, "getDepth").number(), 3);
        if (version >= 8)
            EXPECT_EQ(made.asObject(), f);
        else
            EXPECT_TRUE(made.isUndefined());
    }
}

// Scrolling waits for a layout the script asks about: reading where a self-sizing field is
// or how big brings it up to date (the field grown to its one line scrolls back to 1); a
// field that does not size itself, or one not asked, keeps its scroll until the frame ends.
TEST(TextFieldObject, AskingASelfSizingFieldsGeometryCatchesScrollingUp) {
    // One run of the scroll scenario: whether autoSize is switched on, which property is read
    // while it is on, and the scroll expected at the end.
    struct Case {
        bool autoSize;
        const char* read; // a property to read, or null
        double scroll;
    };
    // Only the autoSize cases that also read _x or _height pull the scroll back to 1; without
    // autoSize, or without a read, the scroll stays at 2.
    const Case cases[] = {
        {false, nullptr, 2}, {true, nullptr, 2},   {false, "_x", 2},
        {true, "_x", 1},     {true, "_height", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read ? c.read : "none");
        SCOPED_TRACE(c.autoSize);
        Stage s;
        s.call(s.root(), "createTextField",
               {Value(QStringLiteral("t")), Value(3.0), Value(0.0), Value(0.0), Value(25.0),
                Value(50.0)});
        Object* f = s.object("t");
        ASSERT_NE(f, nullptr);
        // A 25-pixel-wide field with word wrap breaks "Hello World" into several lines, so scroll
        // 2 is in range.
        s.set(f, "wordWrap", Value(true));
        s.set(f, "text", Value(QStringLiteral("Hello World")));
        s.set(f, "scroll", Value(2.0));
        // Guards the setup: if the wrapped text gave fewer than two lines, scroll 2 would not hold
        // and the cases would mean nothing.
        ASSERT_EQ(s.get(f, "scroll").number(), 2);
        // Unwrapped, the text is one line, but nothing has laid the field out again yet.
        s.set(f, "wordWrap", Value(false));
        if (c.autoSize)
            s.set(f, "autoSize", Value(true));
        if (c.read)
            s.get(f, c.read);
        // Word wrap is switched back on before the final read, so only a layout caught in between
        // leaves its mark.
        s.set(f, "autoSize", Value(false));
        s.set(f, "wordWrap", Value(true));
        EXPECT_EQ(s.get(f, "scroll").number(), c.scroll);
    }
}

// The fields' native properties come to TextField.prototype with the first field made, and
// again to an object put in its place once the next field is made (a failed
// createTextField makes none).
TEST(TextFieldObject, NativePropertiesComeWithTheFirstFieldMade) {
    swfw::Movie mv(8, {20, 20});
    mv.showFrame();
    engine::Player player(enginetest::load(mv), false);
    Machine& m = player.state().stage().machine();
    Object* root = player.state().root->object;
    // The prototype is looked up again on each call because the test replaces TextField.prototype
    // partway through.
    auto proto = [&] {
        Object* cls = m.get(m.global(), m.name(u"TextField")).asObject();
        return m.get(cls, m.name(u"prototype")).asObject();
    };
    // Checks for "text" as an own property, so an inherited one does not count.
    auto has = [&](Object* o) {
        const Value args[] = {Value(QStringLiteral("text"))};
        return m.callMethod(Value(o), m.name(u"hasOwnProperty"), args).boolean();
    };
    Object* first = proto();
    // Before any field exists, the prototype has no native properties.
    EXPECT_FALSE(has(first));
    const Value made[] = {
        Value(QStringLiteral("t")), Value(1.0), Value(0.0), Value(0.0), Value(9.0), Value(9.0)};
    m.callMethod(Value(root), m.name(u"createTextField"), made);
    EXPECT_TRUE(has(first));
    Object* second = m.newObject();
    m.set(m.get(m.global(), m.name(u"TextField")).asObject(), m.name(u"prototype"), Value(second));
    // Only two of the six arguments: this createTextField makes no field, so nothing is added to
    // the new prototype.
    const Value tooFew[] = {Value(QStringLiteral("u")), Value(2.0)};
    m.callMethod(Value(root), m.name(u"createTextField"), tooFew);
    EXPECT_FALSE(has(second));
    m.callMethod(Value(root), m.name(u"createTextField"), made);
    EXPECT_TRUE(has(second));
    // The field made first still reads through the properties it was made with.
    Object* t = m.get(root, m.name(u"t")).asObject();
    ASSERT_NE(t, nullptr);
    m.set(t, m.name(u"text"), Value(QStringLiteral("hi")));
    // The first field reads "hi" back with length 2, although the prototype it was made with is no
    // longer TextField.prototype.
    EXPECT_EQ(m.toString(m.get(t, m.name(u"length"))).text(), "2");
}

// The advanced-text properties and filters came with version 8: an older movie's field
// keeps what is stored under those names as plain values.
TEST(TextFieldObject, AdvancedTextPropertiesAreThereFromVersion8) {
    for (int version : {7, 8}) {
        SCOPED_TRACE(version);
        Stage s(version);
        Object* f = s.object("field");
        for (const char* name : {"antiAliasType", "gridFitType", "sharpness", "thickness"}) {
            SCOPED_TRACE(name);
            s.set(f, name, Value(QStringLiteral("odd")));
            // Version 8 converts "odd" on the way in (antiAliasType becomes "normal"), so only an
            // older movie reads the string back unchanged.
            EXPECT_EQ(s.text(s.get(f, name)) == "odd", version < 8);
        }
        EXPECT_EQ(s.get(f, "filters").isUndefined(), version < 8);
    }
}

// Alignment as HTML comes and goes: a field leaving HTML takes plain text left-aligned; before
// version 8 one entering HTML starts its paragraphs left-aligned too.
TEST(TextFieldObject, HtmlComingAndGoingResetsTheNewTextAlignment) {
    // One run: the movie version, which field is used, the html value the script sets, and the
    // alignment expected afterwards in the new-text format.
    struct Case {
        int version;
        bool fromTag; // the "rich" field, made as HTML and centred by script first
        bool html;    // what the script sets
        const char* align;
    };
    // Centring survives unless a field leaves HTML (both versions) or, in version 7, enters it.
    // Setting html to the value the field already has keeps centring in version 8.
    const Case cases[] = {
        {8, false, true, "center"}, {7, false, true, "left"}, {8, false, false, "center"},
        {8, true, false, "left"},   {7, true, false, "left"}, {8, true, true, "center"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SCOPED_TRACE(c.fromTag);
        SCOPED_TRACE(c.html);
        Stage s(c.version);
        Machine& m = s.machine();
        Object* f = s.object(c.fromTag ? "rich" : "field");
        // A format made with no arguments leaves every part unset except align, which is set
        // below.
        Object* centre =
            m.construct(s.get(m.global(), "TextFormat"), std::vector<Value>{}).asObject();
        s.set(centre, "align", Value(QStringLiteral("center")));
        s.call(f, "setNewTextFormat", {Value(centre)});
        s.set(f, "html", Value(c.html));
        Object* now = s.call(f, "getNewTextFormat").asObject();
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(s.text(s.get(now, "align")), c.align);
    }
}

// replaceText came with version 7: a version 6 field has no such method and its text stays.
TEST(TextFieldObject, ReplaceTextIsThereFromVersion7) {
    for (int version : {6, 7, 8}) {
        SCOPED_TRACE(version);
        Stage s(version, QStringLiteral("Hello World"));
        Object* f = s.object("field");
        EXPECT_EQ(s.get(f, "replaceText").isUndefined(), version < 7);
        // Characters 6 to 11 of "Hello World" are "World", so version 7 and later give "Hello a".
        // In version 6 the call finds no method.
        s.call(f, "replaceText", {Value(6.0), Value(11.0), Value(QStringLiteral("a"))});
        EXPECT_EQ(s.text(s.get(f, "text")), version < 7 ? "Hello World" : "Hello a");
    }
}

TEST(TextFieldObject, PropertiesConvertAsThePlayerDoes) {
    struct Case {
        const char* name;
        Value set;
        const char* expect; // as text
    };
    // Examples: autoSize true reads as "left"; type is matched without regard to case; -1 as
    // borderColor keeps its low 24 bits, 0xFFFFFF = 16777215; 0x1123456 loses the bit above 24 and
    // reads 0x123456 = 1193046; multiline 1 reads as true.
    const Case cases[] = {
        {"autoSize", Value(true), "left"},
        {"autoSize", Value(QStringLiteral("center")), "center"},
        {"autoSize", Value(QStringLiteral("bogus")), "none"},
        {"type", Value(QStringLiteral("DYNAMIC")), "dynamic"},
        {"type", Value(QStringLiteral("other")), "input"},
        {"borderColor", Value(-1.0), "16777215"},
        {"backgroundColor", Value(0x123456 + 0x1000000 * 1.0), "1193046"},
        {"maxChars", Value(7.0), "7"},
        {"maxChars", Value::null(), "null"},
        {"restrict", Value(QStringLiteral("a-z")), "a-z"},
        {"variable", Value::null(), "null"},
        {"multiline", Value(1.0), "true"},
        {"antiAliasType", Value(QStringLiteral("advanced")), "advanced"},
        {"antiAliasType", Value(QStringLiteral("odd")), "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        Object* f = s.object("field");
        s.set(f, c.name, c.set);
        EXPECT_EQ(s.text(s.get(f, c.name)), c.expect);
    }
}

// A root showing, by depth, the static texts "AB" / "C" (two baselines) and "DE", a field
// and a clip "inner" with its own static text "A".
struct SnapshotStage {
    // Defines five glyphs, all 512-unit squares, indexed 0 to 4 in the order A to E. Static texts
    // are laid at advance 100 from those glyphs. The clip "inner" holds the lone "A" text.
    SnapshotStage() {
        swfw::Movie m(8, {20, 20});
        swfw::FontDesc font;
        // The loop runs over the char16_t array including its terminating zero, which the check
        // below skips.
        for (char16_t ch : u"ABCDE") {
            if (!ch)
                continue;
            swfw::Glyph g;
            g.shape.polygon({{0, -512}, {512, -512}, {512, 0}, {0, 0}}, 1);
            g.code = ch;
            g.advance = 512;
            font.glyphs.push_back(g);
        }
        const int fontId = m.defineFont(font, 2);
        // Builds one run of the given glyph indices on baseline y, each glyph advancing 100.
        auto run = [&](int y, std::vector<int> glyphs) {
            swfw::TextRun r{.fontId = fontId, .height = 200, .color = 0xff000000, .x = 0, .y = y};
            for (int g : glyphs)
                r.glyphs.push_back({g, 100});
            return r;
        };
        // "AB" on baseline 200 and "C" on baseline 400 in one static text, so a line break falls
        // between B and C.
        const int twoLines =
            m.defineText(QRect(0, 0, 400, 400), QTransform(), {run(200, {0, 1}), run(400, {2})});
        const int oneLine = m.defineText(QRect(0, 0, 400, 400), QTransform(), {run(200, {3, 4})});
        const int alone = m.defineText(QRect(0, 0, 400, 400), QTransform(), {run(200, {0})});
        swfw::EditTextDesc e;
        e.bounds = QRect(0, 0, 400, 400);
        e.text = QStringLiteral("field");
        const int field = m.defineEditText(e);
        swfw::Timeline inner;
        inner.place({.depth = 1, .character = alone});
        inner.showFrame();
        const int innerId = m.defineSprite(inner);
        // Placed out of depth order: the snapshot reads by depth.
        m.place({.depth = 5, .character = oneLine});
        m.place({.depth = 2, .character = twoLines});
        m.place({.depth = 3, .character = field, .name = QStringLiteral("field")});
        m.place({.depth = 4, .character = innerId, .name = QStringLiteral("inner")});
        m.showFrame();
        player = std::make_unique<engine::Player>(enginetest::load(m), false);
    }
    Machine& machine() { return player->state().stage().machine(); }
    Object* root() { return player->state().root->object; }
    // Constructs TextSnapshot directly with the given arguments, instead of going through
    // getTextSnapshot.
    Value snapshot(std::vector<Value> args) {
        Machine& m = machine();
        return m.construct(m.get(m.global(), m.name(u"TextSnapshot")), args);
    }
    Value call(const Value& o, const char* method, std::vector<Value> args = {}) {
        return machine().callMethod(o, machine().name(QString::fromLatin1(method)), args);
    }
    std::unique_ptr<engine::Player> player;
};

TEST(TextSnapshot, ReadsTheClipsOwnStaticTextByDepth) {
    SnapshotStage s;
    const Value ts = s.call(Value(s.root()), "getTextSnapshot");
    ASSERT_TRUE(ts.isObject());
    // Depths 2 and 5 give A, B, C, D, E; the field at depth 3 and the clip at depth 4 add none.
    EXPECT_EQ(s.call(ts, "getCount").number(), 5);
    const struct {
        std::vector<Value> args;
        const char* text;
    } cases[] = {
        {{Value(0), Value(100)}, "ABCDE"},
        {{Value(0), Value(100), Value(true)}, "AB\nC\nDE"},
        {{Value(2), Value(4), Value(true)}, "C\nD"},
        {{Value(1), Value(3), Value(true)}, "B\nC"},
        {{Value(2), Value(3), Value(true)}, "C"}, // no break before the first character
        {{Value(3), Value(1)}, "D"},              // at least one character
        {{Value(-4), Value(-1)}, "A"},
        {{Value(50), Value(60)}, "E"}, // starts at the last one at most
        {{Value(QStringLiteral("1")), Value(QStringLiteral("3"))}, "BC"},
    };
    for (const auto& c : cases) {
        const Value v = s.call(ts, "getText", c.args);
        ASSERT_TRUE(v.isString()) << c.text;
        EXPECT_EQ(s.machine().toString(v).text(), QString::fromLatin1(c.text));
    }
    const struct {
        double start;
        const char* text;
        bool caseSensitive;
        double found;
    } finds[] = {{0, "CD", true, 2},  {3, "CD", true, -1}, {0, "cd", true, -1}, {0, "cd", false, 2},
                 {-1, "A", true, -1}, {5, "E", true, -1},  {0, "", false, -1},  {4, "E", true, 4}};
    for (const auto& f : finds)
        EXPECT_EQ(
            s.call(ts, "findText",
                   {Value(f.start), Value(QString::fromLatin1(f.text)), Value(f.caseSensitive)})
                .number(),
            f.found)
            << f.start << " " << f.text;
    // The inner clip's snapshot holds only its own text.
    const Value inner = s.machine().get(s.root(), s.machine().name(u"inner"));
    // getText(0, 9) is clamped to the inner clip's single character.
    const Value its = s.call(inner, "getTextSnapshot");
    EXPECT_EQ(s.machine().toString(s.call(its, "getText", {Value(0), Value(9)})).text(), "A");
}

TEST(TextSnapshot, AnswersOnlyWithTheArgumentsItTakes) {
    SnapshotStage s;
    const Value ts = s.snapshot({Value(s.root())});
    // Each method answers only with its own argument count: getCount with none, getText with two
    // or three, findText with three, getSelected with two, getSelectedText with none.
    EXPECT_TRUE(s.call(ts, "getCount", {Value(0)}).isUndefined());
    EXPECT_TRUE(s.call(ts, "getText", {Value(0)}).isUndefined());
    EXPECT_TRUE(s.call(ts, "getText", {Value(0), Value(1), Value(true), Value(1)}).isUndefined());
    EXPECT_TRUE(s.call(ts, "findText", {Value(0), Value(QStringLiteral("A"))}).isUndefined());
    EXPECT_TRUE(s.call(ts, "getSelected", {Value(0)}).isUndefined());
    EXPECT_EQ(s.call(ts, "getSelected", {Value(0), Value(1)}).isBoolean(), true);
    EXPECT_TRUE(s.call(ts, "getSelectedText").isString());
    EXPECT_TRUE(s.call(ts, "getSelectedText", {Value(0), Value(1)}).isUndefined());
    EXPECT_TRUE(s.call(ts, "hitTestTextNearPos", {Value(0), Value(1)}).isNumber());
    // Made of no clip, or with more than the clip: nothing answers.
    for (const std::vector<Value>& args : {std::vector<Value>{},
                                           {Value(QStringLiteral("clip"))},
                                           {Value(s.machine().newObject())},
                                           {Value(s.root()), Value(true)}}) {
        const Value unbound = s.snapshot(args);
        ASSERT_TRUE(unbound.isObject());
        EXPECT_TRUE(s.call(unbound, "getCount").isUndefined());
        EXPECT_TRUE(s.call(unbound, "getText", {Value(0), Value(1)}).isUndefined());
    }
}

TEST(TextFormat, FormatsMadeLaterTakeThePrototypeTextFormatHasThen) {
    Stage s;
    Machine& m = s.machine();
    Object* ctor = s.get(m.global(), "TextFormat").asObject();
    Object* field = s.object("field");
    ASSERT_NE(ctor, nullptr);
    ASSERT_NE(field, nullptr);
    // Every way a format is made gives the parts to the prototype in place at the time; a
    // field made or changed makes none.
    const struct {
        const char* how;
        std::function<Value()> make;
    } ways[] = {
        {"new", [&] { return m.construct(Value(ctor), {}); }},
        {"getNewTextFormat", [&] { return s.call(field, "getNewTextFormat"); }},
        {"getTextFormat",
         [&] {
             return s.call(field, "getTextFormat", {Value(0), Value(2)});
         }},
        {"text",
         [&] {
             s.set(field, "text", Value(QStringLiteral("x")));
             return Value();
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        // Each way gets a brand-new empty prototype, so any "size" found on it afterwards was put
        // there by that way.
        Object* fresh = m.newObject();
        s.set(ctor, "prototype", Value(fresh));
        const Value made = w.make();
        // "size" appears on the fresh prototype exactly when the way produced a format object;
        // setting the text leaves it empty.
        EXPECT_EQ(m.findVisible(fresh, m.name(u"size")) != nullptr, made.isObject());
        if (made.isObject()) {
            EXPECT_EQ(made.object()->proto(), fresh);
            // The part is read through the prototype: unset parts read as null, not undefined.
            EXPECT_FALSE(s.get(made.object(), "size").isUndefined()); // null when unset
        }
    }
    // With no object there, formats fall back on the first prototype.
    s.set(ctor, "prototype", Value(5));
    const Value fallback = s.call(field, "getNewTextFormat");
    ASSERT_TRUE(fallback.isObject());
    EXPECT_TRUE(s.get(fallback.object(), "size").isNumber());
}

TEST(TextFormat, ConstructorArgumentsAndUnsetParts) {
    Stage s;
    Machine& m = s.machine();
    const Value ctor = s.get(m.global(), "TextFormat");
    // Constructor argument order: font, size, color, bold, italic, underline, url, target, align,
    // leftMargin.
    std::vector<Value> args = {Value(QStringLiteral("Arial")),
                               Value(14.5),
                               Value(255.0),
                               Value(true),
                               Value(false),
                               Value(true),
                               Value(QStringLiteral("http")),
                               Value(QStringLiteral("tgt")),
                               Value(QStringLiteral("center")),
                               Value(-3.0)};
    Object* tf = m.construct(ctor, args).asObject();
    ASSERT_NE(tf, nullptr);
    Object* proto = s.get(ctor.asObject(), "prototype").asObject();
    // display is found on the prototype, and getTextExtent is reachable from the instance through
    // the prototype.
    EXPECT_NE(m.findVisible(proto, m.name(u"display")), nullptr);
    EXPECT_NE(m.findVisible(tf, m.name(u"getTextExtent")), nullptr);
    const std::pair<const char*, const char*> expect[] = {
        {"font", "Arial"},   {"size", "14"},        {"color", "255"},   {"bold", "true"},
        {"italic", "false"}, {"underline", "true"}, {"url", "http"},    {"target", "tgt"},
        {"align", "center"}, {"leftMargin", "-3"},  {"indent", "null"}, {"display", "block"},
    };
    for (const auto& [name, value] : expect) {
        SCOPED_TRACE(name);
        EXPECT_EQ(s.text(s.get(tf, name)), value);
    }
    // The setters round halves to even (version 8) and keep margins positive; null leaves
    // an alignment as it was.
    struct Set {
        const char* name;
        Value value;
        const char* expect;
    };
    // Half-to-even rounding: 14.5 to 14, 15.5 to 16, -2.5 to -2. Indent may stay negative; margins
    // may not. display is compared with case: "Inline" becomes block. color keeps all 32 bits, so
    // -1 reads 4294967295.
    const Set sets[] = {
        {"size", Value(14.5), "14"},
        {"size", Value(15.5), "16"},
        {"leftMargin", Value(-3.0), "0"},
        {"indent", Value(-2.5), "-2"},
        {"align", Value::null(), "center"},
        {"align", Value(QStringLiteral("bogus")), "center"},
        {"display", Value(QStringLiteral("inline")), "inline"},
        {"display", Value(QStringLiteral("none")), "none"},
        {"display", Value(QStringLiteral("Inline")), "block"}, // anything else is a block
        {"display", Value(QStringLiteral("inline")), "inline"},
        {"display", Value::null(), "block"},
        {"color", Value(-1.0), "4294967295"},
    };
    for (const Set& st : sets) {
        SCOPED_TRACE(st.name);
        s.set(tf, st.name, st.value);
        EXPECT_EQ(s.text(s.get(tf, st.name)), st.expect);
    }
}

TEST(TextFormat, RangesOfAFieldKeepOnlySharedParts) {
    Stage s;
    Machine& m = s.machine();
    Object* f = s.object("field");
    s.set(f, "text", Value(QStringLiteral("abcdef")));
    Object* bold = m.construct(s.get(m.global(), "TextFormat"), std::vector<Value>{}).asObject();
    s.set(bold, "bold", Value(true));
    // Makes characters 1 and 2 of "abcdef" bold, since the range ends before index 3.
    s.call(f, "setTextFormat", {Value(1.0), Value(3.0), Value(bold)});
    auto partOf = [&](std::vector<Value> range, const char* part) {
        return s.text(s.get(s.call(f, "getTextFormat", std::move(range)).asObject(), part));
    };
    // With no range the whole text is covered, and bold differs across it, so the shared value is
    // null.
    EXPECT_EQ(partOf({}, "bold"), "null");
    EXPECT_EQ(partOf({Value(1.0), Value(3.0)}, "bold"), "true");
    // A single index covers one character, here "a", which is not bold.
    EXPECT_EQ(partOf({Value(0.0)}, "bold"), "false");
    // The font is the same throughout, so it survives even in the whole-text query.
    EXPECT_EQ(partOf({}, "font"), "Times New Roman");
    EXPECT_EQ(s.text(s.get(f, "htmlText")).count("<B>"), 0); // field is not html
}

TEST(TextFieldModel, HtmlReadsTagsAndEntities) {
    struct Case {
        const char* html;
        const char* text;
    };
    // Examples: paragraphs and list items end in "\r"; entities decode, &#65; giving "A"; a
    // relative size "+2" leaves only the text; a cut-off tag is dropped with what it holds; after
    // the unquoted attribute value, the rest of the input is not read, so only "a" remains.
    const Case cases[] = {
        {"a<br>b", "a\rb"},
        {"<p>one</p><p>two</p>", "one\rtwo\r"},
        {"&lt;&amp;&gt;&quot;&#65;", "<&>\"A"},
        {"<font size=\"+2\">x</font>", "x"},
        {"<li>item</li>tail", "item\rtail"},
        {"", ""},
        {"line\nnext", "line\rnext"},
        {"<b>unclosed", "unclosed"},
        {"cut <b", "cut "},
        {"a<font color=#00ff00>b</font>", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        TextField f;
        // Multiline, so the source newline in "line\nnext" becomes a break.
        f.multiline = true;
        f.setHtmlText(QString::fromUtf8(c.html));
        EXPECT_EQ(f.text(), QString::fromUtf8(c.text));
    }
    TextField f;
    f.setHtmlText(QStringLiteral("<font size=\"+2\" color=\"#ff0000\">x</font><i>y</i>"));
    // Styles are kept one per character, so "xy" gives two.
    ASSERT_EQ(f.styles().size(), 2u);
    // The relative "+2" is applied to the default 12, giving 14.
    EXPECT_EQ(f.styles()[0].size, 14);
    EXPECT_EQ(f.styles()[0].color, 0xff0000u);
    EXPECT_TRUE(f.styles()[1].italic);
    // The inner FONT tag repeats only the attributes that differ from the outer run: size 12 and
    // the colour, not the face.
    EXPECT_EQ(f.htmlText(),
              "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"14\" COLOR=\"#FF0000\" "
              "LETTERSPACING=\"0\" KERNING=\"0\">x<FONT SIZE=\"12\" COLOR=\"#000000\"><I>y</I>"
              "</FONT></FONT></P>");
}

TEST(TextFieldModel, HtmlLineBreaksWaitForWhatFollows) {
    struct Case {
        bool multiline;
        int version;
        const char* html;
        const char* text;
    };
    // A break is decided once what follows is known. Multiline version 8 makes "\n" between a
    // paragraph and text two breaks. Single-line version 7 drops a trailing break that version 8
    // keeps. Single-line version 7 gives "abcd" for "<P>ab</P>cd", but a break after "12" when a
    // paragraph follows "34".
    const Case cases[] = {
        {true, 8, "<p>test</p>\n<p>test</p>", "test\rtest\r"},
        {true, 8, "<p>test</p>\na", "test\r\ra"},
        {true, 7, "<p>\ntest\n</p>", "\rtest\r\r"},
        {true, 8, "\n\n", "\r\r"},
        {false, 7, "<p>test</p>\na", "test\ra"},
        {false, 7, "<p>test</p>\n<p>test</p>", "testtest"},
        {false, 7, "<p>test</p>\n", "test"},
        {false, 8, "<p>test</p>\n", "test\r"},
        {false, 7, "<P>12</P>34<p align='right'>5</p>", "12\r345"},
        {false, 7, "<P>ab</P>cd", "abcd"},
        {false, 7, "<p>\ntest\n</p>", "\rtest\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        TextField f;
        f.multiline = c.multiline;
        f.version = c.version;
        f.setHtmlText(QString::fromUtf8(c.html));
        EXPECT_EQ(f.text(), QString::fromUtf8(c.text));
    }
}

TEST(TextFieldModel, EveryLineBreakCharacterIsOneParagraphEnd) {
    // A script's "\r\n" is two breaks, as the player counts them.
    const std::pair<const char*, const char*> cases[] = {
        {"a\nb", "a\rb"}, {"a\rb", "a\rb"}, {"a\r\nb", "a\r\rb"}, {"\r\n", "\r\r"}};
    for (const auto& [given, held] : cases) {
        TextField f;
        f.setText(QString::fromLatin1(given));
        EXPECT_EQ(f.text(), QString::fromLatin1(held)) << given;
    }
}

TEST(TextFieldModel, ContentStopsAtTheLengthBound) {
    TextField f;
    // Ten characters beyond kMaxLength are cut off.
    f.setText(QString(TextField::kMaxLength + 10, QChar(u'x')));
    EXPECT_EQ(f.text().size(), TextField::kMaxLength);
    // Inserting at the front of a full text leaves the length at the bound.
    f.replace(0, 0, QStringLiteral("more"));
    EXPECT_EQ(f.text().size(), TextField::kMaxLength);
    // The per-character style list is cut with the text and stays the same length.
    EXPECT_EQ(f.styles().size(), f.text().size());
    f.setHtmlText(QString(TextField::kMaxLength + 10, QChar(u'y')));
    EXPECT_EQ(f.text().size(), TextField::kMaxLength);
}

// Before version 8 HTML starts from the field's format as made; version 8 from the new-text
// format, so a style one content leaves open reaches the next content too.
TEST(TextFieldModel, HtmlNestsFontTagsAndGoesBackOutToOpenOnes) {
    TextField f;
    f.setText(QStringLiteral("hello world"));
    TextFormatValues noto;
    noto.font = QStringLiteral("Noto");
    // Ranges end before their second index: Noto covers indices 2 to 5 ("llo "), size 14 covers 4
    // to 7 ("o wo"), bold covers 5 to 6 (" w").
    f.applyFormat(2, 6, noto);
    TextFormatValues big;
    big.size = 14;
    f.applyFormat(4, 8, big);
    TextFormatValues bold;
    bold.bold = true;
    f.applyFormat(5, 7, bold);
    // Runs: he | ll (Noto) | o (Noto 14) | " " (Noto 14 bold) | w (14 bold) | o (14) | rld.
    const QString html = f.htmlText();
    // Skips past the first FONT tag's closing bracket, so the paragraph and base-font attributes
    // are left out of the comparison.
    const QString inner = html.mid(html.indexOf(u'>', html.indexOf(QStringLiteral("<FONT"))) + 1);
    // When Noto ends at "w", the writer does not close the size tag. It opens a FONT with the base
    // face inside the open tags, then closes all three after "o".
    EXPECT_EQ(inner, QStringLiteral("he<FONT FACE=\"Noto\">ll<FONT SIZE=\"14\">o<B> </B><FONT "
                                    "FACE=\"Times New Roman\"><B>w</B>o</FONT></FONT></FONT>rld</"
                                    "FONT></P>"));
}

TEST(TextFieldModel, HtmlStartsFromTheFieldsFormatAndLeavesOpenStylesForNewText) {
    for (int version : {7, 8}) {
        SCOPED_TRACE(version);
        TextField f;
        f.version = version;
        f.setHtmlText(QStringLiteral("hello<font size='100'>world"));
        // The unclosed size 100 carries over to plain text set afterwards, in both versions.
        f.setText(QStringLiteral("terve")); // the style left open
        ASSERT_FALSE(f.styles().empty());
        EXPECT_EQ(f.styles().front().size, 100);
        f.setHtmlText(QStringLiteral("hello<font size='100'>world"));
        // Version 8 starts the HTML from the new-text format, which the previous markup left at
        // size 100; version 7 starts from the field's default 12.
        EXPECT_EQ(f.styles().front().size, version >= 8 ? 100 : 12);
        f.newFormat.size = 50;
        // Every tag in this markup is closed, so the new-text format set just before is unchanged
        // and version 8 begins from it.
        f.setHtmlText(QStringLiteral("a<b>b</b>")); // closed: the new-text format stays
        EXPECT_EQ(f.styles().front().size, version >= 8 ? 50 : 12);
        EXPECT_EQ(f.newFormat.size, 50);
    }
}

TEST(TextFieldModel, CondenseWhiteFoldsRuns) {
    TextField f;
    f.condenseWhite = true;
    // Leading white space is dropped and each mixed run of spaces, newlines and tabs becomes one
    // space, including across the tag before " c".
    f.setHtmlText(QStringLiteral("  a \n\t b  <b> c</b>"));
    EXPECT_EQ(f.text(), "a b c");
}

TEST(TextFieldModel, RestrictTurnsLettersToTheCaseItAllows) {
    const struct {
        const char* restrict;
        const char* typed;
        const char* kept;
    } cases[] = {
        {"a-z^x", "dXE1F", "def"}, // X is left out in either case
        {"A-Z", "abC", "ABC"},
        {"^a-z", "aB1", "AB1"},
        {"0-9", "a1", "1"},
    };
    for (const auto& c : cases) {
        TextField f;
        f.restrict = QString::fromLatin1(c.restrict);
        f.insert(QString::fromLatin1(c.typed));
        EXPECT_EQ(f.text(), QString::fromLatin1(c.kept)) << c.restrict << " " << c.typed;
    }
}

TEST(TextFieldModel, EditingHonoursRestrictMaxCharsAndSelection) {
    TextField f;
    f.setText(QStringLiteral("abc"));
    f.setSelection(3, 3);
    f.restrict = QStringLiteral("a-z^x");
    // Inserted at the caret after "abc": "x" and "1" are refused, so "df" goes in, and the caret
    // ends after it at 5.
    EXPECT_TRUE(f.insert(QStringLiteral("dx1f")));
    EXPECT_EQ(f.text(), "abcdf");
    EXPECT_EQ(f.caret(), 5);
    f.maxChars = 6;
    f.restrict.reset();
    // With maxChars 6 and five characters present, only "g" fits.
    f.insert(QStringLiteral("ghi"));
    EXPECT_EQ(f.text(), "abcdfg");
    f.setSelection(1, 3);
    // With a selection, erase removes it whatever its direction: "bc" goes, leaving the caret at
    // 1.
    EXPECT_TRUE(f.erase(false));
    EXPECT_EQ(f.text(), "adfg");
    EXPECT_EQ(f.caret(), 1);
    // With no selection, erase(true) removes the character after the caret, "d" at index 1.
    EXPECT_TRUE(f.erase(true));
    EXPECT_EQ(f.text(), "afg");
    f.setSelection(0, 0);
    // Nothing lies before the caret at 0, so erase reports false.
    EXPECT_FALSE(f.erase(false));
    f.insert(QStringLiteral("x\ny")); // a single-line field drops the break
    EXPECT_EQ(f.text(), "xyafg");
    f.setSelection(0, 2);
    // The first two characters, "xy", are replaced by "Z".
    f.replaceSelection(QStringLiteral("Z"));
    EXPECT_EQ(f.text(), "Zafg");
}

TEST(TextFieldModel, LayoutWrapsScrollsAndSizes) {
    // An even measure: every character 100 twips wide, lines 200 high.
    engine::TextMeasure measure;
    measure.advance = [](QChar, const engine::TextStyle&) { return 100.0; };
    // Ascent and descent presumably, summing to the 200-twip line height the note above gives.
    measure.extent = [](const engine::TextStyle&) { return std::make_pair(160.0, 40.0); };
    TextField f;
    f.bounds = QRectF(0, 0, 80 + 500, 80 + 400); // five characters wide, two lines high
    f.wordWrap = true;
    // Indices: "aa bb " is 0 to 5, "cc" 6 to 7, "\r" at 8, "dd " 9 to 11, and seven e's from 12 to
    // 18.
    f.setText(QStringLiteral("aa bb cc\rdd eeeeeee"));
    const engine::TextLayout l = f.layout(measure);
    ASSERT_EQ(l.lines.size(), 5u);
    // Lines break after the trailing space at 6; before the hard break, which is excluded from
    // both lines; and inside "eeeeeee", which is wider than five characters: 12 to 17, then 17 to
    // 19.
    const std::pair<int, int> ranges[] = {{0, 6}, {6, 8}, {9, 12}, {12, 17}, {17, 19}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.lines[i].start, ranges[i].first);
        EXPECT_EQ(l.lines[i].end, ranges[i].second);
    }
    // Five lines and two visible give a maximum scroll of 5 - 2 + 1 = 4; at scroll 1 the bottom
    // line is 2.
    EXPECT_EQ(f.maxScroll(l), 4);
    EXPECT_EQ(f.bottomScroll(l), 2);
    EXPECT_EQ(l.height, 1000);
    f.autoSize = 1;
    f.fitBounds(l);
    // Auto-sizing grows the height to the 1000 of five lines plus the 80 outside the text.
    EXPECT_EQ(f.bounds.height(), 1080);
}

} // namespace

namespace {

TEST(TextFieldDrawing, BoxColoursKeepToWholePixelsAndMirroredFieldsHide) {
    struct Case {
        double x, xscale;
        bool shown;
    };
    const Case cases[] = {{2.4, 100, true}, {2.6, 100, true}, {2.4, -100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        Stage s;
        // Both stage fields are hidden so only the new box paints the sampled pixels.
        s.set(s.object("field"), "_visible", Value(false));
        s.set(s.object("rich"), "_visible", Value(false));
        s.call(s.root(), "createTextField",
               {Value(QStringLiteral("box")), Value(1.0), Value(c.x), Value(2.0), Value(10.0),
                Value(6.0)});
        Object* box = s.object("box");
        ASSERT_NE(box, nullptr);
        s.set(box, "background", Value(true));
        s.set(box, "backgroundColor", Value(double(0x00ff00)));
        s.set(box, "border", Value(true));
        s.set(box, "borderColor", Value(double(0xff0000)));
        if (c.xscale < 0) {
            // Mirrored by an _xscale of -100 from c.x + 10, it covers the same span as the
            // unmirrored box.
            s.set(box, "_x", Value(c.x + 10));
            s.set(box, "_xscale", Value(c.xscale));
        }
        const QImage img = enginetest::frame(*s.player, QSize(20, 20));
        // Box edges snap to whole pixels: 2.4 rounds to 2 and 2.6 to 3, and the pixel checks below
        // are offset from that left edge.
        const int left = static_cast<int>(std::lround(c.x));
        const QRgb white = qRgb(255, 255, 255);
        if (!c.shown) {
            // The mirrored box's inside stays white, so neither background nor border was drawn.
            EXPECT_EQ(img.pixel(left + 5, 5), white);
            continue;
        }
        EXPECT_EQ(img.pixel(left, 4), qRgb(255, 0, 0));      // left edge
        // The right border lies at left + 10, one pixel past the box's ten-pixel width.
        EXPECT_EQ(img.pixel(left + 10, 4), qRgb(255, 0, 0)); // right edge, one past
        EXPECT_EQ(img.pixel(left + 5, 2), qRgb(255, 0, 0));  // top edge
        EXPECT_EQ(img.pixel(left + 5, 5), qRgb(0, 255, 0));  // inside
        EXPECT_EQ(img.pixel(left - 1, 4), white);
    }
}

} // namespace

// Script byte code as the loader keeps it: frame actions in order, init actions, clip event
// handlers and button actions, each with the bytes the movie stores.
#include "engine/swf/movie_data.h"
#include "engine_test_util.h"

#include <gtest/gtest.h>

namespace {

using engine::Movie;
namespace swf = engine::swf;

// A distinct, well-formed action list: Push "text" then Trace, then End.
QByteArray traceCode(const QString& text) {
    // The item's leading 0 byte is its Push type, and the text follows as a null-terminated
    // string; two calls with different text give different bytes, so each script can be told
    // apart.
    swfw::BitWriter push;
    push.u8(0);
    push.cString(text);
    swfw::Actions a;
    a.raw(0x96, push.data()).raw(0x26);
    return a.bytes();
}

// The index goes through at(), so a frame index past the end throws instead of reading out of
// range.
const swf::Frame& rootFrame(const Movie& m, size_t i) {
    return m.data().root.frames.at(i);
}

// Each script records how many of its frame's tags came before it. "first" precedes every place,
// so it gets 0. Stop comes after the depth-1 place only, so it gets 1, even though the depth-2
// place follows it.
TEST(ActionLoad, FrameActionsKeepTheirOrderAndPlace) {
    swfw::Movie m(8);
    const int shape = enginetest::square(m, 5, qRgb(255, 0, 0));
    m.doAction(traceCode("first"));
    m.place({.depth = 1, .character = shape});
    m.doAction(swfw::Actions().stop());
    m.place({.depth = 2, .character = shape});
    m.showFrame();
    // This second showFrame closes a frame with no actions: the frame still counts among the
    // three, but its script list stays empty.
    m.showFrame();
    m.doAction(traceCode("third frame"));
    m.showFrame();
    auto movie = enginetest::load(m);
    ASSERT_EQ(movie->data().root.frames.size(), 3u);
    const auto& scripts = rootFrame(*movie, 0).scripts;
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(scripts[0].code, traceCode("first"));
    EXPECT_EQ(scripts[0].afterTags, 0);
    EXPECT_EQ(scripts[1].code, swfw::Actions().stop().bytes());
    EXPECT_EQ(scripts[1].afterTags, 1);
    EXPECT_TRUE(rootFrame(*movie, 1).scripts.empty());
    ASSERT_EQ(rootFrame(*movie, 2).scripts.size(), 1u);
    EXPECT_EQ(rootFrame(*movie, 2).scripts[0].code, traceCode("third frame"));
}

// Init actions keep the sprite id they were written with, whether or not it names a defined sprite
// (id + 7 here, and 99 inside the sprite). They go into initScripts rather than scripts.
TEST(ActionLoad, InitActionsNameTheirSprite) {
    swfw::Movie m(8);
    const int shape = enginetest::square(m, 5, qRgb(255, 0, 0));
    swfw::Timeline sprite;
    sprite.doAction(traceCode("inside"));
    sprite.place({.depth = 1, .character = shape});
    sprite.doInitAction(99, traceCode("in a sprite"));
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    m.doInitAction(id, traceCode("init"));
    m.place({.depth = 1, .character = id});
    m.doInitAction(id + 7, traceCode("other"));
    m.showFrame();
    auto movie = enginetest::load(m);
    const auto& init = rootFrame(*movie, 0).initScripts;
    ASSERT_EQ(init.size(), 2u);
    EXPECT_EQ(init[0].spriteId, id);
    EXPECT_EQ(init[0].code, traceCode("init"));
    // The first init action is written before the place, so no tags precede it.
    EXPECT_EQ(init[0].afterTags, 0);
    EXPECT_EQ(init[1].spriteId, id + 7);
    EXPECT_EQ(init[1].afterTags, 1); // after the place
    EXPECT_TRUE(rootFrame(*movie, 0).scripts.empty());
    const auto* s = std::get_if<swf::SpriteChar>(movie->data().character(id));
    ASSERT_TRUE(s);
    // The sprite's own DoAction lands in the sprite's first frame, not in the root's, which is why
    // the root's scripts are checked empty above.
    ASSERT_EQ(s->timeline.frames[0].scripts.size(), 1u);
    // A sprite's frame keeps the init actions it holds, in their place.
    const auto& inner = s->timeline.frames[0].initScripts;
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].spriteId, 99);
    EXPECT_EQ(inner[0].code, traceCode("in a sprite"));
    // Inside the sprite the place came before the init action, so one tag precedes it.
    EXPECT_EQ(inner[0].afterTags, 1);
}

// A version-5 movie drops the DoInitAction tag but still keeps the ordinary DoAction of the same
// frame.
TEST(ActionLoad, VersionFiveMoviesHaveNoInitActions) {
    swfw::Movie m(5);
    swfw::Timeline sprite;
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    m.doInitAction(id, traceCode("init"));
    m.doAction(traceCode("frame"));
    m.showFrame();
    auto movie = enginetest::load(m);
    EXPECT_TRUE(rootFrame(*movie, 0).initScripts.empty());
    EXPECT_EQ(rootFrame(*movie, 0).scripts.size(), 1u);
}

TEST(ActionLoad, ClipEventHandlersByVersion) {
    // SWF 6 and later store 32-bit event flags, SWF 5 16-bit ones; key presses carry a key.
    struct Case {
        int version;
        bool shortFlags;
        std::vector<swfw::ClipActionDesc> handlers;
    };
    const std::vector<Case> cases = {
        {6,
         false,
         {{swf::ClipEvent::Load | swf::ClipEvent::EnterFrame, 0, traceCode("a")},
          {swf::ClipEvent::KeyPress, 13, traceCode("enter")},
          {swf::ClipEvent::Construct | swf::ClipEvent::DragOut, 0, traceCode("c")}}},
        {5,
         true,
         {{swf::ClipEvent::Unload, 0, traceCode("bye")},
          {swf::ClipEvent::Data | swf::ClipEvent::Release, 0, traceCode("d")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        swfw::Movie m(c.version);
        swfw::Timeline sprite;
        sprite.showFrame();
        const int id = m.defineSprite(sprite);
        m.place({.depth = 3,
                 .character = id,
                 .name = QStringLiteral("clip"),
                 .clipActions = c.handlers,
                 .shortClipEventFlags = c.shortFlags});
        m.showFrame();
        auto movie = enginetest::load(m);
        // The sprite definition is not among the frame's tags, so the single place is tags[0].
        const auto& tags = rootFrame(*movie, 0).tags;
        ASSERT_EQ(tags.size(), 1u);
        const swf::PlaceRecord& p = tags[0].place;
        EXPECT_EQ(p.name, QStringLiteral("clip"));
        ASSERT_EQ(p.clipActions.size(), c.handlers.size());
        for (size_t i = 0; i < c.handlers.size(); ++i) {
            EXPECT_EQ(p.clipActions[i].events, c.handlers[i].events);
            EXPECT_EQ(p.clipActions[i].keyCode, c.handlers[i].keyCode);
            EXPECT_EQ(p.clipActions[i].code, c.handlers[i].code);
        }
    }
}

TEST(ActionLoad, DamagedClipActionsKeepThePlacement) {
    swfw::Movie m(6);
    swfw::Timeline sprite;
    sprite.showFrame();
    const int id = m.defineSprite(sprite);
    swfw::Timeline body;
    body.place({.depth = 1,
                .character = id,
                .clipActions = {{swf::ClipEvent::Load, 0, traceCode("load")},
                                {swf::ClipEvent::EnterFrame, 0, traceCode("frame")}}});
    // The tag cut inside the second handler, its length saying where the cut is.
    const QByteArray tag = body.tags();
    // In a SWF tag header, a 6-bit length of 0x3f marks the long form, where a 32-bit length
    // follows the 2-byte code field. The header is then 6 bytes instead of 2.
    const bool longForm = (static_cast<uint8_t>(tag[0]) & 0x3f) == 0x3f;
    QByteArray placeBody = tag.mid(longForm ? 6 : 2);
    // Chopping 6 bytes off the end shortens the body. addTag then writes a new header whose length
    // matches the shortened body, so the tag itself stays well framed.
    placeBody.chop(6);
    m.addTag(swfw::tag::PlaceObject2, placeBody);
    m.showFrame();
    auto movie = enginetest::load(m);
    const auto& tags = rootFrame(*movie, 0).tags;
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].place.characterId, id);
    // Only the first handler must survive with its bytes intact. Whether the damaged second one is
    // kept is not checked, hence ASSERT_GE.
    ASSERT_GE(tags[0].place.clipActions.size(), 1u);
    EXPECT_EQ(tags[0].place.clipActions[0].code, traceCode("load"));
}

// Three button forms are loaded side by side. The one with condition records keeps each record's
// conditions, key code and bytes in order. The old form with one action, and a button with no
// actions, are checked after it.
TEST(ActionLoad, ButtonActions) {
    swfw::Movie m(6);
    const int shape = enginetest::square(m, 5, qRgb(0, 0, 255));
    const std::vector<swfw::ButtonActionDesc> conds = {
        {swf::ButtonCondition::OverDownToOverUp, 0, traceCode("release")},
        {swf::ButtonCondition::IdleToOverUp | swf::ButtonCondition::OverDownToIdle, 0,
         traceCode("over")},
        {0, 65, traceCode("key A")},
    };
    const int two = m.defineButton2(shape, conds);
    const int one = m.defineButton1(shape, traceCode("old release"));
    const int none = m.defineButton(shape);
    m.showFrame();
    auto movie = enginetest::load(m);
    const auto* b2 = std::get_if<swf::ButtonChar>(movie->data().character(two));
    ASSERT_TRUE(b2);
    ASSERT_EQ(b2->actions.size(), conds.size());
    for (size_t i = 0; i < conds.size(); ++i) {
        EXPECT_EQ(b2->actions[i].conditions, conds[i].conditions);
        EXPECT_EQ(b2->actions[i].keyCode, conds[i].keyCode);
        EXPECT_EQ(b2->actions[i].code, conds[i].code);
    }
    // The single shape given to each button makes one up-state record.
    EXPECT_EQ(b2->upState.size(), 1u);
    const auto* b1 = std::get_if<swf::ButtonChar>(movie->data().character(one));
    ASSERT_TRUE(b1);
    ASSERT_EQ(b1->actions.size(), 1u);
    // The old button form stores no conditions, so the loader gives its one action the release
    // condition.
    EXPECT_EQ(b1->actions[0].conditions, swf::ButtonCondition::OverDownToOverUp);
    EXPECT_EQ(b1->actions[0].code, traceCode("old release"));
    EXPECT_EQ(b1->upState.size(), 1u);
    const auto* b0 = std::get_if<swf::ButtonChar>(movie->data().character(none));
    ASSERT_TRUE(b0);
    // A button defined with no actions loads with an empty action list rather than a default
    // action.
    EXPECT_TRUE(b0->actions.empty());
}

} // namespace

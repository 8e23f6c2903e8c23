// The own properties each kind of object starts with (the prototype link, constructor,
// __constructor__, prototype) and their attributes, by SWF version.
#include "tests/script/script_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace scripttest;

namespace {

// What for-in lists of the object's own once everything is unhidden, sorted, each with the
// attributes it had: h hidden, p permanent, c constant, 6 "SWF 6 and later".
QString ownListing(Machine& m, Object* o) {
    std::vector<Property> saved = o->properties();
    const uint16_t savedLink = o->protoAttrs();
    for (Property& p : o->properties())
        p.attrs &= ~attr::DontEnum;
    o->setProtoAttrs(savedLink & ~attr::DontEnum);
    const Name link = m.name(u"__proto__");
    QStringList out;
    for (const Name& n : m.enumerate(o)) {
        uint16_t a = 0;
        if (o->findOwn(n, 7)) {
            auto it = std::find_if(saved.begin(), saved.end(),
                                   [&](const Property& s) { return s.name == n; });
            a = it->attrs;
        } else if (n == link && o->hasProtoLink()) {
            a = savedLink;
        } else {
            continue; // inherited
        }
        QString flags;
        if (a & attr::DontEnum)
            flags += u'h';
        if (a & attr::DontDelete)
            flags += u'p';
        if (a & attr::ReadOnly)
            flags += u'c';
        if (a & attr::Version6Up)
            flags += u'6';
        out.append(n.text() + (flags.isEmpty() ? QString() : u'(' + flags + u')'));
    }
    o->properties() = saved;
    o->setProtoAttrs(savedLink);
    out.sort();
    return out.join(u' ');
}

} // namespace

TEST(ScriptOwnProperties, EachKindOfObjectStartsWithItsOwn) {
    // function f() {}  inst = new f();  lit = {};  arr = [];  boxed = new Boolean(true);
    // bare = Object();
    Asm a;
    a.defineFunction("f", {}, Asm());
    a.push({"inst", 0, "f"}).op(op::NewObject).op(op::SetVariable);
    a.push({"lit", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"arr", 0}).op(op::InitArray).op(op::SetVariable);
    a.push({"boxed", true, 1, "Boolean"}).op(op::NewObject).op(op::SetVariable);
    a.push({"bare"}).call("Object", {}).op(op::SetVariable);
    a.push({"made", 0, "Array"}).op(op::NewObject).op(op::SetVariable);
    struct Case {
        int version;
        const char* what;
        const char* listing;
    };
    const Case cases[] = {
        // Functions: the link (no name to SWF 5) and Function as constructor.
        {5, "f", "__proto__(hp6) constructor(hp) prototype(hp)"},
        {6, "f", "__proto__(hp6) constructor(hp) prototype(hp)"},
        {6, "f.prototype", "__proto__(hp) constructor(hp)"},
        {6, "Boolean", "__proto__(hp6) constructor(hp) prototype(hp)"},
        {6, "Boolean.prototype.toString", "__proto__(hp6) constructor(hp)"},
        // `new`: deletable __constructor__, and constructor up to SWF 6 only.
        {5, "inst", "__constructor__(h6) __proto__(hp) constructor(h)"},
        {6, "inst", "__constructor__(h6) __proto__(hp) constructor(h)"},
        {7, "inst", "__constructor__(h6) __proto__(hp)"},
        {7, "boxed", "__constructor__(h6) __proto__(hp)"},
        // Literals name their class, permanently.
        {7, "lit", "__proto__(hp) constructor(hp)"},
        {7, "arr", "__proto__(hp) constructor(hp) length(hp)"},
        // Arrays hold their length as a hidden, permanent own property.
        {5, "made", "__constructor__(h6) __proto__(hp) constructor(h) length(hp)"},
        {7, "made", "__constructor__(h6) __proto__(hp) length(hp)"},
        // Built-ins the player writes in its own script have a prototype object of their own.
        {7, "Object.prototype.toLocaleString", "__proto__(hp6) constructor(hp) prototype(hp)"},
        {7, "Object.prototype.toLocaleString.prototype", "__proto__(hp) constructor(hp)"},
        {7, "Error.prototype", "__proto__(hp) constructor(hp) message name toString"},
        {7, "Error.prototype.toString", "__proto__(hp6) constructor(hp) prototype(hp)"},
        {7, "ContextMenu.prototype.copy", "__proto__(hp6) constructor(hp) prototype(hp)"},
        {7, "ContextMenuItem.prototype.copy", "__proto__(hp6) constructor(hp) prototype(hp)"},
        // Object() called as a function has nothing, not even a link.
        {7, "bare", ""},
        // Objects the player protects whole.
        {7, "Accessibility",
         "__proto__(hpc) constructor(hpc) isActive(pc) sendEvent(pc) updateProperties(pc)"},
    };
    for (const Case& c : cases) {
        Runner r;
        r.run(a, c.version);
        r.m->setVersion(c.version);
        // The movie's variables live on the root; the rest are the global object's.
        const QStringList path = QString::fromLatin1(c.what).split(u'.');
        Value v = r.m->get(r.root, r.m->name(path[0]));
        if (v.isUndefined())
            v = r.m->get(r.m->global(), r.m->name(path[0]));
        for (qsizetype i = 1; i < path.size(); ++i)
            v = r.m->get(v, r.m->name(path[i]));
        ASSERT_TRUE(v.isObject()) << c.what;
        EXPECT_EQ(ownListing(*r.m, v.object()), QString::fromLatin1(c.listing))
            << c.what << " in SWF " << c.version;
    }
}

TEST(ScriptOwnProperties, TheLinkHoldsAnyValueAndCanBeDeleted) {
    Runner r;
    // o = {}; o.__proto__ = "x"; trace(o.__proto__); trace(o.toString);
    // ASSetPropFlags(o, "__proto__", 0, 2); trace(delete o.__proto__);
    // trace(o.hasOwnProperty); o.__proto__ = Object.prototype; trace(typeof o.toString);
    Asm a;
    a.push({"o", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"o"}).op(op::GetVariable).push({"__proto__", "x"}).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"__proto__"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"toString"}).op(op::GetMember).op(op::Trace);
    a.push({2, 0, "__proto__", "o"}).op(op::GetVariable).push({4, "ASSetPropFlags"});
    a.op(op::CallFunction).op(op::Pop);
    a.push({"o"}).op(op::GetVariable).push({"__proto__"}).op(op::Delete).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"__proto__"}).op(op::GetMember).op(op::Trace);
    a.push({"o"}).op(op::GetVariable).push({"__proto__", "Object"}).op(op::GetVariable);
    a.push({"prototype"}).op(op::GetMember).op(op::SetMember);
    a.push({"o"}).op(op::GetVariable).push({"toString"}).op(op::GetMember).op(op::TypeOf);
    a.op(op::Trace);
    // Permanent by default: delete fails and the chain stays.
    a.push({"p", 0}).op(op::InitObject).op(op::SetVariable);
    a.push({"p"}).op(op::GetVariable).push({"__proto__"}).op(op::Delete).op(op::Trace);
    a.push({"p"}).op(op::GetVariable).push({"toString"}).op(op::GetMember).op(op::TypeOf);
    a.op(op::Trace);
    EXPECT_EQ(r.run(a, 7), "x|undefined|true|undefined|function|false|function");
}

TEST(ScriptOwnProperties, ArrayLengthReadsBackWhatWasWritten) {
    // a = []; then for each case: a.length = value; trace(a.length); trace(typeof a.length);
    // and a.push("z") after the last, which makes the length the element count again.
    struct Case {
        PushValue written;
        const char* traced;
    };
    const Case cases[] = {
        {"word", "word|string"}, // no elements, as the string says
        {3, "3|number"},
        {"2", "2|string"},
    };
    for (const Case& c : cases) {
        Asm a;
        a.push({"a", 0}).op(op::InitArray).op(op::SetVariable);
        a.push({"a"}).op(op::GetVariable).push({"length", c.written}).op(op::SetMember);
        a.push({"a"}).op(op::GetVariable).push({"length"}).op(op::GetMember).op(op::Trace);
        a.push({"a"}).op(op::GetVariable).push({"length"}).op(op::GetMember).op(op::TypeOf);
        a.op(op::Trace);
        Runner r;
        EXPECT_EQ(r.run(a, 7), QString::fromLatin1(c.traced)) << c.traced;
    }
    // The stored value gives way once the elements change.
    Asm a;
    a.push({"a", 0}).op(op::InitArray).op(op::SetVariable);
    a.push({"a"}).op(op::GetVariable).push({"length", "word"}).op(op::SetMember);
    a.push({"z", 1, "a"}).op(op::GetVariable).push({"push"}).op(op::CallMethod).op(op::Pop);
    a.push({"a"}).op(op::GetVariable).push({"length"}).op(op::GetMember).op(op::Trace);
    Runner r;
    EXPECT_EQ(r.run(a, 7), "1");
}

// ContextMenu and ContextMenuItem: what a movie would add to the player's right-click menu.
// This player shows no such menu, but scripts build, copy and read these objects as the
// reference player lets them: its built-in items, custom items and callbacks.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/function.h"
#include "engine/script/machine.h"

namespace engine::script {

namespace {

// In the order the player adds them (for-in lists them the other way round).
const char16_t* const kBuiltInItems[] = {u"print", u"forward_back", u"rewind", u"loop",
                                         u"play",  u"quality",      u"zoom",   u"save"};

Object* builtInItems(Machine& m, bool shown) {
    Object* items = m.newObject();
    for (const char16_t* name : kBuiltInItems)
        m.set(items, m.name(QStringView(name)), Value(shown));
    return items;
}

// The custom items list: the player makes it with `new Array()` (so it carries
// __constructor__, and constructor only up to SWF 6).
Value newItemList(Machine& m, std::vector<Value> items = {}) {
    const Value made = m.construct(m.get(m.global(), m.name(u"Array")), {});
    auto* list = dynamic_cast<ArrayObject*>(made.asObject());
    if (!list)
        return Value(static_cast<Object*>(m.newArray(std::move(items))));
    list->items = std::move(items);
    return made;
}

// new ContextMenu(onSelect)
Value menuCtor(Call& c) {
    Object* self = c.thisObject();
    if (!c.constructing || !self)
        return Value();
    Machine& m = c.machine;
    m.set(self, m.name(u"onSelect"), c.arg(0));
    m.set(self, m.name(u"builtInItems"), Value(builtInItems(m, true)));
    m.set(self, m.name(u"customItems"), newItemList(m));
    return Value();
}

// Movies before version 7 find the menu's methods doing nothing.
Value menuHideBuiltInItems(Call& c) {
    Object* self = c.thisObject();
    if (!self || c.version() < 7)
        return Value();
    Machine& m = c.machine;
    // An object without the built-in items (a menu's methods copied onto it) is given them.
    const script::Name itemsName = m.name(u"builtInItems");
    if (Object* items = m.get(self, itemsName).asObject())
        for (const char16_t* name : kBuiltInItems)
            m.set(items, m.name(QStringView(name)), Value(false));
    else
        m.set(self, itemsName, Value(builtInItems(m, false)));
    return Value();
}

// A new menu with the same callback, a copy of each custom item, and the same built-in items
// object (changes to one show in the other).
Value menuCopy(Call& c) {
    Object* self = c.thisObject();
    if (!self || c.version() < 7)
        return Value();
    Machine& m = c.machine;
    const Value ctor = m.get(m.global(), m.name(u"ContextMenu"));
    const Value args[1] = {m.get(self, m.name(u"onSelect"))};
    const Value made = m.construct(ctor, args);
    Object* copy = made.asObject();
    if (!copy)
        return Value();
    std::vector<Value> items;
    if (auto* custom = dynamic_cast<ArrayObject*>(m.get(self, m.name(u"customItems")).asObject()))
        for (const Value& item : custom->items) // what has no copy method copies as undefined
            items.push_back(m.callMethod(item, m.name(u"copy"), {}));
    m.set(copy, m.name(u"customItems"), newItemList(m, std::move(items)));
    m.set(copy, m.name(u"builtInItems"), m.get(self, m.name(u"builtInItems")));
    return made;
}

const char16_t* const kItemFields[] = {u"caption", u"onSelect", u"separatorBefore", u"enabled",
                                       u"visible"};

// new ContextMenuItem(caption, onSelect, separatorBefore, enabled, visible): the flags take
// whatever is given, false, true and true when left out.
Value itemCtor(Call& c) {
    Object* self = c.thisObject();
    if (!c.constructing || !self)
        return Value();
    Machine& m = c.machine;
    const Value defaults[] = {Value(), Value(), Value(false), Value(true), Value(true)};
    for (size_t i = 0; i < std::size(kItemFields); ++i)
        m.set(self, m.name(QStringView(kItemFields[i])), i < c.count() ? c.arg(i) : defaults[i]);
    return Value();
}

Value itemCopy(Call& c) {
    Object* self = c.thisObject();
    if (!self || c.version() < 7)
        return Value();
    Machine& m = c.machine;
    std::vector<Value> args;
    for (const char16_t* field : kItemFields)
        args.push_back(m.get(self, m.name(QStringView(field))));
    return m.construct(m.get(m.global(), m.name(u"ContextMenuItem")), args);
}

} // namespace

void installContextMenu(Machine& m, Object& global) {
    Object* menuProto = m.newObject();
    NativeFunction* menu = m.newClass(menuCtor, menuProto);
    giveOwnPrototype(m, m.defineMethod(menuProto, u"copy", menuCopy));
    giveOwnPrototype(m, m.defineMethod(menuProto, u"hideBuiltInItems", menuHideBuiltInItems));
    m.defineValue(&global, u"ContextMenu", Value(static_cast<Object*>(menu)));

    Object* itemProto = m.newObject();
    NativeFunction* item = m.newClass(itemCtor, itemProto);
    giveOwnPrototype(m, m.defineMethod(itemProto, u"copy", itemCopy));
    m.defineValue(&global, u"ContextMenuItem", Value(static_cast<Object*>(item)));
}

} // namespace engine::script

// ContextMenu and ContextMenuItem: their defaults, what copy shares and what it copies, and
// the methods that movies before version 7 find doing nothing.
#include "tests/script/builtins_fixture.h"

using namespace builtins_test;

namespace {

const char* const kItems[] = {"forward_back", "loop",   "play", "print",
                              "quality",      "rewind", "save", "zoom"};

} // namespace

TEST(BuiltinsContextMenu, MenusHoldTheirItemsAndCopyThemFromVersionSeven) {
    for (int version : {6, 7}) {
        SCOPED_TRACE(version);
        Script vm(version);
        const Value menu = vm.construct("ContextMenu", {Value(123)});
        EXPECT_EQ(vm.str(vm.get(menu, "onSelect")), "123");
        const Value builtIn = vm.get(menu, "builtInItems");
        for (const char* name : kItems)
            EXPECT_TRUE(vm.get(builtIn, name).boolean()) << name;
        EXPECT_EQ(vm.get(vm.get(menu, "customItems"), "length").number(), 0);
        vm.call(menu, "hideBuiltInItems");
        EXPECT_EQ(vm.get(builtIn, "zoom").boolean(), version < 7);
        const Value copy = vm.call(menu, "copy");
        if (version < 7) {
            EXPECT_TRUE(copy.isUndefined());
            continue;
        }
        // The copy shares the built-in items, and takes copies of the custom ones.
        EXPECT_EQ(vm.get(copy, "builtInItems").asObject(), builtIn.asObject());
        vm.call(vm.get(menu, "customItems"), "push",
                {vm.construct("ContextMenuItem", {s("About")})});
        const Value second = vm.call(menu, "copy");
        EXPECT_EQ(vm.get(vm.get(copy, "customItems"), "length").number(), 0);
        const Value item = vm.get(vm.get(second, "customItems"), "0");
        EXPECT_EQ(vm.str(vm.get(item, "caption")), "About");
        EXPECT_NE(item.asObject(), vm.get(vm.get(menu, "customItems"), "0").asObject());
    }
}

TEST(BuiltinsContextMenu, ItemsKeepWhatTheyAreGivenAndDefaultTheRest) {
    Script vm(7);
    const Value bare = vm.construct("ContextMenuItem");
    EXPECT_TRUE(vm.get(bare, "caption").isUndefined());
    EXPECT_TRUE(vm.get(bare, "onSelect").isUndefined());
    EXPECT_EQ(vm.str(vm.get(bare, "separatorBefore")), "false");
    EXPECT_EQ(vm.str(vm.get(bare, "enabled")), "true");
    EXPECT_EQ(vm.str(vm.get(bare, "visible")), "true");
    const Value odd =
        vm.construct("ContextMenuItem", {Value(1), Value(2), Value(3), Value(4), Value(5)});
    const Value copy = vm.call(odd, "copy");
    const char* const fields[] = {"caption", "onSelect", "separatorBefore", "enabled", "visible"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(vm.get(copy, fields[i]).number(), i + 1) << fields[i];
}

namespace {

std::string listed(Script& vm, const Value& obj) {
    std::string out;
    for (const engine::script::Name& n : vm.m.enumerate(obj.asObject()))
        out += n.text().toStdString() + ",";
    return out;
}

} // namespace

TEST(BuiltinsContextMenu, ForInListsTheMenuAsThePlayerBuildsIt) {
    Script vm(8);
    const Value menu = vm.construct("ContextMenu");
    EXPECT_EQ(listed(vm, menu), "customItems,builtInItems,onSelect,");
    EXPECT_EQ(listed(vm, vm.get(menu, "builtInItems")),
              "save,zoom,quality,play,loop,rewind,forward_back,print,");
}

TEST(BuiltinsContextMenu, MethodsCopiedOntoAnyObjectWork) {
    Script vm(8);
    const Value menuProto = vm.global("ContextMenu.prototype");
    const Value plain(static_cast<Object*>(vm.m.newObject()));
    vm.set(plain, "hide", vm.get(menuProto, "hideBuiltInItems"));
    vm.call(plain, "hide");
    const Value items = vm.get(plain, "builtInItems");
    ASSERT_TRUE(items.isObject());
    EXPECT_EQ(listed(vm, items), "save,zoom,quality,play,loop,rewind,forward_back,print,");
    for (const char* name : kItems)
        EXPECT_EQ(vm.str(vm.get(items, name)), "false") << name;
    // Custom items are copied by their own copy method: what has none becomes undefined.
    vm.set(plain, "copy", vm.get(menuProto, "copy"));
    vm.set(plain, "customItems", vm.array({s("hello"), vm.construct("ContextMenuItem", {s("A")})}));
    const Value copied = vm.get(vm.call(plain, "copy"), "customItems");
    EXPECT_EQ(vm.get(copied, "length").number(), 2);
    EXPECT_TRUE(vm.get(copied, "0").isUndefined());
    EXPECT_EQ(vm.str(vm.get(vm.get(copied, "1"), "caption")), "A");
}

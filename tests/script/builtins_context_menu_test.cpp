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

#include "engine/script/machine.h"

#include <gtest/gtest.h>

using namespace engine::script;

TEST(ScriptMachine, StartsWithAGlobalObject) {
    Machine m;
    EXPECT_NE(m.global(), nullptr);
}

#include "engine/script/machine.h"

#include <gtest/gtest.h>

using namespace engine::script;

TEST(ScriptMachine, StartsWithAGlobalObject) {
    Machine m;
    EXPECT_NE(m.global(), nullptr);
}

TEST(ScriptMachine, StringsCountTheirReferences) {
    String a(QStringLiteral("shared text"));
    StrRep* rep = a.rep();
    EXPECT_EQ(rep->refs, 1);
    {
        String b = a;
        String c = std::move(b);
        Value v(c);
        Value w = std::move(v);
        EXPECT_EQ(rep->refs, 3); // a, c and w
    }
    EXPECT_EQ(rep->refs, 1);
    // A long concatenation keeps its halves until read, then reads as one text.
    String big(QString(300, QChar('x')));
    String joined = String::concat(big, a);
    EXPECT_EQ(joined.size(), 311);
    EXPECT_EQ(joined.text(), QString(300, QChar('x')) + "shared text");
    EXPECT_EQ(rep->refs, 1); // flattening let go of the halves
}

// The XML reader's tree and status codes.
#include "engine/script/ordered_sort.h"
#include "engine/script/xml_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace engine::script;

namespace {

// A compact writing of the tree, close to what XML.toString prints.
void write(const XmlTreeNode& n, std::string& out) {
    // A text node writes only its escaped value; any other node is written as an element.
    if (n.type == XmlTreeNode::Text) {
        out += escapeXml(n.value);
        return;
    }
    out += "<" + n.name;
    // Attributes are written in stored order, each value escaped and in double quotes whatever
    // quote the source used.
    for (const auto& [k, v] : n.attributes)
        out += " " + k + "=\"" + escapeXml(v) + "\"";
    // An element with no children is self-closed as " />", as XML.toString writes it in the other
    // tests.
    if (n.children.empty()) {
        out += " />";
        return;
    }
    out += ">";
    for (const auto& c : n.children)
        write(c, out);
    out += "</" + n.name + ">";
}

// Both declarations come first, ahead of all children, wherever they stood in the input; a missing
// one adds nothing.
std::string written(const XmlDocument& doc) {
    std::string out = doc.xmlDecl.value_or("") + doc.docTypeDecl.value_or("");
    for (const auto& c : doc.children)
        write(c, out);
    return out;
}

} // namespace

// Each case parses without trimming and checks both the status and the tree kept so far, so a
// failed parse still shows the nodes built before the error.
TEST(BuiltinsXmlParse, StatusCodesAndThePartialTree) {
    struct {
        const char* in;
        const char* tree;
        int status;
    } cases[] = {
        {"<a><b/></a>", "<a><b /></a>", 0},
        {"<a/><?xml A", "<a />", -3},
        {"<a/><?xml A ?><b/><?xml B", "<?xml A ?><a /><b />", -3},
        {"<a/><!DOCTYPE A", "<a />", -4},
        {"<a/><!DOCTYPE A><b/><!DOCTYPE B", "<!DOCTYPE A><a /><b />", -4},
        // An internal subset's own '>' does not end the declaration.
        {"<!DOCTYPE A [ <!ENTITY e \"x\"> ]><a/>", "<!DOCTYPE A [ <!ENTITY e \"x\"> ]><a />", 0},
        {"<!DOCTYPE A [ <!ENTITY e \"x\"> <a/>", "", -4},
        {"<a>", "<a />", -9},
        {"<a><b><c/></a>", "<a><b><c /></b></a>", -9},
        {"<b><c/></a>", "<b><c /></b>", -10},
        {"<a><b></a><c/>", "<a><b /></a>", -9},
        {"<a><b></c><d/></b></a>", "<a><b /></a>", -10},
        {"</a>", "", -10},
        {"<a/ ></a/>", "<a/ />", -10},
        {"<a>&</a>", "<a>&amp;</a>", 0},
        {"<a A='&'/>", "<a A=\"&amp;\" />", 0},
        {"<a A/><b/>", "", -6},
        {"<a A=x></a><b/>", "", -6},
        {"<a A='x></a><b/>", "", -8},
        {"<a/><!-- <b/>", "<a />", -5},
        {"<a/><!-- <b/> --><c/>", "<a /><c />", 0},
        {"<>a", "", -6},
        {"</>a", "", -6},
        {"<a", "", -6},
        {"<a/", "", -6},
        {"</a", "", -6},
        {"<a b='c'", "", -6},
        {"<a ='b'/>", "", -6},
        {"<a><![CDATA[x<y]]></a>", "<a>x&lt;y</a>", 0},
        {"<a><![CDATA[x</a>", "<a />", -2},
        {"<a b=\"1\" c = '2' b='3'/>", "<a b=\"3\" c=\"2\" />", 0},
    };
    // Codes in the table: -2 unended CDATA, -3 unended xml declaration, -4 unended DOCTYPE, -5
    // unended comment, -6 malformed tag or attribute, -8 unended quoted value, -9 element left
    // open, -10 end tag with no match. A repeated attribute keeps its first place but its last
    // value (b="3").
    for (const auto& c : cases) {
        // false turns white-space trimming off; the test below passes true to turn it on.
        XmlDocument doc = parseXml(c.in, false);
        EXPECT_EQ(c.status, static_cast<int>(doc.status)) << c.in;
        EXPECT_EQ(c.tree, written(doc)) << c.in;
    }
}

TEST(BuiltinsXmlParse, TextEntitiesAndWhiteSpace) {
    XmlDocument doc =
        parseXml("<d l=\"A &amp; &#39; B\">A &&thing; &#x41;&lt;&gt;&quot;&apos;</d>", false);
    ASSERT_EQ(1u, doc.children.size());
    const XmlTreeNode& d = doc.children[0];
    // "&amp;" and "&#39;" are decoded in attribute values as well.
    EXPECT_EQ("A & ' B", d.attributes.at(0).second);
    // Attribute names are decoded as their values are.
    XmlDocument named = parseXml("<r a='a' &amp;='&amp;' &lt;&#65;='x' g='&'/>", false);
    std::string names;
    for (const auto& [k, v] : named.children.at(0).attributes)
        names += k + "=" + v + " ";
    // Names are decoded too: &amp; becomes &, &lt;&#65; becomes <A, and a bare & stays as it is.
    EXPECT_EQ("a=a &=& <A=x g=& ", names);
    ASSERT_EQ(1u, d.children.size());
    EXPECT_EQ(XmlTreeNode::Text, d.children[0].type);
    // A bare & and the unknown &thing; stay as written, &#x41; becomes A, and the five named
    // entities decode.
    EXPECT_EQ("A &&thing; A<>\"'", d.children[0].value);
    // &nbsp; with its semicolon becomes the no-break space (C2 A0 in UTF-8), while &nbsp without
    // one stays as literal text.
    EXPECT_EQ("a\xC2\xA0"
              "b&nbsp",
              parseXml("<a>a&nbsp;b&nbsp</a>", false).children[0].children[0].value);

    const char* spaced = "<a>\n  <b> x </b>\n</a>";
    // Without trimming, the two runs of newline and spaces become text nodes beside b, making
    // three children.
    EXPECT_EQ(3u, parseXml(spaced, false).children[0].children.size());
    XmlDocument trimmed = parseXml(spaced, true);
    ASSERT_EQ(1u, trimmed.children[0].children.size());
    // Trimming drops only text that is all white space, so " x " keeps its spaces.
    EXPECT_EQ(" x ", trimmed.children[0].children[0].children[0].value);
}

TEST(BuiltinsXmlParse, HostileInputStaysBounded) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // 100000 nested open tags end with the OutOfMemory status.
    XmlDocument doc = parseXml(deep, false);
    EXPECT_EQ(XmlStatus::OutOfMemory, doc.status);
    // Each fragment stops partway through a construct; the test asks only that parsing returns.
    for (const char* junk :
         {"<", "<!", "<!-", "<![CDATA[", "<?", "&", "&#;", "&#x110000;", "<a b='"})
        parseXml(junk, true);
}

TEST(BuiltinsOrderedSort, StableAndSafeWithInconsistentComparisons) {
    std::vector<std::pair<int, int>> items;
    for (int i = 0; i < 50; ++i)
        items.emplace_back(i % 5, i);
    mergeSort(items, [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < items.size(); ++i) {
        ASSERT_LE(items[i - 1].first, items[i].first);
        if (items[i - 1].first == items[i].first) {
            EXPECT_LT(items[i - 1].second, items[i].second);
        }
    }
    std::vector<int> noisy(333);
    for (int i = 0; i < 333; ++i)
        noisy[i] = i;
    unsigned state = 1;
    // The comparison answers from a linear congruential sequence, so it contradicts itself; after
    // std::sort all 333 values are back, none lost or doubled.
    mergeSort(noisy, [&](int, int) { return ((state = state * 1103515245 + 12345) >> 16) & 1; });
    std::sort(noisy.begin(), noisy.end());
    for (int i = 0; i < 333; ++i)
        ASSERT_EQ(i, noisy[i]);
    int budget = 10;
    std::vector<int> stopped = {5, 4, 3, 2, 1, 0, 9, 8, 7, 6};
    // The third argument is asked whether to go on; once it returns false the sort stops and
    // answers false, leaving a permutation of the input.
    EXPECT_FALSE(mergeSort(stopped, std::less<int>(), [&] { return --budget > 0; }));
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), stopped);
}

// pivotSort takes a comparison that returns a signed difference and a budget of 1000 comparisons.
TEST(BuiltinsOrderedSort, PivotSortComparesInThePlayersOrder) {
    // The order the reference player calls a comparison in for this array: the first element
    // is the pivot, compared with items from the left and then from the right.
    std::vector<int> items = {5, 3, 8, 1, 9, 2, 7, 5};
    std::string calls;
    EXPECT_TRUE(pivotSort(
        items,
        [&](int pivot, int item) {
            calls += std::to_string(pivot) + ":" + std::to_string(item) + " ";
            return pivot - item;
        },
        1000));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 5, 5, 7, 8, 9}), items);
    EXPECT_EQ("5:3 5:8 5:5 5:7 5:2 5:2 5:1 5:9 5:8 5:9 5:1 1:3 1:2 1:3 3:2 9:8 9:7 9:5 5:8 5:7 "
              "5:8 8:7 ",
              calls);

    // A comparison that keeps both scans stopping would swap forever; the budget ends it.
    std::vector<int> stuck = {1, 2, 3, 4};
    int flip = 0;
    // Answers that alternate in sign keep both scans stopping; the budget of 100 ends the sort
    // with false and leaves a permutation.
    EXPECT_FALSE(pivotSort(
        stuck, [&](int, int) { return (flip++ % 2) ? 1 : -1; }, 100));
    std::sort(stuck.begin(), stuck.end());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), stuck);
    // Sorted input is the quadratic case; it still ends, with an explicit stack.
    std::vector<int> sorted(2000);
    for (int i = 0; i < 2000; ++i)
        sorted[i] = i;
    EXPECT_TRUE(pivotSort(
        sorted, [](int a, int b) { return a - b; }, 2000u * 2000u));
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
}

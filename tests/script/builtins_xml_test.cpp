// XML and XMLNode on a bare machine.
#include "builtins_fixture.h"

using namespace builtins_test;

// The constructor parses the text. toString writes it back with double quotes, re-escaped
// entities, " />" for empty elements and the xml declaration first.
TEST(BuiltinsXml, ParsesNavigatesAndWritesBack) {
    Script t;
    Value doc = t.construct(
        "XML", {s("<?xml version=\"1.0\"?><a x=\"1\" y='&lt;'><b>hi &amp; bye</b><c/></a>")});
    // Status 0 means the whole text parsed.
    EXPECT_EQ(0, t.get(doc, "status").number());
    EXPECT_EQ("<?xml version=\"1.0\"?>", t.str(t.get(doc, "xmlDecl")));
    EXPECT_EQ("<?xml version=\"1.0\"?><a x=\"1\" y=\"&lt;\"><b>hi &amp; bye</b><c /></a>",
              t.str(doc));
    // The document's firstChild is the root element a; the declaration is not a child node.
    Value a = t.get(doc, "firstChild");
    EXPECT_EQ("a", t.str(t.get(a, "nodeName")));
    EXPECT_EQ(1, t.get(a, "nodeType").number());
    // An element's nodeValue is null, while a text node's nodeName is null, as checked further
    // down.
    EXPECT_TRUE(t.get(a, "nodeValue").isNull());
    // Attribute values are stored decoded, so &lt; reads as <.
    EXPECT_EQ("<", t.str(t.get(t.get(a, "attributes"), "y")));
    Value b = t.get(a, "firstChild");
    Value c = t.get(a, "lastChild");
    // Sibling links agree in both directions, and the last child's nextSibling is null.
    EXPECT_EQ(c.object(), t.get(b, "nextSibling").object());
    EXPECT_EQ(b.object(), t.get(c, "previousSibling").object());
    EXPECT_TRUE(t.get(c, "nextSibling").isNull());
    EXPECT_EQ(a.object(), t.get(b, "parentNode").object());
    EXPECT_EQ(2, t.get(t.get(a, "childNodes"), "length").number());
    Value text = t.get(b, "firstChild");
    EXPECT_EQ(3, t.get(text, "nodeType").number());
    EXPECT_EQ("hi & bye", t.str(t.get(text, "nodeValue")));
    EXPECT_TRUE(t.get(text, "nodeName").isNull());
    EXPECT_EQ(true, t.call(a, "hasChildNodes").boolean());
    EXPECT_EQ(false, t.call(c, "hasChildNodes").boolean());
}

// Called without new, XML ignores the this it is given and returns a new document without the
// caller's properties.
TEST(BuiltinsXml, CalledAsAFunctionMakesAFreshDocument) {
    Script t;
    Object* caller = t.m.newObject();
    t.set(Value(caller), "unrelated", Value(1));
    std::vector<Value> args{s("<a/>")};
    Value doc = t.m.call(t.global("XML"), Value(caller), args);
    ASSERT_TRUE(doc.isObject());
    EXPECT_NE(caller, doc.object());
    EXPECT_EQ("<a />", t.str(doc));
    EXPECT_TRUE(t.get(doc, "unrelated").isUndefined());
}

TEST(BuiltinsXml, StatusAndWhiteSpace) {
    Script t;
    Value doc = t.construct("XML");
    // parseXML replaces the tree and status; -9 means an element was left open, yet the kept tree
    // is still written.
    t.call(doc, "parseXML", {s("<a><b></a>")});
    EXPECT_EQ(-9, t.get(doc, "status").number());
    EXPECT_EQ("<a><b /></a>", t.str(doc));
    t.call(doc, "parseXML", {s("<a>\n <b/>\n</a>")});
    // ignoreWhite is off by default, so the two newline runs count as text children, three in all.
    EXPECT_EQ(3, t.get(t.get(t.get(doc, "firstChild"), "childNodes"), "length").number());
    // ignoreWhite is read when parseXML runs, so it has to be set before the parse.
    t.set(doc, "ignoreWhite", Value(true));
    t.call(doc, "parseXML", {s("<a>\n <b/>\n</a>")});
    EXPECT_EQ(0, t.get(doc, "status").number());
    EXPECT_EQ("<a><b /></a>", t.str(doc));
}

TEST(BuiltinsXml, BuildingAndMovingNodes) {
    Script t;
    Value doc = t.construct("XML");
    // Nodes made by the document start detached until appendChild or insertBefore places them.
    Value root = t.call(doc, "createElement", {s("root")});
    Value one = t.call(doc, "createElement", {s("one")});
    Value two = t.call(doc, "createTextNode", {s("2 < 3")});
    t.call(doc, "appendChild", {root});
    t.call(root, "appendChild", {two});
    // insertBefore(one, two) puts one ahead of two under root.
    t.call(root, "insertBefore", {one, two});
    EXPECT_EQ("<root><one />2 &lt; 3</root>", t.str(doc));
    // No cycles: a node never goes below itself.
    t.call(one, "appendChild", {root});
    // Both appends are refused without an error, so the written text stays the same.
    t.call(root, "appendChild", {root});
    EXPECT_EQ("<root><one />2 &lt; 3</root>", t.str(doc));
    // A node in a tree stays there: moving it takes removeNode first.
    t.call(one, "appendChild", {two});
    EXPECT_EQ("<root><one />2 &lt; 3</root>", t.str(doc));
    t.call(two, "removeNode");
    t.call(one, "appendChild", {two});
    EXPECT_EQ("<root><one>2 &lt; 3</one></root>", t.str(doc));
    // A value with a double quote is written as &quot;.
    t.set(t.get(one, "attributes"), "k", s("v\""));
    // A shallow clone copies the attributes but not the children, a deep one copies both, and
    // neither has a parent.
    Value shallow = t.call(one, "cloneNode", {Value(false)});
    Value deep = t.call(one, "cloneNode", {Value(true)});
    EXPECT_EQ("<one k=\"v&quot;\" />", t.str(shallow));
    EXPECT_EQ("<one k=\"v&quot;\">2 &lt; 3</one>", t.str(deep));
    EXPECT_TRUE(t.get(deep, "parentNode").isNull());
    t.call(one, "removeNode");
    EXPECT_EQ("<root />", t.str(doc));
    // Type 1 makes an element; namespaceURI looks up xmlns:p among the node's attributes.
    Value node = t.construct("XMLNode", {Value(1), s("p:q")});
    t.set(t.get(node, "attributes"), "xmlns:p", s("urn:x"));
    EXPECT_EQ("p", t.str(t.get(node, "prefix")));
    EXPECT_EQ("q", t.str(t.get(node, "localName")));
    EXPECT_EQ("urn:x", t.str(t.get(node, "namespaceURI")));
    Value plain = t.construct("XMLNode", {Value(1), s("q")});
    EXPECT_TRUE(t.get(plain, "namespaceURI").isString()); // "" outside any namespace
    EXPECT_TRUE(t.call(plain, "getNamespaceForPrefix", {s("p")}).isNull());
    // The attributes object has no prototype at all.
    EXPECT_TRUE(t.get(plain, "attributes").asObject()->proto() == nullptr);
    struct {
        const char* name;
        const char* prefix;
        const char* local;
    } names[] = {{"c:d", "c", "d"},   {":", "", ":"},    {":b", "", "b"},   {"a:", "", "a:"},
                 {"a::b", "a", ":b"}, {"a::", "a", ":"}, {"::b", "", ":b"}, {"::", "", ":"}};
    // The split is at the first colon. The local name is what follows it, unless that part is
    // empty: then the prefix is empty and the local name is the whole name. So "a:" gives "" and
    // "a:", while "a::" gives "a" and ":".
    for (const auto& n : names) {
        Value e = t.construct("XMLNode", {Value(1), s(n.name)});
        EXPECT_EQ(n.prefix, t.str(t.get(e, "prefix"))) << n.name;
        EXPECT_EQ(n.local, t.str(t.get(e, "localName"))) << n.name;
    }
    // The rename to z is checked at the end of the test, where the namespace attribute is still
    // written.
    t.set(node, "nodeName", s("z"));
    // A document given a name writes itself as that element.
    Script t7(7);
    Value named = t7.construct("XML", {s("<a/>text")});
    t7.set(named, "nodeName", s("top"));
    EXPECT_EQ("top", t7.str(t7.get(named, "nodeName")));
    // A named document wraps all its children, text included, in that element.
    EXPECT_EQ("<top><a />text</top>", t7.str(named));
    EXPECT_EQ("<z xmlns:p=\"urn:x\" />", t.str(node));
}

TEST(BuiltinsXml, ChildNodesAttributesAndIds) {
    for (int version : {7, 8}) {
        Script t(version);
        Value doc = t.construct("XML", {s("<l><a id='x' k='1' j='2'/><b id='y'/></l>")});
        Value l = t.get(doc, "firstChild");
        // childNodes is one array, rewritten when the children change, not when read.
        Value kids = t.get(l, "childNodes");
        // Pushing junk changes the array directly, and reading childNodes again returns the same
        // array, still three long.
        t.call(kids, "push", {s("junk")});
        EXPECT_EQ(kids.object(), t.get(l, "childNodes").object());
        EXPECT_EQ(3, t.get(kids, "length").number());
        // appendChild rewrites that same array to the element children a, b and c, dropping the
        // junk.
        t.call(l, "appendChild", {t.call(doc, "createElement", {s("c")})});
        EXPECT_EQ("<a id=\"x\" k=\"1\" j=\"2\" />,<b id=\"y\" />,<c />", t.str(kids));
        // Attributes enumerate in document order, and toString keeps it.
        std::string names;
        for (Name n : t.m.enumerate(t.get(t.get(l, "firstChild"), "attributes").asObject()))
            names += n.text().toStdString() + " ";
        EXPECT_EQ("id k j ", names);
        // Ids are listed in idMap from version 8 and as properties of the document itself in
        // version 7.
        Value ids = version >= 8 ? t.get(doc, "idMap") : doc;
        EXPECT_EQ(t.get(l, "firstChild").object(), t.get(ids, "x").object()) << version;
        EXPECT_EQ(t.get(l, "childNodes").object(), kids.object());
        // A new parse gives the document a new tree; the old root l and its childNodes array are
        // left alone.
        t.call(doc, "parseXML", {s("<z id='w'/>")});
        if (version >= 8) {
            EXPECT_TRUE(t.get(ids, "x").isObject()); // the map keeps what earlier parses listed
            EXPECT_TRUE(t.get(ids, "w").isObject());
        }
        EXPECT_EQ(3, t.get(kids, "length").number()); // the old tree's array is left as it was
    }
}

TEST(BuiltinsHostile, DeepSelfReferencingAndHugeInputsStayBounded) {
    Script t;
    // An array holding itself: joining recurses through script conversions until the
    // machine's recursion limit stops it, never the C++ stack.
    Value a = t.array({Value(1)});
    // The array now contains itself.
    t.call(a, "push", {a});
    // Converting may throw once the recursion limit is reached; either result is accepted as long
    // as the call returns.
    try {
        t.str(a);
    } catch (...) {
    }
    // A document nested far too deep is refused, and writing what was kept stays bounded.
    std::string deep;
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    Value doc = t.construct("XML", {s(deep.c_str())});
    // 50000 nested tags end with status -7, and the written text stays under 100000 characters.
    EXPECT_EQ(-7, t.get(doc, "status").number());
    EXPECT_LT(t.str(doc).size(), 100000u);
    // A node chain built by script deeper than the writer follows.
    Value top = t.call(doc, "createElement", {s("n")});
    Value at = top;
    // The script builds a chain 6001 nodes deep; both writing it and deep-cloning it must still
    // give a result.
    for (int i = 0; i < 6000; ++i) {
        Value next = t.call(doc, "createElement", {s("n")});
        t.call(at, "appendChild", {next});
        at = next;
    }
    EXPECT_FALSE(t.str(top).empty());
    EXPECT_TRUE(t.call(top, "cloneNode", {Value(true)}).isObject());
    // Lengths far past the machine's limit are clamped, not allocated.
    Value big = t.construct("Array", {Value(1e12)});
    // Array(1e12) gets a length no greater than limits().arrayLength.
    EXPECT_LE(t.get(big, "length").number(), t.m.limits().arrayLength);
    Value one = t.array({s("x")});
    // A delete count of 1e300 takes everything from index 0, so "x" is returned and the array is
    // left empty.
    EXPECT_EQ("x", t.str(t.call(one, "splice", {Value(0), Value(1e300)})));
    EXPECT_EQ(0, t.get(one, "length").number());
}

TEST(BuiltinsXml, NumberedEscapeWritesEntities) {
    Script t(5);
    // In SWF 5, ASnative(100, 5) is a numbered function that escapes only its first argument.
    Value escape = t.callGlobal("ASnative", {Value(100), Value(5)});
    ASSERT_TRUE(escape.isObject());
    const struct {
        std::vector<Value> args;
        const char* expected;
    } cases[] = {
        {{s("t\"'e&s;:''at")}, "t&quot;&apos;e&amp;s;:&apos;&apos;at"},
        {{s("te&lt;st")}, "te&amp;lt;st"},
        {{s("ma'ny"), s("param&eters")}, "ma&apos;ny"}, // only the first argument
        {{s("a\xc2\xa0<b>")}, "a\xc2\xa0&lt;b&gt;"},    // no other character changes
        {{Value(12)}, "12"},
    };
    // Quotes, apostrophes, < and > become entities, and & does so even when it already starts an
    // entity (&lt; becomes &amp;lt;); a number is converted to text first.
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, t.str(t.m.call(escape, Value(), c.args)));
    // With no argument the result is undefined.
    EXPECT_TRUE(t.m.call(escape, Value(), {}).isUndefined());
}

// Native properties arrive on a prototype with the first node made from it.
TEST(BuiltinsXml, NodesGiveTheirPrototypeTheNativeProperties) {
    Script t(7);
    // owns asks the object at a global path whether it has the named property itself.
    auto owns = [&](const char* path, const char* name) {
        return t.call(t.global(path), "hasOwnProperty", {s(name)}).boolean();
    };
    // A fresh prototype that still inherits the class's methods.
    Value original[] = {t.global("XMLNode.prototype"), t.global("XML.prototype")};
    // freshPrototype puts a new empty object in cls.prototype, linked to the original; the
    // comparison picks index 1, XML.prototype, for "XML" and index 0 otherwise.
    auto freshPrototype = [&](const char* cls) {
        Object* fresh = t.m.newObject();
        fresh->setProto(original[cls == std::string("XML")].asObject());
        t.set(t.global(cls), "prototype", Value(fresh));
    };
    // At startup XMLNode.prototype owns nodeType, while XML.prototype owns neither ignoreWhite nor
    // status yet.
    EXPECT_TRUE(owns("XMLNode.prototype", "nodeType"));
    EXPECT_FALSE(owns("XML.prototype", "ignoreWhite"));
    EXPECT_FALSE(owns("XML.prototype", "status"));

    // An XMLNode needs both its type and its text, neither undefined.
    const struct {
        std::vector<Value> args;
        bool node;
    } nodeCases[] = {
        {{Value(1), s("test")}, true}, {{}, false},
        {{Value(1)}, false},           {{Value(1), Value()}, false},
        {{Value(), s("test")}, false},
    };
    // Each case starts from a fresh prototype, and the properties arrive only when both arguments
    // are there and neither is undefined.
    for (const auto& c : nodeCases) {
        freshPrototype("XMLNode");
        Value made = t.m.construct(t.global("XMLNode"), c.args);
        EXPECT_EQ(c.node, owns("XMLNode.prototype", "nodeType")) << c.args.size();
        EXPECT_EQ(c.node, t.get(made, "nodeType").isNumber()) << c.args.size();
    }
    freshPrototype("XMLNode");
    std::vector<Value> args{Value(1), s("test")};
    // A plain call gives the prototype nothing.
    t.m.call(t.global("XMLNode"), Value(), args); // not by `new`
    EXPECT_FALSE(owns("XMLNode.prototype", "nodeType"));
    Value doc = t.construct("XML", {s("<a/>b")});
    EXPECT_FALSE(owns("XMLNode.prototype", "nodeType")); // parsing makes none of its own
    t.call(doc, "createTextNode", {s("x")});
    // createTextNode makes a node from XMLNode.prototype, which now owns firstChild.
    EXPECT_TRUE(owns("XMLNode.prototype", "firstChild"));

    // A document's state is read through its prototype, not kept on the document.
    freshPrototype("XML");
    // The parse ends with -9, since a is left open; the document's state lives on the fresh
    // XML.prototype, not on the document.
    Value parsed = t.construct("XML", {s("<?xml version='1.0'?><!DOCTYPE x><a>")});
    EXPECT_TRUE(owns("XML.prototype", "ignoreWhite"));
    EXPECT_FALSE(t.call(parsed, "hasOwnProperty", {s("status")}).boolean());
    EXPECT_EQ(-9, t.get(parsed, "status").number());
    EXPECT_EQ("<?xml version='1.0'?>", t.str(t.get(parsed, "xmlDecl")));
    EXPECT_EQ("<!DOCTYPE x>", t.str(t.get(parsed, "docTypeDecl")));
    // contentType defaults to the form-encoding type.
    EXPECT_EQ("application/x-www-form-urlencoded", t.str(t.get(parsed, "contentType")));
    EXPECT_EQ(false, t.get(parsed, "ignoreWhite").boolean());
    // The xmlDecl written here replaces the parsed one in the output.
    t.set(parsed, "xmlDecl", s("<?xml?>"));
    EXPECT_EQ("<?xml?><!DOCTYPE x><a />", t.str(parsed));
    Value empty = t.construct("XML");
    EXPECT_EQ(0, t.get(empty, "status").number());
    EXPECT_TRUE(t.get(empty, "xmlDecl").isUndefined());
    // A value put on a prototype before its first document keeps its place and serves every
    // document; the accessors keep their values per document.
    Object* bare = t.m.newObject();
    bare->setProto(original[0].asObject());
    t.set(t.global("XML"), "prototype", Value(bare));
    // ignoreWhite is set on the bare prototype before any document is made from it, so the first
    // document already trims and drops " ".
    t.set(Value(bare), "ignoreWhite", Value(true));
    Value white = t.construct("XML", {s("<a> <b/> </a>")});
    EXPECT_EQ("<a><b /></a>", t.str(white));
    EXPECT_TRUE(t.get(white, "xmlDecl").isUndefined());
    // With the original prototype back, ignoreWhite set on one document does not reach another.
    t.set(t.global("XML"), "prototype", original[1]);
    Value one = t.construct("XML");
    t.set(one, "ignoreWhite", Value(true));
    EXPECT_EQ(true, t.get(one, "ignoreWhite").boolean());
    EXPECT_EQ(false, t.get(t.construct("XML"), "ignoreWhite").boolean());
    // A parse replaces the declarations; only undefined is no text to parse.
    t.call(parsed, "parseXML", {Value()});
    EXPECT_EQ("<?xml?><!DOCTYPE x><a />", t.str(parsed));
    // null is parsed as the text "null", which replaces the tree and clears xmlDecl.
    t.call(parsed, "parseXML", {Value::null()});
    EXPECT_EQ("null", t.str(parsed));
    EXPECT_TRUE(t.get(parsed, "xmlDecl").isUndefined());
    EXPECT_EQ("null", t.str(t.construct("XML", {Value::null()})));
    // createElement(undefined) and createTextNode() with no argument both give undefined.
    EXPECT_TRUE(t.call(parsed, "createElement", {Value()}).isUndefined());
    EXPECT_TRUE(t.call(parsed, "createTextNode").isUndefined());
    // Called as a plain function with nothing to parse, XML makes nothing.
    EXPECT_TRUE(t.callGlobal("XML").isUndefined());
}

TEST(BuiltinsXml, NodeTypesAndNames) {
    Script t(7);
    // Type 1 makes an element; every other type a text node.
    const struct {
        Value type;
        int nodeType;
        const char* written;
    } types[] = {
        {Value(1), 1, "<v />"},  {Value(true), 1, "<v />"}, {Value(3), 3, "v"},
        {Value::null(), 3, "v"}, {Value(false), 3, "v"},    {Value(0), 3, "v"},
        {Value(2), 3, "v"},      {s("1"), 1, "<v />"},
    };
    for (const auto& c : types) {
        Value n = t.construct("XMLNode", {c.type, s("v")});
        EXPECT_EQ(c.nodeType, t.get(n, "nodeType").number()) << t.str(c.type);
        EXPECT_EQ(c.written, t.str(n)) << t.str(c.type);
    }
    // A name is written as text, null too; undefined leaves it as it was.
    Value e = t.construct("XMLNode", {Value(1), s("a:b")});
    // Writing undefined leaves the name as it was.
    t.set(e, "nodeName", Value());
    EXPECT_EQ("a:b", t.str(t.get(e, "nodeName")));
    // null is stored as the text "null", which has no colon, so the prefix is empty.
    t.set(e, "nodeName", Value::null());
    EXPECT_TRUE(t.get(e, "nodeName").isString());
    EXPECT_EQ("null", t.str(t.get(e, "localName")));
    EXPECT_EQ("", t.str(t.get(e, "prefix")));
    Value doc = t.construct("XML", {s("<a/>")});
    t.set(doc, "nodeName", s("top"));
    // The undefined write keeps "top", so the document is still written wrapped in that element.
    t.set(doc, "nodeName", Value());
    EXPECT_EQ("<top><a /></top>", t.str(doc));
}

// A document's properties convert what is written to them; undefined changes nothing.
TEST(BuiltinsXml, DocumentPropertiesConvertWhatIsWritten) {
    Script t(8);
    const struct {
        Value written;
        const char* contentType; // docTypeDecl and xmlDecl read the same
        const char* flag;        // ignoreWhite and loaded
        int status;
    } cases[] = {
        {Value(), "application/x-www-form-urlencoded", "false", 0},
        {Value::null(), "null", "false", 0},
        {Value(0.5), "0.5", "true", 0},
        {Value(-1.5), "-1.5", "true", -1},
        {Value(std::nan("")), "NaN", "false", 0},
        {s(""), "", "false", 0},
        {s("0"), "0", "true", 0},
        {s("7x"), "7x", "true", 0},
        {s("12"), "12", "true", 12},
    };
    // Each value is written to all six properties of a new document. Text properties keep it as a
    // string, null as "null". The two flags become booleans, with "0" true and NaN false. status
    // becomes a truncated number, with NaN and "7x" giving 0 and -1.5 giving -1.
    for (const auto& c : cases) {
        Value doc = t.construct("XML");
        for (const char* name :
             {"contentType", "docTypeDecl", "xmlDecl", "ignoreWhite", "loaded", "status"})
            t.set(doc, name, c.written);
        const std::string as = t.str(c.written);
        EXPECT_EQ(c.contentType, t.str(t.get(doc, "contentType"))) << as;
        // xmlDecl is undefined only when undefined was written, since that write changes nothing
        // on a new document.
        EXPECT_TRUE(t.get(doc, "xmlDecl").isUndefined() == c.written.isUndefined()) << as;
        if (!c.written.isUndefined()) {
            EXPECT_TRUE(t.get(doc, "xmlDecl").isString()) << as;
            EXPECT_EQ(c.contentType, t.str(t.get(doc, "docTypeDecl"))) << as;
            EXPECT_EQ(c.flag, t.str(t.get(doc, "loaded"))) << as;
        } else {
            // loaded stays undefined when undefined is written.
            EXPECT_TRUE(t.get(doc, "loaded").isUndefined());
        }
        EXPECT_EQ(c.flag, t.str(t.get(doc, "ignoreWhite"))) << as;
        EXPECT_EQ(c.status, t.get(doc, "status").number()) << as;
    }
}

namespace {
// recordOnXml is a plain function, so what it hears is kept in this global.
Value heardByOnXml;
Value recordOnXml(Call& c) {
    heardByOnXml = c.arg(0);
    return Value();
}
} // namespace

TEST(BuiltinsXml, SocketNeverConnectsAndHandsItsDataOnAsXml) {
    Script t(6);
    Value socket = t.construct("XMLSocket");
    ASSERT_TRUE(socket.isObject());
    // Every method lives on the prototype, and none is on the socket itself.
    for (const char* method : {"connect", "send", "close", "onData"}) {
        EXPECT_TRUE(
            t.call(t.global("XMLSocket.prototype"), "hasOwnProperty", {s(method)}).boolean())
            << method;
        EXPECT_FALSE(t.call(socket, "hasOwnProperty", {s(method)}).boolean()) << method;
    }
    // connect always answers false in this setup, and close returns undefined.
    EXPECT_EQ(false, t.call(socket, "connect", {s("localhost"), Value(1024)}).boolean());
    EXPECT_TRUE(t.call(socket, "close").isUndefined());
    t.set(socket, "onXML", Value(static_cast<Object*>(t.m.newNative(recordOnXml))));
    // onData parses its text into a new XML object and passes it to onXML.
    t.call(socket, "onData", {s("<a b='1'/>")});
    ASSERT_TRUE(heardByOnXml.isObject());
    EXPECT_EQ(t.global("XML.prototype").object(), heardByOnXml.object()->proto());
    EXPECT_EQ("<a b=\"1\" />", t.str(heardByOnXml));
    // Clearing the global stops it from keeping the document alive after the test.
    heardByOnXml = Value();
}

TEST(BuiltinsXml, ExternalInterfaceWritesValuesAsXml) {
    Script t(8);
    Value ei = t.global("flash.external.ExternalInterface");
    ASSERT_TRUE(ei.isObject());
    // _escapeXML with no argument or with "" gives null, and undefined gives the text "undefined".
    EXPECT_TRUE(t.call(ei, "_escapeXML").isNull());
    EXPECT_TRUE(t.call(ei, "_escapeXML", {s("")}).isNull());
    EXPECT_EQ("undefined", t.str(t.call(ei, "_escapeXML", {Value()})));
    EXPECT_EQ("&amp;lt;&apos;", t.str(t.call(ei, "_escapeXML", {s("&lt;'")})));

    Value list = t.array({Value(1), s("a<b"), Value::null()});
    // An object with only length 2 is written as an array of two undefined values.
    Value withLength(static_cast<Object*>(t.m.newObject()));
    t.set(withLength, "length", Value(2));
    Value plain(static_cast<Object*>(t.m.newObject()));
    // A plain object is written property by property as an object.
    t.set(plain, "k", Value(true));
    const struct {
        Value v;
        const char* toXml;
    } cases[] = {
        {Value(), "<undefined/>"},
        {Value::null(), "<null/>"},
        {Value(false), "<false/>"},
        {Value(-2), "<number>-2</number>"},
        {s(""), "<string>null</string>"},
        {s("x&y"), "<string>x&amp;y</string>"},
        {list, "<array><property id=\"0\"><number>1</number></property><property id=\"1\">"
               "<string>a&lt;b</string></property><property id=\"2\"><null/></property></array>"},
        {withLength, "<array><property id=\"0\"><undefined/></property><property id=\"1\">"
                     "<undefined/></property></array>"},
        {plain, "<object><property id=\"k\"><true/></property></object>"},
    };
    // An empty string is written as <string>null</string>, matching _escapeXML's null for "".
    for (const auto& c : cases)
        EXPECT_EQ(c.toXml, t.str(t.call(ei, "_toXML", {c.v}))) << c.toXml;
    // _argumentsToXML skips the first element, so the 1 does not appear.
    EXPECT_EQ("<arguments><string>a&lt;b</string><null/></arguments>",
              t.str(t.call(ei, "_argumentsToXML", {list})));
    // A non-object given to _arrayToXML gives an empty array, while the string "ab" as arguments
    // gives a single undefined.
    EXPECT_EQ("<array></array>", t.str(t.call(ei, "_arrayToXML", {Value(4)})));
    EXPECT_EQ("<arguments><undefined/></arguments>",
              t.str(t.call(ei, "_argumentsToXML", {s("ab")})));
    // A function is written as <null/>.
    EXPECT_EQ("<null/>", t.str(t.call(ei, "_toXML", {t.global("Object")})));
    Value odd(static_cast<Object*>(t.m.newObject()));
    t.set(odd, "<&>", Value(1));
    // Property names go into id unescaped.
    EXPECT_EQ("<object><property id=\"<&>\"><number>1</number></property></object>",
              t.str(t.call(ei, "_objectToXML", {odd})));
    EXPECT_EQ("<object></object>", t.str(t.call(ei, "_objectToXML", {s("x")})));
    // A structure holding itself ends.
    t.call(list, "push", {list});
    EXPECT_LT(t.str(t.call(ei, "_toXML", {list})).size(), 100000u);
}

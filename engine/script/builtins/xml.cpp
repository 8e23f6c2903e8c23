// XMLNode and XML: a tree of nodes kept in C++ (parent and child links), seen by scripts
// through accessor properties on XMLNode.prototype; XML is the document node that parses text
// and writes itself back.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/builtins/builtins.h"
#include "engine/script/xml_parse.h"

#include <algorithm>

namespace engine::script {

namespace {

constexpr int kElement = 1;
constexpr int kText = 3;

class XmlNodeObject : public Object {
  public:
    XmlNodeObject(Object* proto, int type, Value nameOrValue) : Object(proto), type(type) {
        if (type == kElement)
            name = std::move(nameOrValue);
        else
            value = std::move(nameOrValue);
    }

    void trace(Tracer& t) override {
        Object::trace(t);
        t.mark(parent);
        for (XmlNodeObject* c : children)
            t.mark(c);
        t.mark(attributes);
        t.mark(childNodes);
        t.mark(name);
        t.mark(value);
        t.mark(status);
        t.mark(xmlDecl);
        t.mark(docTypeDecl);
        t.mark(contentType);
        t.mark(ignoreWhite);
        t.mark(loaded);
    }

    bool isAncestorOrSelf(const XmlNodeObject* other) const {
        for (const XmlNodeObject* n = this; n; n = n->parent) {
            if (n == other)
                return true;
        }
        return false;
    }

    void detach() {
        if (!parent)
            return;
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        parent = nullptr;
    }

    XmlNodeObject* sibling(int offset) const {
        if (!parent)
            return nullptr;
        const auto& siblings = parent->children;
        auto it = std::find(siblings.begin(), siblings.end(), this);
        if (it == siblings.end())
            return nullptr;
        auto i = (it - siblings.begin()) + offset;
        if (i < 0 || i >= static_cast<std::ptrdiff_t>(siblings.size()))
            return nullptr;
        return siblings[static_cast<size_t>(i)];
    }

    int type;
    Value name = Value::null();  // elements: the tag; null for a document
    Value value = Value::null(); // text nodes: the text
    XmlNodeObject* parent = nullptr;
    std::vector<XmlNodeObject*> children;
    Object* attributes = nullptr;
    ArrayObject* childNodes = nullptr;
    // Documents: what the last parse found (the script may write them too).
    Value status = Value(0);
    Value xmlDecl;
    Value docTypeDecl;
    Value contentType = Value(QStringLiteral("application/x-www-form-urlencoded"));
    Value ignoreWhite = Value(false);
    Value loaded;
};

// The attributes object inherits nothing, so that any name can be an attribute.
Object* newAttributes(Machine& m) {
    return m.make<Object>(nullptr);
}

Object* nodePrototype(Machine& m) {
    Object* ctor = m.get(m.global(), m.name(u"XMLNode")).asObject();
    Object* proto = ctor ? m.get(ctor, m.name(u"prototype")).asObject() : nullptr;
    return proto ? proto : m.builtins().objectProto;
}

XmlNodeObject* newNode(Machine& m, int type, Value nameOrValue) {
    auto* n = m.make<XmlNodeObject>(nodePrototype(m), type, std::move(nameOrValue));
    n->attributes = newAttributes(m);
    // Nodes the player makes itself carry their constructor, as objects built by `new` in
    // SWF 5 do.
    if (Object* ctor = m.get(m.global(), m.name(u"XMLNode")).asObject())
        n->put(m.name(u"constructor"), Value(ctor), attr::Hidden);
    return n;
}

// childNodes is one array per node, written afresh whenever the children change (what a
// script put into it lasts until then).
void syncChildNodes(XmlNodeObject* n) {
    if (n && n->childNodes)
        n->childNodes->items.assign(n->children.begin(), n->children.end());
}

void detachNode(XmlNodeObject* child) {
    XmlNodeObject* old = child->parent;
    child->detach();
    syncChildNodes(old);
}

void appendNode(XmlNodeObject* parent, XmlNodeObject* child) {
    detachNode(child);
    child->parent = parent;
    parent->children.push_back(child);
    syncChildNodes(parent);
}

Value nodeValue(XmlNodeObject* n) {
    return n ? Value(static_cast<Object*>(n)) : Value::null();
}

XmlNodeObject* thisNode(Call& c) {
    return thisAs<XmlNodeObject>(c);
}

// ---- building from parsed text

QString fromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// ids: where elements with an id attribute are listed by it (idMap), or null.
void build(Machine& m, XmlNodeObject* parent, const std::vector<XmlTreeNode>& nodes, Object* ids) {
    for (const XmlTreeNode& t : nodes) {
        XmlNodeObject* n;
        if (t.type == XmlTreeNode::Element) {
            n = newNode(m, kElement, Value(fromUtf8(t.name)));
            // The player stores them last first: for-in, which lists newest first, then
            // gives them in document order, and so does toString.
            for (auto it = t.attributes.rbegin(); it != t.attributes.rend(); ++it)
                m.set(n->attributes, m.name(fromUtf8(it->first)), Value(fromUtf8(it->second)));
            if (ids) {
                for (const auto& [key, value] : t.attributes) {
                    if (key == "id")
                        m.set(ids, m.name(fromUtf8(value)), Value(static_cast<Object*>(n)));
                }
            }
            build(m, n, t.children, ids);
        } else {
            n = newNode(m, kText, Value(fromUtf8(t.value)));
        }
        appendNode(parent, n);
    }
}

void parseInto(Machine& m, XmlNodeObject* doc, const QString& text) {
    for (XmlNodeObject* c : std::vector<XmlNodeObject*>(doc->children))
        c->detach();
    syncChildNodes(doc);
    bool ignoreWhite = m.toBoolean(m.get(doc, m.name(u"ignoreWhite")));
    QByteArray utf8 = text.toUtf8();
    XmlDocument parsed = parseXml(std::string_view(utf8.constData(), utf8.size()), ignoreWhite);
    // Elements with an id are listed by it: in the document's idMap from SWF 8, on the
    // document itself before.
    Object* ids = doc;
    if (m.version() >= 8) {
        Name idMap = m.name(u"idMap");
        ids = m.get(doc, idMap).asObject();
        if (!ids) {
            ids = m.newObject();
            m.set(doc, idMap, Value(ids));
        }
    }
    build(m, doc, parsed.children, ids);
    // A parse replaces the declarations too: what the text has, or none.
    doc->xmlDecl = Value();
    doc->docTypeDecl = Value();
    if (parsed.xmlDecl)
        doc->xmlDecl = Value(fromUtf8(*parsed.xmlDecl));
    if (parsed.docTypeDecl)
        doc->docTypeDecl = Value(fromUtf8(*parsed.docTypeDecl));
    doc->status = Value(static_cast<int>(parsed.status));
}

// ---- writing

QString escaped(const QString& s) {
    QByteArray utf8 = s.toUtf8();
    return fromUtf8(escapeXml(std::string_view(utf8.constData(), utf8.size())));
}

void write(Machine& m, XmlNodeObject* n, QString& out, int depth) {
    if (depth > 4096 || out.size() > m.limits().stringLength)
        return;
    if (n->type != kElement) {
        if (!n->value.isNullish())
            out += escaped(m.toString(n->value).text());
        return;
    }
    bool named = !n->name.isNullish();
    if (named) {
        out += u'<';
        out += m.toString(n->name).text();
        if (n->attributes) {
            const auto& attributes = n->attributes->properties();
            for (auto it = attributes.rbegin(); it != attributes.rend(); ++it) {
                const Property& p = *it;
                if (!attr::visibleIn(p.attrs, m.version()) || p.accessor() ||
                    (p.attrs & attr::DontEnum))
                    continue;
                out += u' ';
                out += p.name.text();
                out += QStringLiteral("=\"");
                out += escaped(m.toString(p.value).text());
                out += u'"';
            }
        }
        if (n->children.empty()) {
            out += QStringLiteral(" />");
            return;
        }
        out += u'>';
    }
    for (XmlNodeObject* c : std::vector<XmlNodeObject*>(n->children))
        write(m, c, out, depth + 1);
    if (named) {
        out += QStringLiteral("</");
        out += m.toString(n->name).text();
        out += u'>';
    }
}

XmlNodeObject* cloneTree(Machine& m, XmlNodeObject* n, bool deep, int depth) {
    XmlNodeObject* copy = newNode(m, n->type, n->type == kElement ? n->name : n->value);
    copy->setProto(n->proto());
    if (n->attributes) {
        for (const Property& p : n->attributes->properties())
            copy->attributes->put(p.name, p.value, p.attrs);
    }
    if (deep && depth < 4096) {
        for (XmlNodeObject* c : n->children)
            appendNode(copy, cloneTree(m, c, true, depth + 1));
    }
    return copy;
}

// ---- namespaces: "prefix:local" names, xmlns attributes found up the tree

// A name splits at its first colon into prefix and local name, unless nothing follows that
// colon: then the whole name is the local name ("a:" and ":" have no prefix).
struct QualifiedName {
    QString prefix, local;
};

QualifiedName splitName(const QString& name) {
    qsizetype colon = name.indexOf(u':');
    if (colon < 0 || colon == name.size() - 1)
        return {QString(), name};
    return {name.left(colon), name.mid(colon + 1)};
}

Value namespaceFor(Machine& m, XmlNodeObject* n, const QString& prefix) {
    Name attribute =
        m.name(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix);
    for (; n; n = n->parent) {
        if (n->type == kElement && n->attributes) {
            if (const Property* p = n->attributes->findOwn(attribute, m.version()))
                return p->value;
        }
    }
    return Value::null();
}

// ---- XMLNode.prototype's accessors (magic tells which)

enum Accessor {
    FirstChild,
    LastChild,
    NextSibling,
    PreviousSibling,
    ParentNode,
    ChildNodes,
    Attributes,
    NodeName,
    NodeValue,
    NodeType,
    LocalName,
    Prefix,
    NamespaceUri,
};

// The player puts a class's native properties on the prototype of each node it makes (the
// prototype the class has then), when it lacks them: a prototype a script puts in place
// gets them with the first node made from it.
const struct {
    const char16_t* name;
    Accessor which;
    bool writable;
} kNodeAccessors[] = {
    {u"firstChild", FirstChild, false},     {u"lastChild", LastChild, false},
    {u"nextSibling", NextSibling, false},   {u"previousSibling", PreviousSibling, false},
    {u"parentNode", ParentNode, false},     {u"childNodes", ChildNodes, false},
    {u"attributes", Attributes, false},     {u"nodeName", NodeName, true},
    {u"nodeValue", NodeValue, true},        {u"nodeType", NodeType, false},
    {u"localName", LocalName, false},       {u"prefix", Prefix, false},
    {u"namespaceURI", NamespaceUri, false},
};

Value nodeGet(Call& c);
Value nodeSet(Call& c);

void giveNodeProperties(Machine& m, Object* proto) {
    if (!proto)
        return;
    for (const auto& a : kNodeAccessors) {
        if (!proto->findOwn(m.name(QStringView(a.name)), 7))
            m.defineAccessor(proto, a.name, nodeGet, a.writable ? nodeSet : nullptr, attr::Hidden,
                             a.which);
    }
}

int magicOf(const Call& c) {
    return c.callee ? static_cast<NativeFunction*>(c.callee)->magic : -1;
}

Value nodeGet(Call& c) {
    Machine& m = c.machine;
    XmlNodeObject* n = thisNode(c);
    if (!n)
        return Value();
    switch (magicOf(c)) {
    case FirstChild:
        return nodeValue(n->children.empty() ? nullptr : n->children.front());
    case LastChild:
        return nodeValue(n->children.empty() ? nullptr : n->children.back());
    case NextSibling:
        return nodeValue(n->sibling(1));
    case PreviousSibling:
        return nodeValue(n->sibling(-1));
    case ParentNode:
        return nodeValue(n->parent);
    case ChildNodes: {
        if (!n->childNodes) {
            n->childNodes = m.newArray();
            syncChildNodes(n);
        }
        return Value(static_cast<Object*>(n->childNodes));
    }
    case Attributes:
        return Value(n->attributes);
    case NodeName:
        return n->type == kElement ? n->name : Value::null();
    case NodeValue:
        return n->type == kElement ? Value::null() : n->value;
    case NodeType:
        return Value(n->type);
    case LocalName:
    case Prefix:
    case NamespaceUri: {
        if (n->type != kElement || n->name.isNullish())
            return Value::null();
        QualifiedName q = splitName(m.toString(n->name).text());
        if (magicOf(c) == Prefix)
            return Value(q.prefix);
        if (magicOf(c) == LocalName)
            return Value(q.local);
        // An element in no namespace says "" (getNamespaceForPrefix says null).
        Value uri = namespaceFor(m, n, q.prefix);
        return uri.isNull() ? Value(String()) : uri;
    }
    }
    return Value();
}

Value nodeSet(Call& c) {
    XmlNodeObject* n = thisNode(c);
    if (!n)
        return Value();
    int magic = magicOf(c);
    // A name is written as text (null too); undefined leaves it as it was.
    if (magic == NodeName && n->type == kElement) {
        if (!c.arg(0).isUndefined())
            n->name = Value(c.string(0));
    } else if (magic == NodeValue && n->type != kElement) {
        n->value = c.arg(0).isNullish() ? Value::null() : Value(c.string(0));
    }
    return Value();
}

// ---- XMLNode.prototype's methods

// new XMLNode(type, text): without both (neither undefined) the object made is no node.
Value nodeCtor(Call& c) {
    Machine& m = c.machine;
    if (c.count() < 2 || c.arg(0).isUndefined() || c.arg(1).isUndefined())
        return Value();
    // Type 1 is an element; any other type makes a text node.
    int type = c.int32(0) == kElement ? kElement : kText;
    auto* n = constructedAs<XmlNodeObject>(c, nodePrototype(m), type, Value(c.string(1)));
    n->attributes = newAttributes(m);
    if (c.constructing)
        giveNodeProperties(m, n->proto());
    return Value(static_cast<Object*>(n));
}

Value nodeAppendChild(Call& c) {
    XmlNodeObject* n = thisNode(c);
    auto* child = dynamic_cast<XmlNodeObject*>(c.arg(0).asObject());
    // A node already in a tree stays where it is (removeNode it first); a node cannot become
    // its own descendant.
    if (n && child && !child->parent && !n->isAncestorOrSelf(child))
        appendNode(n, child);
    return Value();
}

Value nodeInsertBefore(Call& c) {
    XmlNodeObject* n = thisNode(c);
    auto* child = dynamic_cast<XmlNodeObject*>(c.arg(0).asObject());
    auto* before = dynamic_cast<XmlNodeObject*>(c.arg(1).asObject());
    if (!n || !child || !before || before->parent != n || child->parent ||
        n->isAncestorOrSelf(child))
        return Value();
    auto it = std::find(n->children.begin(), n->children.end(), before);
    child->parent = n;
    n->children.insert(it, child);
    syncChildNodes(n);
    return Value();
}

Value nodeRemoveNode(Call& c) {
    if (XmlNodeObject* n = thisNode(c))
        detachNode(n);
    return Value();
}

Value nodeCloneNode(Call& c) {
    XmlNodeObject* n = thisNode(c);
    if (!n)
        return Value();
    return Value(static_cast<Object*>(cloneTree(c.machine, n, c.boolean(0), 0)));
}

Value nodeHasChildNodes(Call& c) {
    XmlNodeObject* n = thisNode(c);
    return Value(n && !n->children.empty());
}

Value nodeToString(Call& c) {
    Machine& m = c.machine;
    XmlNodeObject* n = thisNode(c);
    if (!n)
        return Value();
    QString out;
    // A document writes its declarations first.
    if (n->parent == nullptr && n->name.isNullish() && n->type == kElement) {
        for (const Value& v : {n->xmlDecl, n->docTypeDecl}) {
            if (!v.isNullish())
                out += m.toString(v).text();
        }
    }
    write(m, n, out, 0);
    return Value(out);
}

Value nodeNamespaceForPrefix(Call& c) {
    XmlNodeObject* n = thisNode(c);
    if (!n || c.count() == 0)
        return Value::null();
    return namespaceFor(c.machine, n, c.string(0).text());
}

Value nodePrefixForNamespace(Call& c) {
    Machine& m = c.machine;
    XmlNodeObject* n = thisNode(c);
    if (!n || c.count() == 0)
        return Value::null();
    QString uri = c.string(0).text();
    for (; n; n = n->parent) {
        if (n->type != kElement || !n->attributes)
            continue;
        for (const Property& p : n->attributes->properties()) {
            const QString& key = p.name.text();
            if ((key == u"xmlns" || key.startsWith(u"xmlns:")) && m.toString(p.value).text() == uri)
                return Value(key == u"xmlns" ? QString() : key.mid(6));
        }
    }
    return Value::null();
}

// ---- XML

enum DocumentProperty { Status, XmlDecl, DocTypeDecl, ContentType, IgnoreWhite, Loaded };

Value* documentSlot(XmlNodeObject* doc, int which) {
    switch (which) {
    case Status:
        return &doc->status;
    case XmlDecl:
        return &doc->xmlDecl;
    case DocTypeDecl:
        return &doc->docTypeDecl;
    case ContentType:
        return &doc->contentType;
    case IgnoreWhite:
        return &doc->ignoreWhite;
    case Loaded:
        return &doc->loaded;
    }
    return nullptr;
}

Value docGet(Call& c) {
    XmlNodeObject* doc = thisNode(c);
    Value* slot = doc ? documentSlot(doc, magicOf(c)) : nullptr;
    return slot ? *slot : Value();
}

// Undefined leaves a property as it was. Anything else is first read as text, then kept as
// the property's kind: text, a flag or a whole number for status.
Value docSet(Call& c) {
    XmlNodeObject* doc = thisNode(c);
    Value* slot = doc ? documentSlot(doc, magicOf(c)) : nullptr;
    if (!slot || c.arg(0).isUndefined())
        return Value();
    Value next(c.string(0));
    if (magicOf(c) == Status)
        next = Value(toInt32(c.number(0)));
    else if (magicOf(c) == IgnoreWhite || magicOf(c) == Loaded)
        next = Value(c.boolean(0));
    std::swap(*slot, next);
    return Value();
}

// What a document reads through its prototype, kept per document: status and the
// declarations from the last parse, contentType, ignoreWhite and loaded. A value a script put
// on the prototype before the first document keeps its place (and serves every document).
void giveDocumentProperties(Machine& m, Object* proto) {
    if (!proto)
        return;
    const struct {
        const char16_t* name;
        DocumentProperty which;
    } accessors[] = {{u"status", Status},           {u"xmlDecl", XmlDecl},
                     {u"docTypeDecl", DocTypeDecl}, {u"contentType", ContentType},
                     {u"ignoreWhite", IgnoreWhite}, {u"loaded", Loaded}};
    for (const auto& a : accessors) {
        if (!proto->findOwn(m.name(QStringView(a.name)), 7))
            m.defineAccessor(proto, a.name, docGet, docSet, attr::Hidden, a.which);
    }
}

Value xmlCtor(Call& c) {
    Machine& m = c.machine;
    // Called as a plain function with nothing to parse, it makes nothing.
    if (!c.constructing && c.count() == 0)
        return Value();
    Object* fallback = nullptr;
    if (c.callee)
        fallback = m.get(static_cast<Object*>(c.callee), m.name(u"prototype")).asObject();
    auto* doc = constructedAs<XmlNodeObject>(c, fallback ? fallback : nodePrototype(m), kElement,
                                             Value::null());
    doc->attributes = newAttributes(m);
    giveDocumentProperties(m, doc->proto());
    // Only undefined is no text: null reads as "null".
    if (c.count() > 0 && !c.arg(0).isUndefined())
        parseInto(m, doc, c.string(0).text());
    return Value(static_cast<Object*>(doc));
}

Value xmlParse(Call& c) {
    XmlNodeObject* doc = thisNode(c);
    if (doc && !c.arg(0).isUndefined())
        parseInto(c.machine, doc, c.string(0).text());
    return Value();
}

// Both make nothing from undefined.
Value xmlCreateElement(Call& c) {
    if (c.arg(0).isUndefined())
        return Value();
    XmlNodeObject* n = newNode(c.machine, kElement, Value(c.string(0)));
    giveNodeProperties(c.machine, n->proto());
    return Value(static_cast<Object*>(n));
}

Value xmlCreateTextNode(Call& c) {
    if (c.arg(0).isUndefined())
        return Value();
    XmlNodeObject* n = newNode(c.machine, kText, Value(c.string(0)));
    giveNodeProperties(c.machine, n->proto());
    return Value(static_cast<Object*>(n));
}

Value xmlAddRequestHeader(Call&) {
    return Value();
}

// ASnative(100, 5), the player's XML escaping: its argument as a string with & < > " '
// written as entities; undefined without one.
Value xmlEscapeNative(Call& c) {
    if (c.count() == 0)
        return Value();
    return Value(escaped(c.string(0).text()));
}

} // namespace

void installXml(Machine& m, Object& global) {
    m.registerNative(100, 5, m.newNative(xmlEscapeNative, 0, 1));
    Object* nodeProto = m.newObject();
    NativeFunction* nodeClass = m.newClass(nodeCtor, nodeProto);
    giveNodeProperties(m, nodeProto);
    m.defineMethod(nodeProto, u"appendChild", nodeAppendChild, 0);
    m.defineMethod(nodeProto, u"insertBefore", nodeInsertBefore, 0);
    m.defineMethod(nodeProto, u"removeNode", nodeRemoveNode, 0);
    m.defineMethod(nodeProto, u"cloneNode", nodeCloneNode, 0);
    m.defineMethod(nodeProto, u"hasChildNodes", nodeHasChildNodes, 0);
    m.defineMethod(nodeProto, u"toString", nodeToString, 0);
    m.defineMethod(nodeProto, u"getNamespaceForPrefix", nodeNamespaceForPrefix, 0);
    m.defineMethod(nodeProto, u"getPrefixForNamespace", nodePrefixForNamespace, 0);
    m.defineValue(&global, u"XMLNode", Value(static_cast<Object*>(nodeClass)));

    auto* xmlProto = m.make<Object>(nodeProto);
    NativeFunction* xmlClass = m.newClass(xmlCtor, xmlProto);
    m.defineValue(xmlProto, u"__constructor__", Value(static_cast<Object*>(nodeClass)),
                  attr::DontEnum);
    m.defineMethod(xmlProto, u"createElement", xmlCreateElement, 0);
    m.defineMethod(xmlProto, u"createTextNode", xmlCreateTextNode, 0);
    m.defineMethod(xmlProto, u"parseXML", xmlParse, 0);
    m.defineMethod(xmlProto, u"addRequestHeader", xmlAddRequestHeader, 0);
    m.defineValue(&global, u"XML", Value(static_cast<Object*>(xmlClass)));
}

} // namespace engine::script

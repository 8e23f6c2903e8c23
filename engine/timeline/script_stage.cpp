#include "engine/timeline/script_stage.h"

#include "engine/script/builtins/builtins.h"
#include "engine/sound/sound_stage.h"
#include "engine/timeline/drawing.h"
#include "engine/timeline/load_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/textfield_class.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace engine {

using script::Machine;
using script::Name;
using script::Object;
using script::Value;

void installMovieClipClass(ScriptStage& stage, Object* proto); // movieclip_class.cpp
void installMedia(ScriptStage& stage, Object& global);         // media_install.cpp
void installButtonClass(ScriptStage& stage, Object* proto);    // movieclip_class.cpp
void installDisplayScript(ScriptStage& stage);                 // display_script.cpp
void installInputClasses(ScriptStage& stage);                  // input_classes.cpp

namespace {

// The on... method a clip event also calls, or null.
const char16_t* eventMethod(uint32_t event) {
    switch (event) {
    case swf::ClipEvent::Load:
        return u"onLoad";
    case swf::ClipEvent::EnterFrame:
        return u"onEnterFrame";
    case swf::ClipEvent::Unload:
        return u"onUnload";
    case swf::ClipEvent::MouseMove:
        return u"onMouseMove";
    case swf::ClipEvent::MouseDown:
        return u"onMouseDown";
    case swf::ClipEvent::MouseUp:
        return u"onMouseUp";
    case swf::ClipEvent::KeyDown:
        return u"onKeyDown";
    case swf::ClipEvent::KeyUp:
        return u"onKeyUp";
    case swf::ClipEvent::Data:
        return u"onData";
    case swf::ClipEvent::Press:
        return u"onPress";
    case swf::ClipEvent::Release:
        return u"onRelease";
    case swf::ClipEvent::ReleaseOutside:
        return u"onReleaseOutside";
    case swf::ClipEvent::RollOver:
        return u"onRollOver";
    case swf::ClipEvent::RollOut:
        return u"onRollOut";
    case swf::ClipEvent::DragOver:
        return u"onDragOver";
    case swf::ClipEvent::DragOut:
        return u"onDragOut";
    default:
        return nullptr;
    }
}

const char16_t* const kPropertyNames[ScriptStage::PropertyCount] = {
    u"_x",           u"_y",           u"_xscale",       u"_yscale",       u"_currentframe",
    u"_totalframes", u"_alpha",       u"_visible",      u"_width",        u"_height",
    u"_rotation",    u"_target",      u"_framesloaded", u"_name",         u"_droptarget",
    u"_url",         u"_highquality", u"_focusrect",    u"_soundbuftime", u"_quality",
    u"_xmouse",      u"_ymouse"};

} // namespace

// ---- ClipObject

TimelineInstance* ClipObject::instance() const {
    if (instance_.expired())
        return nullptr;
    TimelineInstance* t = shown_;
    return t && (!t->removed || t->parked) ? t : nullptr;
}

void ClipObject::trace(script::Tracer& t) {
    script::Object::trace(t);
    if (stored_)
        for (const Value& v : *stored_)
            t.mark(v);
}

ClipObject* ClipObject::successor(Machine& m) {
    if (leftPath_.isEmpty() || instance())
        return nullptr;
    Object* o = m.host().resolveTarget(m, nullptr, leftPath_);
    auto* c = o && o != this && o->isClip() ? static_cast<ClipObject*>(o) : nullptr;
    return c && c->instance() ? c : nullptr;
}

bool ClipObject::hookGet(Machine& m, Name n, Value& out) {
    TimelineInstance* t = instance();
    if (!t) {
        // A clip made again where one that left was answers for it.
        ClipObject* next = successor(m);
        if (!next)
            return false;
        out = m.get(next, n);
        return true;
    }
    auto& stage = static_cast<ScriptStage&>(m.host());
    const int index = stage.propertyIndex(n);
    if (index >= 0) {
        out = stage.property(*t, index);
        return true;
    }
    const QString& text = n.text();
    if (text.startsWith(u'_')) {
        if (text.compare(u"_root", Qt::CaseInsensitive) == 0) {
            TimelineInstance* r = stage.rootOf(*t);
            out = r->object ? Value(r->object) : Value(stage.level(t->level));
            return true;
        }
        if (text.compare(u"_parent", Qt::CaseInsensitive) == 0) {
            out = t->parent && t->parent->object ? Value(t->parent->object) : Value();
            return true;
        }
        // A variable of the clip named like a level hides the level (_flashN is an old name
        // of _levelN).
        if ((text.startsWith(u"_level", Qt::CaseInsensitive) ||
             text.startsWith(u"_flash", Qt::CaseInsensitive)) &&
            !findOwn(n, m.version())) {
            bool ok = false;
            const int level = text.mid(6).toInt(&ok);
            if (ok) {
                Object* o = stage.level(level);
                if (!o)
                    return false;
                out = Value(o);
                return true;
            }
        }
    }
    // Variables of the clip come before its children of the same name.
    if (findOwn(n, m.version()))
        return false;
    if (TimelineInstance* c = stage.childNamed(*t, text)) {
        out = Value(c->object);
        return true;
    }
    if (Object* o = stage.namedObject(*t, text)) {
        out = Value(o);
        return true;
    }
    if (Object* field = textFieldNamed(stage, *t, text)) {
        out = Value(field);
        return true;
    }
    return false;
}

void ClipObject::hookKeys(Machine& m, std::vector<Name>& out) {
    TimelineInstance* t = instance();
    if (!t)
        return;
    for (auto it = t->list.rbegin(); it != t->list.rend(); ++it) {
        const DisplayObject& d = it->second;
        if (d.name.isEmpty())
            continue;
        const bool scripted =
            (d.child && d.child->object && !d.child->removed) || (d.text && d.text->object);
        if (scripted)
            out.push_back(m.name(d.name));
    }
}

bool ClipObject::hookSet(Machine& m, Name n, const Value& v) {
    TimelineInstance* t = instance();
    if (!t) {
        ClipObject* next = successor(m);
        if (!next)
            return false;
        m.set(next, n, v);
        return true;
    }
    auto& stage = static_cast<ScriptStage&>(m.host());
    const int index = stage.propertyIndex(n);
    if (index < 0)
        return false;
    stage.setProperty(*t, index, v);
    return true;
}

bool ClipObject::hookPrimitive(Machine& m, int hint, Value& out) {
    (void)hint;
    auto& stage = static_cast<ScriptStage&>(m.host());
    // A clip that has left the stage converts to the empty string.
    TimelineInstance* t = instance();
    out = Value(t ? stage.dotPathOf(*t) : QString());
    return true;
}

// ---- ScriptStage

ScriptStage::ScriptStage(PlayerState& state) : s_(state) {
    m_ = std::make_unique<Machine>(this);
    m_->setVersion(version());
    for (int i = 0; i < PropertyCount; ++i)
        propertyNames_.insert(m_->name(QStringView(kPropertyNames[i])).folded(), i);
    rootName_ = m_->name(u"_root");
    parentName_ = m_->name(u"_parent");
    onUnloadName_ = m_->name(u"onUnload");
    onConstructName_ = m_->name(u"onConstruct");
    ctorName_ = m_->name(u"__constructor__");
    prototypeName_ = m_->name(u"prototype");
    constructorName_ = m_->name(u"constructor");
    installMovieClip();
    installMedia(*this, *m_->global());
    loads_ = std::make_unique<LoadStage>(*this);
    loads_->install(*m_->global());
    installTextField(*this, *m_->global(), clipProto_);
    installDisplayScript(*this);
    installInputClasses(*this);
}

ScriptStage::~ScriptStage() = default;

int ScriptStage::version() const {
    return s_.movie.info.version;
}

int ScriptStage::versionOf(const TimelineInstance& t) const {
    // Code runs by the rules of the movie it comes from.
    return t.owner ? t.owner->info.version : version();
}

void ScriptStage::installMovieClip() {
    clipProto_ = m_->newObject();
    installMovieClipClass(*this, clipProto_);
    buttonProto_ = m_->newObject();
    installButtonClass(*this, buttonProto_);
}

void ScriptStage::attach(TimelineInstance& t) {
    if (t.object)
        return;
    if (t.isButton()) {
        if (t.parent && buttonProto_)
            t.object = m_->make<ButtonObject>(buttonProto_, t.weak_from_this());
        return;
    }
    t.object = m_->make<ClipObject>(clipProto_, t.weak_from_this());
    // Each level's root tells the player's version.
    if (!t.parent)
        t.object->put(m_->name(u"$version"), Value(script::playerVersionString()));
}

TimelineInstance* ScriptStage::instanceOf(Object* o) {
    auto* c = dynamic_cast<ClipObject*>(o);
    return c ? c->instance() : nullptr;
}

TimelineInstance* ScriptStage::instanceOf(const Value& v) {
    return instanceOf(v.asObject());
}

int ScriptStage::propertyIndex(Name n) const {
    return propertyNames_.value(n.folded(), -1);
}

// ---- the queue

void ScriptStage::queueFrame(TimelineInstance& t, const QByteArray& code) {
    if (t.removed || code.isEmpty())
        return;
    queue_.push_back({t.shared_from_this(), &code, 0});
}

void ScriptStage::queueEvent(TimelineInstance& t, uint32_t event, bool urgent) {
    if (!t.object)
        return;
    if (event != swf::ClipEvent::Unload && t.removed)
        return;
    auto self = t.shared_from_this();
    auto add = [&](Job j) {
        if (urgent && running_ > 0) {
            urgentAt_ = std::clamp(urgentAt_, running_, queue_.size());
            queue_.insert(queue_.begin() + static_cast<std::ptrdiff_t>(urgentAt_++), std::move(j));
        } else {
            queue_.push_back(std::move(j));
        }
    };
    if (t.clipActions)
        for (const swf::ClipAction& a : *t.clipActions)
            if ((a.events & event) && !a.code.isEmpty())
                add({self, &a.code, event});
    if (eventMethod(event))
        add({self, nullptr, event});
}

void ScriptStage::runNow(TimelineInstance& t, const QByteArray& code) {
    if (t.object && !code.isEmpty())
        m_->run(code, t.object, versionOf(t));
}

void ScriptStage::runEventNow(TimelineInstance& t, uint32_t event) {
    if (!t.object || !t.clipActions)
        return;
    for (const swf::ClipAction& a : *t.clipActions)
        if ((a.events & event) && !a.code.isEmpty())
            m_->run(a.code, t.object, versionOf(t));
}

bool ScriptStage::hasUnloadHandler(TimelineInstance& t) {
    if (!t.object)
        return false;
    if (t.clipActions)
        for (const swf::ClipAction& a : *t.clipActions)
            if (a.events & swf::ClipEvent::Unload)
                return true;
    // Looked up without running getters: this is asked outside of any script. Any value but
    // undefined counts, a number too: the clip waits for an unload that calls nothing.
    int guard = 0;
    for (Object* o = t.object; o && guard < 256; o = o->proto(), ++guard)
        if (const script::Property* p = o->findOwn(onUnloadName_, version()))
            return p->accessor() || !p->value.isUndefined();
    return false;
}

void ScriptStage::callOnConstruct(TimelineInstance& t) {
    if (t.object)
        m_->callMethodFromHost(t.object, onConstructName_, {});
}

void ScriptStage::runJob(const Job& j) {
    TimelineInstance& t = *j.clip;
    // Removed clips run no more scripts, except what their leaving sends them.
    if (t.removed && j.event != swf::ClipEvent::Unload)
        return;
    if (!t.object)
        return;
    if (j.code) {
        m_->run(*j.code, t.object, versionOf(t));
        return;
    }
    callEventMethod(t, j.event);
}

void ScriptStage::callEventMethod(TimelineInstance& t, uint32_t event) {
    const char16_t* method = eventMethod(event);
    if (!method)
        return;
    Name name;
    if (event && !(event & (event - 1))) {
        Name& known = eventNames_[std::countr_zero(event)];
        if (!known)
            known = m_->name(QStringView(method));
        name = known;
    } else {
        name = m_->name(QStringView(method));
    }
    m_->callMethodFromHost(t.object, name, {});
}

void ScriptStage::runQueue() {
    // A goto queues its frame's actions behind the running ones, and those may goto again: a
    // movie that keeps jumping is cut off rather than run forever.
    if (running_ > 0 && running_ < queue_.size())
        return; // already running: the outer loop picks the new jobs up
    size_t budget = 200000;
    while (running_ < queue_.size() && budget-- > 0) {
        const Job j = queue_[running_++];
        urgentAt_ = running_;
        runJob(j);
    }
    queue_.clear();
    running_ = 0;
}

void ScriptStage::afterFrame() {
    for (size_t i = 0; i < frameHooks_.size(); ++i)
        frameHooks_[i]();
    m_->advanceTimers();
    loads_->afterFrame();
    runQueue();
    updateTextVariables(*this);
    m_->collect();
    // What a script did is looked for in the next redraw: the frame's sketch follows the
    // display list, drawings and text; pixels and video mark the whole view themselves.
    if (m_->entries() != seenEntries_) {
        seenEntries_ = m_->entries();
        s_.changes.mark();
    }
}

// ---- paths

namespace {

// Whether a named entry answers for its name: a clip with its object, or a shape or static text
// standing for the clip that holds it.
TimelineInstance* answerFor(TimelineInstance& t, DisplayObject& obj) {
    if (obj.child && obj.child->object)
        return obj.child.get();
    if (obj.character && (std::holds_alternative<swf::ShapeChar>(*obj.character) ||
                          std::holds_alternative<swf::MorphShapeChar>(*obj.character) ||
                          std::holds_alternative<swf::TextChar>(*obj.character)))
        return &t;
    return nullptr;
}

} // namespace

namespace {

// t's names, brought up to date with its list; cs: names compare with case.
const TimelineInstance::NameIndex& nameIndex(TimelineInstance& t, bool cs) {
    // Scripts ask a clip for every name they read from it (methods included): an index keeps
    // that from walking a long list each time.
    TimelineInstance::NameIndex& index = t.names;
    if (!index.current(t) || index.caseSensitive != cs) {
        index.depths.clear();
        index.repeated = false;
        for (const auto& [depth, obj] : t.list) {
            if (obj.name.isEmpty())
                continue;
            const QString key = cs ? obj.name : obj.name.toCaseFolded();
            if (index.depths.contains(key))
                index.repeated = true;
            else
                index.depths.insert(key, depth);
        }
        index.version = t.listVersion;
        index.size = t.list.size();
        index.caseSensitive = cs;
    }
    return index;
}

} // namespace

bool ScriptStage::holdsName(TimelineInstance& t, const QString& name) {
    const bool cs = version() >= 7;
    return nameIndex(t, cs).depths.contains(cs ? name : name.toCaseFolded());
}

TimelineInstance* ScriptStage::childNamed(TimelineInstance& t, const QString& name) {
    const bool cs = version() >= 7;
    const TimelineInstance::NameIndex& index = nameIndex(t, cs);
    const auto found = index.depths.constFind(cs ? name : name.toCaseFolded());
    if (found == index.depths.cend())
        return nullptr;
    const Qt::CaseSensitivity sense = cs ? Qt::CaseSensitive : Qt::CaseInsensitive;
    if (auto it = t.list.find(*found);
        it != t.list.end() && it->second.name.compare(name, sense) == 0)
        if (TimelineInstance* c = answerFor(t, it->second))
            return c;
    // The first entry of the name does not answer (or the index is behind): look further.
    for (auto& [depth, obj] : t.list) {
        if (obj.name.isEmpty() || obj.name.compare(name, sense) != 0)
            continue;
        if (TimelineInstance* c = answerFor(t, obj))
            return c;
    }
    return nullptr;
}

Object* ScriptStage::namedObject(TimelineInstance& t, const QString& name) {
    if (namedHooks_.empty() || !holdsName(t, name))
        return nullptr;
    const Qt::CaseSensitivity cs = version() >= 7 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (auto& [depth, obj] : t.list) {
        if (obj.child || obj.name.isEmpty() || obj.name.compare(name, cs) != 0)
            continue;
        for (const NamedObjectHook& hook : namedHooks_)
            if (Object* o = hook(t, obj))
                return o;
    }
    return nullptr;
}

TimelineInstance* ScriptStage::rootOf(TimelineInstance& t) {
    TimelineInstance* cur = &t;
    for (int n = 0; cur->parent && !cur->lockRoot && n <= PlayerState::kMaxNesting; ++n)
        cur = cur->parent;
    return cur;
}

TimelineInstance* ScriptStage::resolve(TimelineInstance* base, QStringView path) {
    // Slash paths ("/a/b", "../a", "a/b") and dot paths ("_root.a", "_parent.b", "_level0").
    TimelineInstance* cur = base ? base : s_.root.get();
    if (path.isEmpty())
        return cur;
    qsizetype i = 0;
    if (path.startsWith(u'/')) {
        cur = s_.levelRoot(*cur);
        i = 1;
    }
    while (i < path.size() && cur) {
        qsizetype end = i;
        while (end < path.size() && path[end] != u'/' && path[end] != u'.' && path[end] != u':')
            ++end;
        // ".." is a part of its own in slash paths.
        if (end == i && path.mid(i).startsWith(u"..")) {
            cur = cur->parent;
            i += 2;
            if (i < path.size() && (path[i] == u'/' || path[i] == u':' || path[i] == u'.'))
                ++i;
            continue;
        }
        // The player reads at most kMaxPathPart characters as one step; the rest makes the next.
        if (end - i > kMaxPathPart) {
            end = i + kMaxPathPart;
            const QStringView part = path.mid(i, end - i);
            i = end;
            cur = childStep(*cur, part);
            continue;
        }
        const QStringView part = path.mid(i, end - i);
        i = end < path.size() ? end + 1 : end;
        if (part.isEmpty())
            continue;
        cur = nameStep(*cur, part);
    }
    return cur;
}

TimelineInstance* ScriptStage::nameStep(TimelineInstance& cur, QStringView part) {
    if (part.compare(u"_root", Qt::CaseInsensitive) == 0)
        return rootOf(cur);
    if (part.compare(u"_level0", Qt::CaseInsensitive) == 0)
        return s_.root.get();
    if (part.compare(u"_parent", Qt::CaseInsensitive) == 0)
        return cur.parent;
    if (part.compare(u"this", Qt::CaseInsensitive) == 0)
        return &cur;
    // _flashN is an old name of _levelN.
    for (QStringView prefix : {u"_level", u"_flash"})
        if (part.startsWith(prefix, Qt::CaseInsensitive)) {
            bool ok = false;
            const int n = part.mid(6).toInt(&ok);
            return ok ? instanceOf(level(n)) : nullptr;
        }
    return childStep(cur, part);
}

TimelineInstance* ScriptStage::childStep(TimelineInstance& cur, QStringView part) {
    if (TimelineInstance* next = childNamed(cur, part.toString()))
        return next;
    if (!cur.object)
        return nullptr;
    // A variable holding a clip works as a path element too.
    const script::Property* p = cur.object->findOwn(m_->name(part), version());
    return p && !p->accessor() ? instanceOf(p->value) : nullptr;
}

Object* ScriptStage::pathStep(Object* cur, QStringView part) {
    if (TimelineInstance* t = instanceOf(cur)) {
        // "this" is no step of a variable's path: only a child or variable of that name.
        if (TimelineInstance* next = part.compare(u"this", Qt::CaseInsensitive) == 0
                                         ? childStep(*t, part)
                                         : nameStep(*t, part))
            return next->object;
        if (Object* field = textFieldNamed(*this, *t, part.toString()))
            return field;
        // A variable of the clip holding any other object.
        const script::Property* p = cur->findOwn(m_->name(part), version());
        return p && !p->accessor() ? p->value.asObject() : nullptr;
    }
    // Any other object: the step is one of its variables.
    return m_->get(cur, m_->name(part)).asObject();
}

Object* ScriptStage::resolveVariableOwner(Machine&, Object* base, QStringView path) {
    return walkPath(base, path, nullptr);
}

Object* ScriptStage::resolveTargetPath(Machine&, Object* base, QStringView path, bool& primitive) {
    primitive = false;
    return walkPath(base, path, &primitive);
}

Object* ScriptStage::walkPath(Object* base, QStringView path, bool* primitive) {
    // The player reads a variable's path one step at a time. Slash steps ("a/b", "/a", "..")
    // and dot steps ("a.b") may be mixed, and a colon may stand between any two; but once a
    // slash or ".." has been read a dot is a plain character of the next name. Any step that
    // leads nowhere, and any delimiter out of place ("//", "a..", a colon ending the path
    // after a delimiter), leaves the path naming nothing.
    enum class Last { Start, Name, Up, Slash, Dot, Colon };
    Object* cur = instanceOf(base) ? base : s_.root->object;
    const qsizetype n = path.size();
    qsizetype i = 0;
    Last last = Last::Start;
    bool slashes = false;
    if (path.startsWith(u'/')) {
        cur = s_.levelRoot(*instanceOf(cur))->object;
        i = 1;
        last = Last::Slash;
        slashes = true;
    }
    bool onlyColons = true;
    while (i < n) {
        const QChar c = path[i];
        const bool afterStep = last == Last::Name || last == Last::Up;
        const bool stepStart = last == Last::Start || last == Last::Slash || last == Last::Colon;
        // After a slash a whole step may be a name with colons (a clip called ":").
        if (c == u':' && last == Last::Slash) {
            qsizetype end = path.indexOf(u'/', i);
            if (end < 0)
                end = n;
            if (Object* o =
                    end - i <= kMaxPathPart ? pathStep(cur, path.mid(i, end - i)) : nullptr) {
                cur = o;
                i = end;
                last = Last::Name;
                continue;
            }
        }
        if (c == u':') {
            if (i + 1 == n && !afterStep)
                return nullptr;
            ++i;
            last = Last::Colon;
            continue;
        }
        onlyColons = false;
        if (c == u'/') {
            if (!afterStep)
                return nullptr;
            ++i;
            last = Last::Slash;
            slashes = true;
            continue;
        }
        if (c == u'.' && !stepStart) {
            // A dot between two names, as long as no slash or ".." came before.
            if (last != Last::Name || slashes)
                return nullptr;
            ++i;
            last = Last::Dot;
            continue;
        }
        // A step starting with a dot runs to the next slash or colon: ".." is the parent,
        // anything else the name of a child ("..c").
        const bool dotted = c == u'.';
        qsizetype end = i;
        while (end < n && path[end] != u'/' && path[end] != u':' &&
               (slashes || dotted || path[end] != u'.'))
            ++end;
        // After a level ("_level0", "_flash1") a run of dots before a delimiter or the end,
        // and a colon before a slash, are passed over.
        if (const QStringView part = path.mid(i, end - i);
            part.size() > 6 && part[6].isDigit() &&
            (part.startsWith(u"_level", Qt::CaseInsensitive) ||
             part.startsWith(u"_flash", Qt::CaseInsensitive))) {
            cur = pathStep(cur, part);
            if (!cur)
                return nullptr;
            i = end;
            qsizetype dots = i;
            while (dots < n && path[dots] == u'.')
                ++dots;
            if (dots == n || path[dots] == u'/' || path[dots] == u':')
                i = dots;
            if (i + 1 < n && path[i] == u':' && path[i + 1] == u'/')
                ++i;
            last = Last::Name;
            continue;
        }
        if (dotted && path.mid(i, end - i) == u"..") {
            TimelineInstance* t = instanceOf(cur);
            cur = t && t->parent ? t->parent->object : nullptr;
            if (!cur)
                return nullptr;
            i = end;
            last = Last::Up;
            slashes = true;
            continue;
        }
        // The player reads at most kMaxPathPart characters as one step; the rest makes the next.
        while (cur && end - i > kMaxPathPart) {
            cur = pathStep(cur, path.mid(i, kMaxPathPart));
            i += kMaxPathPart;
        }
        if (cur) {
            Object* from = cur;
            cur = pathStep(cur, path.mid(i, end - i));
            if (!cur && primitive && end == n) {
                // The last step: a variable there holding something other than an object.
                const script::Name name = m_->name(path.mid(i, end - i));
                Value v;
                if (instanceOf(from)) {
                    const script::Property* p = from->findOwn(name, version());
                    if (p && !p->accessor())
                        v = p->value;
                } else {
                    v = m_->get(from, name);
                }
                *primitive = !v.isNullish();
            }
        }
        if (!cur)
            return nullptr;
        i = end;
        last = Last::Name;
    }
    if (last == Last::Start || (last == Last::Colon && onlyColons))
        return nullptr;
    return cur;
}

QString ScriptStage::dotPathOf(const TimelineInstance& t) const {
    QStringList parts;
    const TimelineInstance* cur = &t;
    while (cur && cur->parent) {
        const DisplayObject* d = cur->display();
        parts.prepend(d ? d->name : QString());
        cur = cur->parent;
    }
    QString out = QStringLiteral("_level%1").arg(cur ? cur->level : 0);
    for (const QString& p : parts)
        out += u'.' + p;
    return out;
}

QString ScriptStage::slashPathOf(const TimelineInstance& t) const {
    QStringList parts;
    const TimelineInstance* cur = &t;
    while (cur && cur->parent) {
        const DisplayObject* d = cur->display();
        parts.prepend(d ? d->name : QString());
        cur = cur->parent;
    }
    return u'/' + parts.join(u'/');
}

// ---- Host

Object* ScriptStage::scopeClip(Object* clip) {
    if (!clip || !clip->isClip())
        return clip;
    auto* c = static_cast<ClipObject*>(clip);
    if (c->instance() || !c->hasLeft())
        return clip;
    if (ClipObject* next = c->successor(*m_))
        return next;
    return s_.root->object ? s_.root->object : clip;
}

Object* ScriptStage::resolveTarget(Machine&, Object* base, QStringView path) {
    TimelineInstance* from = instanceOf(base);
    if (!from)
        from = s_.root.get();
    TimelineInstance* t = resolve(from, path);
    return t ? t->object : resolveTextField(*this, from, path);
}

QString ScriptStage::slashPath(Object* clip) {
    TimelineInstance* t = instanceOf(clip);
    return t ? slashPathOf(*t) : QString();
}

QString ScriptStage::dotPath(Object* clip) {
    TimelineInstance* t = instanceOf(clip);
    return t ? dotPathOf(*t) : QString();
}

Object* ScriptStage::level(int n) {
    if (n == 0)
        return s_.root->object;
    auto it = s_.levels.find(n);
    return it == s_.levels.end() ? nullptr : it->second->object;
}

void ScriptStage::play(Object* clip) {
    if (TimelineInstance* t = instanceOf(clip))
        t->playing = true;
}

void ScriptStage::stop(Object* clip) {
    if (TimelineInstance* t = instanceOf(clip))
        t->playing = false;
}

void ScriptStage::nextFrame(Object* clip) {
    if (TimelineInstance* t = instanceOf(clip)) {
        s_.gotoFrame(*t, t->frame + 1);
        t->playing = false;
    }
}

void ScriptStage::prevFrame(Object* clip) {
    if (TimelineInstance* t = instanceOf(clip)) {
        s_.gotoFrame(*t, t->frame - 1);
        t->playing = false;
    }
}

void ScriptStage::gotoFrame(Object* clip, int frame, bool andPlay) {
    TimelineInstance* t = instanceOf(clip);
    if (!t || !t->timeline)
        return;
    // A frame before the first goes to the first; past the last, to the last.
    s_.gotoFrame(*t, frame);
    t->playing = andPlay;
}

void ScriptStage::gotoLabel(Object* clip, const QString& label, bool andPlay) {
    TimelineInstance* t = instanceOf(clip);
    if (!t || !t->timeline)
        return;
    gotoValue(*t, Value(label), andPlay);
}

namespace {

// A frame number counted from 1, as a 32-bit integer wraps it, to an index (past the end
// clamps to the last frame later; negative goes nowhere).
int frameIndex(double n) {
    const uint32_t wrapped = static_cast<uint32_t>(script::toInt32(n)) - 1u;
    return static_cast<int32_t>(wrapped);
}

} // namespace

void ScriptStage::gotoValue(TimelineInstance& t, const Value& given, bool andPlay) {
    if (!t.timeline)
        return;
    // An object goes by its string: a label or a number.
    const Value frame = given.isObject() ? Value(m_->toString(given)) : given;
    TimelineInstance* target = &t;
    int index = -1;
    if (frame.isString()) {
        // "clip:frame" and "/path:label" name another timeline's frame.
        QString text = frame.text();
        const qsizetype colon = text.lastIndexOf(u':');
        if (colon >= 0) {
            target = resolve(&t, QStringView(text).left(colon));
            text = text.mid(colon + 1);
            if (!target || !target->timeline)
                return;
        }
        bool numeric = false;
        const double n = script::stringToNumber(text, version());
        numeric = std::isfinite(n) && !text.trimmed().isEmpty();
        if (numeric) {
            index = frameIndex(n);
        } else {
            auto it = target->timeline->labels.constFind(text);
            if (it == target->timeline->labels.constEnd()) {
                for (auto l = target->timeline->labels.constBegin();
                     l != target->timeline->labels.constEnd(); ++l)
                    if (l.key().compare(text, Qt::CaseInsensitive) == 0) {
                        it = l;
                        break;
                    }
            }
            if (it == target->timeline->labels.constEnd())
                return; // an unknown label goes nowhere and changes nothing
            index = it.value();
        }
    } else {
        index = frameIndex(m_->toNumber(frame));
    }
    if (index < 0)
        return; // frame 0 and below go nowhere
    s_.gotoFrame(*target, index);
    target->playing = andPlay;
}

bool ScriptStage::frameLoaded(Object*, int) {
    return true; // every frame is there as soon as the movie is
}

Value ScriptStage::getProperty(Object* clip, int index) {
    TimelineInstance* t = instanceOf(clip);
    if (!t)
        return Value();
    return property(*t, index);
}

void ScriptStage::setProperty(Object* clip, int index, const Value& v) {
    if (TimelineInstance* t = instanceOf(clip))
        setProperty(*t, index, v);
}

void ScriptStage::cloneSprite(Object* source, const QString& name, int depth) {
    // The action's depth counts as the file does (compilers add 16384 to the script's).
    if (TimelineInstance* t = instanceOf(source))
        duplicate(*t, name, depth - PlayerState::kDepthOffset);
}

void ScriptStage::removeSprite(Object* clip) {
    TimelineInstance* t = instanceOf(clip);
    if (t && removable(*t))
        s_.removeClip(*t);
}

void ScriptStage::getUrl(Object* clip, const QString& url, const QString& window, int method,
                         int flags) {
    loads_->getUrl(clip, url, window, method, flags);
}

void ScriptStage::stopSounds() {
    if (s_.sound)
        s_.sound->stopAll();
}

void ScriptStage::toggleQuality() {
    s_.quality.toggled = !s_.quality.toggled;
}

void ScriptStage::trace(const QString& line) {
    if (s_.scripts.output)
        s_.scripts.output->trace(line);
}

void ScriptStage::warning(const QString& line) {
    // The reference player writes its warnings (uncaught exceptions) to the same log.
    if (s_.scripts.output)
        s_.scripts.output->trace(line);
}

double ScriptStage::clockMs() {
    return s_.clockMs;
}

QString ScriptStage::url() {
    return s_.scripts.url.isEmpty() ? QStringLiteral("file:///movie.swf") : s_.scripts.url;
}

void ScriptStage::registerClass(const QString& symbol, Object* ctor) {
    if (ctor)
        classes_.insert(symbol.toLower(), ctor);
    else
        classes_.remove(symbol.toLower());
}

Object* ScriptStage::classFor(const MovieData& owner, int characterId) {
    if (classes_.isEmpty() || !characterId)
        return nullptr;
    for (auto it = owner.exports.constBegin(); it != owner.exports.constEnd(); ++it)
        if (it.value() == characterId)
            if (Object* c = classes_.value(it.key()))
                return c;
    return nullptr;
}

void ScriptStage::adoptClass(TimelineInstance& t) {
    Object* ctor = t.parent && t.owner ? classFor(*t.parent->owner, t.characterId) : nullptr;
    if (!ctor || !t.object)
        return;
    // Plain lookups: no script may run yet.
    const script::Property* p = ctor->findOwn(prototypeName_, versionOf(t));
    if (p && !p->accessor() && p->value.isObject())
        t.object->setProto(p->value.object());
    t.object->put(ctorName_, Value(ctor), script::attr::Hidden);
    if (versionOf(t) < 6)
        t.object->put(constructorName_, Value(ctor), script::attr::Hidden);
}

void ScriptStage::construct(TimelineInstance& t) {
    if (!t.object)
        return;
    const script::Property* p = t.object->findOwn(ctorName_, versionOf(t));
    if (p && !p->accessor() && p->value.isObject())
        m_->callFromHost(p->value, Value(t.object), {});
}

namespace {

// Every script object of the display tree: clips and buttons, and those stacked at a depth.
void markTree(const TimelineInstance& t, script::Tracer& tracer, int nesting) {
    tracer.mark(t.object);
    if (nesting > PlayerState::kMaxNesting)
        return;
    for (const auto& [depth, obj] : t.list) {
        if (obj.child)
            markTree(*obj.child, tracer, nesting + 1);
        for (const DisplayObject& o : obj.stacked)
            if (o.child)
                markTree(*o.child, tracer, nesting + 1);
    }
}

} // namespace

void ScriptStage::markRoots(script::Tracer& tracer) {
    for (Object* c : classes_)
        tracer.mark(c);
    markTree(*s_.root, tracer, 0);
    for (const auto& [n, level] : s_.levels)
        markTree(*level, tracer, 0);
    for (const Job& j : queue_)
        tracer.mark(j.clip->object);
    for (const auto& mark : markHooks_)
        mark(tracer);
    loads_->markRoots(tracer);
    markTextFields(*this, tracer);
}

// ---- clips made by scripts

bool ScriptStage::removable(const TimelineInstance& t, bool byMethod) const {
    // Only clips at the depths scripts use can be removed (as scripts number them: 0 to
    // 2130690031 for removeMovieClip, to 1048575 for the RemoveSprite action).
    const int depth = t.depth - PlayerState::kDepthOffset;
    return t.parent && depth >= 0 && depth <= (byMethod ? 2130690031 : 1048575);
}

TimelineInstance* ScriptStage::duplicate(TimelineInstance& source, const QString& name, int depth) {
    TimelineInstance* parent = source.parent;
    DisplayObject* d = source.display();
    if (!parent || !d)
        return nullptr;
    // The source's drawing is copied (the source may be replaced at the depth).
    std::shared_ptr<Drawing> drawn =
        source.drawing ? std::make_shared<Drawing>(*source.drawing) : nullptr;
    const DisplayObject copy = [&] {
        DisplayObject c;
        c.matrix = d->matrix;
        c.colorTransform = d->colorTransform;
        c.visible = d->visible;
        c.blendMode = d->blendMode;
        c.filters = d->filters;
        c.ratio = d->ratio;
        return c;
    }();
    TimelineInstance* dup = s_.createClip(
        *parent, source.characterId, depth + PlayerState::kDepthOffset, name, source.clipActions);
    if (!dup)
        return nullptr;
    if (DisplayObject* nd = dup->display()) {
        nd->matrix = copy.matrix;
        nd->colorTransform = copy.colorTransform;
        nd->visible = copy.visible;
        nd->blendMode = copy.blendMode;
        nd->filters = copy.filters;
        nd->ratio = copy.ratio;
    }
    dup->transform = source.transform;
    dup->drawing = std::move(drawn);
    return dup;
}

} // namespace engine

// The script classes that load: LoadVars, MovieClipLoader, XML's loading methods, and the
// MovieClip methods loadMovie, unloadMovie, loadVariables and getURL.
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine.h"
#include "engine/timeline/load_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/textfield_class.h"

#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::Name;
using script::Object;
using script::Value;
namespace attr = script::attr;

namespace {

ScriptStage& stageOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host());
}

LoadStage& loadsOf(Call& c) {
    return stageOf(c).loads();
}

Value str(const QString& s) {
    return Value(script::String(s));
}

// Functions the player writes in ActionScript carry a prototype object, as every script
// function does; scripts that list the classes see it.
void giveProto(Machine& m, Object* f) {
    Object* p = m.newObject();
    p->put(m.name(u"constructor"), Value(f), attr::Hidden);
    f->put(m.name(u"prototype"), Value(p), attr::Hidden);
}

void defineScripted(Machine& m, Object* o, QStringView name, script::NativeFn fn,
                    uint16_t attrs = attr::Hidden) {
    giveProto(m, m.defineMethod(o, name, fn, attrs));
}

// ---- the generic loader (LoadVars.prototype.load and XML.prototype.load are this)

// Starts a text load into `target` whose onData hears the text (undefined on failure).
bool startDataLoad(Call& c, Object* target, const Value& urlArg) {
    Machine& m = c.machine;
    if (!target || urlArg.isUndefined())
        return false;
    const QString url = m.toString(urlArg).text();
    // Nothing has come in yet, and how much will come is not known.
    target->put(m.name(u"_bytesLoaded"), Value(0), attr::Hidden);
    target->removeOwn(m.name(u"_bytesTotal"), 7);
    target->put(m.name(u"loaded"), Value(false), attr::DontEnum);
    LoadStage::Request r;
    r.kind = LoadStage::Kind::Data;
    r.url = url;
    r.object = target;
    loadsOf(c).request(std::move(r));
    return true;
}

Value dataLoad(Call& c) {
    if (c.count() == 0)
        return Value(false);
    return Value(startDataLoad(c, c.thisObject(), c.arg(0)));
}

// send(url, window, method): the player hands the variables to a browser; this one has none
// and never reaches the network.
Value dataSend(Call& c) {
    return Value(c.count() > 0 && c.thisObject() != nullptr);
}

Value dataSendAndLoad(Call& c) {
    if (c.count() < 2)
        return Value(false);
    return Value(startDataLoad(c, c.arg(1).asObject(), c.arg(0)));
}

Value bytesProperty(Call& c, QStringView name) {
    Object* o = c.thisObject();
    return o ? c.machine.get(o, c.machine.name(name)) : Value();
}

Value getBytesLoaded(Call& c) {
    return bytesProperty(c, u"_bytesLoaded");
}

Value getBytesTotal(Call& c) {
    return bytesProperty(c, u"_bytesTotal");
}

// ---- LoadVars

Value loadVarsCtor(Call&) {
    return Value();
}

Value loadVarsDecode(Call& c) {
    Machine& m = c.machine;
    Object* o = c.thisObject();
    if (c.count() == 0)
        return Value(false);
    if (!o)
        return Value();
    for (const auto& [name, value] : decodeVariables(c.string(0).text()))
        m.set(o, m.name(name), str(value));
    return Value();
}

// toString: name=value pairs of the enumerable properties through the script-visible escape
// and Array methods, as the player's own script does it.
Value loadVarsToString(Call& c) {
    Machine& m = c.machine;
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Value list(static_cast<Object*>(m.newArray()));
    const Value escape = m.get(m.global(), m.name(u"escape"));
    for (const Name& n : m.enumerate(o)) {
        Value key = str(n.text());
        Value value = m.get(o, n);
        Value k = m.call(escape, Value(), std::span<const Value>(&key, 1));
        Value v = m.call(escape, Value(), std::span<const Value>(&value, 1));
        Value pair = str(m.toString(k).text() + u'=' + m.toString(v).text());
        m.callMethod(list, m.name(u"push"), std::span<const Value>(&pair, 1));
    }
    Value sep = str(QStringLiteral("&"));
    return m.callMethod(list, m.name(u"join"), std::span<const Value>(&sep, 1));
}

// onData(text): decodes (or parses) and tells onLoad.
Value dataOnData(Call& c, QStringView parse) {
    Machine& m = c.machine;
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Value src = c.arg(0);
    if (src.isUndefined()) {
        Value no(false);
        m.callMethod(Value(o), m.name(u"onLoad"), std::span<const Value>(&no, 1));
        return Value();
    }
    m.callMethod(Value(o), m.name(parse), std::span<const Value>(&src, 1));
    m.set(o, m.name(u"loaded"), Value(true));
    Value yes(true);
    m.callMethod(Value(o), m.name(u"onLoad"), std::span<const Value>(&yes, 1));
    return Value();
}

Value loadVarsOnData(Call& c) {
    return dataOnData(c, u"decode");
}

Value xmlOnData(Call& c) {
    return dataOnData(c, u"parseXML");
}

Value nothing(Call&) {
    return Value();
}

// addRequestHeader(name, value) or addRequestHeader([name, value, ...]): the pairs whose
// both halves are strings go, through the script-visible push, onto the object's
// _customHeaders list, which the first header makes. A list the script has replaced with
// something else gets the push it offers, or nothing.
Value addRequestHeader(Call& c) {
    Machine& m = c.machine;
    Object* o = c.thisObject();
    if (!o || c.count() == 0)
        return Value();
    std::vector<std::pair<Value, Value>> pairs;
    if (auto* list = dynamic_cast<script::ArrayObject*>(c.arg(0).asObject())) {
        for (uint32_t i = 0; i + 1 < list->length(); i += 2)
            pairs.emplace_back(list->at(i), list->at(i + 1));
    } else if (c.count() >= 2) {
        pairs.emplace_back(c.arg(0), c.arg(1));
    }
    const Name key = m.name(u"_customHeaders");
    for (const auto& [name, value] : pairs) {
        if (!name.isString() || !value.isString())
            continue;
        Value headers = m.get(o, key);
        if (headers.isUndefined()) {
            headers = Value(static_cast<Object*>(m.newArray()));
            o->put(key, headers, attr::Hidden);
        }
        if (!headers.isObject())
            continue;
        const Value args[] = {name, value};
        m.callMethod(headers, m.name(u"push"), args);
    }
    return Value();
}

void installLoadVars(Machine& m, Object& global) {
    Object* proto = m.newObject();
    script::NativeFunction* ctor = m.newClass(loadVarsCtor, proto);
    m.defineValue(&global, u"LoadVars", Value(static_cast<Object*>(ctor)));
    // The class is there for every version, its methods only from version 6 on, and so is its
    // prototype's link to Object's prototype.
    const uint16_t since6 = attr::Hidden | attr::Version6Up;
    proto->setProtoAttrs(static_cast<uint16_t>(proto->protoAttrs() | attr::Version6Up));
    m.defineValue(proto, u"contentType", str(QStringLiteral("application/x-www-form-urlencoded")),
                  since6);
    // Table 301 of ASnative holds these four, for every version.
    m.registerNative(301, 0, m.defineMethod(proto, u"load", dataLoad, since6));
    m.registerNative(301, 1, m.defineMethod(proto, u"send", dataSend, since6));
    m.registerNative(301, 2, m.defineMethod(proto, u"sendAndLoad", dataSendAndLoad, since6));
    m.registerNative(301, 3, m.defineMethod(proto, u"decode", loadVarsDecode, since6));
    defineScripted(m, proto, u"toString", loadVarsToString, since6);
    defineScripted(m, proto, u"getBytesLoaded", getBytesLoaded, since6);
    defineScripted(m, proto, u"getBytesTotal", getBytesTotal, since6);
    defineScripted(m, proto, u"onData", loadVarsOnData, since6);
    defineScripted(m, proto, u"onLoad", nothing, since6);
    defineScripted(m, proto, u"addRequestHeader", addRequestHeader, since6);
}

void installXmlLoading(Machine& m, Object& global) {
    Object* xml = m.get(&global, m.name(u"XML")).asObject();
    Object* proto = xml ? m.get(xml, m.name(u"prototype")).asObject() : nullptr;
    if (!proto)
        return;
    // contentType comes with the first document made (see the XML class).
    m.defineMethod(proto, u"load", dataLoad);
    m.defineMethod(proto, u"send", dataSend);
    m.defineMethod(proto, u"sendAndLoad", dataSendAndLoad);
    defineScripted(m, proto, u"getBytesLoaded", getBytesLoaded);
    defineScripted(m, proto, u"getBytesTotal", getBytesTotal);
    defineScripted(m, proto, u"onData", xmlOnData);
    defineScripted(m, proto, u"onLoad", nothing);
    const script::Property* header = proto->findOwn(m.name(u"addRequestHeader"), 100);
    defineScripted(m, proto, u"addRequestHeader", addRequestHeader,
                   header ? uint16_t(header->attrs) : uint16_t(attr::Hidden));
}

// ---- MovieClipLoader

// A target as loadClip takes it: a clip, a level number or a target path.
TimelineInstance* loaderTarget(Call& c, const Value& v) {
    ScriptStage& s = stageOf(c);
    if (v.isObject())
        return ScriptStage::instanceOf(v);
    if (v.isNumber()) {
        Object* o = s.level(script::toInt32(v.number()));
        return ScriptStage::instanceOf(o);
    }
    if (v.isString())
        return ScriptStage::instanceOf(
            s.resolveTarget(c.machine, nullptr, c.machine.toString(v).text()));
    return nullptr;
}

// A level number as loadClip takes it (2.9 is level 2); -1 for none.
int levelArg(const Value& v) {
    const double d = v.number();
    if (!std::isfinite(d) || d < 0 || d > 2130706428)
        return -1;
    return int(d);
}

// "_level3" as a target names the level, whether it exists yet or not.
int levelName(Call& c, const Value& v) {
    if (!v.isString())
        return -1;
    const QString s = c.machine.toString(v).text();
    if (!s.startsWith(QLatin1String("_level"), Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    const int n = s.mid(6).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

Value mclCtor(Call& c) {
    Machine& m = c.machine;
    Object* o = c.thisObject();
    if (!o)
        return Value();
    // Each loader hears its own events first.
    o->put(m.name(u"_listeners"), Value(static_cast<Object*>(m.newArray({Value(o)}))),
           attr::Hidden);
    return Value();
}

Value mclLoadClip(Call& c) {
    if (c.count() < 2)
        return Value();
    Machine& m = c.machine;
    if (!c.arg(0).isString())
        return Value(false);
    LoadStage::Request r;
    r.kind = LoadStage::Kind::Movie;
    r.url = m.toString(c.arg(0)).text();
    if (const int level = levelName(c, c.arg(1)); level >= 0) {
        r.level = level;
    } else if (c.arg(1).isNumber()) {
        r.level = levelArg(c.arg(1));
        if (r.level < 0)
            return Value(false);
    } else {
        TimelineInstance* t = loaderTarget(c, c.arg(1));
        if (!t)
            return Value(false);
        r.target = t->weak_from_this();
    }
    r.loader = c.thisObject();
    loadsOf(c).request(std::move(r));
    return Value(true);
}

Value mclUnloadClip(Call& c) {
    if (c.count() == 0)
        return Value();
    LoadStage::Request r;
    r.kind = LoadStage::Kind::Unload;
    if (const int level = levelName(c, c.arg(0)); level >= 0) {
        r.level = level;
    } else if (c.arg(0).isNumber()) {
        r.level = levelArg(c.arg(0));
        if (r.level < 0)
            return Value(false);
    } else {
        TimelineInstance* t = loaderTarget(c, c.arg(0));
        if (!t)
            return Value(false);
        r.target = t->weak_from_this();
    }
    loadsOf(c).request(std::move(r));
    return Value(true);
}

double loadedSize(LoadStage& loads, const TimelineInstance& t) {
    if (std::optional<double> n = loads.loadedBytes(t))
        return *n;
    // A clip shows its movie's bytes when it is a movie's root.
    if (t.parent)
        return 0;
    return t.owner ? double(t.owner->info.fileLength) : 0;
}

Value mclGetProgress(Call& c) {
    Machine& m = c.machine;
    TimelineInstance* t = loaderTarget(c, c.arg(0));
    if (!t)
        return Value();
    // A bare object: it has no prototype, so no toString either.
    Object* o = m.make<Object>(nullptr);
    const double n = loadedSize(loadsOf(c), *t);
    o->put(m.name(u"bytesLoaded"), Value(n));
    o->put(m.name(u"bytesTotal"), Value(n));
    return Value(o);
}

void installMovieClipLoader(Machine& m, Object& global) {
    Object* proto = m.newObject();
    script::NativeFunction* ctor = m.newClass(mclCtor, proto);
    // The class is there for every version, its methods only from version 7 on.
    m.defineValue(&global, u"MovieClipLoader", Value(static_cast<Object*>(ctor)));
    const uint16_t since7 = attr::Hidden | attr::Version7Up;
    script::initializeBroadcaster(m, proto);
    for (const char16_t* n :
         {u"_listeners", u"addListener", u"removeListener", u"broadcastMessage"}) {
        if (script::Property* p = proto->findOwn(m.name(QStringView(n)), 100))
            p->attrs |= since7;
    }
    m.defineMethod(proto, u"loadClip", mclLoadClip, since7);
    m.defineMethod(proto, u"unloadClip", mclUnloadClip, since7);
    m.defineMethod(proto, u"getProgress", mclGetProgress, since7);
}

// ---- MovieClip's loading methods

TimelineInstance* self(Call& c) {
    return ScriptStage::instanceOf(c.thisValue);
}

int methodArg(Call& c, size_t i) {
    if (c.count() <= i)
        return 0;
    const QString s = c.string(i).text().toLower();
    return s == QLatin1String("get") ? 1 : s == QLatin1String("post") ? 2 : 0;
}

Value mcLoadMovie(Call& c) {
    if (TimelineInstance* t = self(c); t && c.count() > 0) {
        LoadStage::Request r;
        r.url = c.string(0).text();
        r.kind = r.url.isEmpty() ? LoadStage::Kind::Unload : LoadStage::Kind::Movie;
        r.target = t->weak_from_this();
        loadsOf(c).request(std::move(r));
    }
    return Value();
}

Value mcUnloadMovie(Call& c) {
    if (TimelineInstance* t = self(c)) {
        LoadStage::Request r;
        r.kind = LoadStage::Kind::Unload;
        r.target = t->weak_from_this();
        loadsOf(c).request(std::move(r));
    }
    return Value();
}

Value mcLoadVariables(Call& c) {
    if (TimelineInstance* t = self(c); t && c.count() > 0) {
        LoadStage::Request r;
        r.kind = LoadStage::Kind::Variables;
        r.url = c.string(0).text();
        r.target = t->weak_from_this();
        loadsOf(c).request(std::move(r));
    }
    return Value();
}

Value mcGetUrl(Call& c) {
    if (TimelineInstance* t = self(c); t && c.count() > 0)
        loadsOf(c).getUrl(t->object, c.string(0).text(),
                          c.count() > 1 ? c.string(1).text() : QString(), 0, methodArg(c, 2));
    return Value();
}

// The bytes of the movie a clip comes from: the stage's movie, or the one loaded into it.
Value mcGetBytes(Call& c) {
    TimelineInstance* t = self(c);
    if (!t)
        return Value();
    if (std::optional<double> n = loadsOf(c).loadedBytes(*t))
        return Value(*n);
    if (t->characterId == 0 && t->parent) // made empty by script: nothing loaded
        return Value(0);
    const MovieData* owner = t->owner ? t->owner : &stageOf(c).state().movie;
    return Value(static_cast<double>(owner->info.fileLength));
}

Value mcGetSWFVersion(Call& c) {
    TimelineInstance* t = self(c);
    // A text field answers with the version of the movie it is in.
    if (!t)
        if (auto* field = dynamic_cast<TextFieldObject*>(c.thisObject()))
            t = field->display() ? field->parent() : nullptr;
    if (!t)
        return Value(-1);
    return Value(stageOf(c).versionOf(*t));
}

void installClipLoading(Machine& m, Object& global) {
    Object* mc = m.get(&global, m.name(u"MovieClip")).asObject();
    Object* proto = mc ? m.get(mc, m.name(u"prototype")).asObject() : nullptr;
    if (!proto)
        return;
    m.defineMethod(proto, u"loadMovie", mcLoadMovie);
    m.defineMethod(proto, u"unloadMovie", mcUnloadMovie);
    m.defineMethod(proto, u"loadVariables", mcLoadVariables);
    m.defineMethod(proto, u"getURL", mcGetUrl);
    m.defineMethod(proto, u"getBytesLoaded", mcGetBytes);
    m.defineMethod(proto, u"getBytesTotal", mcGetBytes);
    m.defineMethod(proto, u"getSWFVersion", mcGetSWFVersion);
}

} // namespace

void installStage(LoadStage&, Object& global);        // stage_class.cpp
void installSharedObject(LoadStage&, Object& global); // shared_object.cpp

void LoadStage::install(Object& global) {
    Machine& m = s_.machine();
    installStage(*this, global);
    installSharedObject(*this, global);
    installLoadVars(m, global);
    installXmlLoading(m, global);
    installMovieClipLoader(m, global);
    installClipLoading(m, global);
}

} // namespace engine

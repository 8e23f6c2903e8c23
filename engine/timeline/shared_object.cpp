// SharedObject.getLocal and the .sol files behind it. A name may hold letters, digits and the
// few marks the player allows, with '/' between parts; "..", empty parts and absolute paths
// are refused, so a movie writes only inside its storage folder. Files go through QSaveFile
// and are bounded in size.
#include "engine/timeline/shared_object.h"

#include "engine/script/builtins/builtins.h"
#include "engine/script/function.h"
#include "engine/script/machine.h"
#include "engine/timeline/load_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace engine {

using script::Call;
using script::Machine;
using script::Name;
using script::Object;
using script::Value;
namespace attr = script::attr;

namespace {

// What one object may take on disk; a flush past it fails as a full disk would.
constexpr qsizetype kMaxSolBytes = 1 << 20;
constexpr int kMaxDepth = 64;

// Refuses an empty part, "." and "..", and any part holding a control character or one of the
// listed marks; for example "save.v2" passes, while "my save" fails on its space.
bool goodPart(const QString& part) {
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
        return false;
    for (const QChar ch : part) {
        // The player refuses these in names; control characters and the path marks of other
        // systems are refused too.
        if (ch.unicode() < 0x20 || QStringView(u"~%&\\;:\"',<>?# ").contains(ch))
            return false;
    }
    return true;
}

// "a/b" as parts, or nothing when a part is refused.
std::optional<QStringList> parts(const QString& path, bool allowEmpty) {
    // Traces: name "a/b" gives ["a","b"]; local path "/games/" loses its leading slash, splits to
    // ["games",""], drops the trailing empty part and gives ["games"]; a name "/a" or "a//b" gives
    // nothing.
    QString p = path;
    if (p.isEmpty())
        return allowEmpty ? std::optional<QStringList>(QStringList()) : std::nullopt;
    // A local path is the movie's own path or a prefix of it ("/", "/games"): its leading slash
    // names the movie's folder.
    if (allowEmpty && p.startsWith(u'/'))
        p.remove(0, 1);
    else if (p.startsWith(u'/'))
        return std::nullopt;
    // A local path of just "/" ends here as no parts, so the file sits straight in the storage
    // folder.
    if (p.isEmpty())
        return allowEmpty ? std::optional<QStringList>(QStringList()) : std::nullopt;
    QStringList out = p.split(u'/');
    // Only one trailing empty part is dropped: "games//" still holds an empty part, and goodPart
    // refuses it.
    if (allowEmpty && out.last().isEmpty())
        out.removeLast();
    for (const QString& part : out)
        if (!goodPart(part))
            return std::nullopt;
    return out;
}

// ---- AMF0

class SolWriter {
  public:
    // Writes AMF0 big-endian into out; overflow is set once out has grown past kMaxSolBytes, and
    // callers must test it because the bytes written by then are incomplete.
    SolWriter(Machine& m) : m_(m) {}
    QByteArray out;
    bool overflow = false;

    void u8(int v) { out.append(char(v)); }
    void u16(int v) {
        u8((v >> 8) & 0xff);
        u8(v & 0xff);
    }
    void u32(quint32 v) {
        u16(int(v >> 16));
        u16(int(v & 0xffff));
    }
    // The double's IEEE bits, high word first: 1.0 gives 3F F0 00 00 00 00 00 00.
    void number(double d) {
        quint64 bits;
        std::memcpy(&bits, &d, 8);
        u32(quint32(bits >> 32));
        u32(quint32(bits));
    }
    // A 16-bit byte length and then the UTF-8 bytes; anything past 0xffff bytes is cut off.
    void shortString(const QString& s) {
        QByteArray b = s.toUtf8().left(0xffff);
        u16(int(b.size()));
        out.append(b);
    }
    // Marker 0x02 with a 16-bit length, or marker 0x0C with a 32-bit length once the UTF-8 passes
    // 0xffff bytes; for example 70000 bytes go as 0x0C, then 00 01 11 70.
    void string(const QString& s) {
        const QByteArray b = s.toUtf8();
        if (b.size() > 0xffff) {
            u8(0x0C);
            u32(quint32(b.size()));
        } else {
            u8(0x02);
            u16(int(b.size()));
        }
        out.append(b);
    }
    void value(const Value& v, int depth) {
        // The size is tested only before each value starts, so the value that crosses the limit is
        // still written whole; soFlush tests the final size again.
        if (out.size() > kMaxSolBytes) {
            overflow = true;
            return;
        }
        if (v.isUndefined()) {
            u8(0x06);
        } else if (v.isNull()) {
            u8(0x05);
        } else if (v.isBoolean()) {
            u8(0x01);
            u8(v.boolean() ? 1 : 0);
        } else if (v.isNumber()) {
            u8(0x00);
            number(v.number());
        } else if (v.isString()) {
            string(m_.toString(v).text());
        } else {
            object(v.object(), depth);
        }
    }
    void object(Object* o, int depth) {
        // Each object or array is numbered in the order it is first written, and a later
        // occurrence is written as 0x07 with that number. The reader numbers 0x03, 0x08 and 0x0A
        // values the same way, so Date and XML, which return before insertion, take no number here
        // either.
        if (const int ref = refs_.value(o, -1); ref >= 0) {
            u8(0x07);
            u16(ref);
            return;
        }
        // Functions and clips are not kept.
        if (o->isFunction() || o->isClip() || depth > kMaxDepth) {
            u8(0x06);
            return;
        }
        const QString cls = o->className();
        // 0x0B carries the milliseconds from valueOf, followed by a 16-bit time zone that is
        // written as 0.
        if (cls == QLatin1String("Date")) {
            u8(0x0B);
            number(m_.toNumber(m_.callMethod(Value(o), m_.name(u"valueOf"), {})));
            u16(0);
            return;
        }
        if (cls == QLatin1String("XML")) {
            const QString text = m_.toString(Value(o)).text();
            const QByteArray b = text.toUtf8();
            u8(0x0F);
            u32(quint32(b.size()));
            out.append(b);
            return;
        }
        // The number is taken before the properties are written, so a property that leads back to
        // this object comes out as a reference instead of recursing.
        refs_.insert(o, int(refs_.size()));
        if (auto* a = dynamic_cast<script::ArrayObject*>(o)) {
            // Arrays go as ECMA arrays: their length, then every enumerable property.
            u8(0x08);
            // The count comes from items, but the entries themselves go out as named properties
            // from enumerate.
            u32(quint32(a->items.size()));
            properties(o, depth);
            return;
        }
        u8(0x03);
        properties(o, depth);
    }
    // Writes the properties oldest first and skips empty names; it stops early on overflow but
    // still writes the end mark (an empty name, then 0x09).
    void properties(Object* o, int depth) {
        std::vector<Name> names = m_.enumerate(o);
        // Oldest first, as they were set.
        for (auto it = names.rbegin(); it != names.rend() && !overflow; ++it) {
            if (it->text().isEmpty())
                continue;
            shortString(it->text());
            value(m_.get(o, *it), depth + 1);
        }
        u16(0);
        u8(0x09);
    }

  private:
    Machine& m_;
    QHash<Object*, int> refs_;
};

// Reads from b_ by reference, so the byte array must outlive the reader. Once bad is set, every
// later read returns 0 or empty.
class SolReader {
  public:
    SolReader(Machine& m, const QByteArray& b) : m_(m), b_(b) {}
    bool bad = false;

    bool need(qsizetype n) {
        if (bad || pos_ + n > b_.size()) {
            bad = true;
            return false;
        }
        return true;
    }
    int u8() { return need(1) ? uchar(b_[pos_++]) : 0; }
    int u16() {
        const int hi = u8();
        return (hi << 8) | u8();
    }
    quint32 u32() {
        const quint32 hi = quint32(u16());
        return (hi << 16) | quint32(u16());
    }
    double number() {
        const quint64 hi = u32();
        const quint64 bits = (hi << 32) | u32();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // Reads n bytes as UTF-8; when fewer than n bytes remain it sets bad and returns an empty
    // string.
    QString text(qsizetype n) {
        if (!need(n))
            return {};
        const QString s = QString::fromUtf8(b_.constData() + pos_, n);
        pos_ += n;
        return s;
    }
    bool atEnd() const { return pos_ >= b_.size(); }

    Value value(int depth) {
        // Nesting past kMaxDepth makes the whole file bad rather than cutting the value short.
        if (bad || depth > kMaxDepth) {
            bad = true;
            return {};
        }
        switch (u8()) {
        case 0x00:
            return Value(number());
        case 0x01:
            return Value(u8() != 0);
        case 0x02:
            return Value(script::String(text(u16())));
        case 0x0C:
            return Value(script::String(text(qsizetype(u32()))));
        case 0x03: {
            Object* o = m_.newObject();
            refs_.push_back(o);
            properties(o, depth);
            return Value(o);
        }
        case 0x08: {
            // The ECMA array's count is read and ignored; its entries arrive as named properties,
            // which are set on the array.
            u32();
            Object* o = m_.newArray();
            refs_.push_back(o);
            properties(o, depth);
            return Value(o);
        }
        case 0x0A: {
            const quint32 n = u32();
            // Each item takes at least one byte, so a count larger than the bytes left fails here
            // before the loop starts.
            if (!need(qsizetype(n)))
                return {};
            script::ArrayObject* a = m_.newArray();
            refs_.push_back(a);
            for (quint32 i = 0; i < n && !bad; ++i)
                a->items.push_back(value(depth + 1));
            return Value(static_cast<Object*>(a));
        }
        case 0x05:
            return Value::null();
        case 0x06:
            return {};
        case 0x07: {
            // The index counts the objects and arrays read so far, in the order they appeared; an
            // index out of that range marks the file bad.
            const int i = u16();
            if (i < 0 || i >= int(refs_.size())) {
                bad = true;
                return {};
            }
            return Value(refs_[size_t(i)]);
        }
        case 0x0B: {
            // The milliseconds are read, the 16-bit zone is skipped, and the value is built
            // through the global Date constructor as it is at that moment.
            Value ms(number());
            u16();
            return m_.construct(m_.get(m_.global(), m_.name(u"Date")),
                                std::span<const Value>(&ms, 1));
        }
        case 0x0F: {
            Value s = Value(script::String(text(qsizetype(u32()))));
            return m_.construct(m_.get(m_.global(), m_.name(u"XML")),
                                std::span<const Value>(&s, 1));
        }
        default:
            bad = true;
            return {};
        }
    }
    // Reads name/value pairs until an empty name, which must be followed by 0x09; any other byte
    // there marks the file bad. A value is not stored once the file has gone bad.
    void properties(Object* o, int depth) {
        while (!bad) {
            const QString name = text(u16());
            if (name.isEmpty()) {
                if (u8() != 0x09)
                    bad = true;
                return;
            }
            Value v = value(depth + 1);
            if (!bad)
                m_.set(o, m_.name(name), v);
        }
    }

  private:
    Machine& m_;
    const QByteArray& b_;
    qsizetype pos_ = 0;
    std::vector<Object*> refs_;
};

} // namespace

// Uses ZEP_SHARED_OBJECTS_DIR when it is set, otherwise the app-data folder. Each character of the
// key other than a letter, digit, '.', '-' or '_' becomes '_': "my game!" gives "my_game_". A key
// that ends up empty, "." or ".." becomes "movie".
QString sharedObjectFolder(const QString& key) {
    QString base = qEnvironmentVariable("ZEP_SHARED_OBJECTS_DIR");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
               QStringLiteral("/shared-objects");
    QString safe;
    for (const QChar ch : key)
        safe += (ch.isLetterOrNumber() || ch == u'.' || ch == u'-' || ch == u'_') ? ch : u'_';
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("movie");
    return base + u'/' + safe;
}

std::optional<QString> sharedObjectFile(const QString& folder, const QString& name,
                                        const QString& localPath) {
    // A name longer than 255 characters or a local path longer than 1024 is refused before it is
    // split.
    if (folder.isEmpty() || name.size() > 255 || localPath.size() > 1024)
        return std::nullopt;
    const std::optional<QStringList> n = parts(name, false);
    const std::optional<QStringList> p = parts(localPath, true);
    if (!n || !p)
        return std::nullopt;
    QStringList all = *p;
    all += *n;
    // The local path's parts come first, then the name's: folder "/f", name "hi" and path "/games"
    // give "/f/games/hi.sol".
    return folder + u'/' + all.join(u'/') + QStringLiteral(".sol");
}

// Lays out the 0x00 0xBF header, a 32-bit length and then the body. Each top-level property of
// data is written as its name, its value and a 0 byte. An overflow gives an empty result.
QByteArray encodeSol(Machine& m, const QString& name, Object* data) {
    SolWriter w(m);
    // The body after the length: "TCSO", the fixed marks, the name, the AMF version (0).
    w.out.append("TCSO\x00\x04\x00\x00\x00\x00", 10);
    w.shortString(name);
    w.u32(0);
    if (data) {
        std::vector<Name> names = m.enumerate(data);
        for (auto it = names.rbegin(); it != names.rend() && !w.overflow; ++it) {
            if (it->text().isEmpty())
                continue;
            w.shortString(it->text());
            w.value(m.get(data, *it), 0);
            w.u8(0);
        }
    }
    if (w.overflow)
        return {};
    QByteArray file("\x00\xBF", 2);
    const quint32 n = quint32(w.out.size());
    // The length counts everything after the first six bytes; decodeSol checks it against the file
    // size minus 6.
    file.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return file + w.out;
}

// Checks the header, the length and "TCSO", skips the six fixed bytes without checking them, and
// ignores the stored name. The properties are set on data only after the whole file has parsed, so
// a damaged file leaves data's top level as it was.
bool decodeSol(Machine& m, const QByteArray& bytes, Object* data) {
    SolReader r(m, bytes);
    if (r.u8() != 0x00 || r.u8() != 0xBF)
        return false;
    const quint32 length = r.u32();
    if (r.bad || qsizetype(length) != bytes.size() - 6 || r.text(4) != QLatin1String("TCSO"))
        return false;
    for (int i = 0; i < 6; ++i)
        r.u8();
    r.text(r.u16());
    const quint32 amf = r.u32();
    if (r.bad || amf != 0)
        return false;
    std::vector<std::pair<QString, Value>> props;
    while (!r.atEnd() && !r.bad) {
        const QString name = r.text(r.u16());
        Value v = r.value(0);
        // The byte after each top-level value is read but not checked.
        r.u8();
        if (!r.bad && !name.isEmpty())
            props.emplace_back(name, v);
    }
    if (r.bad)
        return false;
    for (const auto& [name, v] : props)
        m.set(data, m.name(name), v);
    return true;
}

namespace {

// A shared object: the script object with `data`, and where it is kept.
class SharedObjectImpl : public Object {
  public:
    using Object::Object;
    QString className() const override { return QStringLiteral("SharedObject"); }
    QString file; // empty: kept for this run only
    QString name;
};

LoadStage& loadsOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host()).loads();
}

// Null when so is null or when its data property does not hold an object.
Object* dataOf(Call& c, SharedObjectImpl* so) {
    return so ? c.machine.get(so, c.machine.name(u"data")).asObject() : nullptr;
}

Value soCtor(Call&) {
    return Value();
}

Value soGetLocal(Call& c) {
    Machine& m = c.machine;
    LoadStage& loads = loadsOf(c);
    const QString name = c.count() > 0 ? c.string(0).text() : QString();
    const QString localPath = c.count() > 1 && !c.arg(1).isUndefined() && !c.arg(1).isNull()
                                  ? c.string(1).text()
                                  : QString();
    // Checked against a stand-in folder so that a name is refused the same way whether or
    // not this player keeps files.
    if (!sharedObjectFile(QStringLiteral("/x"), name, localPath))
        return Value::null();
    // The key separates the path from the name with a newline, and goodPart refuses newlines, so
    // two different accepted pairs never make the same key. The same pair returns the same object
    // for as long as this LoadStage keeps it.
    const QString key = localPath + u'\n' + name;
    if (Object* known = loads.sharedObjects.value(key))
        return Value(known);
    Object* ctor = m.get(m.global(), m.name(u"SharedObject")).asObject();
    Object* proto = ctor ? m.get(ctor, m.name(u"prototype")).asObject() : nullptr;
    // The prototype is taken from the global SharedObject as it is now; if that has been replaced
    // by something else, the plain Object prototype is used.
    auto* so = m.make<SharedObjectImpl>(proto ? proto : m.builtins().objectProto);
    so->name = name;
    Object* data = m.newObject();
    so->put(m.name(u"data"), Value(data), attr::DontDelete);
    const QString folder = loads.stage().state().scripts.storageDir;
    if (!folder.isEmpty()) {
        // The check above, made with the same name and path, already produced a file, and folder
        // is not empty here.
        so->file = *sharedObjectFile(folder, name, localPath);
        QFile f(so->file);
        // A missing file reports size 0 and then fails to open. Files over the limit plus 64 bytes
        // are not read, and a file that fails to decode leaves data empty.
        if (f.size() <= kMaxSolBytes + 64 && f.open(QIODevice::ReadOnly))
            decodeSol(m, f.readAll(), data);
    }
    loads.sharedObjects.insert(key, so);
    return Value(static_cast<Object*>(so));
}

// Builds {code, level} and passes it to onStatus only when onStatus holds an object.
void status(Call& c, Object* so, const char* code, const char* level) {
    Machine& m = c.machine;
    Object* info = m.newObject();
    info->put(m.name(u"code"), Value(script::String(QString::fromLatin1(code))));
    info->put(m.name(u"level"), Value(script::String(QString::fromLatin1(level))));
    Value arg(info);
    if (m.get(so, m.name(u"onStatus")).isObject())
        m.callMethod(Value(so), m.name(u"onStatus"), std::span<const Value>(&arg, 1));
}

// Encodes data; an empty result (overflow) or one over the limit reports Flush.Failed and returns
// false. With no file, the call succeeds without writing. QSaveFile writes to a temporary file and
// replaces the old file only on commit.
Value soFlush(Call& c) {
    auto* so = dynamic_cast<SharedObjectImpl*>(c.thisObject());
    if (!so)
        return Value();
    const QByteArray bytes = encodeSol(c.machine, so->name, dataOf(c, so));
    if (bytes.isEmpty() || bytes.size() > kMaxSolBytes) {
        status(c, so, "SharedObject.Flush.Failed", "error");
        return Value(false);
    }
    if (so->file.isEmpty())
        return Value(true);
    QDir().mkpath(QFileInfo(so->file).absolutePath());
    QSaveFile f(so->file);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        status(c, so, "SharedObject.Flush.Failed", "error");
        return Value(false);
    }
    return Value(true);
}

// Removes every enumerable property of data, then deletes the file if there is one.
Value soClear(Call& c) {
    auto* so = dynamic_cast<SharedObjectImpl*>(c.thisObject());
    if (!so)
        return Value();
    Machine& m = c.machine;
    if (Object* data = dataOf(c, so))
        for (const Name& n : m.enumerate(data))
            m.remove(data, n);
    if (!so->file.isEmpty())
        QFile::remove(so->file);
    return Value();
}

// The byte count that flush would write; empty data gives 0, and so does an overflow, since
// encodeSol then returns nothing.
Value soGetSize(Call& c) {
    auto* so = dynamic_cast<SharedObjectImpl*>(c.thisObject());
    if (!so)
        return Value();
    Object* data = dataOf(c, so);
    if (!data || c.machine.enumerate(data).empty())
        return Value(0);
    return Value(double(encodeSol(c.machine, so->name, data).size()));
}

Value soNothing(Call&) {
    return Value();
}

} // namespace

// getLocal is put on the constructor and the other methods on the prototype; close, connect, send
// and setFps do nothing and return undefined.
void installSharedObject(LoadStage& loads, Object& global) {
    Machine& m = loads.stage().machine();
    Object* proto = m.newObject();
    script::NativeFunction* ctor = m.newClass(soCtor, proto);
    m.defineValue(&global, u"SharedObject", Value(static_cast<Object*>(ctor)));
    m.defineMethod(ctor, u"getLocal", soGetLocal);
    m.defineMethod(proto, u"flush", soFlush);
    m.defineMethod(proto, u"clear", soClear);
    m.defineMethod(proto, u"getSize", soGetSize);
    m.defineMethod(proto, u"close", soNothing);
    m.defineMethod(proto, u"connect", soNothing);
    m.defineMethod(proto, u"send", soNothing);
    m.defineMethod(proto, u"setFps", soNothing);
}

} // namespace engine

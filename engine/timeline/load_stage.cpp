// Loading while a movie plays: the address rule, the queue of loads that complete between
// frames, movies replacing a clip's content, and URL-encoded variables into clips.
#include "engine/timeline/load_stage.h"

#include "engine/script/machine.h"
#include "engine/script/string_escape.h"
#include "engine/swf/movie_data.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/textfield_class.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace engine {

using script::Machine;
using script::Object;
using script::Value;

namespace {

// Files a movie may load are bounded like the movies the player opens.
constexpr qint64 kMaxLoadBytes = 64 << 20;
// What the player reads of a file before it first tells a loader of progress.
constexpr qsizetype kFirstBlock = 512;

bool hasScheme(const QString& url, QString* scheme = nullptr) {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    const QRegularExpressionMatch m = re.match(url);
    // One letter before the colon is a drive ("C:/..."), not a scheme.
    if (!m.hasMatch() || m.capturedLength(1) < 2)
        return false;
    if (scheme)
        *scheme = m.captured(1).toLower();
    return true;
}

// Whether `path` (clean, absolute) lies inside `dir` (clean, absolute).
bool inside(const QString& dir, const QString& path) {
    const QString d = dir.endsWith(u'/') ? dir : dir + u'/';
    return path.startsWith(d) && path.size() > d.size();
}

} // namespace

bool isLocalAddress(const QString& url) {
    QString scheme;
    return !hasScheme(url, &scheme) || scheme == QLatin1String("file");
}

std::optional<QString> localLoadPath(const QString& baseDir, const QString& url) {
    if (baseDir.isEmpty() || url.isEmpty())
        return std::nullopt;
    QString path = url;
    QString scheme;
    if (hasScheme(path, &scheme)) {
        if (scheme != QLatin1String("file"))
            return std::nullopt;
        const QUrl u(path);
        path = u.isLocalFile() ? u.toLocalFile() : QString();
        if (path.isEmpty())
            return std::nullopt;
    } else {
        // A query or fragment means nothing to a file, and an escaped zero ends the name (the
        // player reads the decoded address as a C string).
        const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]|%00")));
        if (cut >= 0)
            path.truncate(cut);
    }
    path.replace(u'\\', u'/');
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    const QString base = QDir::cleanPath(QDir(baseDir).absolutePath());
    const bool absolute = path.startsWith(u'/') || QDir::isAbsolutePath(path);
    const QString full = QDir::cleanPath(absolute ? path : base + u'/' + path);
    // ".." may move about inside the folder but never out of it; absolute paths only name
    // files the folder holds (the movie's own file: URL is one).
    if (!inside(base, full))
        return std::nullopt;
    // A link inside the folder must not lead out of it either.
    const QFileInfo info(full);
    if (info.exists()) {
        const QString real = info.canonicalFilePath();
        const QString realBase = QFileInfo(base).canonicalFilePath();
        if (real.isEmpty() || realBase.isEmpty() || !inside(realBase, real))
            return std::nullopt;
    }
    return full;
}

TimelineInstance* PlayerState::replaceClip(TimelineInstance& clip, const MovieData* movie,
                                           const swf::Character& sprite, int characterId) {
    TimelineInstance* parent = clip.parent;
    if (!parent || clip.removed || !movie || !std::holds_alternative<swf::SpriteChar>(sprite))
        return nullptr;
    auto it = parent->list.find(clip.depth);
    if (it == parent->list.end() || it->second.child.get() != &clip)
        return nullptr;
    const int depth = clip.depth;
    DisplayObject o;
    const DisplayObject& old = it->second;
    o.depth = depth;
    o.name = old.name;
    o.matrix = old.matrix;
    o.colorTransform = old.colorTransform;
    o.blendMode = old.blendMode;
    o.visible = old.visible;
    o.placeFrame = old.placeFrame;
    o.characterId = characterId;
    o.character = &sprite;
    o.owner = movie;
    const std::vector<swf::ClipAction>* actions = clip.clipActions;
    const ScriptTransform transform = clip.transform;
    // Scripts that hold the clip keep holding it: its object moves to the new content, with
    // none of the old content's variables.
    auto* keep = dynamic_cast<ClipObject*>(clip.object);
    removeAt(*parent, depth);
    if (objects_ >= kMaxObjects)
        return nullptr;
    // What took the depth back (an older object of a version 5 movie) gives way again.
    parent->list.erase(depth);
    o.token = ObjectToken(&objects_);
    DisplayObject& placed = parent->list[depth] = std::move(o);
    openPlacing();
    initObject(*parent, placed, actions);
    // The content takes over the clip and its object: it is not constructed as a new clip.
    if (const TimelineInstance* made = placed.child.get())
        std::erase_if(toConstruct_, [made](const std::weak_ptr<TimelineInstance>& w) {
            return w.lock().get() == made;
        });
    closePlacing();
    TimelineInstance* fresh = placed.child.get();
    if (!fresh)
        return nullptr;
    fresh->transform = transform;
    if (keep && fresh->object) {
        std::vector<script::Name> names;
        for (const script::Property& p : keep->properties())
            names.push_back(p.name);
        for (const script::Name& n : names)
            keep->removeOwn(n, 100);
        keep->setProto(fresh->object->proto());
        keep->rebind(fresh->weak_from_this());
        fresh->object = keep;
    }
    return fresh;
}

namespace {

void retire(TimelineInstance& t) {
    // A level that leaves takes its clips with it: none of them runs a script again.
    t.removed = true;
    for (auto& [depth, obj] : t.list)
        if (obj.child)
            retire(*obj.child);
}

const swf::Timeline& emptyTimeline() {
    static const swf::Timeline empty{{swf::Frame{}}, {}, {}};
    return empty;
}

} // namespace

TimelineInstance* PlayerState::loadLevel(int level, const MovieData* movie,
                                         const swf::Timeline& timeline) {
    if (!movie || level < 0 || timeline.frames.empty())
        return nullptr;
    auto c = TimelineInstance::make();
    c->timeline = &timeline;
    c->owner = movie;
    c->level = level;
    c->created = created_++;
    if (level == 0) {
        retire(*root);
        root = c;
    } else {
        if (auto it = levels.find(level); it != levels.end())
            retire(*it->second);
        levels[level] = c;
    }
    stage_->attach(*c);
    runFrameTags(*c, 0, true);
    if (movie->info.version >= 6)
        stage_->queueEvent(*c, swf::ClipEvent::Load);
    startFrameSounds(*c, 0);
    return c.get();
}

void PlayerState::unloadLevel(int level) {
    if (level == 0) {
        loadLevel(0, root->owner ? root->owner : &movie, emptyTimeline());
        return;
    }
    auto it = levels.find(level);
    if (it == levels.end())
        return;
    retire(*it->second);
    levels.erase(it);
}

TimelineInstance* PlayerState::levelRoot(const TimelineInstance& t) const {
    const TimelineInstance* cur = &t;
    while (cur->parent)
        cur = cur->parent;
    return const_cast<TimelineInstance*>(cur);
}

std::vector<std::pair<QString, QString>> decodeVariables(const QString& text) {
    std::vector<std::pair<QString, QString>> out;
    const QStringList pairs = text.split(u'&');
    for (const QString& pair : pairs) {
        const qsizetype eq = pair.indexOf(u'=');
        const QString rawName = eq < 0 ? pair : pair.left(eq);
        const QString rawValue = eq < 0 ? QString() : pair.mid(eq + 1);
        if (rawName.isEmpty())
            continue;
        auto unescape = [](const QString& s) {
            const QByteArray u = s.toUtf8();
            const std::string r =
                script::unescapeText(std::string_view(u.constData(), size_t(u.size())), true);
            return QString::fromUtf8(r.data(), qsizetype(r.size()));
        };
        const QString name = unescape(rawName);
        if (name.isEmpty())
            continue;
        out.emplace_back(name, unescape(rawValue));
    }
    return out;
}

LoadStage::LoadStage(ScriptStage& stage) : s_(stage) {}

LoadStage::~LoadStage() = default;

std::optional<QByteArray> LoadStage::read(const QString& url) const {
    const ScriptSetup& setup = s_.state().scripts;
    if (!isLocalAddress(url))
        return std::nullopt;
    // Inside a package the movie's neighbours are the package's other movies.
    if (setup.packageFile) {
        QString name = url;
        name.replace(u'\\', u'/');
        const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[?#]|%00")));
        if (cut >= 0)
            name.truncate(cut);
        name = name.mid(name.lastIndexOf(u'/') + 1);
        if (std::optional<QByteArray> b = setup.packageFile(name))
            return b;
    }
    const std::optional<QString> path = localLoadPath(setup.baseDir, url);
    if (!path)
        return std::nullopt;
    QFile f(*path);
    if (!QFileInfo(*path).isFile() || f.size() > kMaxLoadBytes || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

namespace {

// "_level5" gives 5; anything else -1.
int levelNumber(const QString& window) {
    if (!window.startsWith(QLatin1String("_level"), Qt::CaseInsensitive))
        return -1;
    // A path inside a level ("_level0.clip") is a clip target, not the level.
    bool ok = false;
    const int n = window.mid(6).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

} // namespace

void LoadStage::fsCommand(const QString& command, const QString& args) {
    // A movie never starts a program: exec is refused, whatever it names.
    if (command.compare(QLatin1String("exec"), Qt::CaseInsensitive) == 0) {
        qWarning("fscommand exec refused: %s", qUtf8Printable(args));
        return;
    }
    // Loads come in as the next frame starts, which a quitting player never reaches.
    if (command.compare(QLatin1String("quit"), Qt::CaseInsensitive) == 0)
        quitting_ = true;
    if (ScriptOutput* out = s_.state().scripts.output)
        out->fsCommand(command, args);
}

void LoadStage::getUrl(Object* clip, const QString& url, const QString& window, int method,
                       int flags) {
    // The action's byte holds the send method in its low bits and the load flags in its top
    // two (0x40 a clip target, 0x80 variables); the machine hands them over as (top, low).
    const int load = method;
    (void)flags; // nothing is ever sent anywhere, by GET or POST
    if (url.startsWith(QLatin1String("FSCommand:"), Qt::CaseInsensitive)) {
        if (!load || !window.isEmpty()) {
            fsCommand(url.mid(10), window);
            return;
        }
        // Loaded into no target (loadMovie("FSCommand:quit", "")) it is a request like a
        // page's, which the player makes as the loads come in.
        Request r;
        r.kind = Kind::Command;
        r.url = url.mid(10);
        r.args = window;
        request(std::move(r));
        return;
    }
    TimelineInstance* base = ScriptStage::instanceOf(clip);
    const int level = levelNumber(window);
    // A window that is a level or a path from one names a clip even without the target flag.
    const bool path = window.startsWith(QLatin1String("_level"), Qt::CaseInsensitive) ||
                      window.startsWith(QLatin1String("_root"), Qt::CaseInsensitive);
    if (load || path) {
        // A load into a clip (or a level): variables, a movie, or an empty address to unload.
        Request r;
        r.kind = (load & 2) ? Kind::Variables : url.isEmpty() ? Kind::Unload : Kind::Movie;
        r.url = url;
        if (level >= 0) {
            r.level = level;
        } else {
            TimelineInstance* target = s_.resolve(base, window);
            if (!target) {
                // Variables load into a text field as well, the field's own object taking them.
                Object* field = r.kind == Kind::Variables
                                    ? s_.resolveTarget(s_.machine(), clip, window)
                                    : nullptr;
                if (!dynamic_cast<TextFieldObject*>(field))
                    return;
                r.object = field;
                request(std::move(r));
                return;
            }
            r.target = target->weak_from_this();
        }
        request(std::move(r));
        return;
    }
    if (url.startsWith(QLatin1String("asfunction:"), Qt::CaseInsensitive)) {
        // asfunction:name,argument calls a script function of the clip's scope.
        const QString rest = url.mid(11);
        const qsizetype comma = rest.indexOf(u',');
        const QString fnName = comma < 0 ? rest : rest.left(comma);
        Machine& m = s_.machine();
        Object* scope = base ? base->object : s_.level(0);
        if (!scope || fnName.isEmpty())
            return;
        Value fn = m.get(scope, m.name(fnName));
        if (!fn.isObject() || !fn.object()->isFunction())
            fn = m.get(m.global(), m.name(fnName));
        std::vector<Value> args;
        if (comma >= 0)
            args.push_back(Value(script::String(rest.mid(comma + 1))));
        if (fn.isObject() && fn.object()->isFunction())
            m.callFromHost(fn, Value(scope), args);
        return;
    }
    const QString lower = url.trimmed().toLower();
    const bool web = lower.startsWith(QLatin1String("http://")) ||
                     lower.startsWith(QLatin1String("https://")) ||
                     lower.startsWith(QLatin1String("mailto:"));
    // Pages open only once the person has acted on the movie, never as it loads; every other
    // scheme (javascript:, file:, ...) is refused.
    if (!web) {
        qWarning("getURL refused: %s", qUtf8Printable(url));
        return;
    }
    if (!userActed) {
        qWarning("getURL without a user action refused: %s", qUtf8Printable(url));
        return;
    }
    if (ScriptOutput* out = s_.state().scripts.output)
        out->openUrl(url.trimmed(), window);
}

void LoadStage::request(Request r) {
    r.frame = frame_;
    // A newer load into the same clip replaces one still pending.
    if (r.kind == Kind::Movie || r.kind == Kind::Unload) {
        auto t = r.target.lock();
        std::erase_if(pending_, [&](const Request& p) {
            return (p.kind == Kind::Movie || p.kind == Kind::Unload) &&
                   (r.level >= 0 ? p.level == r.level : (t && p.target.lock() == t));
        });
    }
    if (pending_.size() < 4096)
        pending_.push_back(std::move(r));
}

void LoadStage::afterFrame() {
    ++frame_;
    process(false);
}

void LoadStage::completeAll() {
    process(true);
}

void LoadStage::process(bool all) {
    if (pending_.empty() || quitting_)
        return;
    s_.state().changes.markAll();
    // A load comes in at the end of the frame that asked for it; an unload waits a frame
    // more, so that the frame after it still sees the old content.
    std::vector<Request> due;
    std::vector<Request> later;
    // A movie that cannot load is reported a frame later than one that comes in.
    for (Request& r : pending_) {
        bool now = all || r.frame + (r.kind == Kind::Unload ? 1 : 0) < frame_;
        if (now && !all && r.kind == Kind::Movie && !r.held && !read(r.url)) {
            r.held = true;
            now = false;
        }
        (now ? due : later).push_back(std::move(r));
    }
    pending_ = std::move(later);
    std::vector<Ready> ready;
    for (const Request& r : due)
        complete(r, ready);
    // Every new content's first frame runs before the loaders hear it is ready, the last
    // load first.
    s_.runQueue();
    Machine& m = s_.machine();
    for (auto it = ready.rbegin(); it != ready.rend(); ++it) {
        auto f = it->clip.lock();
        if (!f || f->removed || !f->object)
            continue;
        Value args[2] = {Value(script::String(QStringLiteral("onLoadInit"))), Value(f->object)};
        m.callMethodFromHost(it->loader, m.name(u"broadcastMessage"), args);
    }
    s_.runQueue();
}

QString LoadStage::urlOf(const TimelineInstance& t) const {
    for (const TimelineInstance* cur = &t; cur; cur = cur->parent)
        if (const Content* c = contentOf(*cur))
            return c->url;
    return s_.url();
}

const LoadStage::Content* LoadStage::contentOf(const TimelineInstance& t) const {
    for (const Content& c : urls_)
        if (c.clip.lock().get() == &t)
            return &c;
    return nullptr;
}

std::optional<double> LoadStage::loadedBytes(const TimelineInstance& t) const {
    const Content* c = contentOf(t);
    return c ? std::optional<double>(c->bytes) : std::nullopt;
}

void LoadStage::markRoots(script::Tracer& t) {
    for (const Request& r : pending_) {
        t.mark(r.object);
        t.mark(r.loader);
    }
    for (Object* o : sharedObjects)
        t.mark(o);
}

namespace {

// SWF 5 and older read loaded text a byte a character, byte order mark and all, up to the
// first zero byte; later versions read UTF-8, without its mark.
QString textOf(const QByteArray& bytes, int version) {
    if (version < 6) {
        const qsizetype end = bytes.indexOf('\0');
        return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

const swf::Character& emptyContent() {
    static const swf::Character empty = swf::SpriteChar{swf::Timeline{{swf::Frame{}}, {}, {}}};
    return empty;
}

} // namespace

void LoadStage::complete(const Request& r, std::vector<Ready>& ready) {
    Machine& m = s_.machine();
    switch (r.kind) {
    case Kind::Data: {
        if (!r.object)
            return;
        const std::optional<QByteArray> bytes = read(r.url);
        Value arg;
        if (bytes) {
            // The byte counts stay what the load found: a script cannot delete them.
            const double n = double(bytes->size());
            r.object->put(m.name(u"_bytesLoaded"), Value(n), script::attr::Hidden);
            r.object->put(m.name(u"_bytesTotal"), Value(n), script::attr::Hidden);
            arg = Value(script::String(textOf(*bytes, s_.version())));
        }
        m.callMethodFromHost(r.object, m.name(u"onData"), std::span<const Value>(&arg, 1));
        break;
    }
    case Kind::Variables: {
        if (r.object) {
            // A text field's object: it takes the variables and hears no data event.
            const std::optional<QByteArray> bytes = read(r.url);
            if (!bytes)
                return;
            for (const auto& [name, value] : decodeVariables(textOf(*bytes, s_.version())))
                m.set(r.object, m.name(name), Value(script::String(value)));
            break;
        }
        std::shared_ptr<TimelineInstance> t = r.target.lock();
        if (r.level >= 0)
            if (TimelineInstance* l = ScriptStage::instanceOf(s_.level(r.level)))
                t = l->shared_from_this();
        if (!t || t->removed || !t->object)
            return;
        const std::optional<QByteArray> bytes = read(r.url);
        if (!bytes)
            return;
        for (const auto& [name, value] : decodeVariables(textOf(*bytes, s_.versionOf(*t))))
            m.set(t->object, m.name(name), Value(script::String(value)));
        s_.queueEvent(*t, swf::ClipEvent::Data);
        break;
    }
    case Kind::Unload: {
        auto t = r.target.lock();
        if (r.level >= 0)
            s_.state().unloadLevel(r.level);
        else if (t && !t->removed && !t->parent)
            s_.state().unloadLevel(t->level);
        else if (t && !t->removed)
            s_.state().replaceClip(*t, t->parent->owner, emptyContent(), 0);
        break;
    }
    case Kind::Movie:
        completeMovie(r, ready);
        break;
    case Kind::Command:
        if (!quitting_)
            fsCommand(r.url, r.args);
        break;
    }
}

void LoadStage::completeMovie(const Request& r, std::vector<Ready>& ready) {
    Machine& m = s_.machine();
    std::shared_ptr<TimelineInstance> t = r.target.lock();
    const bool gone = r.level < 0 && (!t || t->removed);
    // A load into the root of a level replaces the level.
    const int level = r.level >= 0 ? r.level : gone ? -1 : !t->parent ? t->level : -1;
    auto tell = [&](QStringView event, std::vector<Value> args) {
        if (!r.loader)
            return;
        args.insert(args.begin(), Value(script::String(event.toString())));
        m.callMethodFromHost(r.loader, m.name(u"broadcastMessage"), args);
    };
    const std::optional<QByteArray> bytes = gone && !r.loader ? std::nullopt : read(r.url);
    if (!bytes) {
        // A loader hears of the failure even when its target clip has gone meanwhile.
        Value target = level >= 0           ? Value(s_.level(level))
                       : !gone && t->object ? Value(t->object)
                                            : Value();
        // An address this player never reaches (the network) is refused as the player refuses
        // a local movie's requests to it; a local file that is not there is not found.
        const QString error = isLocalAddress(r.url) ? QStringLiteral("URLNotFound")
                                                    : QStringLiteral("IllegalRequest");
        tell(u"onLoadError", {target, Value(script::String(error)), Value(0)});
        return;
    }
    if (gone)
        return;
    const std::optional<QString> path = localLoadPath(s_.state().scripts.baseDir, r.url);
    const QString dir = path ? QFileInfo(*path).absolutePath() : QString();
    // The same file loaded again (a movie that loads itself every frame) is parsed once and
    // shared, so loads in a loop hold no more memory than the folder's files.
    const QByteArray key =
        QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256) + dir.toUtf8();
    const Loaded* loaded = nullptr;
    if (auto it = byContent_.find(key); it != byContent_.end()) {
        loaded = &movies_[*it];
    } else {
        std::shared_ptr<const Movie> parsed;
        bool isImage = false;
        try {
            parsed = Movie::fromBytes(*bytes, dir);
        } catch (const MovieError&) {
            parsed = nullptr;
        }
        if (!parsed) {
            if (const std::optional<QByteArray> shown = imageAsMovie(*bytes)) {
                try {
                    parsed = Movie::fromBytes(*shown);
                    isImage = true;
                } catch (const MovieError&) {
                    parsed = nullptr;
                }
            }
        }
        if (parsed) {
            movies_.push_back(
                {parsed, std::make_unique<swf::Character>(swf::SpriteChar{parsed->data().root}),
                 isImage});
            byContent_.insert(key, movies_.size() - 1);
            loaded = &movies_.back();
        }
    }
    const std::shared_ptr<const Movie> movie = loaded ? loaded->movie : nullptr;
    const bool image = loaded && loaded->image;
    TimelineInstance* fresh = nullptr;
    const MovieData* owner = nullptr;
    const swf::Character* sprite = &emptyContent();
    if (movie) {
        owner = &movie->data();
        sprite = loaded->sprite.get();
    } else {
        // What the player cannot show leaves an empty clip of no bytes.
        owner = t && t->parent ? t->parent->owner : &s_.state().movie;
    }
    if (level >= 0)
        fresh = s_.state().loadLevel(level, owner, std::get<swf::SpriteChar>(*sprite).timeline);
    else
        fresh = s_.state().replaceClip(*t, owner, *sprite, movie ? kLoadedId : 0);
    if (!fresh)
        return;
    std::weak_ptr<TimelineInstance> weak = fresh->weak_from_this();
    // Variables in the address's query are the new movie's own before its first frame runs.
    if (const qsizetype q = r.url.indexOf(u'?'); q >= 0 && fresh->object) {
        for (const auto& [name, value] : decodeVariables(r.url.mid(q + 1)))
            m.set(fresh->object, m.name(name), Value(script::String(value)));
    }
    std::erase_if(urls_, [](const Content& u) { return u.clip.expired(); });
    auto freshValue = [&]() -> Value {
        auto f = weak.lock();
        return f && !f->removed && f->object ? Value(f->object) : Value();
    };
    // The sizes are the movie's own (a compressed file's inflated length). Progress is told as
    // the file's first block comes in and again at its end, once when one block held it all.
    const double size = image   ? double(bytes->size())
                        : movie ? double(movie->info().fileLength)
                                : 0;
    urls_.push_back({weak, QUrl(s_.url()).resolved(QUrl(r.url)).toString(), size});
    tell(u"onLoadStart", {freshValue()});
    tell(u"onLoadProgress", {freshValue(), Value(size), Value(size)});
    if (bytes->size() > kFirstBlock)
        tell(u"onLoadProgress", {freshValue(), Value(size), Value(size)});
    tell(u"onLoadComplete", {freshValue(), Value(0)});
    if (r.loader)
        ready.push_back({weak, r.loader});
}

} // namespace engine

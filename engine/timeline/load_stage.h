// What a movie loads while it plays: movies and images into clips (loadMovie, MovieClipLoader),
// variables (loadVariables, LoadVars) and XML documents. Loads never reach the network: they
// read files beside the movie (or movies of its package) and complete after the frame that
// asked for them, as the reference player's loads come in between frames.
#pragma once

#include "engine/engine.h"
#include "engine/script/value.h"
#include "engine/swf/movie_data.h"

#include <QByteArray>
#include <QHash>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace engine {

namespace script {
class Machine;
class Object;
class Tracer;
} // namespace script

class ScriptStage;
struct TimelineInstance;

// The character id a loaded movie's content carries in its parent's list (no id of any movie).
constexpr int kLoadedId = -1;

// Where a load address leads. A movie reads only what its own folder holds: relative paths
// (without ".." climbing out of the folder) and file: URLs or absolute paths that lie inside
// that folder. Every other address (http:, ftp:, javascript:, another folder) fails as an
// offline player fails. Returns the file's path inside baseDir, or nothing.
std::optional<QString> localLoadPath(const QString& baseDir, const QString& url);
// A JPEG, PNG or GIF file as a one-frame movie showing it at its size; nothing for other data.
std::optional<QByteArray> imageAsMovie(const QByteArray& data);
// Whether an address names the network or a scheme the player never opens itself.
bool isLocalAddress(const QString& url);

// URL-encoded variables ("a=1&b=two") as the player decodes them: pairs split at '&', the name
// before the first '=', both unescaped; a pair without a name is dropped.
std::vector<std::pair<QString, QString>> decodeVariables(const QString& text);

class LoadStage {
  public:
    explicit LoadStage(ScriptStage& stage);
    ~LoadStage();

    // Installs LoadVars, MovieClipLoader, the MovieClip loading methods, Stage and
    // SharedObject.
    void install(script::Object& global);

    // GetURL / GetURL2 (and getURL, loadMovie, loadVariables through them) as the machine
    // hands them over: `method` is the action byte's top two bits (1: `window` is a clip
    // target, 2: load variables), `flags` its low two (the send method).
    void getUrl(script::Object* clip, const QString& url, const QString& window, int method,
                int flags);

    // ---- requests, completed after the frame that made them
    // Command: an FSCommand: address loaded into a target, which the player carries out as
    // a load comes in.
    enum class Kind { Movie, Variables, Data, Unload, Command };
    struct Request {
        Kind kind = Kind::Movie;
        QString url;
        std::weak_ptr<TimelineInstance> target; // Movie, Variables, Unload
        script::Object* object = nullptr;       // Data: the object whose onData gets the text
        script::Object* loader = nullptr;       // Movie: the MovieClipLoader to tell
        int level = -1;                         // a level instead of a clip target
        uint64_t frame = 0;
        QString args;      // Command: the target, which is the command's argument
        bool held = false; // Movie: already held back a frame because it fails
    };
    void request(Request r);
    // Loads asked for in this frame (unloads: in the frame before) come in now.
    void afterFrame();
    // Every load still pending comes in (a headless run's end: what a running player would
    // have loaded by its next frame).
    void completeAll();
    void markRoots(script::Tracer& t);

    // The bytes behind an address (package movies first, then the movie's folder), or nothing.
    std::optional<QByteArray> read(const QString& url) const;

    // fscommand(command, args): passed to the program, but exec, which is refused.
    void fsCommand(const QString& command, const QString& args);

    ScriptStage& stage() { return s_; }
    // A clip's _url: the address of the movie it comes from.
    QString urlOf(const TimelineInstance& t) const;
    // The bytes of the file loaded into a clip or level (what getBytesTotal tells), or none
    // for content that came with the movie.
    std::optional<double> loadedBytes(const TimelineInstance& t) const;
    // Set once the person has clicked or typed on the movie: pages may open from then on.
    bool userActed = false;
    // The size of the view the movie is shown in, in pixels (the Stage object's width and
    // height under noScale); empty: the movie's own size.
    QSize viewSize;
    // What the movie set through the Stage object.
    struct StageSettings {
        QString scaleMode = QStringLiteral("showAll");
        int align = 0; // bits: 1 L, 2 T, 4 R, 8 B
        bool showMenu = true;
        bool fullScreen = false;
    } stageSettings;
    // A new view size (from the program's control): listeners hear onResize when the movie
    // does not scale.
    void setViewSize(QSize size);
    // SharedObject.getLocal's objects by local path and name: one object each for the run.
    QHash<QString, script::Object*> sharedObjects;
    uint64_t frame() const { return frame_; }

  private:
    // A movie that came in, whose loader hears onLoadInit once its first frame ran.
    struct Ready {
        std::weak_ptr<TimelineInstance> clip;
        script::Object* loader = nullptr;
    };
    void process(bool all);
    void complete(const Request& r, std::vector<Ready>& ready);
    void completeMovie(const Request& r, std::vector<Ready>& ready);

    ScriptStage& s_;
    std::vector<Request> pending_;
    // Loaded movies, with their root timelines as sprites, stay while the player runs.
    struct Loaded {
        std::shared_ptr<const Movie> movie;
        std::unique_ptr<swf::Character> sprite;
        bool image = false; // made from a JPEG, PNG or GIF file
    };
    std::vector<Loaded> movies_;
    QHash<QByteArray, size_t> byContent_; // the file's hash and folder: its entry in movies_
    // Where the content of loaded clips and levels came from, as their _url tells.
    struct Content {
        std::weak_ptr<TimelineInstance> clip;
        QString url;
        double bytes = 0;
    };
    std::vector<Content> urls_;
    const Content* contentOf(const TimelineInstance& t) const;
    uint64_t frame_ = 0;
    bool quitting_ = false; // the movie asked to quit: its frame is the last
};

} // namespace engine

// The movie's scripts on stage: the script machine of one player, the MovieClip objects that
// live with the timeline instances, and the queue that runs frame actions and clip events in
// the reference player's order. The machine reaches the display list only through the Host
// interface implemented here.
#pragma once

#include "engine/script/host.h"
#include "engine/script/machine.h"
#include "engine/swf/movie_data.h"

#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class LoadStage;
class PlayerState;
struct TimelineInstance;
struct DisplayObject;
struct TextFieldRegistry;

// What a clip's content covers under m (twips), and the matrix from a clip to the stage.
QRectF clipBounds(const TimelineInstance& t, const QTransform& m);
QTransform clipToStage(const TimelineInstance& t);

// A movie clip (or the root) as scripts see it. It lives as long as scripts hold it; the
// instance it shows may leave the stage before, and then the clip answers as an empty object.
class ClipObject : public script::Object {
  public:
    ClipObject(script::Object* proto, std::weak_ptr<TimelineInstance> instance)
        : script::Object(proto), instance_(std::move(instance)), shown_(instance_.lock().get()) {}

    QString typeOf() const override { return QStringLiteral("movieclip"); }
    QString className() const override { return QStringLiteral("MovieClip"); }
    bool isClip() const override { return true; }
    bool hookGet(script::Machine&, script::Name, script::Value&) override;
    bool hookSet(script::Machine&, script::Name, const script::Value&) override;
    bool hookPrimitive(script::Machine&, int hint, script::Value& out) override;
    // for-in lists the named clips and text fields the clip holds.
    void hookKeys(script::Machine&, std::vector<script::Name>& out) override;

    // The instance on stage, or null once it has left.
    TimelineInstance* instance() const;
    // Shows another instance (a movie loaded in place of the clip's content).
    void rebind(std::weak_ptr<TimelineInstance> i) {
        instance_ = std::move(i);
        shown_ = instance_.lock().get();
    }
    void trace(script::Tracer& t) override;

    // Where the clip was when it left the stage. A reference kept to a clip that has left
    // finds its way by this path: to the clip now there, if any.
    void setLeftPath(QString path) { leftPath_ = std::move(path); }
    ClipObject* successor(script::Machine& m);
    bool hasLeft() const { return !leftPath_.isEmpty(); }

    // Values scripts store on the clip that the drawing does not use yet (opaqueBackground,
    // scrollRect, scale9Grid), by number, and the tabIndex Tab orders by.
    // Most clips never get one: they are kept apart, made on the first store.
    enum Stored { OpaqueBackground, ScrollRect, Scale9Grid, TabIndex, StoredCount };
    const script::Value& stored(int which) const {
        static const script::Value none;
        return stored_ && which >= 0 && which < StoredCount ? (*stored_)[which] : none;
    }
    void store(int which, script::Value v) {
        if (which < 0 || which >= StoredCount)
            return;
        if (!stored_)
            stored_ = std::make_unique<std::array<script::Value, StoredCount>>();
        (*stored_)[which] = std::move(v);
    }

  private:
    std::weak_ptr<TimelineInstance> instance_;
    QString leftPath_;
    std::unique_ptr<std::array<script::Value, StoredCount>> stored_;
    // The instance instance_ refers to while it lives: asked for on every property a script
    // reads, it needs no lock of the weak reference.
    TimelineInstance* shown_ = nullptr;
};

// A button on stage as scripts see it: its display properties and depth, not a clip's methods.
class ButtonObject : public ClipObject {
  public:
    using ClipObject::ClipObject;
    QString typeOf() const override { return QStringLiteral("object"); }
    QString className() const override { return QStringLiteral("Button"); }
};

class ScriptStage : public script::Host {
  public:
    // GetProperty/SetProperty's numbering.
    enum Property {
        PX,
        PY,
        PXScale,
        PYScale,
        PCurrentFrame,
        PTotalFrames,
        PAlpha,
        PVisible,
        PWidth,
        PHeight,
        PRotation,
        PTarget,
        PFramesLoaded,
        PName,
        PDropTarget,
        PUrl,
        PHighQuality,
        PFocusRect,
        PSoundBufTime,
        PQuality,
        PXMouse,
        PYMouse,
        PropertyCount
    };

    explicit ScriptStage(PlayerState& state);
    ~ScriptStage() override;

    script::Machine& machine() { return *m_; }
    LoadStage& loads() { return *loads_; } // what the movie loads while it plays
    PlayerState& state() { return s_; }
    int version() const;
    int versionOf(const TimelineInstance& t) const;

    // Gives a new instance its MovieClip object.
    void attach(TimelineInstance& t);
    static TimelineInstance* instanceOf(const script::Value& v);
    static TimelineInstance* instanceOf(script::Object* o);

    // ---- the action queue
    void queueFrame(TimelineInstance& t, const QByteArray& code);
    // A clip event: the onClipEvent handlers for it, then the matching on... method.
    // urgent: runs right after the running action list, before what was queued already (the
    // initialize handlers of clips a script makes).
    void queueEvent(TimelineInstance& t, uint32_t event, bool urgent = false);
    // Runs at once (init actions, construct and initialize handlers).
    void runNow(TimelineInstance& t, const QByteArray& code);
    void runEventNow(TimelineInstance& t, uint32_t event);
    // Calls the clip's onConstruct method, if it has one.
    void callOnConstruct(TimelineInstance& t);
    void runQueue();
    bool busy() const { return running_ > 0; }
    // Whether removing the clip sends it an unload (a handler or an onUnload method).
    bool hasUnloadHandler(TimelineInstance& t);
    // Between frames: timers by the movie's clock, then the collector.
    void afterFrame();

    // ---- display properties by number
    script::Value property(TimelineInstance& t, int index);
    void setProperty(TimelineInstance& t, int index, const script::Value& v);
    // The number of a property name (_x, _Y, ...: any case), or -1.
    int propertyIndex(script::Name n) const;

    // A clip's child display object by instance name, as scripts find them.
    TimelineInstance* childNamed(TimelineInstance& t, const QString& name);
    // Whether any entry of t's list has this instance name (as the movie's version compares).
    bool holdsName(TimelineInstance& t, const QString& name);
    TimelineInstance* resolve(TimelineInstance* base, QStringView path);
    // One named step of a path from a clip: _root, _parent, _levelN, this, a child or a
    // variable holding a clip.
    TimelineInstance* nameStep(TimelineInstance& cur, QStringView part);
    // One named step of a variable's path from any object (a text field by name too).
    script::Object* pathStep(script::Object* cur, QStringView part);
    // A variable's path step by step (resolveVariableOwner); `primitive`, when given, tells
    // whether the last step found a value that is not an object.
    script::Object* walkPath(script::Object* base, QStringView path, bool* primitive);
    // The longest step of a path the player reads as one name.
    static constexpr qsizetype kMaxPathPart = 127;
    // What _root means inside a clip: the nearest clip up from it (itself included) that
    // locks its root, or the movie's root.
    TimelineInstance* rootOf(TimelineInstance& t);
    QString dotPathOf(const TimelineInstance& t) const;
    QString slashPathOf(const TimelineInstance& t) const;
    // Goes to a frame given as a script value: a number counts from 1, a string is a label or
    // a number; `bias` is GotoFrame2's scene bias.
    void gotoValue(TimelineInstance& t, const script::Value& frame, bool andPlay);

    // ---- Host
    script::Object* scopeClip(script::Object* clip) override;
    script::Object* resolveTarget(script::Machine&, script::Object* base,
                                  QStringView path) override;
    script::Object* resolveVariableOwner(script::Machine&, script::Object* base,
                                         QStringView path) override;
    script::Object* resolveTargetPath(script::Machine&, script::Object* base, QStringView path,
                                      bool& primitive) override;
    QString slashPath(script::Object* clip) override;
    QString dotPath(script::Object* clip) override;
    script::Object* level(int n) override;
    void play(script::Object* clip) override;
    void stop(script::Object* clip) override;
    void nextFrame(script::Object* clip) override;
    void prevFrame(script::Object* clip) override;
    void gotoFrame(script::Object* clip, int frame, bool andPlay) override;
    void gotoLabel(script::Object* clip, const QString& label, bool andPlay) override;
    bool frameLoaded(script::Object* clip, int frame) override;
    script::Value getProperty(script::Object* clip, int index) override;
    void setProperty(script::Object* clip, int index, const script::Value& v) override;
    void cloneSprite(script::Object* source, const QString& name, int depth) override;
    void removeSprite(script::Object* clip) override;
    void getUrl(script::Object* clip, const QString& url, const QString& window, int method,
                int flags) override;
    void stopSounds() override;
    void toggleQuality() override;
    void startDrag(script::Object* clip, bool lockCenter, bool constrain, double x1, double y1,
                   double x2, double y2) override; // input_classes.cpp
    void stopDrag() override;
    void trace(const QString& line) override;
    void warning(const QString& line) override;
    double clockMs() override;
    QString url() override;
    void markRoots(script::Tracer&) override;

    // ---- classes registered for symbols (Object.registerClass)
    void registerClass(const QString& symbol, script::Object* ctor);
    // The class of a new clip of this character in this movie, or null.
    script::Object* classFor(const MovieData& owner, int characterId);
    // Gives a new clip its class's prototype before its handlers run ...
    void adoptClass(TimelineInstance& t);
    // ... and runs the class's constructor on it after they have.
    void construct(TimelineInstance& t);

    // ---- clips made by scripts
    TimelineInstance* duplicate(TimelineInstance& source, const QString& name, int depth);
    bool removable(const TimelineInstance& t, bool byMethod = false) const;

    // ---- what classes installed from their own files keep per player
    // One T (made from this stage) per player, on first use; it lives as long as the stage.
    template <class T> T& extension() {
        std::shared_ptr<void>& p = extensions_[std::type_index(typeid(T))];
        if (!p)
            p = std::make_shared<T>(*this);
        return *static_cast<T*>(p.get());
    }
    // Called between frames, before the timers; and when the collector marks its roots.
    void onFrame(std::function<void()> f) { frameHooks_.push_back(std::move(f)); }
    void onMark(std::function<void(script::Tracer&)> f) { markHooks_.push_back(std::move(f)); }
    // Named display objects that are no clips (videos, ...) as scripts find them: the first
    // class that knows the object's kind answers with its script object.
    using NamedObjectHook = std::function<script::Object*(TimelineInstance&, DisplayObject&)>;
    void onNamedObject(NamedObjectHook f) { namedHooks_.push_back(std::move(f)); }
    script::Object* namedObject(TimelineInstance& t, const QString& name);

    // The text fields' classes and count (textfield_class.cpp).
    std::shared_ptr<TextFieldRegistry> textFields;

  private:
    struct Job {
        std::shared_ptr<TimelineInstance> clip;
        const QByteArray* code = nullptr; // frame actions or a handler; null: the event method
        uint32_t event = 0;
    };
    void runJob(const Job& j);
    void callEventMethod(TimelineInstance& t, uint32_t event);
    void installMovieClip();
    // One named step of a path from a clip: a child, or a variable holding a clip.
    TimelineInstance* childStep(TimelineInstance& cur, QStringView part);

    PlayerState& s_;
    std::unique_ptr<script::Machine> m_;
    std::unique_ptr<LoadStage> loads_;
    script::Object* clipProto_ = nullptr;
    script::Object* buttonProto_ = nullptr;
    QHash<const script::NameRep*, int> propertyNames_; // folded names
    script::Name rootName_, parentName_;
    // Names the stage asks for on every clip it makes or removes, interned once.
    script::Name onUnloadName_, onConstructName_, ctorName_, prototypeName_, constructorName_;
    script::Name eventNames_[32]; // the on... method of each clip event, by its bit
    std::vector<Job> queue_;
    QHash<QString, script::Object*> classes_; // lower-case symbol names
    size_t running_ = 0;                      // jobs of the queue run so far
    size_t urgentAt_ = 0;                     // where urgent jobs go
    std::unordered_map<std::type_index, std::shared_ptr<void>> extensions_;
    std::vector<std::function<void()>> frameHooks_;
    uint64_t seenEntries_ = 0; // the machine's entries at the last frame's end
    std::vector<std::function<void(script::Tracer&)>> markHooks_;
    std::vector<NamedObjectHook> namedHooks_;
};

} // namespace engine

// What the machine asks of the player around it: targets, the timeline actions, output and the
// clock. The timeline implements it; every method has a harmless default so the machine runs
// on its own (tests, fuzzing) with a bare Host.
#pragma once

#include "engine/script/value.h"

#include <QString>
#include <QStringView>

namespace engine::script {

class Machine;
class Object;
class Tracer;

class Host {
  public:
    virtual ~Host() = default;

    // A target path ("/a/b", "a/b", "../c", "_root.a.b", "_level0", "_parent", "") relative to
    // `base` (the current target), as SetTarget, TellTarget, GetVariable's "/a/b:x" and
    // TargetPath's inverse use it. nullptr when nothing is there. An empty path is `base`.
    virtual Object* resolveTarget(Machine&, Object* base, QStringView path) {
        (void)base;
        (void)path;
        return nullptr;
    }
    // The clip that stands on a scope chain for `clip`: itself while it is on stage; one that
    // has left gives way to the clip made again at its path, or else to the root.
    virtual Object* scopeClip(Object* clip) { return clip; }
    // The object a variable path ("a/b" in "a/b:x") names: as resolveTarget, but a step may
    // also pass through a variable holding any object.
    virtual Object* resolveVariableOwner(Machine& m, Object* base, QStringView path) {
        return resolveTarget(m, base, path);
    }
    // As resolveVariableOwner; `primitive` tells whether the last step found a value that is
    // not an object (a target path ending at a string or number variable).
    virtual Object* resolveTargetPath(Machine& m, Object* base, QStringView path, bool& primitive) {
        primitive = false;
        return resolveVariableOwner(m, base, path);
    }
    // The target path of a clip in slash form ("/a/b", "/" for the root); TargetPath and
    // String(clip) use the dot form `_level0.a.b` which the host gives through dotPath.
    virtual QString slashPath(Object* clip) {
        (void)clip;
        return {};
    }
    virtual QString dotPath(Object* clip) {
        (void)clip;
        return {};
    }
    // The root clip of level 0 and a level by number (nullptr when empty).
    virtual Object* level(int n) {
        (void)n;
        return nullptr;
    }

    // Timeline actions on a target clip (nullptr: there is no target and they do nothing).
    // Frames are 0-based here.
    virtual void play(Object* clip) { (void)clip; }
    virtual void stop(Object* clip) { (void)clip; }
    virtual void nextFrame(Object* clip) { (void)clip; }
    virtual void prevFrame(Object* clip) { (void)clip; }
    virtual void gotoFrame(Object* clip, int frame, bool andPlay) {
        (void)clip;
        (void)frame;
        (void)andPlay;
    }
    // GotoFrame2 with a string: a label, or a "frame number" / "clip:frame" in the player's way.
    virtual void gotoLabel(Object* clip, const QString& label, bool andPlay) {
        (void)clip;
        (void)label;
        (void)andPlay;
    }
    // WaitForFrame: whether the frame (0-based) has loaded; headless movies load at once.
    virtual bool frameLoaded(Object* clip, int frame) {
        (void)clip;
        (void)frame;
        return true;
    }
    // GetProperty / SetProperty by the action's index (0 _x ... 21 _ymouse).
    virtual Value getProperty(Object* clip, int index) {
        (void)clip;
        (void)index;
        return {};
    }
    virtual void setProperty(Object* clip, int index, const Value& v) {
        (void)clip;
        (void)index;
        (void)v;
    }
    virtual void cloneSprite(Object* source, const QString& name, int depth) {
        (void)source;
        (void)name;
        (void)depth;
    }
    virtual void removeSprite(Object* clip) { (void)clip; }
    virtual void startDrag(Object* clip, bool lockCenter, bool constrain, double x1, double y1,
                           double x2, double y2) {
        (void)clip;
        (void)lockCenter;
        (void)constrain;
        (void)x1;
        (void)y1;
        (void)x2;
        (void)y2;
    }
    virtual void stopDrag() {}
    // GetURL / GetURL2 (method 0 none, 1 GET, 2 POST; flags as the action gives them), and
    // "FSCommand:" URLs arrive here too.
    virtual void getUrl(Object* clip, const QString& url, const QString& window, int method,
                        int flags) {
        (void)clip;
        (void)url;
        (void)window;
        (void)method;
        (void)flags;
    }
    // The Call action: runs the actions of a frame ("frame", "label", "clip:frame") of a clip
    // (through Machine::run) as a subroutine.
    virtual void callFrame(Machine&, Object* clip, const QString& frame) {
        (void)clip;
        (void)frame;
    }
    virtual void toggleQuality() {}
    virtual void stopSounds() {}

    // One trace() line, as the player writes it; warnings go to the same log.
    virtual void trace(const QString& line) { (void)line; }
    virtual void warning(const QString& line) { (void)line; }

    // The movie's clock in milliseconds since it started (getTimer, timers).
    virtual double clockMs() { return 0; }
    // The movie's URL (`_url`).
    virtual QString url() { return {}; }

    // Objects the player holds that the collector must keep (the display list's clips, their
    // listeners, ...).
    virtual void markRoots(Tracer&) {}
};

} // namespace engine::script

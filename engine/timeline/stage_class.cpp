// The Stage object: the movie's view as scripts see it (size, scale mode, alignment, menu,
// full screen) and its listeners, told onResize and onFullScreen.
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine.h"
#include "engine/timeline/load_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;
namespace attr = script::attr;

namespace {

LoadStage& loadsOf(Call& c) {
    return static_cast<ScriptStage&>(c.machine.host()).loads();
}

Value str(const QString& s) {
    return Value(script::String(s));
}

bool noScale(const LoadStage& l) {
    return l.stageSettings.scaleMode == QLatin1String("noScale");
}

// Under noScale the stage is the view; otherwise the movie's own rectangle.
QSizeF stageSize(LoadStage& l) {
    if (noScale(l) && !l.viewSize.isEmpty())
        return QSizeF(l.viewSize);
    // The stage is the size of the movie at level 0, the one loaded in its place too.
    const PlayerState& s = l.stage().state();
    const QRectF r = (s.root->owner ? *s.root->owner : s.movie).info.frameRect;
    return r.size();
}

Value stageWidth(Call& c) {
    return Value(std::round(stageSize(loadsOf(c)).width()));
}

Value stageHeight(Call& c) {
    return Value(std::round(stageSize(loadsOf(c)).height()));
}

Value getScaleMode(Call& c) {
    return str(loadsOf(c).stageSettings.scaleMode);
}

Value setScaleMode(Call& c) {
    // Called bare (as a numbered built-in), with nothing to set, it keeps the mode.
    if (c.count() == 0)
        return Value();
    LoadStage& l = loadsOf(c);
    const QString v = c.string(0).text().toLower();
    QString mode = QStringLiteral("showAll");
    if (v == QLatin1String("noscale"))
        mode = QStringLiteral("noScale");
    else if (v == QLatin1String("exactfit"))
        mode = QStringLiteral("exactFit");
    else if (v == QLatin1String("noborder"))
        mode = QStringLiteral("noBorder");
    if (mode == l.stageSettings.scaleMode)
        return Value();
    l.stageSettings.scaleMode = mode;
    if (ScriptOutput* out = l.stage().state().scripts.output)
        out->fsCommand(QStringLiteral("allowscale"), mode == QLatin1String("noScale")
                                                         ? QStringLiteral("false")
                                                         : QStringLiteral("true"));
    return Value();
}

Value getAlign(Call& c) {
    const int a = loadsOf(c).stageSettings.align;
    QString out;
    if (a & 1)
        out += u'L';
    if (a & 2)
        out += u'T';
    if (a & 4)
        out += u'R';
    if (a & 8)
        out += u'B';
    return str(out);
}

Value setAlign(Call& c) {
    int a = 0;
    for (const QChar ch : c.string(0).text()) {
        switch (ch.toUpper().unicode()) {
        case u'L':
            a |= 1;
            break;
        case u'T':
            a |= 2;
            break;
        case u'R':
            a |= 4;
            break;
        case u'B':
            a |= 8;
            break;
        default:
            break;
        }
    }
    loadsOf(c).stageSettings.align = a;
    return Value();
}

Value getShowMenu(Call& c) {
    return Value(loadsOf(c).stageSettings.showMenu);
}

Value setShowMenu(Call& c) {
    LoadStage& l = loadsOf(c);
    l.stageSettings.showMenu = c.boolean(0);
    if (ScriptOutput* out = l.stage().state().scripts.output)
        out->fsCommand(QStringLiteral("showmenu"),
                       l.stageSettings.showMenu ? QStringLiteral("true") : QStringLiteral("false"));
    return Value();
}

Value getDisplayState(Call& c) {
    return str(loadsOf(c).stageSettings.fullScreen ? QStringLiteral("fullScreen")
                                                   : QStringLiteral("normal"));
}

Value setDisplayState(Call& c) {
    LoadStage& l = loadsOf(c);
    const QString v = c.string(0).text().toLower();
    bool full;
    if (v == QLatin1String("fullscreen"))
        full = true;
    else if (v == QLatin1String("normal"))
        full = false;
    else
        return Value();
    if (full == l.stageSettings.fullScreen)
        return Value();
    l.stageSettings.fullScreen = full;
    if (ScriptOutput* out = l.stage().state().scripts.output)
        out->fsCommand(QStringLiteral("fullscreen"),
                       full ? QStringLiteral("true") : QStringLiteral("false"));
    Machine& m = c.machine;
    Value args[2] = {str(QStringLiteral("onFullScreen")), Value(full)};
    m.callMethod(c.thisValue, m.name(u"broadcastMessage"), args);
    return Value();
}

} // namespace

void installStage(LoadStage& loads, Object& global) {
    Machine& m = loads.stage().machine();
    Object* stage = m.newObject();
    m.defineValue(&global, u"Stage", Value(stage));
    script::initializeBroadcaster(m, stage);
    for (const char16_t* n :
         {u"_listeners", u"addListener", u"removeListener", u"broadcastMessage"}) {
        if (script::Property* p = stage->findOwn(m.name(QStringView(n)), m.version()))
            p->attrs |= attr::Hidden;
    }
    m.defineAccessor(stage, u"width", stageWidth, nullptr);
    m.defineAccessor(stage, u"height", stageHeight, nullptr);
    m.defineAccessor(stage, u"scaleMode", getScaleMode, setScaleMode);
    // The scale mode's getter and setter are numbered built-ins too; they act on the one
    // stage whatever `this` is.
    m.registerNative(666, 1, m.newNative(getScaleMode));
    m.registerNative(666, 2, m.newNative(setScaleMode));
    m.defineAccessor(stage, u"align", getAlign, setAlign);
    m.defineAccessor(stage, u"showMenu", getShowMenu, setShowMenu);
    m.defineAccessor(stage, u"displayState", getDisplayState, setDisplayState,
                     attr::Hidden | attr::Version7Up);
}

void LoadStage::setViewSize(QSize size) {
    if (size == viewSize)
        return;
    viewSize = size;
    if (!noScale(*this))
        return;
    Machine& m = s_.machine();
    Object* stage = m.get(m.global(), m.name(u"Stage")).asObject();
    if (!stage)
        return;
    Value args[1] = {str(QStringLiteral("onResize"))};
    m.callMethodFromHost(stage, m.name(u"broadcastMessage"), args);
    s_.runQueue();
}

} // namespace engine

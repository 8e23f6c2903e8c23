// TextSnapshot: the characters of the static text a clip shows directly (not its children's,
// nor its text fields'), in depth order, taken when the snapshot is made. Each method answers
// only when called with the number of arguments it takes, and undefined otherwise; a snapshot
// made of anything but a clip answers undefined to everything.
#include "engine/script/builtins/builtin_support.h"
#include "engine/script/function.h"
#include "engine/script/machine.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"

#include <algorithm>
#include <cmath>

namespace engine {

using script::Call;
using script::Machine;
using script::Object;
using script::Value;

namespace {

class TextSnapshotObject : public Object {
  public:
    using Object::Object;
    bool bound = false; // made of a clip
    QString text;       // every glyph's character
    // Indexes into text of the characters that begin a line (after the first line).
    std::vector<qsizetype> lineStarts;

    bool startsLine(qsizetype i) const {
        return std::binary_search(lineStarts.begin(), lineStarts.end(), i);
    }
};

// The static text of a clip's own display list: a new text object, or a run that moves to
// another baseline, starts a line.
void takeSnapshot(const TimelineInstance& t, const MovieData& stageMovie, TextSnapshotObject& s) {
    for (const auto& [depth, obj] : t.list) {
        (void)depth;
        const auto* text = obj.character ? std::get_if<swf::TextChar>(obj.character) : nullptr;
        if (!text)
            continue;
        const MovieData& movie = obj.owner ? *obj.owner : t.owner ? *t.owner : stageMovie;
        bool firstRun = true;
        double lineY = 0;
        for (const swf::TextRecord& run : text->text.records) {
            const swf::Character* fc = movie.character(run.fontId);
            const auto* font = fc ? std::get_if<swf::FontChar>(fc) : nullptr;
            if (!font || run.glyphs.empty())
                continue;
            const bool newLine = firstRun || run.y != lineY;
            firstRun = false;
            lineY = run.y;
            if (newLine && !s.text.isEmpty())
                s.lineStarts.push_back(s.text.size());
            for (const swf::GlyphEntry& g : run.glyphs) {
                const std::vector<uint16_t>& codes = font->font.codes;
                if (g.index >= 0 && static_cast<size_t>(g.index) < codes.size())
                    s.text.append(QChar(codes[static_cast<size_t>(g.index)]));
            }
        }
    }
}

TextSnapshotObject* snapshotOf(Call& c) {
    auto* s = script::thisAs<TextSnapshotObject>(c);
    return s && s->bound ? s : nullptr;
}

// A position argument as a whole number; NaN counts as 0.
double position(Call& c, size_t i) {
    const double v = c.number(i);
    return std::isnan(v) ? 0 : std::trunc(v);
}

// new TextSnapshot(clip)
Value tsCtor(Call& c) {
    if (!c.constructing)
        return Value();
    auto* s = script::constructedAs<TextSnapshotObject>(c, nullptr);
    TimelineInstance* t = c.count() == 1 && c.arg(0).isObject() && c.arg(0).object()->isClip()
                              ? ScriptStage::instanceOf(c.arg(0))
                              : nullptr;
    if (t && !t->isButton()) {
        s->bound = true;
        takeSnapshot(*t, static_cast<ScriptStage&>(c.machine.host()).state().movie, *s);
    }
    return Value(static_cast<Object*>(s));
}

Value tsGetCount(Call& c) {
    TextSnapshotObject* s = snapshotOf(c);
    if (!s || c.count() != 0)
        return Value();
    return Value(static_cast<double>(s->text.size()));
}

// getText(start, end[, includeLineEndings]): from start (at least the first, at most the last
// character) up to end, and at least one character.
Value tsGetText(Call& c) {
    TextSnapshotObject* s = snapshotOf(c);
    if (!s || c.count() < 2 || c.count() > 3)
        return Value();
    const auto count = static_cast<double>(s->text.size());
    if (count == 0)
        return Value(QString());
    const double start = std::clamp(position(c, 0), 0.0, count - 1);
    const double end = std::clamp(position(c, 1), start + 1, count);
    const bool lineEndings = c.boolean(2);
    QString out;
    for (auto i = static_cast<qsizetype>(start); i < static_cast<qsizetype>(end); ++i) {
        if (lineEndings && i > start && s->startsLine(i))
            out.append(QLatin1Char('\n'));
        out.append(s->text.at(i));
    }
    return Value(out);
}

// findText(start, text, caseSensitive): where text next occurs from start, or -1.
Value tsFindText(Call& c) {
    TextSnapshotObject* s = snapshotOf(c);
    if (!s || c.count() != 3)
        return Value();
    const double start = position(c, 0);
    const QString needle = c.string(1).text();
    if (start < 0 || start >= static_cast<double>(s->text.size()) || needle.isEmpty())
        return Value(-1.0);
    const Qt::CaseSensitivity cs = c.boolean(2) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return Value(static_cast<double>(s->text.indexOf(needle, static_cast<qsizetype>(start), cs)));
}

// The player draws no selection of static text: nothing is ever selected.
Value tsGetSelected(Call& c) {
    if (!snapshotOf(c) || c.count() != 2)
        return Value();
    return Value(false);
}

Value tsGetSelectedText(Call& c) {
    if (!snapshotOf(c) || c.count() > 1)
        return Value();
    return Value(QString());
}

Value tsHitTestTextNearPos(Call& c) {
    if (!snapshotOf(c) || c.count() < 2 || c.count() > 3)
        return Value();
    return Value(-1.0);
}

Value tsNothing(Call&) {
    return Value();
}

// clip.getTextSnapshot(): whatever _global.TextSnapshot is now, made of the clip.
Value mcGetTextSnapshot(Call& c) {
    Machine& m = c.machine;
    const Value ctor = m.get(m.global(), m.name(u"TextSnapshot"));
    if (!ctor.isObject() || !ctor.object()->isFunction())
        return Value();
    const Value args[1] = {c.thisValue};
    return m.construct(ctor, args);
}

} // namespace

void installTextSnapshot(ScriptStage& stage, Object& global, Object* clipProto) {
    Machine& m = stage.machine();
    Object* proto = m.newObject();
    script::NativeFunction* ctor = m.newClass(tsCtor, proto);
    // The prototype's methods are listed by for-in, the last defined first.
    struct Method {
        const char16_t* name;
        script::NativeFn fn;
    };
    const Method methods[] = {
        {u"getCount", tsGetCount},
        {u"setSelected", tsNothing},
        {u"getSelected", tsGetSelected},
        {u"getText", tsGetText},
        {u"getSelectedText", tsGetSelectedText},
        {u"hitTestTextNearPos", tsHitTestTextNearPos},
        {u"findText", tsFindText},
        {u"setSelectColor", tsNothing},
        {u"getTextRunInfo", tsNothing},
    };
    for (const Method& me : methods)
        m.defineMethod(proto, QStringView(me.name), me.fn, 0);
    m.defineValue(&global, u"TextSnapshot", Value(static_cast<Object*>(ctor)));
    if (clipProto)
        m.defineMethod(clipProto, u"getTextSnapshot", mcGetTextSnapshot);
}

} // namespace engine

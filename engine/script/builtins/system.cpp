// System: capabilities describing this player on this machine, the security calls movies make
// (which change nothing here: a packaged movie runs with its files), and the small settings.
#include "engine/script/builtins/builtins.h"
#include "engine/script/machine.h"

#include <QLocale>
#include <QUrl>

namespace engine::script {

namespace {

Value nothing(Call&) {
    return Value();
}

Value sandboxType(Call&) {
    return Value(String("localWithFile"));
}

// System.Product: the player's way to start or fetch another product; nothing is installed
// here to start, so it only says it took the request.
Value productCtor(Call& c) {
    if (Object* self = c.thisObject())
        c.machine.set(self, c.machine.name(u"name"), c.arg(0));
    return Value();
}

Value productRequest(Call&) {
    return Value(true);
}

Object* capabilitiesOf(Machine& m) {
    Object* system = m.get(m.global(), m.name(u"System")).asObject();
    return system ? m.get(system, m.name(u"capabilities")).asObject() : nullptr;
}

QString flag(bool b) {
    return b ? QStringLiteral("t") : QStringLiteral("f");
}

struct Capabilities {
    bool avHardwareDisable = true; // no camera or microphone
    bool hasAccessibility = false;
    bool hasAudio = true;
    bool hasAudioEncoder = false;
    bool hasEmbeddedVideo = false;
    bool hasIME = false;
    bool hasMP3 = true;
    bool hasPrinting = false;
    bool hasScreenBroadcast = false;
    bool hasScreenPlayback = false;
    bool hasStreamingAudio = true;
    bool hasStreamingVideo = false;
    bool hasTLS = false;
    bool hasVideoEncoder = false;
    bool isDebugger = false;
    bool localFileReadDisable = false;
    bool windowlessDisable = true;
    QString language = QLocale::system().name().section(u'_', 0, 0);
    QString manufacturer = QStringLiteral("Zentrope Linux");
    QString os = QStringLiteral("Linux");
    QString playerType = QStringLiteral("StandAlone");
    QString screenColor = QStringLiteral("color");
    int width = 1024, height = 768, dpi = 96;

    // The query string the player sends to servers, from the same facts.
    QString serverString() const {
        auto e = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
        return QStringLiteral("A=%1&SA=%2&SV=%3&EV=%4&MP3=%5&AE=%6&VE=%7&ACC=%8&PR=%9")
                   .arg(flag(hasAudio), flag(hasStreamingAudio), flag(hasStreamingVideo),
                        flag(hasEmbeddedVideo), flag(hasMP3), flag(hasAudioEncoder),
                        flag(hasVideoEncoder), flag(hasAccessibility), flag(hasPrinting)) +
               QStringLiteral("&SP=%1&SB=%2&DEB=%3&V=%4&M=%5&R=%6x%7&DP=%8&COL=%9")
                   .arg(flag(hasScreenPlayback), flag(hasScreenBroadcast), flag(isDebugger),
                        e(playerVersionString()), e(manufacturer), QString::number(width),
                        QString::number(height), QString::number(dpi), screenColor) +
               QStringLiteral("&AR=1.0&OS=%1&L=%2&IME=%3&PT=%4&AVD=%5&LFD=%6&WD=%7&TLS=%8")
                   .arg(e(os), language, flag(hasIME), playerType, flag(avHardwareDisable),
                        flag(localFileReadDisable), flag(windowlessDisable), flag(hasTLS));
    }

    void writeTo(Machine& m, Object* o) const {
        const struct {
            const char16_t* name;
            bool value;
        } flags[] = {{u"avHardwareDisable", avHardwareDisable},
                     {u"hasAccessibility", hasAccessibility},
                     {u"hasAudio", hasAudio},
                     {u"hasAudioEncoder", hasAudioEncoder},
                     {u"hasEmbeddedVideo", hasEmbeddedVideo},
                     {u"hasIME", hasIME},
                     {u"hasMP3", hasMP3},
                     {u"hasPrinting", hasPrinting},
                     {u"hasScreenBroadcast", hasScreenBroadcast},
                     {u"hasScreenPlayback", hasScreenPlayback},
                     {u"hasStreamingAudio", hasStreamingAudio},
                     {u"hasStreamingVideo", hasStreamingVideo},
                     {u"hasTLS", hasTLS},
                     {u"hasVideoEncoder", hasVideoEncoder},
                     {u"isDebugger", isDebugger},
                     {u"localFileReadDisable", localFileReadDisable},
                     {u"windowlessDisable", windowlessDisable}};
        for (const auto& f : flags)
            m.defineValue(o, f.name, Value(f.value), 0);
        m.defineValue(o, u"language", Value(language.isEmpty() ? QStringLiteral("en") : language),
                      0);
        m.defineValue(o, u"manufacturer", Value(manufacturer), 0);
        m.defineValue(o, u"os", Value(os), 0);
        m.defineValue(o, u"pixelAspectRatio", Value(1), 0);
        m.defineValue(o, u"playerType", Value(playerType), 0);
        m.defineValue(o, u"screenColor", Value(screenColor), 0);
        m.defineValue(o, u"screenDPI", Value(dpi), 0);
        m.defineValue(o, u"screenResolutionX", Value(width), 0);
        m.defineValue(o, u"screenResolutionY", Value(height), 0);
        m.defineValue(o, u"serverString", Value(serverString()), 0);
        m.defineValue(o, u"version", Value(playerVersionString()), 0);
    }
};

} // namespace

QString playerVersionString() {
    return QStringLiteral("LNX 8,0,0,0");
}

void setCapabilitiesScreen(Machine& m, int width, int height, int dpi) {
    Object* o = capabilitiesOf(m);
    if (!o)
        return;
    Capabilities caps;
    caps.width = width;
    caps.height = height;
    caps.dpi = dpi;
    caps.writeTo(m, o);
}

namespace {

// Accessibility: this player reports no screen reader, so there is nothing to update.
Value accessibilityIsActive(Call&) {
    return Value(false);
}

Value printJobSize(Call& c);

// PrintJob: the shape movies test for; this player prints nothing, so start() is refused.
// The page and paper sizes come onto the job's prototype when the first job is made there.
Value printJobCtor(Call& c) {
    if (!c.constructing)
        return Value();
    Machine& m = c.machine;
    Object* self = c.thisObject();
    if (Object* proto = self ? self->proto() : nullptr;
        proto && !proto->findOwn(m.name(u"orientation"), 7)) {
        for (const char16_t* size :
             {u"paperHeight", u"paperWidth", u"pageHeight", u"pageWidth", u"orientation"})
            m.defineAccessor(proto, size, printJobSize, nullptr, 0);
    }
    return c.thisValue;
}

Value printJobRefused(Call&) {
    return Value(false);
}

// The page and paper sizes read 0 on a job (an object `new` made) and undefined on the
// prototype itself.
Value printJobSize(Call& c) {
    Object* self = c.thisObject();
    if (!self || !self->findOwn(c.machine.name(u"__constructor__"), 7))
        return Value();
    return Value(0);
}

void installAccessibilityAndPrintJob(Machine& m, Object& global) {
    Object* accessibility = m.newObject();
    m.addAttrsToAll(accessibility, attr::Hidden | attr::ReadOnly); // the link and constructor
    const uint16_t fixed = attr::DontDelete | attr::ReadOnly;
    m.defineMethod(accessibility, u"isActive", accessibilityIsActive, fixed);
    m.defineMethod(accessibility, u"sendEvent", nothing, fixed);
    m.defineMethod(accessibility, u"updateProperties", nothing, fixed);
    m.defineValue(&global, u"Accessibility", Value(accessibility), attr::DontEnum);

    Object* proto = m.newObject();
    NativeFunction* printJob = m.newClass(printJobCtor, proto);
    // The prototype's methods, and its own link to Object's prototype, are there for movies
    // of version 7 and later only.
    const uint16_t since7 = attr::Hidden | attr::Version7Up;
    proto->setProtoAttrs(static_cast<uint16_t>(proto->protoAttrs() | attr::Version7Up));
    m.defineMethod(proto, u"start", printJobRefused, since7);
    m.defineMethod(proto, u"addPage", printJobRefused, since7);
    m.defineMethod(proto, u"send", nothing, since7);
    m.defineValue(&global, u"PrintJob", Value(static_cast<Object*>(printJob)), attr::DontEnum);
}

} // namespace

void installSystem(Machine& m, Object& global) {
    installAccessibilityAndPrintJob(m, global);
    Object* system = m.newObject();
    Object* capabilities = m.newObject();
    Capabilities().writeTo(m, capabilities);
    m.defineValue(system, u"capabilities", Value(capabilities));

    Object* security = m.newObject();
    m.defineMethod(security, u"allowDomain", nothing);
    m.defineMethod(security, u"allowInsecureDomain", nothing);
    m.defineMethod(security, u"loadPolicyFile", nothing);
    m.defineAccessor(security, u"sandboxType", sandboxType, nullptr);
    m.defineValue(system, u"security", Value(security));

    Object* productProto = m.newObject();
    NativeFunction* product = m.newClass(productCtor, productProto);
    m.defineMethod(productProto, u"launch", productRequest);
    m.defineMethod(productProto, u"download", productRequest);
    m.defineValue(system, u"Product", Value(static_cast<Object*>(product)));

    // The input method editor: no methods here, but it broadcasts as Key and Mouse do.
    Object* ime = m.newObject();
    initializeBroadcaster(m, ime);
    m.defineValue(system, u"IME", Value(ime));

    m.defineMethod(system, u"setClipboard", nothing);
    m.defineMethod(system, u"showSettings", nothing);
    m.defineValue(system, u"exactSettings", Value(true), attr::DontEnum);
    m.defineValue(system, u"useCodepage", Value(false), attr::DontEnum);
    m.defineValue(&global, u"System", Value(system));
}

} // namespace engine::script

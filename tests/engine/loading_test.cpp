// What a movie loads and keeps: the rule that keeps loads inside the movie's folder, variables
// and movies that come in between frames, the getURL/fscommand policy, the Stage object, and
// shared objects written as .sol files that a later run reads back.
#include "engine/script/machine.h"
#include "engine/timeline/load_stage.h"
#include "engine/timeline/shared_object.h"
#include "engine_test_util.h"
#include "tests/support/script_asm.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Lets googletest print QString values in failure messages as quoted text converted with
// toStdString, instead of as raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using swfw::Asm;
namespace op = swfw::op;

// Records each trace, fscommand and opened URL as one line in `lines`, so a test can compare the
// full ordered sequence. An fscommand with empty args still gets the separating space, as in
// "fscommand quit ".
class Output : public engine::ScriptOutput {
  public:
    void trace(const QString& line) override { lines << line; }
    void fsCommand(const QString& command, const QString& args) override {
        lines << QStringLiteral("fscommand %1 %2").arg(command, args);
    }
    void openUrl(const QString& url, const QString& window) override {
        lines << QStringLiteral("open %1 %2").arg(url, window);
    }
    QStringList lines;
};

// WriteOnly creates or truncates the file. If open fails, the ASSERT records a fatal failure and
// returns from this helper only.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A movie of `frames` frames whose first frame runs `first` and whose later frames run `each`.
QByteArray movie(const QByteArray& first, const QByteArray& each = {}, int frames = 1,
                 int version = 8) {
    // The first frame always gets a DoAction, even an empty one. Later frames get one only when
    // `each` is non-empty. For frames = 4, the movie is first, then three frames running `each`.
    swfw::Movie m(version);
    m.doAction(first);
    m.showFrame();
    for (int i = 1; i < frames; ++i) {
        if (!each.isEmpty())
            m.doAction(each);
        m.showFrame();
    }
    return m.bytes();
}

// Builds a Player that reports into `out`, loads relative to `dir` and keeps shared objects under
// `storage`, then plays the movie. `out` is declared before `player`, so the player, which holds a
// pointer to it, is destroyed first.
struct Played {
    Output out;
    std::unique_ptr<engine::Player> player;
    // `frames` counts the first frame, which construction already plays: tests with frames = 1
    // never advance yet expect traces. The loop therefore advances frames - 1 times.
    Played(const QByteArray& bytes, const QString& dir, int frames, const QString& storage = {}) {
        engine::ScriptSetup setup;
        setup.output = &out;
        setup.baseDir = dir;
        setup.storageDir = storage;
        player =
            std::make_unique<engine::Player>(engine::Movie::fromBytes(bytes, dir), true, setup);
        for (int i = 1; i < frames; ++i)
            player->advance();
    }
};

// GetURL2 with the load flags in the action byte's top bits (0x40 clip target, 0x80 variables).
Asm& getUrl2(Asm& a, const QString& url, const QString& target, int flags) {
    // The url is pushed first and the target last, so the target is on top for GetURL2. 0xC0 sets
    // both bits and loads variables into a clip target. 0x40 loads a movie into a target. 0x00 is
    // the plain window form.
    return a.push({url, target}).record(op::GetURL2, QByteArray(1, char(flags)));
}

TEST(LoadPath, StaysInsideTheMovieFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // canonicalPath resolves any links in the temporary folder's path, so the expected strings
    // base + '/' + expect compare against a fully resolved result.
    const QString base = QDir(dir.path()).canonicalPath();
    // Only `sub` exists and no file is written, so each accepted case depends on the path alone,
    // not on a file being present.
    QDir(base).mkdir(QStringLiteral("sub"));
    struct Case {
        QString url;
        QString expect; // relative to base; empty: refused
    };
    const Case cases[] = {
        {QStringLiteral("a.txt"), QStringLiteral("a.txt")},
        {QStringLiteral("sub/b.swf"), QStringLiteral("sub/b.swf")},
        {QStringLiteral("sub\\b.swf"), QStringLiteral("sub/b.swf")},
        {QStringLiteral("sub/../a.txt"), QStringLiteral("a.txt")},
        {QStringLiteral("a.txt?x=1&y=2"), QStringLiteral("a.txt")},
        {QStringLiteral("a.txt%00foobar"), QStringLiteral("a.txt")},
        {QStringLiteral("sub/b.swf%00.txt?x=1"), QStringLiteral("sub/b.swf")},
        {QStringLiteral("%00a.txt"), {}},
        {QStringLiteral("file://") + base + QStringLiteral("/a.txt"), QStringLiteral("a.txt")},
        {base + QStringLiteral("/sub/b.swf"), QStringLiteral("sub/b.swf")},
        {QStringLiteral("../a.txt"), {}},
        {QStringLiteral("sub/../../a.txt"), {}},
        {QStringLiteral("/etc/passwd"), {}},
        {QStringLiteral("file:///etc/passwd"), {}},
        {QStringLiteral("http://example.com/a.txt"), {}},
        {QStringLiteral("https://example.com/a.txt"), {}},
        {QStringLiteral("ftp://example.com/a.txt"), {}},
        {QStringLiteral("javascript:alert(1)"), {}},
        {QStringLiteral(""), {}},
        {QStringLiteral("."), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // For a refused case the streamed text shows what was wrongly returned. For an accepted
        // case value_or turns a refusal into an empty string that fails the comparison.
        const std::optional<QString> got = engine::localLoadPath(base, c.url);
        if (c.expect.isEmpty())
            EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
        else
            EXPECT_EQ(got.value_or(QString()), base + u'/' + c.expect);
    }
    // Without a folder nothing loads.
    EXPECT_FALSE(engine::localLoadPath(QString(), QStringLiteral("a.txt")));
}

TEST(LoadPath, LinksOutOfTheFolderAreRefused) {
    QTemporaryDir outside, dir;
    ASSERT_TRUE(outside.isValid() && dir.isValid());
    writeFile(outside.filePath(QStringLiteral("secret.txt")), "x=1");
    // The link's own name lies inside `dir`, but its target is in `outside`. The refusal shows the
    // check follows the link rather than trusting the name.
    ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("secret.txt")),
                            dir.filePath(QStringLiteral("link.txt"))));
    EXPECT_FALSE(engine::localLoadPath(dir.path(), QStringLiteral("link.txt")));
}

TEST(LoadedImage, ShowsAtItsOwnSize) {
    // A 6 by 4 image gives a frame rect of exactly 6 by 4, and the centre pixel (3, 2) is sampled.
    // The tolerance of 8 allows for JPEG being lossy.
    QImage img(6, 4, QImage::Format_ARGB32);
    img.fill(qRgb(10, 200, 30));
    for (const char* format : {"PNG", "JPEG"}) {
        SCOPED_TRACE(format);
        QByteArray data;
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, format));
        // imageAsMovie wraps the encoded bytes as a movie of its own. The same bytes are then
        // parsed and played like any other movie.
        const std::optional<QByteArray> bytes = engine::imageAsMovie(data);
        ASSERT_TRUE(bytes.has_value());
        auto movie = engine::Movie::fromBytes(*bytes);
        EXPECT_EQ(movie->info().frameRect, QRectF(0, 0, 6, 4));
        engine::Player p(movie);
        const QImage shown = enginetest::frame(p, QSize(6, 4));
        const QRgb c = shown.pixel(3, 2);
        EXPECT_NEAR(qGreen(c), 200, 8);
        EXPECT_NEAR(qRed(c), 10, 8);
    }
    // Anything else is no image.
    EXPECT_FALSE(engine::imageAsMovie(QByteArray("a=1&b=2")));
    // Only the 8-byte PNG signature is given, with no image data after it. A valid signature alone
    // is not enough to count as an image.
    EXPECT_FALSE(engine::imageAsMovie(QByteArray("\x89PNG\r\n\x1a\n", 8)));
}

TEST(LoadVariables, DecodeAsThePlayerSplitsPairs) {
    using Pairs = std::vector<std::pair<QString, QString>>;
    struct Case {
        const char* text;
        Pairs expect;
    };
    // Text splits on '&' first and then on the first '=', so later '=' signs stay in the value.
    // Escapes are decoded after splitting, which is why "%26" and "%3d" become data, not
    // separators. A pair with an empty name ("=b") is dropped, a bare name ("c") gets an empty
    // value, and '+' becomes a space.
    const Case cases[] = {
        {"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
        {"%26=%3d&%3D=%26", {{"&", "="}, {"=", "&"}}},
        {"a=&=b&c&d=e", {{"a", ""}, {"c", ""}, {"d", "e"}}},
        {"many=equal=signs", {{"many", "equal=signs"}}},
        {"sp+ace=a%20b", {{"sp ace", "a b"}}},
        {"", {}},
        {"&&", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(engine::decodeVariables(QString::fromUtf8(c.text)), c.expect);
    }
}

TEST(Loading, VariablesAndMoviesComeInAfterTheirFrame) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "two%21" decodes to "two!" for b, but only a is traced.
    writeFile(dir.filePath(QStringLiteral("vars.txt")), "a=1&b=two%21");
    writeFile(dir.filePath(QStringLiteral("child.swf")), movie(Asm().trace("child").bytes()));
    // Frame 1: loadVariables into _root, loadMovie into a new clip; both come in at the end of
    // that frame (the child's first frame traces), and the later frames trace a.
    Asm first;
    // 0xC0 loads the variables into _root rather than a window. Nothing arrives until the frame's
    // actions have all run.
    getUrl2(first, QStringLiteral("vars.txt"), QStringLiteral("_root"), 0xC0);
    // Arguments go on in reverse under their count. With 1, "holder", 2 and _root on the stack,
    // this calls _root.createEmptyMovieClip("holder", 1) and pops the returned clip.
    first.push({1, QStringLiteral("holder"), 2, QStringLiteral("_root")})
        .op(op::GetVariable)
        .push({QStringLiteral("createEmptyMovieClip")})
        .op(op::CallMethod)
        .op(op::Pop);
    // _root.holder exists only because the call above ran earlier in this same frame.
    getUrl2(first, QStringLiteral("child.swf"), QStringLiteral("_root.holder"), 0x40);
    Asm each;
    each.push({QStringLiteral("a")}).op(op::GetVariable).op(op::Trace);
    const QByteArray bytes = movie(first.bytes(), each.bytes(), 4);
    Played run(bytes, dir.path(), 4);
    // "child" comes first: the loaded child plays its first frame at the end of frame 1. Frames 2
    // to 4 each trace "1", because the variables were already set before frame 2's action ran.
    EXPECT_EQ(run.out.lines, QStringList({QStringLiteral("child"), QStringLiteral("1"),
                                          QStringLiteral("1"), QStringLiteral("1")}));
}

// A movie loaded into a clip takes over the clip and its object: the clip is not constructed
// again (its onConstruct does not run a second time).
TEST(Loading, AMovieLoadedIntoAClipIsNotConstructedAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("child.swf")), movie(Asm().trace("child").bytes()));
    Asm says;
    // Builds `"construct " + this._name`. Add2 concatenates because the left operand is a string.
    says.push({QStringLiteral("construct ")}).push({QStringLiteral("this")});
    says.op(op::GetVariable).push({QStringLiteral("_name")}).op(op::GetMember);
    says.op(op::Add2).op(op::Trace);
    Asm first;
    first.push({QStringLiteral("MovieClip")}).op(op::GetVariable);
    first.push({QStringLiteral("prototype")}).op(op::GetMember);
    // Setting onConstruct on MovieClip.prototype makes every clip built afterwards trace its name
    // once.
    first.push({QStringLiteral("onConstruct")}).defineFunction({}, {}, says).op(op::SetMember);
    // Calls createEmptyMovieClip("holder", 1) as a plain function. That builds `holder` and gives
    // the single "construct holder" line.
    first.push({1, QStringLiteral("holder"), 2, QStringLiteral("createEmptyMovieClip")})
        .op(op::CallFunction)
        .op(op::Pop);
    getUrl2(first, QStringLiteral("child.swf"), QStringLiteral("_root.holder"), 0x40);
    // Three frames give the load time to arrive. The expected lines show no second construct line
    // after "child".
    Played run(movie(first.bytes(), {}, 3), dir.path(), 3);
    EXPECT_EQ(run.out.lines,
              QStringList({QStringLiteral("construct holder"), QStringLiteral("child")}));
}

// loadVariables into a text field's name sets the variables on the field; a plain object's
// name is no target.
TEST(Loading, VariablesLoadIntoATextField) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("vars.txt")), "test=2");
    // createTextField("f", 1, 0, 0, 50, 20); o = new Object(); loadVariables into both;
    // every later frame traces f.test and o.test.
    Asm first;
    // The text field is made at depth 1 with a size of 50 by 20. The new Object takes no
    // constructor arguments.
    first.call(QStringLiteral("createTextField"), {QStringLiteral("f"), 1, 0, 0, 50, 20})
        .op(op::Pop)
        .push({QStringLiteral("o"), 0, QStringLiteral("Object")})
        .op(op::NewObject)
        .op(op::SetVariable);
    // Both loads use 0xC0 and have names as targets. Only the text field's name resolves to a
    // target, so `o` stays without `test`.
    getUrl2(first, QStringLiteral("vars.txt"), QStringLiteral("f"), 0xC0);
    getUrl2(first, QStringLiteral("vars.txt"), QStringLiteral("o"), 0xC0);
    Asm each;
    for (const char* name : {"f", "o"})
        each.push({QString::fromLatin1(name)})
            .op(op::GetVariable)
            .push({QStringLiteral("test")})
            .op(op::GetMember)
            .op(op::Trace);
    // Two frames mean `each` runs once, in frame 2, after both loads had their chance to arrive at
    // the end of frame 1.
    Played run(movie(first.bytes(), each.bytes(), 2), dir.path(), 2);
    EXPECT_EQ(run.out.lines, QStringList({QStringLiteral("2"), QStringLiteral("undefined")}));
}

TEST(Loading, AMovieLoadingItselfForeverStaysBounded) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Every copy makes a clip and loads the movie into it again, each frame: the file is
    // parsed once, the copies replace each other and the run ends.
    Asm a;
    a.trace("copy")
        .push({1, QStringLiteral("holder"), 2, QStringLiteral("this")})
        .op(op::GetVariable)
        .push({QStringLiteral("createEmptyMovieClip")})
        .op(op::CallMethod)
        .op(op::Pop);
    // Each copy loads self.swf into its own `holder`, resolved relative to the copy running the
    // action.
    getUrl2(a, QStringLiteral("self.swf"), QStringLiteral("holder"), 0x40);
    // The same action in both frames makes every copy re-create `holder` and load again every
    // frame. The file on disk matches the stage's movie, so each load starts the same cycle.
    const QByteArray bytes = movie(a.bytes(), a.bytes(), 2);
    writeFile(dir.filePath(QStringLiteral("self.swf")), bytes);
    Played run(bytes, dir.path(), 80);
    // More than 80 lines shows that the loads really happen. Fewer than 3200, 40 per frame, fails
    // if copies pile up instead of replacing each other.
    EXPECT_GT(run.out.lines.size(), 80); // the stage's copy traces every frame, its loads too
    EXPECT_LT(run.out.lines.size(), 80 * 40);
}

TEST(Loading, RefusedAddressesFailAsOffline) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("inner"));
    writeFile(dir.filePath(QStringLiteral("vars.txt")), "a=inside");
    // The movie plays from `inner`, so "../vars.txt" names a real file one level up that must
    // still be refused.
    const QString movieDir = dir.filePath(QStringLiteral("inner"));
    // The three urls are outside the folder, on another scheme and missing. All three must behave
    // alike.
    for (const char* url : {"../vars.txt", "http://example.com/vars.txt", "missing.txt"}) {
        SCOPED_TRACE(url);
        // lv = new LoadVars(); lv.onLoad = function (ok) { trace(ok); }; lv.load(url)
        Asm body;
        body.push({QStringLiteral("ok")}).op(op::GetVariable).op(op::Trace);
        Asm a;
        a.push({QStringLiteral("lv"), 0, QStringLiteral("LoadVars")})
            .op(op::NewObject)
            .op(op::SetVariable)
            .push({QStringLiteral("lv")})
            .op(op::GetVariable)
            .push({QStringLiteral("onLoad")})
            .defineFunction(QString(), {QStringLiteral("ok")}, body)
            .op(op::SetMember)
            .push({QString::fromUtf8(url), 1, QStringLiteral("lv")})
            .op(op::GetVariable)
            .push({QStringLiteral("load")})
            .op(op::CallMethod)
            .op(op::Trace);
        // load() traces true at once. onLoad(false) comes later, so a refused address looks the
        // same to the script as a missing file.
        Played run(movie(a.bytes(), {}, 3), movieDir, 3);
        EXPECT_EQ(run.out.lines, QStringList({QStringLiteral("true"), QStringLiteral("false")}));
    }
}

// Pushes the object's name, looks it up, reads `name` from it and traces the value.
Asm& traceMember(Asm& a, const QString& obj, const QString& name) {
    return a.push({obj}).op(op::GetVariable).push({name}).op(op::GetMember).op(op::Trace);
}

// obj.method(args) with its result left on the stack.
Asm& callOn(Asm& a, const QString& obj, const QString& method,
            std::initializer_list<swfw::PushValue> args) {
    // Arguments are pushed last to first, so the first argument sits just under the count as
    // CallMethod expects. For {"K", "V"} the stack is "V", "K", 2, then the object, then the
    // method name.
    std::vector<swfw::PushValue> pushed(args);
    for (auto it = pushed.rbegin(); it != pushed.rend(); ++it)
        a.push({*it});
    return a.push({int(pushed.size()), obj}).op(op::GetVariable).push({method}).op(op::CallMethod);
}

TEST(Loading, TableThreeHundredOneLoadsIntoAnyObject) {
    // o = {}; o.load = ASnative(301, 0); o.onData = function (s) { trace(s); };
    // trace(o.load()); trace(o.load("data.txt")); trace(o.loaded)
    struct Case {
        int version;
        QByteArray file;
        QString text;
    };
    // Version 5 reads each byte as one Latin-1 character, the 3-byte mark included, and stops at
    // the zero. Its expected text is fromLatin1 of the bytes before the zero. Version 8 drops the
    // mark and decodes UTF-8.
    const Case cases[] = {
        // SWF 5 reads a byte a character, the mark included, and stops at a zero byte.
        {5,
         QByteArray("\xEF\xBB\xBF"
                    "ab\xC3\xA9\0cd",
                    10),
         QString::fromLatin1("\xEF\xBB\xBF"
                             "ab\xC3\xA9")},
        {8,
         QByteArray("\xEF\xBB\xBF"
                    "ab\xC3\xA9"),
         QString::fromUtf8("ab\xC3\xA9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        writeFile(dir.filePath(QStringLiteral("data.txt")), c.file);
        // The handler is assembled for the same version as the movie it runs in.
        Asm body(c.version);
        body.traceVar(QStringLiteral("s"));
        Asm a(c.version);
        a.push({QStringLiteral("o"), 0})
            .op(op::InitObject)
            .op(op::SetVariable)
            .push({QStringLiteral("o")})
            .op(op::GetVariable)
            .push({QStringLiteral("load")})
            .call(QStringLiteral("ASnative"), {301, 0})
            .op(op::SetMember)
            .push({QStringLiteral("o")})
            .op(op::GetVariable)
            .push({QStringLiteral("onData")})
            .defineFunction(QString(), {QStringLiteral("s")}, body)
            .op(op::SetMember);
        // load() without a url answers false.
        callOn(a, QStringLiteral("o"), QStringLiteral("load"), {}).op(op::Trace);
        // The encoded zero cuts the name to data.txt, so this load is accepted and answers true.
        // o.loaded is then read in the same frame, before anything arrives, and traces false.
        callOn(a, QStringLiteral("o"), QStringLiteral("load"), {QStringLiteral("data.txt%00x")})
            .op(op::Trace);
        a.push({QStringLiteral("o")})
            .op(op::GetVariable)
            .push({QStringLiteral("loaded")})
            .op(op::GetMember)
            .op(op::Trace);
        Played run(movie(a.bytes(), {}, 3, c.version), dir.path(), 3);
        // The decoded text arrives last, through onData, after the frame's own traces.
        EXPECT_EQ(run.out.lines, QStringList({QStringLiteral("false"), QStringLiteral("true"),
                                              QStringLiteral("false"), c.text}));
    }
}

TEST(Loading, LoadVarsDecodeAndRequestHeaders) {
    // lv = new LoadVars(); pairs go onto lv._customHeaders, the rest are dropped.
    Asm a(7);
    a.push({QStringLiteral("lv"), 0, QStringLiteral("LoadVars")})
        .op(op::NewObject)
        .op(op::SetVariable);
    // Before any header is added, _customHeaders does not exist and traces undefined.
    traceMember(a, QStringLiteral("lv"), QStringLiteral("_customHeaders"));
    // Of four arguments only the first pair, K and V, is kept, and the call answers undefined.
    callOn(a, QStringLiteral("lv"), QStringLiteral("addRequestHeader"),
           {QStringLiteral("K"), QStringLiteral("V"), QStringLiteral("K2"), QStringLiteral("V2")})
        .op(op::Trace);
    // A lone name, a non-string value and a non-string name each add nothing.
    callOn(a, QStringLiteral("lv"), QStringLiteral("addRequestHeader"), {QStringLiteral("K")})
        .op(op::Pop);
    callOn(a, QStringLiteral("lv"), QStringLiteral("addRequestHeader"), {QStringLiteral("K"), 1})
        .op(op::Pop);
    callOn(a, QStringLiteral("lv"), QStringLiteral("addRequestHeader"), {1, QStringLiteral("V")})
        .op(op::Pop);
    // addRequestHeader(["A", "B", "C"]): the whole pairs of a list.
    a.push({QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A"), 3})
        .op(op::InitArray)
        .push({1, QStringLiteral("lv")})
        .op(op::GetVariable)
        .push({QStringLiteral("addRequestHeader")})
        .op(op::CallMethod)
        .op(op::Pop);
    traceMember(a, QStringLiteral("lv"), QStringLiteral("_customHeaders"));
    // decode() without text answers false, with text undefined.
    callOn(a, QStringLiteral("lv"), QStringLiteral("decode"), {}).op(op::Trace);
    callOn(a, QStringLiteral("lv"), QStringLiteral("decode"), {QStringLiteral("x=1")})
        .op(op::Trace);
    // decode("x=1") sets x on the LoadVars itself, so lv.x traces "1".
    traceMember(a, QStringLiteral("lv"), QStringLiteral("x"));
    // A list the script replaced with a string takes nothing.
    a.push({QStringLiteral("lv")})
        .op(op::GetVariable)
        .push({QStringLiteral("_customHeaders"), QStringLiteral("str")})
        .op(op::SetMember);
    callOn(a, QStringLiteral("lv"), QStringLiteral("addRequestHeader"),
           {QStringLiteral("K"), QStringLiteral("V")})
        .op(op::Pop);
    traceMember(a, QStringLiteral("lv"), QStringLiteral("_customHeaders"));
    // No folder is given; nothing here loads, so none is needed.
    Played run(movie(a.bytes(), {}, 1, 7), QString(), 1);
    EXPECT_EQ(run.out.lines, QStringList({QStringLiteral("undefined"), QStringLiteral("undefined"),
                                          QStringLiteral("K,V,A,B"), QStringLiteral("false"),
                                          QStringLiteral("undefined"), QStringLiteral("1"),
                                          QStringLiteral("str")}));
}

TEST(Loading, AClipThatCannotLoadIsReportedAFrameLater) {
    struct Case {
        const char* url;
        bool removeTarget; // the target clip is gone before the load is due
        const char* target;
        const char* error;
    };
    // With no folder set, "missing.swf" fails as URLNotFound, while an http address fails as
    // IllegalRequest. With the clip removed, the handler still runs but gets undefined as its
    // target.
    const Case cases[] = {
        {"missing.swf", false, "_level0.a", "URLNotFound"},
        {"http://example.com/a.swf", false, "_level0.a", "IllegalRequest"},
        // The loader still hears of the failure, with no target.
        {"http://example.com/a.swf", true, "undefined", "IllegalRequest"},
        {"missing.swf", true, "undefined", "URLNotFound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        SCOPED_TRACE(c.removeTarget);
        // l = new MovieClipLoader(); l.onLoadError = function (t, e) { trace(t); trace(e); };
        // createEmptyMovieClip("a", 1); l.loadClip(url, a); [a.removeMovieClip();]
        // every later frame traces "f"
        Asm body;
        body.traceVar(QStringLiteral("t")).traceVar(QStringLiteral("e"));
        Asm a;
        a.push({QStringLiteral("l"), 0, QStringLiteral("MovieClipLoader")})
            .op(op::NewObject)
            .op(op::SetVariable)
            .push({QStringLiteral("l")})
            .op(op::GetVariable)
            .push({QStringLiteral("onLoadError")})
            .defineFunction(QString(), {QStringLiteral("t"), QStringLiteral("e")}, body)
            .op(op::SetMember)
            .call(QStringLiteral("createEmptyMovieClip"), {QStringLiteral("a"), 1})
            .op(op::Pop);
        // `a` is pushed before the url, so the call is l.loadClip(url, a).
        a.push({QStringLiteral("a")}).op(op::GetVariable);
        a.push({QString::fromUtf8(c.url), 2, QStringLiteral("l")})
            .op(op::GetVariable)
            .push({QStringLiteral("loadClip")})
            .op(op::CallMethod)
            .op(op::Pop);
        if (c.removeTarget)
            a.push({0, QStringLiteral("a")})
                .op(op::GetVariable)
                .push({QStringLiteral("removeMovieClip")})
                .op(op::CallMethod)
                .op(op::Pop);
        Played run(movie(a.bytes(), Asm().trace("f").bytes(), 3), QString(), 3);
        // Frame 2's "f" comes before the error, and the next "f" after it, so the failure is
        // reported after frame 2's actions.
        EXPECT_EQ(run.out.lines, QStringList({QStringLiteral("f"), QString::fromUtf8(c.target),
                                              QString::fromUtf8(c.error), QStringLiteral("f")}));
    }
}

TEST(Loading, AnFsCommandLoadedIntoNoTargetWaitsForTheLoads) {
    struct Case {
        int flags; // GetURL2's: 0x40 loads into a target
        QString target;
        QStringList expect;
    };
    // The command's args are the GetURL2 target. An empty target leaves only the trailing space.
    const QString quit = QStringLiteral("fscommand quit ");
    const QString quitLevel = QStringLiteral("fscommand quit _level0");
    // With flags 0x00 the command is heard at once, before "asked". With 0x40 and no target it
    // waits until the frame's actions end, before frame 2's "f". With 0x40 and _level0 it is heard
    // at once, with _level0 as its args.
    const Case cases[] = {
        {0x00, {}, {quit, QStringLiteral("asked"), QStringLiteral("f")}},
        {0x40, {}, {QStringLiteral("asked"), quit, QStringLiteral("f")}},
        // Into a named target it is carried out at once.
        {0x40,
         QStringLiteral("_level0"),
         {quitLevel, QStringLiteral("asked"), QStringLiteral("f")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Asm a;
        getUrl2(a, QStringLiteral("FSCommand:quit"), c.target, c.flags);
        a.trace("asked");
        Played run(movie(a.bytes(), Asm().trace("f").bytes(), 2), QString(), 2);
        EXPECT_EQ(run.out.lines, c.expect);
    }
}

// Before version 6 a LoadVars has none of the class's methods, nor Object's: its prototype's
// link to Object's prototype is hidden too.
TEST(Loading, LoadVarsBeforeVersionSixHasNoMethods) {
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        Asm a;
        // NewObject with zero arguments builds the LoadVars the same way in both versions.
        a.push({QStringLiteral("l"), 0, QStringLiteral("LoadVars")})
            .op(op::NewObject)
            .op(op::SetVariable);
        // toString and hasOwnProperty come from Object's prototype, and decode from the class. In
        // version 5 all three trace "undefined", and in version 6 all three trace "function".
        for (const char* name : {"toString", "decode", "hasOwnProperty"})
            a.push({QStringLiteral("l")})
                .op(op::GetVariable)
                .push({QString::fromLatin1(name)})
                .op(op::GetMember)
                .op(op::TypeOf)
                .op(op::Trace);
        Played run(movie(a.bytes(), {}, 1, version), QString(), 1);
        const QString kind =
            version >= 6 ? QStringLiteral("function") : QStringLiteral("undefined");
        EXPECT_EQ(run.out.lines, QStringList({kind, kind, kind}));
    }
}

// The byte counts a text load sets are read by getBytesLoaded and getBytesTotal and stay
// when a script deletes them, until the next load starts.
TEST(Loading, ByteCountsOfATextLoadCannotBeDeleted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is 9 bytes for 8 characters, so the expected 9 shows the counts are bytes.
    writeFile(dir.filePath(QStringLiteral("doc.xml")), "<a>\xC3\xA9</a>");
    const QString x = QStringLiteral("x");
    // Pushes `x` and the member name. Each caller ends it with GetMember, Delete, SetMember or
    // CallMethod.
    auto member = [&](Asm& a, const char* name) {
        a.push({x}).op(op::GetVariable).push({QString::fromLatin1(name)});
    };
    // x.onData = function () { delete x._bytesLoaded; delete x._bytesTotal;
    //     trace(x.getBytesLoaded()); trace(x.getBytesTotal()); trace(x._bytesLoaded); }
    Asm body;
    for (const char* name : {"_bytesLoaded", "_bytesTotal"}) {
        member(body, name);
        body.op(op::Delete).op(op::Pop);
    }
    for (const char* method : {"getBytesLoaded", "getBytesTotal"}) {
        // Zero arguments are pushed before the object and method name, as CallMethod expects.
        body.push({0});
        member(body, method);
        body.op(op::CallMethod).op(op::Trace);
    }
    member(body, "_bytesLoaded");
    body.op(op::GetMember).op(op::Trace);
    // A new load starts from nothing known: x.onData = 0; x.load("missing.xml");
    // trace(x.getBytesLoaded()); trace(x.getBytesTotal());
    member(body, "onData");
    body.push({0}).op(op::SetMember);
    // Starting a load of a file that does not exist resets the counts: getBytesLoaded traces 0 and
    // getBytesTotal undefined.
    body.push({QStringLiteral("missing.xml"), 1, x}).op(op::GetVariable);
    body.push({QStringLiteral("load")}).op(op::CallMethod).op(op::Pop);
    for (const char* method : {"getBytesLoaded", "getBytesTotal"}) {
        body.push({0});
        member(body, method);
        body.op(op::CallMethod).op(op::Trace);
    }
    Asm a;
    a.push({x, 0, QStringLiteral("XML")}).op(op::NewObject).op(op::SetVariable);
    member(a, "onData");
    a.defineFunction(QString(), {}, body).op(op::SetMember);
    // Before the load there are none; once asked for, nothing has come in yet.
    member(a, "_bytesLoaded");
    // Traces undefined, since no load has started yet.
    a.op(op::GetMember).op(op::Trace);
    a.push({QStringLiteral("doc.xml"), 1, x}).op(op::GetVariable).push({QStringLiteral("load")});
    a.op(op::CallMethod).op(op::Pop);
    member(a, "_bytesLoaded");
    // Traces 0 right after load() is asked, because nothing has arrived within the frame.
    a.op(op::GetMember).op(op::Trace);
    Played run(movie(a.bytes(), {}, 4), dir.path(), 4);
    EXPECT_EQ(run.out.lines,
              QStringList({QStringLiteral("undefined"), QStringLiteral("0"), QStringLiteral("9"),
                           QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("0"),
                           QStringLiteral("undefined")}));
}

TEST(Loading, GetUrlAndFsCommandPolicy) {
    struct Case {
        const char* url;
        const char* window;
        bool acted;
        const char* expect; // what the program hears; empty: nothing
    };
    // fscommand quit and fullscreen pass with or without a user action, and exec is refused in any
    // letter case. An http page opens only after a user action. mailto opens after one too, while
    // javascript, file and unknown schemes are refused.
    const Case cases[] = {
        {"FSCommand:quit", "", false, "fscommand quit "},
        {"FSCommand:fullscreen", "true", false, "fscommand fullscreen true"},
        {"FSCommand:exec", "calc.exe", true, ""},
        {"FSCommand:EXEC", "calc.exe", true, ""},
        {"http://example.com/", "_blank", false, ""},
        {"http://example.com/", "_blank", true, "open http://example.com/ _blank"},
        {"mailto:someone@example.com", "", true, "open mailto:someone@example.com "},
        {"javascript:alert(1)", "", true, ""},
        {"file:///etc/passwd", "", true, ""},
        {"unknown:thing", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        Output out;
        engine::ScriptSetup setup;
        setup.output = &out;
        // The action runs on the second frame, after any user action.
        swfw::Movie m(8);
        // An empty first frame plays at construction. The action sits on frame 2, so
        // noteUserAction can be called before it runs.
        m.showFrame();
        m.doAction(Asm().getUrl(QString::fromUtf8(c.url), QString::fromUtf8(c.window)).bytes());
        m.showFrame();
        engine::Player p(enginetest::load(m), true, setup);
        if (c.acted)
            p.noteUserAction();
        p.advance();
        // The lines are joined with '|', so an unexpected extra line shows up in the one string.
        EXPECT_EQ(out.lines.join(u'|'), QString::fromUtf8(c.expect));
    }
}

// The scale mode's numbered setter works called bare; with no argument it keeps the mode.
TEST(Loading, TheScaleModeSetterWorksWithoutTheStage) {
    auto traceMode = [](Asm& a) {
        a.push({QStringLiteral("Stage")})
            .op(op::GetVariable)
            .push({QStringLiteral("scaleMode")})
            .op(op::GetMember)
            .op(op::Trace);
    };
    Asm a;
    // Sets the mode through Stage first, then stores ASnative(666, 2) as the variable `set`. It is
    // called with no `this`.
    a.push({QStringLiteral("Stage")})
        .op(op::GetVariable)
        .push({QStringLiteral("scaleMode"), QStringLiteral("noBorder")})
        .op(op::SetMember)
        .push({QStringLiteral("set")})
        .call(QStringLiteral("ASnative"), {666, 2})
        .op(op::SetVariable)
        .call(QStringLiteral("set"), {})
        .op(op::Pop);
    traceMode(a);
    // The mode name is matched without regard to case and read back as "exactFit".
    a.call(QStringLiteral("set"), {QStringLiteral("EXACTFIT")}).op(op::Pop);
    traceMode(a);
    Played run(movie(a.bytes()), QString(), 1);
    const QString scales = QStringLiteral("fscommand allowscale true");
    // Only two allowscale lines appear for the three settings. The exact order of those lines and
    // the modes is what is checked.
    EXPECT_EQ(run.out.lines, QStringList({scales, QStringLiteral("noBorder"), scales,
                                          QStringLiteral("exactFit")}));
}

TEST(Loading, StageFollowsTheViewWhenTheMovieDoesNotScale) {
    // Stage.scaleMode = "noScale"; Stage.addListener(l); l.onResize = trace(Stage.width)
    Asm body;
    body.push({QStringLiteral("Stage")})
        .op(op::GetVariable)
        .push({QStringLiteral("width")})
        .op(op::GetMember)
        .op(op::Trace);
    Asm a;
    // Stage.width is traced before the scale mode changes. It traces "100", the width of the
    // movie's own frame.
    a.push({QStringLiteral("Stage")})
        .op(op::GetVariable)
        .push({QStringLiteral("width")})
        .op(op::GetMember)
        .op(op::Trace)
        .push({QStringLiteral("Stage")})
        .op(op::GetVariable)
        .push({QStringLiteral("scaleMode"), QStringLiteral("NOSCALE")})
        .op(op::SetMember)
        .push({QStringLiteral("l"), 0, QStringLiteral("Object")})
        .op(op::NewObject)
        .op(op::SetVariable)
        .push({QStringLiteral("l")})
        .op(op::GetVariable)
        .push({QStringLiteral("onResize")})
        .defineFunction(QString(), {}, body)
        .op(op::SetMember)
        .push({QStringLiteral("l")})
        .op(op::GetVariable)
        .push({1, QStringLiteral("Stage")})
        .op(op::GetVariable)
        .push({QStringLiteral("addListener")})
        .op(op::CallMethod)
        .op(op::Pop)
        .push({QStringLiteral("Stage")})
        .op(op::GetVariable)
        .push({QStringLiteral("scaleMode")})
        .op(op::GetMember)
        .op(op::Trace);
    Output out;
    engine::ScriptSetup setup;
    setup.output = &out;
    engine::Player p(engine::Movie::fromBytes(movie(a.bytes())), true, setup);
    // With noScale the stage follows the view, so the first size change calls onResize, which
    // traces the new width 640.
    p.setViewSize(QSize(640, 480));
    p.setViewSize(QSize(640, 480)); // no change: no event
    EXPECT_EQ(out.lines,
              QStringList({QStringLiteral("100"), QStringLiteral("fscommand allowscale false"),
                           QStringLiteral("noScale"), QStringLiteral("640")}));
}

TEST(SharedObjectNames, RefusedNamesNeverReachAFile) {
    struct Case {
        const char* name;
        const char* localPath;
        const char* expect; // relative to the folder; empty: refused
    };
    // A localPath of "/" adds nothing, and "/levels/" adds a subfolder. Refused names include
    // empty names, "..", climbing out, absolute paths, empty parts, backslashes, colons, spaces
    // and '%'. A localPath that climbs out is refused too.
    const Case cases[] = {
        {"scores", "", "scores.sol"},
        {"game/scores", "/", "game/scores.sol"},
        {"scores", "/levels/", "levels/scores.sol"},
        {"a.b-c_d", "", "a.b-c_d.sol"},
        {"", "", ""},
        {"..", "", ""},
        {"../scores", "", ""},
        {"a/../../scores", "", ""},
        {"/etc/scores", "", ""},
        {"a//b", "", ""},
        {"a\\b", "", ""},
        {"c:scores", "", ""},
        {"a b", "", ""},
        {"a%2e", "", ""},
        {"scores", "/../..", ""},
        {"scores", "..", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " | " + c.localPath);
        const std::optional<QString> got = engine::sharedObjectFile(
            QStringLiteral("/store"), QString::fromUtf8(c.name), QString::fromUtf8(c.localPath));
        if (!*c.expect)
            EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
        else
            EXPECT_EQ(got.value_or(QString()), QStringLiteral("/store/") + c.expect);
    }
    // A 300-character name is refused even though each of its characters is allowed.
    EXPECT_FALSE(engine::sharedObjectFile(QStringLiteral("/store"), QString(300, u'a'), {}));
    // The folder of a movie or package is one level under the storage root, whatever its name.
    qputenv("ZEP_SHARED_OBJECTS_DIR", "/store");
    // Slashes in the movie's path become underscores, so "../game/x.swf" stays a single folder
    // under the root. A path of ".." alone becomes "movie".
    EXPECT_EQ(engine::sharedObjectFolder(QStringLiteral("../game/x.swf")),
              QStringLiteral("/store/.._game_x.swf"));
    EXPECT_EQ(engine::sharedObjectFolder(QStringLiteral("..")), QStringLiteral("/store/movie"));
    qunsetenv("ZEP_SHARED_OBJECTS_DIR");
    EXPECT_FALSE(engine::sharedObjectFile(QString(), QStringLiteral("a"), {}));
}

TEST(SharedObjectFile, RoundTripAndBrokenFiles) {
    engine::script::Machine m;
    using engine::script::Value;
    auto str = [](const char* s) { return Value(engine::script::String(QString::fromUtf8(s))); };
    engine::script::Object* data = m.newObject();
    engine::script::Object* inner = m.newObject();
    m.set(inner, m.name(u"deep"), str("yes"));
    // inner.self points back to inner. After reading back, o.self.self.deep must still give "yes".
    m.set(inner, m.name(u"self"), Value(inner)); // a cycle goes as a reference
    m.set(data, m.name(u"n"), Value(2.5));
    m.set(data, m.name(u"s"), str("h\u00e9llo"));
    m.set(data, m.name(u"b"), Value(true));
    m.set(data, m.name(u"z"), Value::null());
    m.set(data, m.name(u"o"), Value(inner));
    m.set(data, m.name(u"a"),
          Value(static_cast<engine::script::Object*>(m.newArray({Value(1), str("x")}))));
    const QByteArray sol = engine::encodeSol(m, QStringLiteral("game"), data);
    ASSERT_GE(sol.size(), 16);
    // The encoded file is checked to begin with the bytes 00 BF and to hold "TCSO" at offsets 6 to
    // 9.
    EXPECT_EQ(sol.left(2), QByteArray("\x00\xBF", 2));
    EXPECT_EQ(sol.mid(6, 4), QByteArray("TCSO"));

    engine::script::Object* back = m.newObject();
    // decodeSol sets the members on `back` and reports whether the whole file was read.
    ASSERT_TRUE(engine::decodeSol(m, sol, back));
    // Follows a dotted path one member at a time and returns the value's string form. For "a.1" it
    // reads member "1" of the array.
    auto text = [&](engine::script::Object* o, const char* path) {
        Value v(o);
        for (const QString& part : QString::fromUtf8(path).split(u'.'))
            v = m.get(v, m.name(part));
        return m.toString(v).text();
    };
    EXPECT_EQ(text(back, "n"), QStringLiteral("2.5"));
    EXPECT_EQ(text(back, "s"), QStringLiteral("h\u00e9llo"));
    EXPECT_EQ(text(back, "b"), QStringLiteral("true"));
    EXPECT_EQ(text(back, "z"), QStringLiteral("null"));
    EXPECT_EQ(text(back, "o.deep"), QStringLiteral("yes"));
    EXPECT_EQ(text(back, "o.self.self.deep"), QStringLiteral("yes"));
    EXPECT_EQ(text(back, "a.1"), QStringLiteral("x"));
    EXPECT_EQ(text(back, "a.length"), QStringLiteral("2"));

    // Every cut of the file, and a few damaged bytes, read as no file at all or as what they
    // hold, never beyond the data.
    for (qsizetype n = 0; n < sol.size(); ++n)
        EXPECT_FALSE(engine::decodeSol(m, sol.left(n), m.newObject())) << n;
    // From offset 6 onward each byte in turn gets its low three bits flipped. The result is not
    // checked: decoding only has to return.
    for (qsizetype i = 6; i < sol.size(); ++i) {
        QByteArray bad = sol;
        bad[i] = char(0x07 ^ bad[i]);
        engine::decodeSol(m, bad, m.newObject());
    }
}

TEST(SharedObjectFile, DataSurvivesARestart) {
    QTemporaryDir store;
    ASSERT_TRUE(store.isValid());
    // so = SharedObject.getLocal("prefs"); trace(so.data.count); so.data.count = 7; so.flush()
    Asm a;
    // Pushes "prefs" and the count 1 under SharedObject, so the call is
    // SharedObject.getLocal("prefs"), stored as `so`.
    a.push({QStringLiteral("so"), QStringLiteral("prefs"), 1, QStringLiteral("SharedObject")})
        .op(op::GetVariable)
        .push({QStringLiteral("getLocal")})
        .op(op::CallMethod)
        .op(op::SetVariable)
        .push({QStringLiteral("so")})
        .op(op::GetVariable)
        .push({QStringLiteral("data")})
        .op(op::GetMember)
        .push({QStringLiteral("count")})
        .op(op::GetMember)
        .op(op::Trace)
        .push({QStringLiteral("so")})
        .op(op::GetVariable)
        .push({QStringLiteral("data")})
        .op(op::GetMember)
        .push({QStringLiteral("count"), 7})
        .op(op::SetMember)
        .push({0, QStringLiteral("so")})
        .op(op::GetVariable)
        .push({QStringLiteral("flush")})
        .op(op::CallMethod)
        .op(op::Trace);
    const QByteArray bytes = movie(a.bytes());
    {
        // The block ends the first player before the file check and the second run.
        Played run(bytes, {}, 1, store.path());
        EXPECT_EQ(run.out.lines,
                  QStringList({QStringLiteral("undefined"), QStringLiteral("true")}));
    }
    // With no localPath the file lies directly under the storage root, named after the object.
    EXPECT_TRUE(QFile::exists(store.filePath(QStringLiteral("prefs.sol"))));
    // A fresh player with the same storage reads count 7 back from the file.
    Played again(bytes, {}, 1, store.path());
    EXPECT_EQ(again.out.lines, QStringList({QStringLiteral("7"), QStringLiteral("true")}));
    // Without a storage folder nothing is written and nothing read.
    Played none(bytes, {}, 1);
    EXPECT_EQ(none.out.lines, QStringList({QStringLiteral("undefined"), QStringLiteral("true")}));
}

} // namespace

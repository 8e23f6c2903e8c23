#include "packager_fixture.h"

#include "tests/support/projector_bytes.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>

namespace packager::testing {

void ensureApplication() {
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "packager_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Zentrope EXE Packager"));
    }
}

void ScriptedPrompts::message(QWidget*, const QString& text, const QString& caption) {
    asked.append({QStringLiteral("message"), text, caption, {}});
    if (onMessage) {
        onMessage(text);
    }
}

bool ScriptedPrompts::askYesNo(QWidget*, const QString& text, const QString& caption) {
    asked.append({QStringLiteral("askYesNo"), text, caption, {}});
    if (yesNo.empty()) {
        return false;
    }
    const bool answer = yesNo.front();
    yesNo.pop_front();
    return answer;
}

void ScriptedPrompts::error(QWidget*, const QString& text) {
    asked.append({QStringLiteral("error"), text, {}, {}});
}

std::optional<QString> ScriptedPrompts::answerFile(const QString& kind,
                                                   platform::FileDialogState& state) {
    asked.append({kind, state.filter, {}, state.defaultExt});
    if (files.empty()) {
        return std::nullopt;
    }
    std::optional<QString> answer = files.front();
    files.pop_front();
    if (answer) {
        state.fileName = *answer;
    }
    return answer;
}

std::optional<QString> ScriptedPrompts::openFile(QWidget*, platform::FileDialogState& state) {
    return answerFile(QStringLiteral("openFile"), state);
}

std::optional<QString> ScriptedPrompts::saveFile(QWidget*, platform::FileDialogState& state) {
    return answerFile(QStringLiteral("saveFile"), state);
}

QStringList ScriptedPrompts::texts(const QString& kind) const {
    QStringList result;
    for (const Asked& a : asked) {
        if (a.kind == kind) {
            result.append(a.text);
        }
    }
    return result;
}

void PackagerTest::SetUp() {
    ensureApplication();
    ASSERT_TRUE(dir.isValid());
}

void PackagerTest::TearDown() {
    form.reset();
}

QString PackagerTest::tempPath(const QString& name) const {
    return dir.filePath(name);
}

QString PackagerTest::makeFile(const QString& name, int size) {
    const QString path = tempPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + name.size()) % 26);
    }
    // Add Flash takes only what starts as a movie does.
    for (int i = 0; i < size && i < 3; ++i) {
        bytes[i] = "FWS"[i];
    }
    file.write(bytes);
    return path;
}

QString PackagerTest::makeProjector(const QString& name, const QByteArray& movie) {
    const QString path = tempPath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(projector_bytes::wrap(movie));
    return path;
}

void PackagerTest::writeStub(const QByteArray& bytes) {
    QFile file(tempPath(QStringLiteral("player.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TMainForm& PackagerTest::makeForm(const QStringList& arguments) {
    MainFormOptions options;
    options.createControl = [](QWidget* parent) {
        return std::make_unique<flashcontrol::FakeFlashControl>(parent);
    };
    options.pauses.processMessages = [] {};
    options.pauses.sleep = [this](int ms) { sleeps.append(ms); };
    options.pauses.paintingSleep = [this](int ms) {
        paintingSleeps.append(ms);
        if (onPaintingSleep) {
            onPaintingSleep(ms);
        }
    };
    options.programDir = dir.path();
    options.arguments = arguments;
    form = std::make_unique<TMainForm>(std::move(options));
    return *form;
}

flashcontrol::FakeFlashControl& PackagerTest::control() {
    return dynamic_cast<flashcontrol::FakeFlashControl&>(form->preview());
}

void PackagerTest::addThroughMenu(const QString& path) {
    prompts.files.push_back(path);
    form->MAddFlash->trigger();
}

QStringList PackagerTest::lines() const {
    return form->movies().entries().lines();
}

QStringList PackagerTest::captions() const {
    QStringList result;
    for (int i = 0; i < form->ListView->count(); ++i) {
        result.append(form->ListView->item(i)->text());
    }
    return result;
}

} // namespace packager::testing

// Shared set-up of the packager's window tests: a main window over the recording control,
// prompts answered from a script, waits that return at once, and movie files in a temp folder.
#pragma once

#include "flashcontrol/fake_flash_control.h"
#include "packager/main_window.h"
#include "platform/prompts.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace packager::testing {

void ensureApplication();

// One prompt as the program asked it.
struct Asked {
    QString kind; // "message", "askYesNo", "error", "openFile", "saveFile"
    QString text; // the message, or the dialog's filter
    QString caption;
    QString defaultExt;
};

// Answers prompts from queues; an unscripted question gets No or Cancel.
class ScriptedPrompts : public platform::Prompts {
  public:
    ScriptedPrompts() { platform::setPrompts(this); }
    ~ScriptedPrompts() override { platform::setPrompts(nullptr); }

    std::deque<bool> yesNo;
    std::deque<std::optional<QString>> files;
    QList<Asked> asked;
    // Runs inside message(), while the caller waits for the box to close.
    std::function<void(const QString& text)> onMessage;

    void message(QWidget*, const QString& text, const QString& caption) override;
    bool askYesNo(QWidget*, const QString& text, const QString& caption) override;
    void error(QWidget*, const QString& text) override;
    std::optional<QString> openFile(QWidget*, platform::FileDialogState& state) override;
    std::optional<QString> saveFile(QWidget*, platform::FileDialogState& state) override;

    QStringList texts(const QString& kind) const;

  private:
    std::optional<QString> answerFile(const QString& kind, platform::FileDialogState& state);
};

class PackagerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file of `size` bytes that starts with a movie's signature into the temp folder
    // and returns its full path.
    QString makeFile(const QString& name, int size);
    // Writes a Flash projector holding `movie` into the temp folder and returns its full path.
    QString makeProjector(const QString& name, const QByteArray& movie);
    QString tempPath(const QString& name) const;
    void writeStub(const QByteArray& bytes = QByteArray("STUB-PLAYER-BYTES"));

    // A fresh main window over the recording control; `arguments` is its command line.
    TMainForm& makeForm(const QStringList& arguments = {});
    flashcontrol::FakeFlashControl& control();

    // Adds through the command as the user does it, answering the open dialog with `path`.
    void addThroughMenu(const QString& path);

    QStringList lines() const;
    QStringList captions() const;

    ScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
    QList<int> sleeps;         // plain sleeps, in milliseconds
    QList<int> paintingSleeps; // sleeps that let windows repaint
    std::function<void(int)> onPaintingSleep;
};

} // namespace packager::testing

// Message boxes and file dialogs behind an interface, so tests can answer them.
#pragma once

#include <QString>

#include <exception>
#include <optional>

class QWidget;

namespace platform {

// The state of one common file dialog. The object lives as long as its owner window, so the
// dialog keeps its last file name and filter between runs.
struct FileDialogState {
    QString filter;      // "Text (*.txt)|*.txt|All Files (*.*)|*.*"
    QString defaultExt;  // added to a typed name without extension; empty for none
    QString fileName;    // the path chosen last
    int filterIndex = 0; // the filter chosen last
};

class Prompts {
  public:
    virtual ~Prompts() = default;
    // A plain box with OK and no icon.
    virtual void message(QWidget* parent, const QString& text, const QString& caption) = 0;
    // A plain box with Yes and No and no icon; true only on Yes.
    virtual bool askYesNo(QWidget* parent, const QString& text, const QString& caption) = 0;
    // The default error box: the application's title as caption, the error icon, OK.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // Common dialogs; std::nullopt on Cancel. They update the state on OK.
    virtual std::optional<QString> openFile(QWidget* parent, FileDialogState& state) = 0;
    virtual std::optional<QString> saveFile(QWidget* parent, FileDialogState& state) = 0;
};

// The prompts in use: Qt's own unless a test installed others.
Prompts& prompts();
void setPrompts(Prompts* replacement); // nullptr restores Qt's

// The text of the default error box: a full stop is appended when the last character
// comes after '.' in character order.
QString errorBoxText(const QString& message);

// Shows the failure of a handler in the default error box. Call from a catch block.
void showError(QWidget* parent, const std::exception& failure);

} // namespace platform

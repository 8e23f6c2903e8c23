#include "platform/prompts.h"
#include "platform/file_filters.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace platform {

namespace {

class QtPrompts : public Prompts {
  public:
    void message(QWidget* parent, const QString& text, const QString& caption) override {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    }

    bool askYesNo(QWidget* parent, const QString& text, const QString& caption) override {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                        parent);
        return box.exec() == QMessageBox::Yes;
    }

    void error(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                        QMessageBox::Ok, parent);
        box.exec();
    }

    std::optional<QString> openFile(QWidget* parent, FileDialogState& state) override {
        return run(parent, state, QFileDialog::AcceptOpen);
    }

    std::optional<QString> saveFile(QWidget* parent, FileDialogState& state) override {
        return run(parent, state, QFileDialog::AcceptSave);
    }

  private:
    static std::optional<QString> run(QWidget* parent, FileDialogState& state,
                                      QFileDialog::AcceptMode mode) {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(mode);
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        // The callers ask about existing files themselves.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        const QStringList filters = qtFileFilters(state.filter);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            if (state.filterIndex >= 0 && state.filterIndex < filters.size())
                dialog.selectNameFilter(filters[state.filterIndex]);
        }
        if (!state.defaultExt.isEmpty())
            dialog.setDefaultSuffix(state.defaultExt);
        if (!state.fileName.isEmpty())
            dialog.selectFile(state.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        state.fileName = dialog.selectedFiles().constFirst();
        const int index = filters.indexOf(dialog.selectedNameFilter());
        if (index >= 0)
            state.filterIndex = index;
        return state.fileName;
    }
};

QtPrompts& qtPrompts() {
    static QtPrompts instance;
    return instance;
}

Prompts* installed = nullptr;

} // namespace

Prompts& prompts() {
    return installed ? *installed : qtPrompts();
}

void setPrompts(Prompts* replacement) {
    installed = replacement;
}

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showError(QWidget* parent, const std::exception& failure) {
    prompts().error(parent, errorBoxText(QString::fromUtf8(failure.what())));
}

} // namespace platform

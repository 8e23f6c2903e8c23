#include "packager/build_dialog.h"

#include "packager/movie_list.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

namespace packager {

namespace {

// Room around a text inside a button or an edit box, for its frame and margins.
constexpr int kTextPadding = 10;

// A button's designed size, or more when its text needs it. (The style's own size hint would
// widen every button to its preferred minimum even where the text fits.)
QSize buttonSize(const QPushButton* button, QSize designed) {
    const QFontMetrics metrics = button->fontMetrics();
    return designed.expandedTo(
        QSize(metrics.horizontalAdvance(button->text()) + 16, metrics.height() + kTextPadding));
}

} // namespace

TCompileForm::TCompileForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CompileForm"));
    setWindowTitle(QStringLiteral("Properties"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    FileMemo = new QPlainTextEdit(this);
    FileMemo->setObjectName(QStringLiteral("FileMemo"));
    FileMemo->setReadOnly(true);
    FileMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette memoPalette = FileMemo->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    FileMemo->setPalette(memoPalette);
    FileMemo->setPlainText(QStringLiteral(
        "You are going to compile the following flash movies as an executable file\n"));

    Label1 = new QLabel(QStringLiteral("EXE File:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    EXEEdit = new QLineEdit(this);
    EXEEdit->setObjectName(QStringLiteral("EXEEdit"));

    SaveBtn = new QPushButton(QStringLiteral("Browse..."), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));

    ReleaseCheck = new QCheckBox(
        QStringLiteral("This executable file is allowed to release the flash movies"), this);
    ReleaseCheck->setObjectName(QStringLiteral("ReleaseCheck"));

    BuildBtn = new QPushButton(QStringLiteral("Build"), this);
    BuildBtn->setObjectName(QStringLiteral("BuildBtn"));
    BuildBtn->setDefault(true);

    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    setTabOrder(FileMemo, EXEEdit);
    setTabOrder(EXEEdit, SaveBtn);
    setTabOrder(SaveBtn, ReleaseCheck);
    setTabOrder(ReleaseCheck, BuildBtn);
    setTabOrder(BuildBtn, CancelBtn);

    fitToText();

    connect(SaveBtn, &QPushButton::clicked, this, &TCompileForm::SaveBtnClick);
    connect(BuildBtn, &QPushButton::clicked, this, &TCompileForm::BuildBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TCompileForm::CancelBtnClick);
}

void TCompileForm::fitToText() {
    // The designed client area is 383 x 201; the memo, edit box and buttons keep their margins
    // to its edges when it grows.
    const QSize label = Label1->sizeHint();
    const QSize browse = buttonSize(SaveBtn, QSize(59, 25));
    const QSize check = ReleaseCheck->sizeHint().expandedTo(QSize(305, 17));
    const QSize build = buttonSize(BuildBtn, QSize(75, 25));
    const QSize cancel = buttonSize(CancelBtn, QSize(75, 25));
    const int editLeft = std::max(56, 8 + label.width() + 4);
    const int editHeight = std::max(21, EXEEdit->fontMetrics().height() + kTextPadding);
    const int width = std::max({383, editLeft + 257 + 7 + browse.width() + 4, 8 + check.width() + 8,
                                8 + build.width() + 13 + cancel.width() + 4});

    FileMemo->setGeometry(8, 8, width - 14, 105);
    const int row = 120;
    Label1->setGeometry(8, row, label.width(), label.height());
    SaveBtn->setGeometry(width - 4 - browse.width(), row, browse.width(), browse.height());
    EXEEdit->setGeometry(editLeft, row, SaveBtn->x() - 7 - editLeft, editHeight);
    // Below the label and the edit box; below the button too once it reaches under it.
    int checkTop = std::max({144, row + label.height() + 3, row + editHeight + 3});
    if (8 + check.width() > SaveBtn->x()) {
        checkTop = std::max(checkTop, row + browse.height());
    }
    ReleaseCheck->setGeometry(8, checkTop, check.width(), check.height());
    const int buttonsTop = std::max(168, checkTop + check.height() + 7);
    CancelBtn->setGeometry(width - 4 - cancel.width(), buttonsTop, cancel.width(), cancel.height());
    BuildBtn->setGeometry(CancelBtn->x() - 13 - build.width(), buttonsTop, build.width(),
                          build.height());
    const int height = std::max(201, buttonsTop + std::max(build.height(), cancel.height()) + 8);
    setFixedSize(width, height);
    fitted_ = true;
}

void TCompileForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (fitted_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        fitToText();
    }
}

void TCompileForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) {
        return; // a window restored by the desktop, not the dialog being opened
    }
    for (const QString& path : std::as_const(FileList)) {
        FileMemo->appendPlainText(path);
    }
}

void TCompileForm::keyPressEvent(QKeyEvent* event) {
    // No button is the cancel button: Esc leaves the dialog open.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TCompileForm::SaveBtnClick() {
    SaveDlg.filter = QStringLiteral("Executable Files (*.exe)|*.exe");
    SaveDlg.defaultExt = QStringLiteral("exe");
    if (const auto chosen = platform::prompts().saveFile(this, SaveDlg)) {
        EXEEdit->setText(*chosen);
    }
}

void TCompileForm::BuildBtnClick() {
    ReleaseFlag = ReleaseCheck->isChecked();
    FileName = EXEEdit->text();
    if (FileName.isEmpty()) {
        platform::prompts().message(this, QStringLiteral("Please input the file name"),
                                    QStringLiteral("Error"));
        return;
    }
    if (fileExists(FileName) &&
        !platform::prompts().askYesNo(this,
                                      QStringLiteral("File exists. Do you want to overwrite it?"),
                                      QStringLiteral("Message"))) {
        return;
    }
    BuildFlag = true;
    accept();
}

void TCompileForm::CancelBtnClick() {
    BuildFlag = false;
    reject();
}

} // namespace packager

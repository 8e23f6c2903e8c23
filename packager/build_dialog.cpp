#include "packager/build_dialog.h"

#include "packager/movie_list.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace packager {

TCompileForm::TCompileForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CompileForm"));
    setWindowTitle(QStringLiteral("Properties"));
    setFixedSize(383, 201);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    FileMemo = new QPlainTextEdit(this);
    FileMemo->setObjectName(QStringLiteral("FileMemo"));
    FileMemo->setGeometry(8, 8, 369, 105);
    FileMemo->setReadOnly(true);
    FileMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette memoPalette = FileMemo->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    FileMemo->setPalette(memoPalette);
    FileMemo->setPlainText(QStringLiteral(
        "You are going to compile the following flash movies as an executable file\n"));

    Label1 = new QLabel(QStringLiteral("EXE File:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 120);

    EXEEdit = new QLineEdit(this);
    EXEEdit->setObjectName(QStringLiteral("EXEEdit"));
    EXEEdit->setGeometry(56, 120, 257, 21);

    SaveBtn = new QPushButton(QStringLiteral("Browse..."), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    SaveBtn->setGeometry(320, 120, 59, 25);

    ReleaseCheck = new QCheckBox(
        QStringLiteral("This executable file is allowed to release the flash movies"), this);
    ReleaseCheck->setObjectName(QStringLiteral("ReleaseCheck"));
    ReleaseCheck->setGeometry(8, 144, 305, 17);

    BuildBtn = new QPushButton(QStringLiteral("Build"), this);
    BuildBtn->setObjectName(QStringLiteral("BuildBtn"));
    BuildBtn->setGeometry(216, 168, 75, 25);
    BuildBtn->setDefault(true);

    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(304, 168, 75, 25);

    setTabOrder(FileMemo, EXEEdit);
    setTabOrder(EXEEdit, SaveBtn);
    setTabOrder(SaveBtn, ReleaseCheck);
    setTabOrder(ReleaseCheck, BuildBtn);
    setTabOrder(BuildBtn, CancelBtn);

    connect(SaveBtn, &QPushButton::clicked, this, &TCompileForm::SaveBtnClick);
    connect(BuildBtn, &QPushButton::clicked, this, &TCompileForm::BuildBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TCompileForm::CancelBtnClick);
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

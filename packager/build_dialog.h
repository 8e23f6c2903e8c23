// "Properties": the dialog in which the user names the package and sets its release option.
#pragma once

#include "platform/prompts.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace packager {

class TCompileForm : public QDialog {
    Q_OBJECT
  public:
    explicit TCompileForm(QWidget* parent = nullptr);

    // Exchanged with the Build command.
    QStringList FileList; // set before the dialog is shown
    QString FileName;     // set by Build
    bool ReleaseFlag = false;
    bool BuildFlag = false; // true only when Build accepted the input

    QPlainTextEdit* FileMemo;
    QLabel* Label1;
    QLineEdit* EXEEdit;
    QPushButton* SaveBtn;
    QCheckBox* ReleaseCheck;
    QPushButton* BuildBtn;
    QPushButton* CancelBtn;
    platform::FileDialogState SaveDlg;

  public slots:
    void SaveBtnClick();
    void BuildBtnClick();
    void CancelBtnClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Lays the controls out at their designed places and sizes, moving and widening them only
    // as far as the desktop's font needs to show their whole text.
    void fitToText();
    bool fitted_ = false; // the controls exist and have been laid out once
};

} // namespace packager

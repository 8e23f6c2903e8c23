// "About": the shared white header with the logo, the version line and the legal notice.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace platform {
class AboutHeaderPanel;
}

namespace packager {

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* parent = nullptr);

    platform::AboutHeaderPanel* mxFlatPanel1;
    QLabel* Label1;
    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;

  public slots:
    void mxFlatPanel1Click(); // the panel or its logo: the maker's home page

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace packager

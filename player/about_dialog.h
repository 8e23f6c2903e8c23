// The player's About box: the header panel with the logo, the version, a word about the
// package, and a link to the packager's page.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace platform {
class AboutHeaderPanel;
}

namespace player {

class TAboutForm : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutForm(QWidget* parent = nullptr);

    platform::AboutHeaderPanel* mxFlatPanel1;
    QLabel* Image1;
    QLabel* Label1; // the version
    QLabel* Label2; // about the package
    QLabel* Label3; // the link to the product page
    QPushButton* OKBtn;

  public slots:
    void mxFlatPanel1Click(); // the home page
    void Label3Click();       // the product page

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace player

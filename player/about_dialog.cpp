#include "player/about_dialog.h"

#include "platform/about_header.h"
#include "platform/desktop.h"
#include "platform/web_site.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace player {

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About"));
    setCursor(Qt::PointingHandCursor);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);

    mxFlatPanel1 = new platform::AboutHeaderPanel(this);
    mxFlatPanel1->setLogo(QPixmap(QStringLiteral(":/about/logo.jpg")));
    Image1 = mxFlatPanel1->logo();
    connect(mxFlatPanel1, &platform::AboutHeaderPanel::clicked, this,
            &TAboutForm::mxFlatPanel1Click);
    column->addWidget(mxFlatPanel1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->setSpacing(6);
    Label1 = new QLabel(tr("Zentrope Flash Player version 1.0.0"), this);
    Label2 = new QLabel(tr("This is an executable flash movies package built by Zentrope EXE "
                           "Packager. If you want to know more about Zentrope EXE Packager, "
                           "please visit ") +
                            QString::fromLatin1(platform::kMakerWebSite),
                        this);
    Label2->setWordWrap(true);
    Label3 = new QLabel(tr("Click here to visit Zentrope EXE Packager homepage"), this);
    Label3->setStyleSheet(QStringLiteral("color: blue;"));
    QFont underlined = Label3->font();
    underlined.setUnderline(true);
    Label3->setFont(underlined);
    Label3->installEventFilter(this);
    body->addWidget(Label1);
    body->addWidget(Label2);
    body->addWidget(Label3);
    column->addLayout(body);
    column->addStretch(1);

    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(OKBtn, 0, Qt::AlignHCenter);

    // The designed client area, 265 x 218, grown as far as the desktop's font needs to show the
    // whole text: wider for the lines that do not wrap, taller for the one that does.
    const int fitWidth = std::max(265, column->minimumSize().width());
    const int fitHeight =
        std::max(218, column->hasHeightForWidth() ? column->totalHeightForWidth(fitWidth)
                                                  : column->totalSizeHint().height());
    setFixedSize(fitWidth, fitHeight);

    if (parent) {
        // Centred on the player window.
        const QPoint centre = parent->frameGeometry().center();
        move(centre - QPoint(width() / 2, height() / 2));
    }
}

void TAboutForm::mxFlatPanel1Click() {
    platform::openUrl(platform::makerPage());
}

void TAboutForm::Label3Click() {
    platform::openUrl(platform::makerPage(QStringLiteral("/exepackager/")));
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
    // Only OK closes the box; Esc does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label3Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace player

#include "packager/about_dialog.h"

#include "packager/packager_resources.h"
#include "platform/about_header.h"
#include "platform/desktop.h"
#include "platform/web_site.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace packager {

namespace {

const char* const kLegalNotice =
    "Zentrope EXE Packager is copyrighted software of Zentrope. You may use it to build "
    "executable packages of Flash movies that you own or are entitled to distribute.\n\n"
    "The packages you build are yours; the player inside them may be handed on with them "
    "free of charge, but not sold on its own or changed.\n\n"
    "This software is provided \"as is\", without warranty of any kind. In no event shall the "
    "maker be liable for any damages arising from its use.";

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    initResources();
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(298, 265);
    setModal(true);

    mxFlatPanel1 = new platform::AboutHeaderPanel(this);
    mxFlatPanel1->setObjectName(QStringLiteral("mxFlatPanel1"));
    mxFlatPanel1->setGeometry(0, 0, width(), platform::AboutHeaderPanel::kHeight);
    mxFlatPanel1->setLogo(QPixmap(QStringLiteral(":/about/logo.jpg")));

    Label1 = new QLabel(QStringLiteral("Zentrope EXE Packager version 1.0.0"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 73, 282, 16);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 95, 282, 132);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);
    Memo1->setPlainText(QString::fromUtf8(kLegalNotice));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(112, 233, 75, 25);
    OKBtn->setDefault(true);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(mxFlatPanel1, &platform::AboutHeaderPanel::clicked, this,
            &TAboutForm::mxFlatPanel1Click);
}

void TAboutForm::mxFlatPanel1Click() {
    platform::openUrl(platform::makerPage());
}

void TAboutForm::keyPressEvent(QKeyEvent* event) {
    // Only OK closes the dialog.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace packager

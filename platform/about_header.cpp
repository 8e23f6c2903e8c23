#include "platform/about_header.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace platform {

AboutHeaderPanel::AboutHeaderPanel(QWidget* parent) : QFrame(parent), logo_(new QLabel(this)) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    const int margin = 1 + kInnerBorder; // the border line, then the inner border
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    logo_->setFixedWidth(kLogoWidth);
    logo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Clicks on the logo belong to the panel.
    logo_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(logo_);
    layout->addStretch(1);
}

void AboutHeaderPanel::setLogo(const QPixmap& logo) {
    logo_->setPixmap(logo);
}

QColor AboutHeaderPanel::borderColor() const {
    return hovered_ ? palette().color(QPalette::Highlight) : palette().color(QPalette::Dark);
}

void AboutHeaderPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void AboutHeaderPanel::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QFrame::enterEvent(event);
}

void AboutHeaderPanel::leaveEvent(QEvent* event) {
    hovered_ = false;
    pressed_ = false;
    update();
    QFrame::leaveEvent(event);
}

void AboutHeaderPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pressed_ = true;
    event->accept();
}

void AboutHeaderPanel::mouseReleaseEvent(QMouseEvent* event) {
    const bool wasPressed = pressed_;
    pressed_ = false;
    event->accept();
    if (wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace platform

/*
 * Keeps the View menu's checked and enabled flags in step with the calls it makes on the Flash
 * control, and holds the window bounds saved on entering full screen until leaving hands them
 * back.
 */
#include "player/view_commands.h"

namespace player {

void ViewCommands::showAll() {
    showAll_ = true;
    control_.Zoom(0);
    zoomOutEnabled_ = false;
}

void ViewCommands::zoomIn() {
    control_.Zoom(50);
    showAll_ = false;
    zoomOutEnabled_ = true;
}

void ViewCommands::zoomOut() {
    control_.Zoom(200);
}

void ViewCommands::low() {
    low_ = true;
    high_ = false;
    control_.setQuality(0);
}

void ViewCommands::high() {
    high_ = true;
    low_ = false;
    control_.setQuality(1);
}

void ViewCommands::enterFullScreen(const QRect& bounds) {
    fullScreen_ = true;
    savedBounds_ = bounds;
}

QRect ViewCommands::leaveFullScreen() {
    fullScreen_ = false;
    return savedBounds_;
}

// The window keeps its extra around the control: an 800x600 window around a 640x480 control has
// 160x120 extra, so a 550x400 movie needs 710x520.
QSize ViewCommands::originalSize(QSize window, QSize control, QSize movie) {
    const int dw = window.width() - control.width();
    const int dh = window.height() - control.height();
    return QSize(movie.width() + dw, movie.height() + dh);
}

} // namespace player

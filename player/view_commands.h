// The View menu's state and the control calls behind it. Full screen and window sizing need the
// window; their arithmetic lives here so it can be checked alone.
#pragma once

#include "flashcontrol/flash_control.h"

#include <QRect>
#include <QSize>

namespace player {

class ViewCommands {
  public:
    explicit ViewCommands(flashcontrol::FlashControl& control) : control_(control) {}

    void showAll();
    void zoomIn();
    void zoomOut();
    void low();
    void high();

    bool showAllChecked() const { return showAll_; }
    bool zoomOutEnabled() const { return zoomOutEnabled_; }
    bool lowChecked() const { return low_; }
    bool highChecked() const { return high_; }

    // Full screen toggles; the window does the showing and hiding.
    bool fullScreen() const { return fullScreen_; }
    void enterFullScreen(const QRect& bounds);
    QRect leaveFullScreen(); // the bounds to restore
    QRect savedBounds() const { return savedBounds_; }

    // The window size that shows a movie of `movie` pixels in a control that now has `control`
    // within a window of `window`: the window keeps its extra around the control.
    static QSize originalSize(QSize window, QSize control, QSize movie);

  private:
    flashcontrol::FlashControl& control_;
    bool showAll_ = false;
    bool zoomOutEnabled_ = true;
    bool low_ = false;
    bool high_ = false;
    bool fullScreen_ = false;
    QRect savedBounds_;
};

} // namespace player

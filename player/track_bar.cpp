/*
 * Tells program changes from user input by nesting depth: actions triggered inside event() are
 * tallied and answered with one changed() after the outermost event returns, moved or not, while a
 * value set outside any event emits changed() at once.
 */
#include "player/track_bar.h"

namespace player {

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    setRange(0, 100);
    connect(this, &QAbstractSlider::actionTriggered, this, [this] {
        if (depth_ > 0)
            ++userActions_;
    });
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        // A user's action reports once its event has been handled, changed or not.
        if (depth_ == 0)
            emit changed();
    });
}

void TrackBar::setMaxPosition(int maximum) {
    if (maximum < 0)
        return;
    setMaximum(maximum);
}

bool TrackBar::event(QEvent* e) {
    ++depth_;
    const bool handled = QSlider::event(e);
    --depth_;
    // Only the outermost return reports, so an event that triggers several actions yields a single
    // changed().
    if (depth_ == 0 && userActions_ > 0) {
        userActions_ = 0;
        emit changed();
    }
    return handled;
}

} // namespace player

#include "flashcontrol/frame_clock.h"

#include <algorithm>

namespace flashcontrol {

void FrameClock::start(qint64 now, qint64 interval) {
    start_ = now;
    interval_ = std::max<qint64>(1, interval);
    ticks_ = 0;
}

bool FrameClock::tick(qint64 now) {
    if (now - nextDue() > interval_) {
        start_ = now;
        ticks_ = 0;
        return false;
    }
    ++ticks_;
    return true;
}

FrameClock::Due FrameClock::take(qint64 now, int most) {
    Due due;
    const qint64 late = now - nextDue();
    const qint64 frames = late <= 0 ? 1 : 1 + late / interval_;
    if (frames > most) {
        due.play = std::max(1, most);
        due.lost = frames - due.play;
        start_ = now;
        ticks_ = 0;
        return due;
    }
    due.play = static_cast<int>(frames);
    ticks_ += frames;
    return due;
}

int FrameClock::waitMs(qint64 now) const {
    const qint64 wait = nextDue() - now;
    return static_cast<int>(std::max<qint64>(0, (wait + 999'999) / 1'000'000));
}

} // namespace flashcontrol

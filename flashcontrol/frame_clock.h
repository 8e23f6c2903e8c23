// When the next frame of a playing movie is due. Ticks are due at whole multiples of the frame
// interval from a start time, so the small lateness of each timer shot never adds up to drift.
// A tick later than a whole frame starts counting afresh from its own time instead of firing
// the missed frames back to back.
#pragma once

#include <QtGlobal>

namespace flashcontrol {

class FrameClock {
  public:
    // Times are nanoseconds of one steady clock.
    void start(qint64 now, qint64 interval);
    // A tick has fired at `now`: one frame moves on. Returns false when it came so late that
    // the clock started again from `now`.
    bool tick(qint64 now);
    // What a tick at `now` plays: every frame that has fallen due since the last one, at most
    // `most` of them; beyond that the clock starts again from `now` and the rest are lost.
    struct Due {
        int play = 1;    // frames to move on now
        qint64 lost = 0; // frames that fell due but are not played
    };
    Due take(qint64 now, int most);
    qint64 nextDue() const { return start_ + (ticks_ + 1) * interval_; }
    // Milliseconds from `now` until the next tick, rounded up so that no tick comes early.
    int waitMs(qint64 now) const;
    qint64 interval() const { return interval_; }

  private:
    qint64 start_ = 0;
    qint64 interval_ = 1;
    qint64 ticks_ = 0;
};

} // namespace flashcontrol

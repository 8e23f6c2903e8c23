/*
 * Keeps the movie control and the transport-button states in step. Each command first drives the
 * control, then records whether playback runs and which buttons should be enabled, and the window
 * copies states() into its actions. Back, Forward and slider moves play on only when playing_ was
 * set.
 */
#include "player/playback.h"

namespace player {

void Playback::started(int n, int count) {
    currentMovie_ = n;
    control_.Play();
    playing_ = true;
    states_.play = false;
    states_.pause = true;
    states_.stop = true;
    states_.previous = n > 0;
    states_.back = true;
    states_.forward = true;
    // With count 3, n = 2 is the last movie and disables Next, while n = 1 leaves it enabled.
    states_.next = n != count - 1;
}

void Playback::play() {
    control_.Play();
    playing_ = true;
    states_.play = false;
    states_.pause = true;
    states_.stop = true;
}

void Playback::pause() {
    control_.Stop();
    playing_ = false;
    states_.play = true;
    states_.pause = false;
    states_.stop = true;
}

void Playback::stop() {
    control_.Stop();
    // Unlike pause, stop also rewinds to frame 0.
    control_.setFrameNum(0);
    playing_ = false;
    states_.play = true;
    states_.pause = false;
    states_.stop = false;
}

void Playback::back() {
    control_.Back();
    if (playing_)
        control_.Play();
}

void Playback::forward() {
    control_.Forward();
    if (playing_)
        control_.Play();
}

void Playback::sliderMoved(int position) {
    control_.setFrameNum(position);
    if (playing_)
        control_.Play();
}

int Playback::previousMovie() const {
    return currentMovie_ > 0 ? currentMovie_ - 1 : -1;
}

int Playback::nextMovie(int count) const {
    return currentMovie_ < count - 1 ? currentMovie_ + 1 : -1;
}

} // namespace player

// Playback state of the player window: which movie is shown, whether it is meant to be
// playing, and the enabled states of the transport controls. The window calls these and
// mirrors the states into its actions.
#pragma once

#include "flashcontrol/flash_control.h"

namespace player {

struct TransportStates {
    bool play = true;
    bool pause = true;
    bool stop = true;
    bool previous = true;
    bool back = true;
    bool forward = true;
    bool next = true;
    bool operator==(const TransportStates&) const = default;
};

class Playback {
  public:
    explicit Playback(flashcontrol::FlashControl& control) : control_(control) {}

    int currentMovie() const { return currentMovie_; }
    bool playing() const { return playing_; }
    const TransportStates& states() const { return states_; }

    // The end of a movie selection: movie n of count is shown and plays.
    void started(int n, int count);

    void play();
    void pause();
    void stop();
    void back();
    void forward();
    // The slider moved to `position`: show that frame, playing on if playback runs.
    void sliderMoved(int position);

    // The movie Previous and Next go to, or -1 when there is none.
    int previousMovie() const;
    int nextMovie(int count) const;

  private:
    flashcontrol::FlashControl& control_;
    int currentMovie_ = 0;
    bool playing_ = false;
    TransportStates states_;
};

} // namespace player

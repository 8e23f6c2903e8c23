// The control's speakers: a thread of its own pulls the movie's mix and hands it to the
// desktop's audio server through Qt Multimedia, about a tenth of a second ahead. A machine
// without an audio device plays on at the same pace, silently, after one line on stderr.
// The window thread only swaps the source and reads the clock; it never waits on the device.
#pragma once

#include "engine/engine.h"

#include <QThread>

#include <atomic>
#include <memory>

namespace flashcontrol {

class AudioWorker;

class AudioOutput {
  public:
    AudioOutput();
    ~AudioOutput(); // waits for the audio thread to close the device
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The sound to play from now on (none: silence). Takes effect at the next pull.
    void setSource(std::shared_ptr<engine::AudioSource> source);
    // The frame of the current source that the listener hears now: frames rendered less those
    // the device still holds, moved on by the time since the last pull. 0 before the source
    // has begun to play.
    int64_t heard() const;
    // False while there is no audio device and the sound is made only to keep time.
    bool hasDevice() const;

    static constexpr int kBufferMs = 100;

    // A source and the number of the setSource call that gave it, swapped as one.
    struct Pending {
        std::shared_ptr<engine::AudioSource> source;
        int generation = 0;
    };
    // Shared with the worker on the audio thread.
    struct Clock {
        std::atomic<std::shared_ptr<const Pending>> pending{std::make_shared<const Pending>()};
        std::atomic<int> generation{0};   // of the latest setSource
        std::atomic<int> playing{-1};     // the generation the audio thread plays
        std::atomic<int64_t> rendered{0}; // frames of it rendered so far
        std::atomic<int64_t> pulledAt{0}; // steady-clock nanoseconds of the last pull
        std::atomic<int64_t> buffered{0}; // frames the device held after that pull
        std::atomic<bool> device{false};
    };

  private:
    Clock clock_;
    QThread thread_;
    AudioWorker* worker_ = nullptr; // lives on thread_, deleted there when it ends
};

} // namespace flashcontrol

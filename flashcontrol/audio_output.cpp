#include "flashcontrol/audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace flashcontrol {

namespace {

constexpr int kFrameBytes = 4; // two 16-bit samples
constexpr int kSilentStepMs = 10;

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sayNoDevice(const QString& why) {
    // Once a run, however many controls are made.
    static std::atomic<bool> said{false};
    if (said.exchange(true))
        return;
    std::fprintf(stderr, "%s: %s; playing without sound\n",
                 qPrintable(QCoreApplication::applicationName()), qPrintable(why));
}

// Renders the current source for whoever asks: the audio device, or the silent clock.
class Mixdown {
  public:
    explicit Mixdown(AudioOutput::Clock& clock) : clock_(clock) {}

    // Fills `frames` frames, switching first to a newly set source.
    void pull(int16_t* out, int frames) {
        const int gen = clock_.generation.load();
        if (gen != clock_.playing.load()) {
            source_ = clock_.pending.load();
            clock_.rendered.store(0);
            clock_.playing.store(gen);
        }
        if (source_)
            source_->render(out, frames);
        else
            std::fill(out, out + static_cast<ptrdiff_t>(frames) * 2, 0);
        clock_.rendered.fetch_add(frames);
    }

  private:
    AudioOutput::Clock& clock_;
    std::shared_ptr<engine::AudioSource> source_;
};

// What the device reads from: the mix, made as it is asked for.
class MixDevice : public QIODevice {
  public:
    MixDevice(Mixdown& mix, AudioOutput::Clock& clock) : mix_(mix), clock_(clock) {
        open(QIODevice::ReadOnly);
    }
    QAudioSink* sink = nullptr;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 16; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const int frames = static_cast<int>(std::min<qint64>(maxSize / kFrameBytes, 1 << 15));
        if (frames <= 0)
            return 0;
        mix_.pull(reinterpret_cast<int16_t*>(data), frames);
        // What this read puts in the device joins what it held already.
        const qint64 held = sink ? sink->bufferSize() - sink->bytesFree() : 0;
        clock_.buffered.store(std::max<qint64>(0, held) / kFrameBytes + frames);
        clock_.pulledAt.store(steadyNs());
        return static_cast<qint64>(frames) * kFrameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    Mixdown& mix_;
    AudioOutput::Clock& clock_;
};

} // namespace

// Everything here runs on the audio thread.
class AudioWorker : public QObject {
  public:
    explicit AudioWorker(AudioOutput::Clock& clock) : clock_(clock), mix_(clock) {}

    void start() {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        format.setSampleRate(engine::AudioSource::kRate);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isNull() || !device.isFormatSupported(format)) {
            startSilent(device.isNull() ? QStringLiteral("no audio device")
                                        : QStringLiteral("the audio device cannot play 44.1 kHz "
                                                         "stereo"));
            return;
        }
        sink_ = new QAudioSink(device, format, this);
        sink_->setBufferSize(engine::AudioSource::kRate * kFrameBytes * AudioOutput::kBufferMs /
                             1000);
        device_ = new MixDevice(mix_, clock_);
        device_->setParent(this);
        device_->sink = sink_;
        QObject::connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State s) {
            if (s == QAudio::StoppedState && sink_->error() != QAudio::NoError)
                startSilent(QStringLiteral("the audio device failed"));
        });
        sink_->start(device_);
        if (sink_->error() != QAudio::NoError) {
            startSilent(QStringLiteral("the audio device cannot be opened"));
            return;
        }
        clock_.device.store(true);
    }

    void stop() {
        if (sink_)
            sink_->stop();
        delete silent_;
        silent_ = nullptr;
    }

  private:
    // No device: the mix is made at the pace a device would take it, and thrown away, so
    // streams still lead their timelines and sounds still end when they should.
    void startSilent(const QString& why) {
        sayNoDevice(why);
        clock_.device.store(false);
        if (sink_) {
            sink_->disconnect(this);
            sink_->stop();
        }
        if (silent_)
            return;
        silent_ = new QTimer(this);
        silent_->setTimerType(Qt::PreciseTimer);
        silentStart_ = steadyNs();
        silentMade_ = 0;
        QObject::connect(silent_, &QTimer::timeout, this, [this] {
            const int64_t now = steadyNs();
            const int64_t due =
                (now - silentStart_) * engine::AudioSource::kRate / 1'000'000'000 - silentMade_;
            // After a stall (a suspended machine) the clock starts afresh rather than racing.
            const int64_t step = std::min<int64_t>(due, engine::AudioSource::kRate / 10);
            if (due > engine::AudioSource::kRate) {
                silentStart_ = now;
                silentMade_ = 0;
            }
            if (step <= 0)
                return;
            scratch_.resize(static_cast<size_t>(step) * 2);
            mix_.pull(scratch_.data(), static_cast<int>(step));
            silentMade_ += step;
            clock_.buffered.store(0);
            clock_.pulledAt.store(now);
        });
        silent_->start(kSilentStepMs);
    }

    AudioOutput::Clock& clock_;
    Mixdown mix_;
    QAudioSink* sink_ = nullptr;
    MixDevice* device_ = nullptr;
    QTimer* silent_ = nullptr;
    int64_t silentStart_ = 0;
    int64_t silentMade_ = 0;
    std::vector<int16_t> scratch_;
};

AudioOutput::AudioOutput() {
    thread_.setObjectName(QStringLiteral("audio"));
    worker_ = new AudioWorker(clock_);
    worker_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->start(); }, Qt::QueuedConnection);
}

AudioOutput::~AudioOutput() {
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->stop(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void AudioOutput::setSource(std::shared_ptr<engine::AudioSource> source) {
    clock_.pending.store(std::move(source));
    clock_.generation.fetch_add(1);
}

int64_t AudioOutput::heard() const {
    if (clock_.playing.load() != clock_.generation.load())
        return 0;
    const int64_t rendered = clock_.rendered.load();
    const int64_t buffered = clock_.buffered.load();
    const int64_t since = steadyNs() - clock_.pulledAt.load();
    const int64_t moved = std::max<int64_t>(0, since) * engine::AudioSource::kRate / 1'000'000'000;
    // Never behind what was made less what the device held; never ahead of what has been
    // made, except by the silent clock's step, which makes its sound after the time it stands
    // for.
    const int64_t ahead =
        clock_.device.load() ? 0 : engine::AudioSource::kRate * kSilentStepMs / 500;
    return std::clamp<int64_t>(rendered - buffered + moved, 0,
                               std::max<int64_t>(0, rendered + ahead));
}

bool AudioOutput::hasDevice() const {
    return clock_.device.load();
}

} // namespace flashcontrol

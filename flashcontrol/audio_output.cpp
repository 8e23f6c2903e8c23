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
#include <mutex>
#include <vector>

namespace flashcontrol {

namespace {

constexpr int kFrameBytes = 4; // two 16-bit samples
constexpr int kFeedStepMs = 5; // how often the device's buffer is topped up
// Without a device, while nothing sounds, the silent clock wakes this seldom: a still movie
// should cost next to nothing.
constexpr int kQuietStepMs = 40;
// A device that takes no sound for this long has stopped. Servers take a moment to start a
// sink that was idle (two seconds for PulseAudio's null sink); this is well beyond that.
constexpr int64_t kStalledNs = 4'000'000'000;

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

// Qt's sound server client reports a missing server in words of its own; the line above says
// it for us, so those words are passed over and every other message goes where it went.
QtMessageHandler previousHandler = nullptr;

void quietServerMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("PulseAudioService:")))
        return;
    if (previousHandler)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

void installQuietServerMessages() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(quietServerMessages); });
}

// Renders the current source for whoever asks: the audio device, or the silent clock.
class Mixdown {
  public:
    explicit Mixdown(AudioOutput::Clock& clock) : clock_(clock) {}

    // Fills `frames` frames, switching first to a newly set source.
    void pull(int16_t* out, int frames) {
        const auto pending = clock_.pending.load();
        if (pending->generation != clock_.playing.load()) {
            source_ = pending->source;
            clock_.rendered.store(0);
            clock_.playing.store(pending->generation);
        }
        if (source_)
            source_->render(out, frames);
        else
            std::fill(out, out + static_cast<ptrdiff_t>(frames) * 2, 0);
        clock_.rendered.fetch_add(frames);
    }

    // The source is let go here, on the audio thread, not wherever the control is destroyed.
    void release() { source_.reset(); }

  private:
    AudioOutput::Clock& clock_;
    std::shared_ptr<engine::AudioSource> source_;
};

} // namespace

// Everything here runs on the audio thread. The mix is written to the device as room opens in
// its buffer, a few milliseconds at a time: the buffer stays full (the server starts playing
// only once it is) and the clock knows exactly what the device holds.
class AudioWorker : public QObject {
  public:
    explicit AudioWorker(AudioOutput::Clock& clock) : clock_(clock), mix_(clock) {}

    ~AudioWorker() override {
        if (sink_) {
            sink_->disconnect(this);
            sink_->stop();
        }
        mix_.release();
    }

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
        QObject::connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State s) {
            if (s == QAudio::StoppedState && sink_->error() != QAudio::NoError)
                startSilent(QStringLiteral("the audio device failed"));
        });
        device_ = sink_->start();
        if (!device_ || sink_->error() != QAudio::NoError ||
            sink_->state() == QAudio::StoppedState) {
            startSilent(QStringLiteral("the audio device cannot be opened"));
            return;
        }
        clock_.device.store(true);
        lastTaken_ = steadyNs();
        feeder_ = new QTimer(this);
        feeder_->setTimerType(Qt::PreciseTimer);
        QObject::connect(feeder_, &QTimer::timeout, this, [this] { feed(); });
        feeder_->start(kFeedStepMs);
        feed();
    }

  private:
    void feed() {
        if (!device_ || silent_)
            return;
        const qint64 room = std::min<qint64>(sink_->bytesFree(), sink_->bufferSize());
        const int frames = static_cast<int>(std::max<qint64>(0, room) / kFrameBytes);
        const int64_t now = steadyNs();
        if (frames > 0) {
            lastTaken_ = now;
        } else if (now - lastTaken_ > kStalledNs) {
            // A server that takes nothing more would hold streams and their timelines still.
            startSilent(QStringLiteral("the audio device stopped playing"));
            return;
        }
        if (frames > 0) {
            scratch_.resize(static_cast<size_t>(frames) * 2);
            mix_.pull(scratch_.data(), frames);
            device_->write(reinterpret_cast<const char*>(scratch_.data()),
                           static_cast<qint64>(frames) * kFrameBytes);
        }
        const qint64 held = sink_->bufferSize() - sink_->bytesFree();
        clock_.buffered.store(std::max<qint64>(0, held) / kFrameBytes);
        clock_.pulledAt.store(steadyNs());
    }

    // No device: the mix is made at the pace a device would take it, and thrown away, so
    // streams still lead their timelines and sounds still end when they should.
    void startSilent(const QString& why) {
        sayNoDevice(why);
        clock_.device.store(false);
        if (feeder_)
            feeder_->stop();
        device_ = nullptr;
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
        QObject::connect(silent_, &QTimer::timeout, this, [this] { makeSilently(); });
        silent_->start(kFeedStepMs);
    }

    void makeSilently() {
        const int64_t now = steadyNs();
        int64_t due =
            (now - silentStart_) * engine::AudioSource::kRate / 1'000'000'000 - silentMade_;
        // After a stall (a suspended machine) the clock starts afresh rather than racing.
        if (due > engine::AudioSource::kRate) {
            silentStart_ = now;
            silentMade_ = 0;
            due = 0;
        }
        const int64_t step = std::min<int64_t>(due, engine::AudioSource::kRate / 10);
        if (step <= 0)
            return;
        scratch_.resize(static_cast<size_t>(step) * 2);
        mix_.pull(scratch_.data(), static_cast<int>(step));
        silentMade_ += step;
        const bool quiet =
            std::all_of(scratch_.begin(), scratch_.end(), [](int16_t v) { return v == 0; });
        const int interval = quiet ? kQuietStepMs : kFeedStepMs;
        if (silent_->interval() != interval)
            silent_->setInterval(interval);
        clock_.buffered.store(0);
        clock_.pulledAt.store(now);
    }

    AudioOutput::Clock& clock_;
    Mixdown mix_;
    QAudioSink* sink_ = nullptr;
    QIODevice* device_ = nullptr; // the sink's, written to
    QTimer* feeder_ = nullptr;
    int64_t lastTaken_ = 0; // when the device last had room
    QTimer* silent_ = nullptr;
    int64_t silentStart_ = 0;
    int64_t silentMade_ = 0;
    std::vector<int16_t> scratch_;
};

AudioOutput::AudioOutput() {
    installQuietServerMessages();
    thread_.setObjectName(QStringLiteral("audio"));
    worker_ = new AudioWorker(clock_);
    worker_->moveToThread(&thread_);
    // Deferred deletions still run on the thread after its loop has ended: the worker closes
    // the device there.
    QObject::connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start(QThread::HighPriority);
    // Finding the device may take the audio server a while; the window thread does not wait.
    QMetaObject::invokeMethod(
        worker_, [w = worker_] { w->start(); }, Qt::QueuedConnection);
}

AudioOutput::~AudioOutput() {
    thread_.quit();
    thread_.wait();
}

void AudioOutput::setSource(std::shared_ptr<engine::AudioSource> source) {
    const int generation = clock_.generation.load() + 1;
    clock_.pending.store(std::make_shared<const Pending>(Pending{std::move(source), generation}));
    clock_.generation.store(generation);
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
    const int64_t ahead = clock_.device.load() ? 0 : engine::AudioSource::kRate * kFeedStepMs / 500;
    return std::clamp<int64_t>(rendered - buffered + moved, 0,
                               std::max<int64_t>(0, rendered + ahead));
}

bool AudioOutput::hasDevice() const {
    return clock_.device.load();
}

} // namespace flashcontrol

// A stand-in for the movie control that records every call and keeps a simple model of
// playback, for window tests that check what a command asks of the control.
#pragma once

#include "flashcontrol/flash_control.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace flashcontrol {

class FakeFlashControl : public FlashControl {
  public:
    explicit FakeFlashControl(QWidget* parent = nullptr);
    ~FakeFlashControl() override;

    QString Movie() const override;
    void setMovie(const QString& path) override;
    int Quality() const override;
    void setQuality(int quality) override;
    bool Loop() const override;
    void setLoop(bool loop) override;
    int FrameNum() const override;
    void setFrameNum(int frame) override;
    int ScaleMode() const override;
    void setScaleMode(int mode) override;
    int BackgroundColor() const override;
    void setBackgroundColor(int rgb) override;
    int TotalFrames() const override;

    void Zoom(int factor) override;
    void Play() override;
    void Stop() override;
    void Back() override;
    void Forward() override;
    void GotoFrame(int frame) override;
    int CurrentFrame() const override;

    QWidget* widget() override { return widget_; }
    QImage currentPicture() const override;

    // Recorded calls, one entry each: "setMovie(/tmp/a.swf)", "Play", "Zoom(50)",
    // "setFrameNum(3)". Reads of properties are not recorded.
    QStringList calls;
    void clearCalls() { calls.clear(); }
    qsizetype count(const QString& call) const { return calls.count(call); }

    // The frame count a loaded file reports; by default 0 for an empty or missing file and
    // 10 otherwise.
    std::function<int(const QString& path)> framesOf;

    // Makes the named call ("Play", "setMovie", ...) fail with `message` until cleared.
    void failCall(const QString& name, const QString& message) { failures_[name] = message; }
    void clearFailures() { failures_.clear(); }

    // The movie clock: one frame on when playing, looping or halting at the end.
    void advance(int frames = 1);

    bool playing() const { return playing_; }
    double zoom() const { return zoom_; }

  private:
    void record(const QString& name, const QString& call);

    QPointer<QWidget> widget_;
    QString movie_;
    int quality_ = 1;
    bool loop_ = true;
    int frame_ = 0;
    int total_ = 0;
    int scaleMode_ = 0;
    int background_ = -1;
    bool playing_ = false;
    double zoom_ = 1.0;
    QHash<QString, QString> failures_;
};

} // namespace flashcontrol

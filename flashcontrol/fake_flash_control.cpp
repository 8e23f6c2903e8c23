#include "flashcontrol/fake_flash_control.h"

#include <QFileInfo>

#include <algorithm>

namespace flashcontrol {

FakeFlashControl::FakeFlashControl(QWidget* parent) : widget_(new QWidget(parent)) {
    framesOf = [](const QString& path) {
        const QFileInfo info(path);
        return info.exists() && info.size() > 0 ? 10 : 0;
    };
}

FakeFlashControl::~FakeFlashControl() {
    delete widget_.data();
}

void FakeFlashControl::record(const QString& name, const QString& call) {
    calls << call;
    const auto failure = failures_.constFind(name);
    if (failure != failures_.constEnd())
        throw FlashControlError(failure->toStdString());
}

QString FakeFlashControl::Movie() const {
    return movie_;
}

void FakeFlashControl::setMovie(const QString& path) {
    record(QStringLiteral("setMovie"), QStringLiteral("setMovie(%1)").arg(path));
    movie_ = path;
    total_ = std::max(0, framesOf(path));
    frame_ = 0;
    zoom_ = 1.0;
    playing_ = total_ > 0;
}

int FakeFlashControl::Quality() const {
    return quality_;
}

void FakeFlashControl::setQuality(int quality) {
    record(QStringLiteral("setQuality"), QStringLiteral("setQuality(%1)").arg(quality));
    quality_ = quality;
}

bool FakeFlashControl::Loop() const {
    return loop_;
}

void FakeFlashControl::setLoop(bool loop) {
    record(
        QStringLiteral("setLoop"),
        QStringLiteral("setLoop(%1)").arg(loop ? QStringLiteral("true") : QStringLiteral("false")));
    loop_ = loop;
}

int FakeFlashControl::FrameNum() const {
    return frame_;
}

void FakeFlashControl::setFrameNum(int frame) {
    record(QStringLiteral("setFrameNum"), QStringLiteral("setFrameNum(%1)").arg(frame));
    frame_ = std::clamp(frame, 0, std::max(0, total_ - 1));
    playing_ = false;
}

int FakeFlashControl::ScaleMode() const {
    return scaleMode_;
}

void FakeFlashControl::setScaleMode(int mode) {
    record(QStringLiteral("setScaleMode"), QStringLiteral("setScaleMode(%1)").arg(mode));
    scaleMode_ = mode;
}

int FakeFlashControl::BackgroundColor() const {
    return background_;
}

void FakeFlashControl::setBackgroundColor(int rgb) {
    record(QStringLiteral("setBackgroundColor"), QStringLiteral("setBackgroundColor(%1)").arg(rgb));
    background_ = rgb;
}

int FakeFlashControl::TotalFrames() const {
    return total_;
}

void FakeFlashControl::Zoom(int factor) {
    record(QStringLiteral("Zoom"), QStringLiteral("Zoom(%1)").arg(factor));
    zoom_ = factor == 0 ? 1.0 : zoom_ * factor / 100.0;
}

void FakeFlashControl::Play() {
    record(QStringLiteral("Play"), QStringLiteral("Play"));
    playing_ = total_ > 0;
}

void FakeFlashControl::Stop() {
    record(QStringLiteral("Stop"), QStringLiteral("Stop"));
    playing_ = false;
}

void FakeFlashControl::Back() {
    record(QStringLiteral("Back"), QStringLiteral("Back"));
    frame_ = std::max(0, frame_ - 1);
    playing_ = false;
}

void FakeFlashControl::Forward() {
    record(QStringLiteral("Forward"), QStringLiteral("Forward"));
    frame_ = std::min(std::max(0, total_ - 1), frame_ + 1);
    playing_ = false;
}

void FakeFlashControl::GotoFrame(int frame) {
    record(QStringLiteral("GotoFrame"), QStringLiteral("GotoFrame(%1)").arg(frame));
    frame_ = std::clamp(frame, 0, std::max(0, total_ - 1));
    playing_ = false;
}

int FakeFlashControl::CurrentFrame() const {
    return frame_;
}

QImage FakeFlashControl::currentPicture() const {
    return widget_ ? widget_->grab().toImage() : QImage();
}

void FakeFlashControl::advance(int frames) {
    for (int i = 0; i < frames && playing_; ++i) {
        if (frame_ + 1 < total_)
            ++frame_;
        else if (loop_)
            frame_ = 0;
        else
            playing_ = false;
    }
}

} // namespace flashcontrol

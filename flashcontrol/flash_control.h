// The movie control both programs speak: the properties and methods of the embedded movie
// control, under their given names. The programs never reach past it into the engine.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace flashcontrol {

// A failed call. what() is the control's description, shown by the caller's error box.
class FlashControlError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class FlashControl {
  public:
    virtual ~FlashControl() = default;

    // Properties.
    virtual QString Movie() const = 0;
    virtual void setMovie(const QString& path) = 0; // load and show that file
    virtual int Quality() const = 0;                // 0 low, 1 high
    virtual void setQuality(int quality) = 0;
    virtual bool Loop() const = 0;
    virtual void setLoop(bool loop) = 0;
    virtual int FrameNum() const = 0;
    virtual void setFrameNum(int frame) = 0; // show that frame; does not start playback
    virtual int ScaleMode() const = 0;       // 0 ShowAll, 1 NoBorder, 2 ExactFit, 3 NoScale
    virtual void setScaleMode(int mode) = 0;
    virtual int BackgroundColor() const = 0; // 0xRRGGBB, or -1 for the movie's own
    virtual void setBackgroundColor(int rgb) = 0;
    virtual int TotalFrames() const = 0;

    // Methods.
    virtual void Zoom(int factor) = 0; // 0 whole movie, 50 zoom in by two, 200 zoom out by two
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Back() = 0;
    virtual void Forward() = 0;
    virtual void GotoFrame(int frame) = 0;
    virtual int CurrentFrame() const = 0;

    // The widget that shows the movie, and the picture it shows now.
    virtual QWidget* widget() = 0;
    virtual QImage currentPicture() const = 0;

    // Events.

    // A movie's fscommand (command and its argument, as the movie gave them), for the host.
    std::function<void(const QString& command, const QString& args)> OnFSCommand;
};

// The control that draws with our engine. Throws FlashControlError when it cannot be created.
std::unique_ptr<FlashControl> createFlashControl(QWidget* parent);

// True when the engine can load and draw a movie here: the control can then be created.
bool engineAvailable();

} // namespace flashcontrol

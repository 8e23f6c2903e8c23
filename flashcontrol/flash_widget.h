// The movie control drawn by our engine: a widget that loads a movie file, plays it at the
// movie's frame rate and paints its frames into its whole area.
#pragma once

#include "flashcontrol/audio_output.h"
#include "flashcontrol/flash_control.h"
#include "flashcontrol/frame_clock.h"

#include "engine/engine.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

class QAction;
class QMenu;

namespace flashcontrol {

class FlashWidget : public QWidget, public FlashControl {
    Q_OBJECT
  public:
    explicit FlashWidget(QWidget* parent = nullptr);
    ~FlashWidget() override;

    QString Movie() const override { return path_; }
    void setMovie(const QString& path) override;
    int Quality() const override { return quality_; }
    void setQuality(int quality) override;
    bool Loop() const override { return loop_; }
    void setLoop(bool loop) override;
    int FrameNum() const override { return CurrentFrame(); }
    void setFrameNum(int frame) override;
    int ScaleMode() const override { return scaleMode_; }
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

    QWidget* widget() override { return this; }
    QImage currentPicture() const override;

    // Beyond the shared interface.
    bool hasMovie() const { return player_ != nullptr; }
    bool isPlaying() const;
    double zoom() const { return view_.zoom; } // share of the movie shown; 1 is all of it
    double frameRate() const { return frameRate_; }
    QMenu* contextMenu() const { return menu_; }
    qint64 paintCount() const { return paints_; }   // frames drawn on screen so far
    qint64 frameCount() const { return advances_; } // timeline frames moved on so far
    qint64 drawCount() const { return draws_; }     // frames drawn into the kept picture
    // Timeline frames that played without being drawn, because drawing fell behind.
    qint64 droppedFrames() const { return dropped_; }
    const AudioOutput* audioOutput() const { return audio_.get(); }
    bool isSoundPaused() const { return player_ && player_->soundPaused(); }

  signals:
    void painted(); // a frame has been drawn on screen
    // The movie's fscommand (quit, fullscreen, allowscale, showmenu, trapallkeys, ...): the
    // window that shows the control acts on it.
    void movieCommand(const QString& command, const QString& args);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Input for the movie (flash_widget_input.cpp): the pointer and keys go to the engine in
    // stage pixels and its own key codes; the window's shortcuts keep their keys.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override; // Tab belongs to the movie

  public:
    // The stage pixel under a point of the widget, as the current view shows the movie.
    QPointF stagePoint(QPointF widgetPoint) const;
    // The movie's key code for a key event (0: a key the movie does not know).
    static int movieKeyCode(const QKeyEvent& event);

  private:
    void afterInput(); // shows what the input changed, with the pointer the movie wants
    void tick();
    void startClock();
    void scheduleNextTick();
    void updateMenu();
    QColor fillColor() const;
    // Draws what changed since the kept picture was drawn into it, and has that much shown.
    void refresh();
    QRegion redraw(); // the drawing itself: returns the area drawn

    QString path_;
    std::shared_ptr<const engine::Movie> movie_;
    // Where the movie's scripts speak to the program: pages open through the desktop.
    class MovieOutput : public engine::ScriptOutput {
      public:
        explicit MovieOutput(FlashWidget* w) : w_(w) {}
        void trace(const QString&) override {}
        void fsCommand(const QString& command, const QString& args) override;
        void openUrl(const QString& url, const QString& window) override;

      private:
        FlashWidget* w_;
    };
    MovieOutput output_{this};
    std::unique_ptr<engine::Player> player_;
    engine::ViewOptions view_;
    int quality_ = 1;
    int scaleMode_ = 0;
    int background_ = -1;
    bool loop_ = true;
    double frameRate_ = 12;

    QTimer timer_;
    QElapsedTimer clock_;
    FrameClock frames_;

    std::unique_ptr<AudioOutput> audio_; // made with the first movie
    qint64 paints_ = 0;
    qint64 advances_ = 0;
    qint64 draws_ = 0;
    qint64 dropped_ = 0;
    // The picture last drawn, kept so that a frame that changed little is drawn only where
    // it changed, and one that did not change is not drawn at all.
    QImage kept_;
    bool keptStale_ = true; // must be drawn whole before it is shown
    QMenu* menu_;
    QAction* playAction_;
    QAction* loopAction_;
    QAction* lowAction_;
    QAction* highAction_;
    QList<QAction*> movieActions_; // need a movie to do anything
};

} // namespace flashcontrol

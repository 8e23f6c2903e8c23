#include "flashcontrol/flash_widget.h"

#include "platform/desktop.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace flashcontrol {

namespace {

// Zoom stays within these shares of the movie, so repeated zooming cannot degenerate.
constexpr double kMinZoom = 1.0 / 1024;
constexpr double kMaxZoom = 1024;
constexpr double kMinFrameRate = 0.01;
constexpr double kMaxFrameRate = 120;
// A tick moves on at most this many frames (or a quarter second of them): a machine far behind
// shows fewer pictures but stays responsive.
constexpr int kMaxCatchUp = 8;

engine::ScaleMode toEngineScale(int mode) {
    switch (mode) {
    case 1:
        return engine::ScaleMode::NoBorder;
    case 2:
        return engine::ScaleMode::ExactFit;
    case 3:
        return engine::ScaleMode::NoScale;
    default:
        return engine::ScaleMode::ShowAll;
    }
}

} // namespace

FlashWidget::FlashWidget(QWidget* parent) : QWidget(parent), menu_(new QMenu(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // the movie sees the pointer move with no button held
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &FlashWidget::tick);

    auto* zoomIn = menu_->addAction(tr("Zoom In"), this, [this] { Zoom(50); });
    auto* zoomOut = menu_->addAction(tr("Zoom Out"), this, [this] { Zoom(200); });
    auto* showAll = menu_->addAction(tr("Show All"), this, [this] { Zoom(0); });
    menu_->addSeparator();
    QMenu* quality = menu_->addMenu(tr("Quality"));
    auto* qualityGroup = new QActionGroup(menu_);
    lowAction_ = quality->addAction(tr("Low"), this, [this] { setQuality(0); });
    highAction_ = quality->addAction(tr("High"), this, [this] { setQuality(1); });
    for (QAction* a : {lowAction_, highAction_}) {
        a->setCheckable(true);
        qualityGroup->addAction(a);
    }
    menu_->addSeparator();
    playAction_ = menu_->addAction(tr("Play"), this, [this] {
        if (isPlaying())
            Stop();
        else
            Play();
    });
    playAction_->setCheckable(true);
    loopAction_ = menu_->addAction(tr("Loop"), this, [this] { setLoop(!loop_); });
    loopAction_->setCheckable(true);
    menu_->addSeparator();
    auto* rewind = menu_->addAction(tr("Rewind"), this, [this] {
        Stop();
        GotoFrame(0);
    });
    auto* forward = menu_->addAction(tr("Forward"), this, [this] { Forward(); });
    auto* back = menu_->addAction(tr("Back"), this, [this] { Back(); });
    movieActions_ = {zoomIn, zoomOut, showAll, playAction_, loopAction_, rewind, forward, back};
    connect(menu_, &QMenu::aboutToShow, this, &FlashWidget::updateMenu);
    updateMenu();
}

FlashWidget::~FlashWidget() = default;

void FlashWidget::MovieOutput::fsCommand(const QString& command, const QString& args) {
    emit w_->movieCommand(command, args);
    if (w_->OnFSCommand)
        w_->OnFSCommand(command, args);
}

void FlashWidget::MovieOutput::openUrl(const QString& url, const QString& window) {
    (void)window;
    platform::openUrl(QUrl(url));
}

void FlashWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (player_)
        player_->setViewSize(size());
}

void FlashWidget::setMovie(const QString& path) {
    timer_.stop();
    if (audio_)
        audio_->setSource(nullptr);
    player_.reset();
    movie_.reset();
    path_ = path;
    view_.zoom = 1.0;
    keptStale_ = true;
    try {
        // Read afresh every time: the same path may hold other contents than before.
        movie_ = engine::Movie::fromFile(path);
        // The movie loads what lies beside it and keeps its shared objects in a folder of
        // the program's own and the movie's name.
        engine::ScriptSetup setup;
        setup.output = &output_;
        setup.baseDir = QFileInfo(path).absolutePath();
        setup.storageDir = engine::sharedObjectFolder(
            QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + u'_' +
            QFileInfo(path).fileName());
        player_ = std::make_unique<engine::Player>(movie_, false, setup);
        player_->setViewSize(size());
        player_->setLoop(loop_);
        player_->play();
        if (!audio_)
            audio_ = std::make_unique<AudioOutput>();
        audio_->setSource(player_->audio());
        const double rate = movie_->info().frameRate;
        frameRate_ =
            std::isfinite(rate) && rate >= kMinFrameRate ? std::min(rate, kMaxFrameRate) : 12.0;
        startClock();
    } catch (...) {
        // An empty or unreadable file shows an empty control, as the blank movie should.
        player_.reset();
        movie_.reset();
    }
    updateMenu();
    refresh();
}

void FlashWidget::setQuality(int quality) {
    if (quality < 0 || quality > 3)
        throw FlashControlError("Invalid quality");
    quality_ = quality;
    // 2 and 3 are the automatic variants of low and high.
    view_.quality = (quality == 0 || quality == 2) ? engine::Quality::Low : engine::Quality::High;
    refresh();
}

void FlashWidget::setLoop(bool loop) {
    loop_ = loop;
    if (player_)
        player_->setLoop(loop);
}

void FlashWidget::setFrameNum(int frame) {
    GotoFrame(frame);
}

void FlashWidget::setScaleMode(int mode) {
    if (mode < 0 || mode > 3)
        throw FlashControlError("Invalid scale mode");
    scaleMode_ = mode;
    view_.scaleMode = toEngineScale(mode);
    refresh();
}

int FlashWidget::BackgroundColor() const {
    if (background_ >= 0)
        return background_;
    if (movie_)
        return static_cast<int>(movie_->backgroundColor().rgb() & 0xFFFFFF);
    return -1;
}

void FlashWidget::setBackgroundColor(int rgb) {
    background_ = rgb < 0 ? -1 : (rgb & 0xFFFFFF);
    if (background_ < 0)
        view_.background.reset();
    else
        view_.background = QColor::fromRgb(static_cast<QRgb>(background_));
    refresh();
}

int FlashWidget::TotalFrames() const {
    return player_ ? player_->totalFrames() : 0;
}

void FlashWidget::Zoom(int factor) {
    if (factor < 0)
        throw FlashControlError("Invalid zoom factor");
    if (factor == 0)
        view_.zoom = 1.0;
    else
        view_.zoom = std::clamp(view_.zoom * factor / 100.0, kMinZoom, kMaxZoom);
    refresh();
}

void FlashWidget::Play() {
    if (!player_)
        return;
    player_->setSoundPaused(false);
    player_->play();
    player_->syncSound();
    if (!timer_.isActive())
        startClock();
}

void FlashWidget::Stop() {
    if (!player_)
        return;
    // The viewer's pause holds the sound with the pictures; a seek afterwards silences it.
    player_->stop();
    player_->setSoundPaused(true);
    player_->syncSound();
    refresh();
}

void FlashWidget::Back() {
    if (!player_)
        return;
    player_->back();
    player_->syncSound();
    refresh();
}

void FlashWidget::Forward() {
    if (!player_)
        return;
    player_->forward();
    player_->syncSound();
    refresh();
}

void FlashWidget::GotoFrame(int frame) {
    if (!player_)
        return;
    // Showing a frame halts there; the caller decides whether to play on.
    player_->stop();
    // The frame already shown stays as it is: its sprites are not restarted. The player's
    // slider sets the frame being shown several times a second.
    const int target = std::clamp(frame, 0, std::max(0, player_->totalFrames() - 1));
    if (target != player_->currentFrame())
        player_->gotoFrame(target);
    else if (player_->soundPaused())
        // From a pause, going to the frame shown starts over (Stop goes to frame 0 however
        // far the movie has come); while playing, the slider landing where it is changes nothing.
        player_->seekInPlace();
    player_->syncSound();
    refresh();
}

int FlashWidget::CurrentFrame() const {
    return player_ ? player_->currentFrame() : 0;
}

bool FlashWidget::isPlaying() const {
    return player_ && player_->isPlaying();
}

QColor FlashWidget::fillColor() const {
    if (view_.background)
        return *view_.background;
    if (movie_)
        return movie_->backgroundColor();
    return Qt::white;
}

QImage FlashWidget::currentPicture() const {
    if (width() <= 0 || height() <= 0)
        return QImage();
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), fillColor());
    if (player_)
        player_->render(painter, image.rect(), view_);
    return image;
}

void FlashWidget::refresh() {
    const QRegion drawn = redraw();
    if (!drawn.isEmpty())
        update(drawn);
}

QRegion FlashWidget::redraw() {
    if (!isVisible() || width() <= 0 || height() <= 0)
        return QRegion(); // shown again, it is brought up to date then
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (kept_.size() != pixels || kept_.devicePixelRatio() != ratio) {
        kept_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        kept_.setDevicePixelRatio(ratio);
        keptStale_ = true;
    }
    QRegion area = player_ ? player_->takeChangedArea(rect(), view_) : QRegion();
    if (keptStale_)
        area = QRegion(rect());
    if (area.isEmpty())
        return area;
    {
        QPainter painter(&kept_);
        if (area != QRegion(rect()))
            painter.setClipRegion(area);
        painter.fillRect(rect(), fillColor());
        if (player_)
            player_->render(painter, rect(), view_);
    }
    keptStale_ = false;
    ++draws_;
    return area;
}

void FlashWidget::paintEvent(QPaintEvent* event) {
    // A resize, or a widget shown again, may find the kept picture out of date.
    const QRegion rest = redraw() - event->region();
    if (!rest.isEmpty())
        update(rest);
    QPainter painter(this);
    if (kept_.isNull()) {
        painter.fillRect(rect(), fillColor());
    } else {
        const QRect r = event->rect();
        const qreal ratio = kept_.devicePixelRatio();
        // The kept picture is opaque everywhere (the background fills it first): copied, not
        // blended.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(
            r, kept_, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    ++paints_;
    emit painted();
}

void FlashWidget::contextMenuEvent(QContextMenuEvent* event) {
    // popup, not exec: the menu must not run an event loop of its own inside a handler.
    menu_->popup(event->globalPos());
    event->accept();
}

void FlashWidget::updateMenu() {
    const bool loaded = player_ != nullptr;
    for (QAction* a : movieActions_)
        a->setEnabled(loaded);
    playAction_->setChecked(isPlaying());
    loopAction_->setChecked(loop_);
    lowAction_->setChecked(view_.quality == engine::Quality::Low);
    highAction_->setChecked(view_.quality == engine::Quality::High);
}

void FlashWidget::startClock() {
    clock_.start();
    frames_.start(0, static_cast<qint64>(1e9 / frameRate_));
    scheduleNextTick();
}

void FlashWidget::scheduleNextTick() {
    timer_.start(frames_.waitMs(clock_.nsecsElapsed()));
}

void FlashWidget::tick() {
    if (!player_)
        return;
    const qint64 now = clock_.nsecsElapsed();
    player_->syncSound();
    if (auto lead = player_->soundLead(audio_ ? audio_->heard() : 0)) {
        // The stream leads: the timeline catches up with the sound heard, frame by frame,
        // and the picture is drawn once. When it is ahead it waits.
        const int n = std::min(lead->framesBehind, kMaxCatchUp);
        for (int i = 0; i < n; ++i) {
            player_->advance();
            ++advances_;
        }
        if (n > 0)
            refresh();
        // The next tick comes when the next frame is due by the sound; the frame clock starts
        // afresh from here for when the stream ends.
        frames_.start(now, frames_.interval());
        const qint64 ms = (lead->framesToNext * 1000 + engine::AudioSource::kRate - 1) /
                          engine::AudioSource::kRate;
        timer_.start(static_cast<int>(std::clamp<qint64>(ms, 1, 1000)));
        return;
    }
    // Frames that fell due while the last one was drawn play now, all of them, and only the
    // newest is drawn: the timeline keeps its rate however slowly drawing goes.
    const FrameClock::Due due =
        frames_.take(now, std::max(kMaxCatchUp, static_cast<int>(frameRate_ / 4)));
    for (int i = 0; i < due.play; ++i) {
        player_->advance();
        ++advances_;
    }
    dropped_ += due.play - 1 + due.lost;
    refresh();
    scheduleNextTick();
}

std::unique_ptr<FlashControl> createFlashControl(QWidget* parent) {
    if (!engineAvailable())
        throw FlashControlError("The movie engine cannot be created");
    return std::make_unique<FlashWidget>(parent);
}

bool engineAvailable() {
    // The smallest movie: a 1 x 1 pixel stage with one empty frame.
    static const char kTiny[] = {'F',  'W',        'S',  1,  20, 0, 0,    0, 0x30, 0x0A,
                                 0x00, char(0xA0), 0x00, 12, 1,  0, 0x40, 0, 0,    0};
    try {
        auto movie = engine::Movie::fromBytes(QByteArray(kTiny, sizeof kTiny));
        engine::Player player(movie);
        player.renderImage(QSize(1, 1), engine::ViewOptions{});
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace flashcontrol

#include "engine/engine.h"

#include "engine/render/display_draw.h"
#include "engine/render/filters/filters.h"
#include "engine/swf/loader.h"
#include "engine/timeline/player_state.h"

#include <QFile>
#include <QPainter>

#include <cmath>

namespace engine {

Movie::Movie(std::unique_ptr<MovieData> d) : d_(std::move(d)) {}
Movie::~Movie() = default;

std::shared_ptr<const Movie> Movie::fromBytes(const QByteArray& bytes) {
    return std::shared_ptr<const Movie>(new Movie(swf::loadMovie(bytes)));
}

std::shared_ptr<const Movie> Movie::fromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw MovieError(QStringLiteral("Cannot open file %1").arg(path).toStdString());
    return fromBytes(f.readAll());
}

const MovieInfo& Movie::info() const {
    return d_->info;
}
QColor Movie::backgroundColor() const {
    return d_->background;
}
int Movie::totalFrames() const {
    return std::max<int>(1, static_cast<int>(d_->root.frames.size()));
}

Player::Player(std::shared_ptr<const Movie> movie, bool autoPlay)
    : movie_(std::move(movie)), s_(std::make_unique<PlayerState>(movie_->data())),
      cache_(std::make_unique<render::FrameCache>()) {
    s_->root->playing = autoPlay;
    s_->start();
}

Player::~Player() = default;

const Movie& Player::movie() const {
    return *movie_;
}
int Player::totalFrames() const {
    return movie_->totalFrames();
}
int Player::currentFrame() const {
    return s_->root->frame;
}
bool Player::isPlaying() const {
    return s_->root->playing;
}
bool Player::loop() const {
    return s_->loop;
}
void Player::setLoop(bool on) {
    s_->loop = on;
}
void Player::play() {
    s_->root->playing = true;
}
void Player::stop() {
    s_->root->playing = false;
}

void Player::gotoFrame(int frame) {
    bool wasPlaying = s_->root->playing;
    s_->gotoFrame(*s_->root, frame);
    s_->runQueuedActions();
    // Seeking never starts playback, whatever the target frame's actions say.
    s_->root->playing = wasPlaying && s_->root->playing;
}

void Player::back() {
    stop();
    gotoFrame(currentFrame() - 1);
}

void Player::forward() {
    stop();
    gotoFrame(currentFrame() + 1);
}

void Player::advance() {
    s_->tick();
}

void Player::render(QPainter& painter, const QRect& viewport, const ViewOptions& view) const {
    painter.save();
    painter.setClipRect(viewport, Qt::IntersectClip);
    QColor bg = view.background.value_or(movie_->backgroundColor());
    painter.fillRect(viewport, bg);
    QTransform world = render::stageTransform(movie_->info(), viewport, view);
    // However many filtered objects a frame holds, their filters together do a bounded amount
    // of work.
    double filterWork = render::kFrameFilterBudgets * render::filterWorkBudget(viewport.size());
    render::RenderContext ctx{movie_->data(), painter,
                              view.quality,   std::sqrt(std::abs(world.determinant())) * 20,
                              cache_.get(),   &filterWork};
    render::drawInstance(ctx, *s_->root, world * painter.transform(), swf::ColorTransform());
    cache_->endFrame();
    painter.restore();
}

QImage Player::renderImage(QSize size, const ViewOptions& view) const {
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    render(p, QRect(QPoint(0, 0), img.size()), view);
    p.end();
    return img;
}

} // namespace engine

/*
 * Loads SWF movies and pulls in the characters they import from files beside them, then runs them
 * in a Player. The Player ties together the timeline state, the sound stage, stream
 * synchronisation, a bitmap cache and a sketch of the last frame shown. advance() syncs the sound,
 * ticks the timeline, then syncs again, so pauses and seeks reach the sound on both sides of the
 * move. render() paints the current state, while takeChangedArea() compares a fresh sketch with
 * the kept one to find what to repaint. SoundRecorder drives a player headless and mixes each
 * frame's sound before ticking.
 */
#include "engine/engine.h"

#include "engine/render/display_draw.h"
#include "engine/render/filters/filters.h"
#include "engine/render/frame_changes.h"
#include "engine/sound/sound_stage.h"
#include "engine/swf/loader.h"
#include "engine/timeline/bitmap_data.h"
#include "engine/timeline/input_stage.h"
#include "engine/timeline/load_stage.h"
#include "engine/timeline/player_state.h"
#include "engine/timeline/script_stage.h"
#include "engine/timeline/stream_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace engine {

Movie::Movie(std::unique_ptr<MovieData> d) : d_(std::move(d)) {}
Movie::~Movie() = default;

namespace {

// Movies that import from movies that import again end somewhere; a movie importing itself
// gets its own characters from a second copy.
constexpr int kMaxImportNesting = 4;

std::shared_ptr<const Movie> loadImporting(const QByteArray& bytes, const QString& baseDir,
                                           int nesting);

// Copies characters that d imports into its dictionary and keeps the source movies alive in
// importedMovies. Each nested load is one level deeper. Nothing is resolved without a base folder
// or at kMaxImportNesting.
void resolveImports(MovieData& d, const QString& baseDir, int nesting) {
    if (d.imports.empty() || baseDir.isEmpty() || nesting >= kMaxImportNesting)
        return;
    // Failed loads are stored too, as null, so later imports from the same URL do not try that
    // file again.
    std::map<QString, std::shared_ptr<const Movie>> byUrl;
    for (const MovieData::Import& imp : d.imports) {
        auto it = byUrl.find(imp.url);
        if (it == byUrl.end()) {
            std::shared_ptr<const Movie> m;
            // Only files beside the movie: no addresses, no absolute paths, no way up.
            const QString rel = QDir::cleanPath(imp.url);
            if (!rel.contains(u':') && !QDir::isAbsolutePath(rel) && !rel.startsWith(u"..")) {
                QFile f(QDir(baseDir).filePath(rel));
                if (f.open(QIODevice::ReadOnly)) {
                    try {
                        // A file that fails to parse counts as absent rather than failing the
                        // importing movie. The loaded movie resolves its own imports from its own
                        // folder.
                        m = loadImporting(f.readAll(), QFileInfo(f.fileName()).absolutePath(),
                                          nesting + 1);
                    } catch (const MovieError&) {
                    }
                }
            }
            it = byUrl.emplace(imp.url, m).first;
            if (m)
                d.importedMovies.push_back(m);
        }
        // An id this movie already defines keeps its own character; an import never replaces it.
        if (!it->second || d.dictionary.count(imp.id))
            continue;
        const MovieData& from = it->second->data();
        const int id = from.exportedId(imp.name);
        auto c = from.dictionary.find(id);
        if (!id || c == from.dictionary.end())
            continue;
        // The character is shared with the source movie rather than parsed again, and importOwners
        // records the movie it comes from.
        d.dictionary[imp.id] = c->second;
        d.importOwners[imp.id] = from.ownerOf(id);
        // The imported name becomes one of this movie's exports under its lower-case form, unless
        // the movie already exports that name itself.
        if (!d.exports.contains(imp.name.toLower()))
            d.exports.insert(imp.name.toLower(), imp.id);
    }
}

std::shared_ptr<const Movie> loadImporting(const QByteArray& bytes, const QString& baseDir,
                                           int nesting) {
    std::unique_ptr<MovieData> d = swf::loadMovie(bytes);
    // baseDir is set before the imports are resolved, so it is already on the data when resolution
    // runs.
    d->baseDir = baseDir;
    resolveImports(*d, baseDir, nesting);
    return Movie::adopt(std::move(d));
}

} // namespace

std::shared_ptr<const Movie> Movie::adopt(std::unique_ptr<MovieData> d) {
    // The constructor is private, which std::make_shared cannot reach, so the object is created
    // with new.
    return std::shared_ptr<const Movie>(new Movie(std::move(d)));
}

std::shared_ptr<const Movie> Movie::fromBytes(const QByteArray& bytes, const QString& baseDir) {
    return loadImporting(bytes, baseDir, 0);
}

std::shared_ptr<const Movie> Movie::fromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw MovieError(QStringLiteral("Cannot open file %1").arg(path).toStdString());
    // The file's absolute folder becomes baseDir, so its imports resolve beside it.
    return fromBytes(f.readAll(), QFileInfo(path).absolutePath());
}

const MovieInfo& Movie::info() const {
    return d_->info;
}
QColor Movie::backgroundColor() const {
    return d_->background;
}
std::optional<Truncation> Movie::truncation() const {
    return d_->truncation;
}

int Movie::totalFrames() const {
    // A root with no frames still reports one frame, so there is a frame 0 to show.
    return std::max<int>(1, static_cast<int>(d_->root.frames.size()));
}

// Members initialise in declaration order, so movie_ is set before s_, sound_ and streams_ read
// it.
Player::Player(std::shared_ptr<const Movie> movie, bool autoPlay, const ScriptSetup& scripts)
    : movie_(std::move(movie)), s_(std::make_unique<PlayerState>(movie_->data())),
      cache_(std::make_unique<render::FrameCache>()),
      sound_(std::make_shared<sound::SoundStage>(movie_)),
      streams_(std::make_unique<StreamSync>(movie_->data())),
      shown_(std::make_unique<render::FrameSketch>()) {
    s_->sound = sound_.get();
    s_->scripts = scripts;
    s_->root->playing = autoPlay;
    // Scripts and the playing flag are set before start() so the first frame runs with them. The
    // sound is then synced to that first frame.
    s_->start();
    syncSound();
}

Player::~Player() = default;

void Player::setViewSize(QSize size) {
    s_->stage().loads().setViewSize(size);
}

void Player::noteUserAction() {
    s_->stage().loads().userActed = true;
}

void Player::completeLoads() {
    s_->stage().loads().completeAll();
}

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
    // Seeking silences the event sounds; the frame landed on starts none of its own, and the
    // stream picks up at the new frame.
    sound_->stopEventSounds();
    streams_->seeked();
    // With frameSounds off, the target frame's sounds do not start during the jump. Its queued
    // actions run only after the flag is back on.
    s_->frameSounds = false;
    s_->gotoFrame(*s_->root, frame);
    s_->frameSounds = true;
    s_->runQueuedActions();
    // Seeking never starts playback, whatever the target frame's actions say.
    s_->root->playing = wasPlaying && s_->root->playing;
}

void Player::seekInPlace() {
    sound_->stopEventSounds();
    streams_->seeked();
}

void Player::setSoundPaused(bool paused) {
    sound_->setPaused(paused);
}

bool Player::soundPaused() const {
    return sound_->paused();
}

void Player::back() {
    stop();
    // stop() first makes gotoFrame see the timeline as not playing, so it stays halted. gotoFrame
    // clamps the target, so a step past either end lands on that end.
    gotoFrame(currentFrame() - 1);
}

void Player::forward() {
    stop();
    gotoFrame(currentFrame() + 1);
}

void Player::advance() {
    // Pauses, plays and seeks since the last tick reach the sound before the timeline moves.
    syncSound();
    const int before = s_->root->frame;
    const bool moving = s_->root->playing;
    // The script clock moves one frame interval even when the root timeline is stopped.
    s_->clockMs += s_->frameInterval();
    s_->tick();
    s_->input().afterFrame();
    // The stream counts an advance only when the root was playing and has either moved or is still
    // playing. A timeline that stopped on the same frame this tick does not push the stream on.
    if (moving && (s_->root->frame != before || s_->root->playing))
        streams_->advanced();
    syncSound();
}

double Player::clock() const {
    return s_->clockMs;
}

std::shared_ptr<AudioSource> Player::audio() const {
    return sound_;
}

void Player::syncSound() {
    streams_->sync(*s_, *sound_);
    sound_->deliverFinished();
}

// Compares how far the heard position is into the root stream with how many frames the timeline
// has advanced. For example, with spf 3675, elapsed 11025 and 1 advance: due is 3, so framesBehind
// is 2. nextAt is ceil(2 × 3675) = 7350, and framesToNext is max(0, 7350 − 11025) = 0.
std::optional<SoundLead> Player::soundLead(int64_t heard) const {
    auto root = streams_->root();
    if (!root)
        return std::nullopt;
    auto st = sound_->stream(root->key);
    if (!st) {
        // Not sounding yet: the timeline waits for it, unless the audio has long moved on
        // without taking the start up.
        if (sound_->rendered() - root->postedAt > AudioSource::kRate / 2)
            return std::nullopt;
        return SoundLead{0, 0};
    }
    if (st->ended)
        return std::nullopt;
    const double spf = sound_->samplesPerFrame();
    const int64_t elapsed = heard - st->startedAt;
    if (elapsed < 0)
        return SoundLead{0, -elapsed + static_cast<int64_t>(spf)};
    const auto due = static_cast<int64_t>(elapsed / spf);
    const int64_t behind = due - root->advances;
    SoundLead lead;
    // The clamp keeps the count non-negative and small enough to fit in an int.
    lead.framesBehind = static_cast<int>(std::clamp<int64_t>(behind, 0, 1 << 20));
    const int64_t nextAt = static_cast<int64_t>(std::ceil((root->advances + 1) * spf));
    lead.framesToNext = std::max<int64_t>(0, nextAt - elapsed);
    return lead;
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
    render::RenderContext ctx{movie_->data(),
                              painter,
                              s_->quality.over(view.quality),
                              std::sqrt(std::abs(world.determinant())) * 20,
                              cache_.get(),
                              &filterWork};
    // Under a clip smaller than the viewport (a partial redraw) shapes that cannot reach it
    // are left out.
    const QRect clip = painter.transform().mapRect(painter.clipBoundingRect()).toAlignedRect();
    const QRect deviceArea = painter.transform().mapRect(QRectF(viewport)).toAlignedRect();
    if (!clip.contains(deviceArea))
        ctx.cull = clip;
    const QTransform device = world * painter.transform();
    render::drawInstance(ctx, *s_->root, device, swf::ColorTransform());
    // Levels are drawn after the root, in map order, so they appear above it.
    for (const auto& [n, level] : s_->levels)
        render::drawInstance(ctx, *level, device, swf::ColorTransform());
    drawFocus(*s_, painter, device);
    // endFrame comes after every instance is drawn, including the levels and the focus rectangle.
    cache_->endFrame();
    painter.restore();
}

uint64_t Player::changeCount() const {
    return s_->changes.count();
}

QRegion Player::takeChangedArea(const QRect& viewport, const ViewOptions& view) {
    const QColor bg = view.background.value_or(movie_->backgroundColor());
    const QTransform world = render::stageTransform(movie_->info(), viewport, view);
    const double key[] = {
        world.m11(), world.m12(), world.m21(),       world.m22(),
        world.dx(),  world.dy(),  double(bg.rgba()), double(s_->quality.over(view.quality))};
    uint64_t viewKey = 1469598103934665603ULL;
    // Hashes the raw bytes of the eight doubles, XORing in each byte and then multiplying. A
    // change to the transform, background or quality gives a different viewKey.
    for (size_t i = 0; i < sizeof key; ++i)
        viewKey = (viewKey ^ reinterpret_cast<const unsigned char*>(key)[i]) * 1099511628211ULL;
    // Nothing marked and nothing about the view moved: the kept frame is still right.
    if (shown_->valid && shownChanges_ == s_->changes.count() && shown_->viewport == viewport &&
        shown_->view == viewKey)
        return QRegion();
    auto next = std::make_unique<render::FrameSketch>(
        render::sketchFrame(*s_->root, world, std::sqrt(std::abs(world.determinant())) * 20));
    next->viewport = viewport;
    next->view = viewKey;
    QRegion area = render::changedArea(*shown_, *next);
    // What the sketch cannot follow (bitmap pixels, video, loaded movies, other levels, the
    // focus rectangle) marks the whole view, as does more than one level.
    const uint64_t bitmaps = BitmapDataObject::generation();
    if (s_->changes.takeAll() || !s_->levels.empty() || bitmaps != shownBitmaps_)
        area = QRegion(viewport);
    shownBitmaps_ = bitmaps;
    // The new sketch becomes the kept frame even when the whole viewport was returned.
    shown_ = std::move(next);
    shownChanges_ = s_->changes.count();
    return area;
}

QImage Player::renderImage(QSize size, const ViewOptions& view) const {
    // expandedTo makes an empty size give a 1×1 image that can still be painted.
    QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    render(p, QRect(QPoint(0, 0), img.size()), view);
    p.end();
    return img;
}

SoundRecorder::SoundRecorder(Player& player) : player_(player), audio_(player.audio()) {}

void SoundRecorder::frame() {
    player_.syncSound();
    // A frame rate that is not finite or is below 1 falls back to 12 fps. Rates above 120 are
    // capped at 120.
    const double rate = player_.movie().info().frameRate;
    const double spf =
        AudioSource::kRate / (std::isfinite(rate) && rate >= 1 ? std::min(rate, 120.0) : 12.0);
    // Rounding the running totals spreads a fractional spf without drift. At 24 fps, spf is
    // 1837.5: tick 0 takes 1838 frames and tick 1 takes 3675 − 1838 = 1837.
    const auto n =
        static_cast<size_t>(std::llround((ticks_ + 1) * spf) - std::llround(ticks_ * spf));
    const size_t at = samples_.size();
    // Two int16 samples per frame, left then right.
    samples_.resize(at + n * 2);
    audio_->render(samples_.data() + at, static_cast<int>(n));
    ++ticks_;
    // The sound is mixed before the tick, so a sound started by this tick is first heard in the
    // next frame's share.
    player_.advance();
}

} // namespace engine

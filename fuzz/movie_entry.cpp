#include "fuzz/fuzz_entries.h"

#include "engine/engine.h"

#include <QByteArray>

namespace fuzzing {

namespace {
QByteArray view(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                   static_cast<qsizetype>(size));
}
} // namespace

void PlayMovie(const uint8_t* data, size_t size) {
    try {
        auto movie = engine::Movie::fromBytes(view(data, size));
        engine::Player player(movie);
        player.play();
        engine::ViewOptions options;
        for (int frame = 0; frame < 30; ++frame) {
            (void)player.renderImage(QSize(64, 48), options);
            player.advance();
        }
        // Seeks back and forth: videos decode again from their key frames.
        for (int target : {1, player.totalFrames() - 1, player.totalFrames() / 2}) {
            player.gotoFrame(target);
            (void)player.renderImage(QSize(64, 48), options);
        }
    } catch (const engine::MovieError&) {
    }
}

} // namespace fuzzing

// What BitmapData needs of the renderer: a clip drawn into an image, a movie's exported bitmap.
#pragma once

#include "engine/timeline/player_state.h"

#include <QImage>
#include <QPainter>

namespace engine::render {

// Draws the clip's content (not its own place) under m, in pixels, onto the painter.
void drawClipContent(const MovieData& movie, const TimelineInstance& clip, QPainter& painter,
                     const QTransform& m);

// The bitmap character the movie exports under this name, or a null image.
QImage exportedBitmapImage(const MovieData& movie, const QString& name);

} // namespace engine::render

// The movies the playback benchmark plays, made by the tests' SWF writer.
#pragma once

#include <QByteArray>

namespace bench {

// One frame of vector shapes at 24 frames a second, 550 x 400: nothing moves.
QByteArray stillMovie();
// 200 shapes with gradients and strokes, moving and rotating at 30 frames a second.
QByteArray vectorMovie();
// Four 2048 x 1536 JPEG photographs, smoothed, panned and zoomed across a 550 x 400 stage at
// 60 frames a second, each fading into the next.
QByteArray photoMovie();

} // namespace bench

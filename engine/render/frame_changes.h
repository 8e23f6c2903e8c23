// What a frame shows, reduced to one entry per object drawn (a key for everything that decides
// its pixels, and the device area it may touch), so that two frames can be compared without
// drawing either: the area where they differ is where entries came, went or changed.
#pragma once

#include "engine/timeline/player_state.h"

#include <QRect>
#include <QRegion>
#include <QTransform>

#include <cstdint>
#include <vector>

namespace engine::render {

struct FrameSketch {
    struct Item {
        uint64_t key = 0;
        QRect area;
    };
    std::vector<Item> items; // sorted by key
    QRect viewport;
    uint64_t view = 0; // the view options and quality it was drawn with
    bool valid = false;
    bool whole = false; // it shows something whose changes it cannot follow: drawn whole
};

// world maps the root's twips to the device, as drawing takes it; stageScale is the device
// pixels per stage pixel that filters scale by.
FrameSketch sketchFrame(const TimelineInstance& root, const QTransform& world, double stageScale);

// The device area in which two sketched frames may differ. The whole viewport when the two
// were taken with other views or viewports, or when most of it changed anyway.
QRegion changedArea(const FrameSketch& before, const FrameSketch& after);

// The device area a shape may paint under transform t: its bounds, strokes at their widest
// (joins and non-scaling strokes included) and a pixel of antialiasing.
QRect shapeReach(const swf::ShapeChar& s, const QTransform& t, double stageScale);

} // namespace engine::render

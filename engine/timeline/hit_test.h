// Whether a stage point lies on what a display object draws, as the reference player decides
// it for the mouse, drops and MovieClip.hitTest: shapes by the area their fills and strokes
// cover, text by its bounds, buttons by their hit state, masks and clip depths respected,
// invisible objects left out. Points and matrices are in twips.
#pragma once

#include "engine/timeline/player_state.h"

#include <QPointF>
#include <QTransform>

namespace engine {

// obj under its parent's matrix to the stage, parentToStage; owner: the movie whose ids the
// parent's list uses (for the fonts of static text).
bool hitObject(const DisplayObject& obj, const QTransform& parentToStage, QPointF pt,
               int nesting = 0, const MovieData* owner = nullptr);
// What a timeline instance's list draws, t's own matrix to the stage being toStage.
bool hitList(const TimelineInstance& t, const QTransform& toStage, QPointF pt, int nesting = 0);
// A button's hit area (its hit state's characters), toStage being the button's own matrix.
bool hitButtonArea(const TimelineInstance& button, const QTransform& toStage, QPointF pt);

// Whether a clip covers the stage point with its shapes (MovieClip.hitTest with the shape
// flag), or with its bounds.
bool clipHitsPoint(const TimelineInstance& t, QPointF pt, bool shapes);

// The masks of a list that cover each depth: for every object, whether the point lies inside
// all masks over it.
class MaskState {
  public:
    MaskState(const TimelineInstance& t, const QTransform& toStage, QPointF pt, int nesting);
    bool open(int depth) const;

  private:
    struct Mask {
        int from, until;
        bool hit;
    };
    std::vector<Mask> masks_;
};

} // namespace engine

// Tells whether what a player shows may have changed since it was last drawn. Whatever changes
// the display (a timeline placing or removing objects, a script setting a property, new text
// or bitmap pixels) calls mark(); the control redraws only when the count has moved, and then
// only the area that the frame's objects say has changed (render/frame_changes.h).
#pragma once

#include <cstdint>

namespace engine {

struct DisplayObject;

class DisplayChanges {
  public:
    // Something on stage changed: its matrix, colour, filters, place in the list...
    void mark() { ++count_; }
    // What this object shows changed in a way its properties do not tell (its text, its
    // bitmap's pixels): it is drawn again wherever it stands.
    void mark(DisplayObject& changed);

    // Something changed that the objects' properties may not tell (a script ran, a movie
    // loaded): the next redraw covers the whole view.
    void markAll() {
        ++count_;
        all_ = true;
    }
    bool takeAll() {
        const bool all = all_;
        all_ = false;
        return all;
    }

    uint64_t count() const { return count_; }

  private:
    uint64_t count_ = 0;
    bool all_ = false;
};

} // namespace engine

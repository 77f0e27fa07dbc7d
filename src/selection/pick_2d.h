#pragma once

#include "data/fiber_set.h"
#include "selection/selection.h"

namespace vardel {

struct Workspace;

// The cursor of the left 2D viewport in embedding coordinates and the pick
// radius around it, every step in float as the pick compares them. A window
// point (x, y), y downwards, is first put into the viewport's -1..1 square,
// then the view's pan and zoom are undone.
struct EmbeddingPickFrame {
    float hw = 0.0f, hh = 0.0f;  // half the viewport's width and height
    int x0 = 0, y0 = 0, viewHeight = 0;
    float panX = 0.0f, panY = 0.0f, zoom = 1.0f;
    float radiusSquared = 0.0f;  // (5 / (hw + hh) / zoom)^2, about 2.5 pixels

    explicit EmbeddingPickFrame(const Workspace& ws);
    Point2 cursor(int x, int y) const;
};

// Squared distance of an embedding point from a cursor, as the pick
// computes it.
inline float pickDistanceSquared(Point2 point, Point2 cursor) {
    const float dy = point.y - cursor.y;
    const float dx = point.x - cursor.x;
    return dy * dy + dx * dx;
}

// Number of embedding points that can be picked: the entries that also have
// a fiber (an embedding may be longer than the fiber list).
int pickableEmbeddingCount(const FiberSet& set);

// Pick in the left 2D viewport at window point (x, y) among the points of
// pickable fibers strictly inside the pick radius. Toggle: the nearest point
// (the lower index on equal distance) is toggled, none when no point is
// inside. Brush value: every point inside is set. Each write spreads over
// the fiber's class when "Class" is ticked. Returns whether any point was
// inside. The caller shows the status.
bool pick2D(Workspace& ws, int x, int y, PickMode mode);

}  // namespace vardel

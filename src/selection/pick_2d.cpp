#include "selection/pick_2d.h"

#include <algorithm>

#include "selection/representative_picks.h"
#include "workspace/workspace.h"

namespace vardel {

EmbeddingPickFrame::EmbeddingPickFrame(const Workspace& ws) {
    const Viewport& r = ws.twoViewRects[Rect2D];
    hw = static_cast<float>(r.x1 - r.x0) * 0.5f;
    hh = static_cast<float>(r.y1 - r.y0) * 0.5f;
    x0 = r.x0;
    y0 = r.y0;
    viewHeight = ws.viewHeight;
    panX = ws.camera.pan2DX;
    panY = ws.camera.pan2DY;
    zoom = ws.camera.zoom2D;
    const float radius = 5.0f / (hw + hh) / zoom;
    radiusSquared = radius * radius;
}

Point2 EmbeddingPickFrame::cursor(int x, int y) const {
    const float nx = (static_cast<float>(x - x0) - hw) / hw;
    const float ny = (static_cast<float>(viewHeight - y - y0) - hh) / hh;
    return {(nx - panX) / zoom, (ny - panY) / zoom};
}

int pickableEmbeddingCount(const FiberSet& set) {
    return std::min(set.embeddingCount(), set.fiberCount());
}

bool pick2D(Workspace& ws, int x, int y, PickMode mode) {
    const FiberSet& set = ws.leftSet;
    const EmbeddingPickFrame frame(ws);
    const Point2 cursor = frame.cursor(x, y);
    const int n = pickableEmbeddingCount(set);
    if (mode == PickMode::Toggle) {
        int nearest = -1;
        float nearestD2 = 0.0f;
        for (int i = 0; i < n; ++i) {
            if (!isPickable(set, i)) continue;
            const float d2 = pickDistanceSquared(set.embedding[static_cast<size_t>(i)], cursor);
            if (!(d2 < frame.radiusSquared)) continue;
            if (nearest < 0 || d2 < nearestD2) {
                nearest = i;
                nearestD2 = d2;
            }
        }
        if (nearest < 0) return false;
        if (const RepresentativeAnalysis* reps = shownRepresentatives(ws)) {
            // The point stands for its group: the whole group takes the
            // state the picked fiber toggles to.
            const uint8_t value = set.selected.size() > static_cast<size_t>(nearest) && set.selected[static_cast<size_t>(nearest)] ? 0 : 1;
            selectFibers(ws, withGroupMembers(ws, *reps, {nearest}), value);
        } else {
            selectFiber(ws, nearest, mode);
        }
        return true;
    }
    const RepresentativeAnalysis* reps = shownRepresentatives(ws);
    std::vector<int> reached;
    for (int i = 0; i < n; ++i) {
        if (!isPickable(ws.leftSet, i)) continue;
        if (pickDistanceSquared(ws.leftSet.embedding[static_cast<size_t>(i)], cursor) < frame.radiusSquared) {
            if (!reps) selectFiber(ws, i, mode);
            reached.push_back(i);
        }
    }
    if (reps) selectFibers(ws, withGroupMembers(ws, *reps, reached), brushValue(ws));
    return !reached.empty();
}

}  // namespace vardel

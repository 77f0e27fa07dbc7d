#include "workspace/filter_widget_drag.h"

namespace vardel {

RangeFilterBounds rangeFilterBounds(const Workspace& ws) {
    RangeFilterBounds b;
    b.lengthLow = ws.lengthFilterLow;
    b.lengthHigh = ws.lengthFilterHigh;
    b.faLow = ws.faFilterLow;
    b.faHigh = ws.faFilterHigh;
    b.curvatureLow = ws.curvatureFilterLow;
    b.curvatureHigh = ws.curvatureFilterHigh;
    return b;
}

void dragFilterWidget(Workspace& ws, Region region, float dx, ButtonState buttons) {
    float* low = nullptr;
    float* high = nullptr;
    switch (region) {
    case RegionLengthWidget: low = &ws.lengthFilterLow; high = &ws.lengthFilterHigh; break;
    case RegionFaWidget: low = &ws.faFilterLow; high = &ws.faFilterHigh; break;
    case RegionCurvatureWidget: low = &ws.curvatureFilterLow; high = &ws.curvatureFilterHigh; break;
    default: return;
    }
    if (buttons == ButtonState::Left) *low = dragLowerBound(*low, dx);
    else if (buttons == ButtonState::Right) *high = dragUpperBound(*high, dx);
}

void applyRangeFilters(Workspace& ws) { applyRangeFilters(ws.leftSet, rangeFilterBounds(ws)); }

}  // namespace vardel

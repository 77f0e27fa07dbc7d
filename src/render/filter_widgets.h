#pragma once

#include <string>

#include "data/fiber_set.h"
#include "selection/class_palette.h"

namespace vardel {

// The fiber measure a filter widget shows.
enum class FilterMeasure { Length, FA, Curvature };

// Colour of bin i of `bins` in a widget with bounds (low, high): with
// s = (1 / bins) * i, the grey (s, s, s) for a bin below trunc(bins * low)
// or above trunc(bins * high), else the measure's ramp: length (s, 1, 1 - s),
// FA (1 - s, s, 0), curvature (1, 1 - s, s).
Rgb filterBinColour(FilterMeasure measure, int i, int bins, float low, float high);

// The count written at the top of the widget's y axis: the fraction of the
// fibers in the fullest bin (largest height over the sum of the heights)
// times the fiber count, truncated; 0 for a set without fibers or without
// heights.
int filterWidgetTopCount(const FiberSet& set, FilterMeasure measure);

// The colour of the bound values written at the top of a widget.
inline constexpr Rgb kFilterBoundsColour{0.55f, 0.85f, 1.0f};

// The measure values the bounds (low, high) of a widget stand for, as the
// range filter uses them (rangeFilterValue): "%.3f - %.3f".
std::string filterBoundsText(const FiberSet& set, FilterMeasure measure, float low, float high);

// One histogram widget of `measure` in the current viewport, whose
// projection maps -1 .. 1 onto it: a bar per bin (coloured inside the
// bounds, grey outside), white ticks, a red x axis and a green y axis with
// arrowheads, the measure's range and the top count in white, the values
// of the bounds above the bars, and the title in orange. The FA widget of
// a set without FA values shows kNoFaText instead of bars and numbers. Leaves line smoothing on and the line width at 2.
void drawFilterWidget(FilterMeasure measure, const FiberSet& set, float low, float high);

}  // namespace vardel

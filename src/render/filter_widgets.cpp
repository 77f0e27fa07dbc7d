#include "render/filter_widgets.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/fiber_filters.h"
#include "render/text.h"

namespace vardel {
namespace {

struct MeasureView {
    float min, max;
    const std::vector<float>* heights;
    int bins;
    const char* title;
    float titleX;
};

MeasureView viewOf(const FiberSet& set, FilterMeasure measure) {
    switch (measure) {
    case FilterMeasure::Length:
        return {set.lengthMin, set.lengthMax, &set.lengthHistogram, set.lengthBinCount, "Length Filter", -0.35f};
    case FilterMeasure::FA:
        return {set.faMin, set.faMax, &set.faHistogram, set.faBinCount, "FA Filter", -0.15f};
    case FilterMeasure::Curvature:
    default:
        return {set.curvatureMin, set.curvatureMax, &set.curvatureHistogram, set.curvatureBinCount,
                "Curvature Filter", -0.45f};
    }
}

// A histogram may hold fewer heights than its bin count says; only stored
// heights are drawn.
int drawnBins(const MeasureView& view) {
    return std::clamp(view.bins, 0, static_cast<int>(view.heights->size()));
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void drawBars(FilterMeasure measure, const MeasureView& view, float low, float high) {
    const int bins = drawnBins(view);
    if (view.bins <= 0) return;
    const float step = 1.4f / static_cast<float>(view.bins);
    glLineWidth(3.0f);
    glBegin(GL_LINES);
    float x = -0.7f;
    for (int i = 0; i < bins; ++i) {
        const Rgb c = filterBinColour(measure, i, view.bins, low, high);
        glColor3f(c[0], c[1], c[2]);
        glVertex2f(x, -0.6f);
        glVertex2f(x, 1.4f * (*view.heights)[i] - 0.6f);
        x += step;
    }
    glEnd();
}

void drawTicks() {
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    for (int i = 1; i <= 15; ++i) {
        const bool major = i % 5 == 0;
        const float along = 0.1f * static_cast<float>(i);
        glVertex2f(along - 0.8f, -0.7f);
        glVertex2f(along - 0.8f, major ? -0.64f : -0.66f);
        // A major tick on the y axis runs from -0.74 back to the axis.
        if (major) {
            glVertex2f(-0.74f, along - 0.7f);
            glVertex2f(-0.8f, along - 0.7f);
        } else {
            glVertex2f(-0.8f, along - 0.7f);
            glVertex2f(-0.76f, along - 0.7f);
        }
    }
    glEnd();
}

void drawAxes() {
    glLineWidth(2.0f);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex2f(-0.8f, -0.7f);
    glVertex2f(0.9f, -0.7f);
    glEnd();
    glBegin(GL_TRIANGLES);
    glVertex2f(0.9f, -0.7f);
    glVertex2f(0.8f, -0.67f);
    glVertex2f(0.8f, -0.73f);
    glEnd();
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex2f(-0.8f, -0.7f);
    glVertex2f(-0.8f, 0.9f);
    glEnd();
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.8f, 0.9f);
    glVertex2f(-0.83f, 0.8f);
    glVertex2f(-0.77f, 0.8f);
    glEnd();
    glEnable(GL_LINE_SMOOTH);
}

}  // namespace

Rgb filterBinColour(FilterMeasure measure, int i, int bins, float low, float high) {
    const float b = static_cast<float>(bins);
    const int lo = static_cast<int>(b * low);
    const int hi = static_cast<int>(b * high);
    const float s = (1.0f / b) * static_cast<float>(i);
    if (i < lo || i > hi) return {s, s, s};
    switch (measure) {
    case FilterMeasure::Length: return {s, 1.0f, 1.0f - s};
    case FilterMeasure::FA: return {1.0f - s, s, 0.0f};
    case FilterMeasure::Curvature:
    default: return {1.0f, 1.0f - s, s};
    }
}

int filterWidgetTopCount(const FiberSet& set, FilterMeasure measure) {
    const MeasureView view = viewOf(set, measure);
    const int bins = drawnBins(view);
    if (set.fiberCount() == 0 || bins == 0) return 0;
    const std::vector<float>& h = *view.heights;
    float largest = h[0];
    float sum = 0.0f;
    for (int i = 0; i < bins; ++i) {
        largest = std::max(largest, h[i]);
        sum += h[i];
    }
    if (!(sum > 0.0f)) return 0;
    return static_cast<int>(largest / sum * static_cast<float>(set.fiberCount()));
}

std::string filterBoundsText(const FiberSet& set, FilterMeasure measure, float low, float high) {
    const MeasureView view = viewOf(set, measure);
    return formatted("%.3f", rangeFilterValue(view.min, view.max, low)) + " - " +
           formatted("%.3f", rangeFilterValue(view.min, view.max, high));
}

void drawFilterWidget(FilterMeasure measure, const FiberSet& set, float low, float high) {
    const MeasureView view = viewOf(set, measure);
    // Without FA values every fiber's mean FA is 0: a full-height bar over a
    // 0.000 - 0.000 range would look like data.
    const bool noValues = measure == FilterMeasure::FA && !hasFaValues(set);
    if (!noValues) drawBars(measure, view, low, high);
    drawTicks();
    drawAxes();
    if (noValues) {
        drawLabel(1.0f, 1.0f, 1.0f, kNoFaText, -0.6f, 0.1f, 0.0015f);
    } else {
        drawLabel(1.0f, 1.0f, 1.0f, formatted("%.3f", view.min), -0.8f, -0.8f, 0.0015f);
        drawLabel(1.0f, 1.0f, 1.0f, formatted("%.3f", view.max), 0.5f, -0.8f, 0.0015f);
        drawLabel(1.0f, 1.0f, 1.0f, std::to_string(filterWidgetTopCount(set, measure)), -0.95f, 0.7f, 0.0015f);
        drawLabel(1.0f, 1.0f, 1.0f, "0", -0.9f, -0.7f, 0.0015f);
        // The values the bounds stand for, above the bars.
        const Rgb& c = kFilterBoundsColour;
        drawLabel(c[0], c[1], c[2], filterBoundsText(set, measure, low, high), -0.7f, 0.88f, 0.0015f);
    }
    drawLabel(1.0f, 0.5f, 0.0f, view.title, view.titleX, -0.9f, 0.002f);
}

}  // namespace vardel

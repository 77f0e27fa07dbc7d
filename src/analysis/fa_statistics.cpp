/*
 * Summarises each class's fibers (length, mean FA and mean curvature as mean and population SD)
 * and draws the mean FA per class as a bar chart with SD whiskers into a BGR OpenCV image.
 * classStatistics groups fibers by label into table rows, with a single "all fibers" row when
 * there are no classes. faChartLayout derives the image width, bar pitch, tick step and axis top
 * from that table. makeFaStatisticsImage then places bars, whiskers, ticks and labels through the
 * layout's barLeft, barRight and yOf, so bar k always belongs to row k of the same table.
 */
#include "analysis/fa_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "analysis/fiber_filters.h"
#include "selection/class_names.h"
#include "selection/class_palette.h"

namespace vardel {
namespace {

constexpr int kFont = cv::FONT_HERSHEY_SIMPLEX;
const cv::Scalar kWhite(255, 255, 255);
const cv::Scalar kAxisGrey(200, 200, 200);
const cv::Scalar kGridGrey(55, 55, 55);
const cv::Scalar kYellow(0, 255, 255);
// Upright names get at least this many columns each.
constexpr int kUprightLabelSpacing = 16;
// Under each bar: name, N, mean and SD, when a bar has this many columns.
constexpr double kWideLabelPitch = 70.0;

cv::Scalar chartColour(const ClassStatistics& row) {
    // A row without a class id (the "all fibers" row) takes class 0's colour. Each channel is
    // scaled to 0..255 and truncated, and the order is reversed because OpenCV images store blue
    // first.
    const Rgb c = classColour(row.classId.value_or(0));
    const auto channel = [](float v) { return static_cast<double>(static_cast<int>(v * 255.0f)); };
    return cv::Scalar(channel(c[2]), channel(c[1]), channel(c[0]));
}

// A dark class colour lightened halfway to white, so that thin text in it
// reads on the black chart.
cv::Scalar readableOnBlack(const cv::Scalar& bgr) {
    // Luminance weights with blue first, matching BGR order. Pure blue (255, 0, 0) gives 0.0722,
    // below 0.35, so it becomes (255, 127.5, 127.5).
    const double luminance = (0.0722 * bgr[0] + 0.7152 * bgr[1] + 0.2126 * bgr[2]) / 255.0;
    if (luminance >= 0.35) return bgr;
    return cv::Scalar((bgr[0] + 255.0) / 2.0, (bgr[1] + 255.0) / 2.0, (bgr[2] + 255.0) / 2.0);
}

std::string number(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

MeasureSummary summarise(const std::vector<double>& values) {
    MeasureSummary s;
    // With no values, mean and SD keep their defaults.
    if (values.empty()) return s;
    double sum = 0.0;
    for (const double v : values) sum += v;
    s.mean = sum / static_cast<double>(values.size());
    double squares = 0.0;
    for (const double v : values) squares += (v - s.mean) * (v - s.mean);
    // Population SD, dividing by n rather than n - 1: the values 1 and 3 give mean 2 and SD 1.
    s.sd = std::sqrt(squares / static_cast<double>(values.size()));
    return s;
}

// Every index in members must be a valid position in set.fibers.
ClassStatistics rowOf(const FiberSet& set, const std::vector<size_t>& members) {
    ClassStatistics row;
    row.fibers = members.size();
    std::vector<double> length, fa, curvature;
    for (const size_t i : members) {
        const Fiber& f = set.fibers[i];
        length.push_back(f.length);
        fa.push_back(f.meanFA);
        curvature.push_back(f.meanCurvature);
    }
    row.length = summarise(length);
    row.fa = summarise(fa);
    row.curvature = summarise(curvature);
    return row;
}

// `text` cut to fit `width` pixels at `scale`, with ".." where it was cut.
std::string fitted(std::string text, double scale, int width) {
    int baseline = 0;
    if (cv::getTextSize(text, kFont, scale, 1, &baseline).width <= width) return text;
    while (!text.empty() && cv::getTextSize(text + "..", kFont, scale, 1, &baseline).width > width) text.pop_back();
    return text + "..";
}

void centredText(cv::Mat& image, const std::string& text, int centreX, int baselineY, double scale,
                 const cv::Scalar& colour, int thickness = 1) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kFont, scale, thickness, &baseline);
    // Shifting left by half the measured width centres the text; putText places text by its
    // baseline.
    cv::putText(image, text, cv::Point(centreX - size.width / 2, baselineY), kFont, scale, colour, thickness,
                cv::LINE_8);
}

// `text` turned a quarter to the left (read from the bottom up), its end at
// row `topY`, centred on column `centreX`.
void uprightText(cv::Mat& image, const std::string& text, int centreX, int topY, double scale,
                 const cv::Scalar& colour) {
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, kFont, scale, 1, &baseline);
    // Black background with a 1-pixel margin; the text's baseline lies at size.height + 1.
    cv::Mat strip(size.height + baseline + 2, size.width + 2, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::putText(strip, text, cv::Point(1, size.height + 1), kFont, scale, colour, 1, cv::LINE_8);
    cv::Mat turned;
    // Rotating swaps the sides, so turned.rows is the text's width and the text runs downward from
    // topY.
    cv::rotate(strip, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
    const cv::Rect wanted(centreX - turned.cols / 2, topY, turned.cols, turned.rows);
    const cv::Rect inside = wanted & cv::Rect(0, 0, image.cols, image.rows);
    if (inside.empty()) return;
    // The same clipped region is cut from the rotated strip, offset by the wanted rectangle's
    // top-left corner.
    const cv::Mat source = turned(inside - wanted.tl());
    cv::Mat mask;
    // Only pixels with nonzero grey are copied, so the strip's black background does not cover
    // anything already drawn.
    cv::cvtColor(source, mask, cv::COLOR_BGR2GRAY);
    source.copyTo(image(inside), mask);
}

// The tick step of a zero-based axis up to `top`: 0.05, 0.1, 0.2, 0.5, 1,
// 2, ..., the first that needs at most ten ticks.
double tickStep(double top) {
    // Example: top 0.62 fails at 0.05 (12.4 ticks) and takes 0.1 (6.2 ticks). Top 3 walks through
    // 0.05, 0.1 and 0.2 before taking 0.5 (6 ticks).
    for (double decade = 0.01;; decade *= 10.0)
        for (const double m : {5.0, 10.0, 20.0})
            if (top / (decade * m) <= 10.0) return decade * m;
}

}  // namespace

ClassStatisticsTable classStatistics(const FiberSet& set) {
    ClassStatisticsTable table;
    table.hasFa = hasFaValues(set);
    // Without classes, the single row has no classId.
    if (set.classCount <= 0) {
        std::vector<size_t> all(set.fibers.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        ClassStatistics row = rowOf(set, all);
        row.name = "all fibers";
        table.rows.push_back(std::move(row));
        return table;
    }
    std::vector<std::vector<size_t>> members(static_cast<size_t>(set.classCount));
    // Fibers without a label entry, or with a label outside 0..classCount-1, fall into no row. An
    // empty class still gets a row with 0 fibers.
    for (size_t i = 0; i < set.fibers.size() && i < set.labels.size(); ++i) {
        const int32_t k = set.labels[i];
        if (k >= 0 && k < set.classCount) members[static_cast<size_t>(k)].push_back(i);
    }
    for (int k = 0; k < set.classCount; ++k) {
        ClassStatistics row = rowOf(set, members[static_cast<size_t>(k)]);
        row.classId = k;
        row.name = className(set, k);
        table.rows.push_back(std::move(row));
    }
    return table;
}

int FaChartLayout::barLeft(int k) const {
    // The gap between bars is 20% of the pitch, or 2 pixels on narrow pitches, split evenly on
    // both sides. With pitch 50, bar 0 spans plotLeft+5 to plotLeft+44.
    const double gap = pitch >= 20.0 ? pitch * 0.2 : 2.0;
    return plotLeft + static_cast<int>(std::floor(k * pitch + gap / 2.0));
}

int FaChartLayout::barRight(int k) const {
    const double gap = pitch >= 20.0 ? pitch * 0.2 : 2.0;
    return plotLeft + static_cast<int>(std::floor((k + 1) * pitch - gap / 2.0)) - 1;
}

int FaChartLayout::yOf(double value) const {
    // Linear map from value 0 at row base to value top at row plotTop; top must not be zero.
    return base - static_cast<int>(std::lround(value / top * static_cast<double>(base - plotTop)));
}

bool FaChartLayout::wideLabels() const { return pitch >= kWideLabelPitch; }

int FaChartLayout::labelEvery() const {
    if (wideLabels()) return 1;
    // Upright names go under every ceil(16 / pitch)-th bar; a pitch of 5 labels every 4th bar.
    return std::max(1, static_cast<int>(std::ceil(kUprightLabelSpacing / pitch)));
}

FaChartLayout faChartLayout(const ClassStatisticsTable& table) {
    FaChartLayout layout;
    const int n = std::max(1, static_cast<int>(table.rows.size()));
    // 80 columns are kept for the margins. With many rows the plot widens so each bar gets at
    // least kFaStatisticsMinPitch columns.
    const int plot = std::max(kFaStatisticsWidth - 80, n * kFaStatisticsMinPitch);
    layout.width = plot + 80;
    layout.plotRight = layout.plotLeft + plot;
    layout.pitch = static_cast<double>(plot) / n;
    double highest = 0.0;
    for (const ClassStatistics& row : table.rows)
        if (row.fibers > 0) highest = std::max(highest, row.fa.mean + row.fa.sd);
    if (!table.hasFa) return layout;  // an empty axis from 0 to 1
    // A tick above the highest whisker, so that no bar touches the top.
    layout.tick = tickStep(std::max(highest, 0.1));
    // The top is the next tick strictly above the highest whisker: 0.62 with tick 0.1 gives 0.7.
    // The 1e-9 keeps 0.6 / 0.1 from rounding down to 5.999 and giving 0.6.
    layout.top = (std::floor(highest / layout.tick + 1e-9) + 1.0) * layout.tick;
    return layout;
}

cv::Mat makeFaStatisticsImage(const ClassStatisticsTable& table) {
    const FaChartLayout L = faChartLayout(table);
    cv::Mat image(kFaStatisticsHeight, L.width, CV_8UC3, cv::Scalar(0, 0, 0));
    centredText(image, "FA Statistics", L.width / 2, 34, 0.9, kYellow, 2);

    // Zero-based axis with a tick, its value and a faint grid line per step.
    const int ticks = static_cast<int>(std::lround(L.top / L.tick));
    for (int t = 0; t <= ticks; ++t) {
        const double value = t * L.tick;
        const int y = L.yOf(value);
        // Tick 0 lies on the baseline, and without FA no grid lines are drawn.
        if (t > 0 && table.hasFa) cv::line(image, {L.plotLeft + 1, y}, {L.plotRight, y}, kGridGrey, 1);
        cv::line(image, {L.plotLeft - 5, y}, {L.plotLeft, y}, kAxisGrey, 1);
        // Two decimals only for the 0.05 step, which one decimal would round.
        const std::string text = number(L.tick < 0.1 ? "%.2f" : "%.1f", value);
        int baseline = 0;
        const cv::Size size = cv::getTextSize(text, kFont, 0.4, 1, &baseline);
        cv::putText(image, text, {L.plotLeft - 9 - size.width, y + size.height / 2}, kFont, 0.4, kAxisGrey, 1,
                    cv::LINE_8);
    }
    cv::putText(image, "mean FA", {8, L.plotTop - 16}, kFont, 0.45, kAxisGrey, 1, cv::LINE_8);

    if (!table.hasFa) {
        centredText(image, kNoFaText, (L.plotLeft + L.plotRight) / 2, (L.plotTop + L.base) / 2, 0.8, kWhite, 1);
    } else {
        for (int k = 0; k < static_cast<int>(table.rows.size()); ++k) {
            const ClassStatistics& row = table.rows[static_cast<size_t>(k)];
            if (row.fibers == 0) continue;
            // Keeps a bar at least one column wide when the gap eats the pitch.
            const int left = L.barLeft(k), right = std::max(L.barRight(k), left);
            cv::rectangle(image, {left, L.yOf(row.fa.mean)}, {right, L.base - 1}, chartColour(row), cv::FILLED);
            const int centre = (left + right) / 2;
            // Cap half-width is a third of the bar width, at most 6 pixels.
            const int half = std::min(6, (right - left) / 3);
            // The lower whisker is clamped at 0 so it never drops below the baseline.
            const int low = L.yOf(std::max(0.0, row.fa.mean - row.fa.sd)), high = L.yOf(row.fa.mean + row.fa.sd);
            cv::line(image, {centre, low}, {centre, high}, kWhite, 1);
            cv::line(image, {centre - half, high}, {centre + half, high}, kWhite, 1);
            cv::line(image, {centre - half, low}, {centre + half, low}, kWhite, 1);
        }
    }
    cv::line(image, {L.plotLeft, L.base}, {L.plotRight, L.base}, kAxisGrey, 1);
    cv::line(image, {L.plotLeft, L.base}, {L.plotLeft, L.plotTop - 6}, kAxisGrey, 1);

    // What each bar is: under it, its name (and with room N, mean and SD).
    const int every = L.labelEvery();
    for (int k = 0; k < static_cast<int>(table.rows.size()); k += every) {
        const ClassStatistics& row = table.rows[static_cast<size_t>(k)];
        const int centre = (L.barLeft(k) + L.barRight(k)) / 2;
        if (L.wideLabels()) {
            // Name and numbers are fitted to the pitch less 4 pixels so neighbouring labels do not
            // touch.
            const int room = static_cast<int>(L.pitch) - 4;
            centredText(image, fitted(row.name, 0.45, room), centre, L.base + 22, 0.45, chartColour(row));
            centredText(image, "N=" + std::to_string(row.fibers), centre, L.base + 44, 0.45, kAxisGrey);
            if (row.fibers > 0 && table.hasFa) {
                centredText(image, fitted(number("%.3f", row.fa.mean), 0.45, room), centre, L.base + 66, 0.45,
                            kAxisGrey);
                centredText(image, fitted("SD " + number("%.3f", row.fa.sd), 0.45, room), centre, L.base + 88, 0.45,
                            kAxisGrey);
            }
        } else {
            // Upright names are cut to the height between the baseline and the image bottom, less
            // a margin.
            const std::string name = fitted(row.name, 0.4, kFaStatisticsHeight - L.base - 12);
            uprightText(image, name, centre, L.base + 6, 0.4, readableOnBlack(chartColour(row)));
        }
    }
    return image;
}

cv::Mat makeFaStatisticsImage(const FiberSet& set) { return makeFaStatisticsImage(classStatistics(set)); }

}  // namespace vardel

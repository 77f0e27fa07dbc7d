#include <gtest/gtest.h>

#include <random>

#include "selection/lasso.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-enum-enum-conversion"
#include <opencv2/imgproc.hpp>
#pragma GCC diagnostic pop
#include "selection/selection_fixtures.h"
#include "support/plain_lasso.h"

namespace vardel {
namespace {

using test::FakeSelectionDevices;
using test::flags;
using test::prepareWorkspace;

void lockIn(Workspace& ws, int mode) {
    ws.cameraLocked = 1;
    ws.selectionMode = mode;
}

// Fibers 0..4 lie under 3D pointer columns 0-79, 80-159, ... (the fake pass
// answers by column); all rows alike.
std::vector<int> fiberUnder(int x, int) { return x >= 0 && x < 400 ? std::vector<int>{x / 80} : std::vector<int>{}; }

TEST(Hover, ShowsTheFiberUnderThePointerToggledAndTheNextMoveUndoesIt) {
    Workspace ws;
    prepareWorkspace(ws, 5);
    lockIn(ws, SelectionNone);
    ws.leftSet.selected = flags({0, 0, 1, 0, 0});
    ws.leftSet.previousSelection = ws.leftSet.selected;
    FakeSelectionDevices devices;
    devices.fibersAt = fiberUnder;
    const SelectionHooks hooks = devices.hooks();

    onMouseMove(ws, 170, 400, hooks);  // over the selected fiber 2
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0, 0, 0}));
    EXPECT_EQ(devices.statuses.back(), "Selected line amount: 0");
    onMouseMove(ws, 10, 400, hooks);  // over fiber 0
    EXPECT_EQ(ws.leftSet.selected, flags({1, 0, 1, 0, 0}));
    onMouseMove(ws, 700, 700, hooks);  // over a filter widget: no pick
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 1, 0, 0}));
    EXPECT_EQ(devices.statuses.back(), "Selected line amount: 1 Average length: 3.000000 Average fa: 0.300000");
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 1, 0, 0})) << "a preview is never committed";

    // Leaving the view takes the preview away: what is selected is what was
    // committed, and the status counts it.
    onMouseMove(ws, 10, 400, hooks);
    ASSERT_EQ(ws.leftSet.selected, flags({1, 0, 1, 0, 0}));
    devices.statuses.clear();
    EXPECT_TRUE(onPointerLeave(ws, hooks));
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 1, 0, 0}));
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 1, 0, 0}));
    ASSERT_EQ(devices.statuses.size(), 1u);
    EXPECT_EQ(devices.statuses.back().rfind("Selected line amount: 1", 0), 0u);
    EXPECT_FALSE(onPointerLeave(ws, hooks)) << "nothing previewed, nothing to undo";
    EXPECT_EQ(devices.statuses.size(), 1u);
}

TEST(SinglePick, ClickTogglesAndCommitsOverAHoverPreview) {
    Workspace ws;
    prepareWorkspace(ws, 5);
    lockIn(ws, SelectionNone);
    FakeSelectionDevices devices;
    devices.fibersAt = fiberUnder;
    const SelectionHooks hooks = devices.hooks();
    onMouseMove(ws, 90, 10, hooks);  // preview of fiber 1
    ws.selectionMode = SelectionSingle;
    onLeftButtonDown(ws, 90, 10, hooks);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 0, 0, 0})) << "the preview is undone before the pick";
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 1, 0, 0, 0}));
    onLeftButtonUp(ws, 90, 10, hooks);
    onLeftButtonDown(ws, 90, 10, hooks);
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 0, 0, 0})) << "a second click deselects";

    // In the 2D view the pick is among the embedding points (fiber 3 at 640).
    onLeftButtonDown(ws, 640, 300, hooks);
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 0, 0, 1, 0}));
    EXPECT_EQ(devices.statuses.back(), "Selected line amount: 1 Average length: 4.000000 Average fa: 0.400000");
}

TEST(SinglePick, UnlockedOrFourViewsTheGesturesDoNothing) {
    for (const bool fourViews : {false, true}) {
        SCOPED_TRACE(fourViews);
        Workspace ws;
        prepareWorkspace(ws, 5);
        lockIn(ws, SelectionSingle);
        ws.cameraLocked = fourViews ? 1 : 0;
        ws.fourViewLayout = fourViews ? 1 : 0;
        FakeSelectionDevices devices;
        devices.fibersAt = fiberUnder;
        onLeftButtonDown(ws, 90, 10, devices.hooks());
        ws.selectionMode = SelectionNone;
        onMouseMove(ws, 90, 10, devices.hooks());
        EXPECT_TRUE(devices.picks.empty());
        EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0, 0, 0}));
    }
}

struct PathCase {
    const char* name;
    std::vector<Point2> path;
    std::vector<std::pair<int, int>> points;
};

TEST(Brush3D, PicksEveryFourthPixelOfEachPairButNotItsEnd) {
    const PathCase cases[] = {
        {"one pair along x", {{10, 20}, {30, 20}}, {{10, 20}, {14, 20}, {18, 20}, {22, 20}, {26, 20}}},
        {"the longer axis counts; steps truncate", {{0, 0}, {-3.5f, 9.0f}}, {{0, 0}, {-1, 4}, {-3, 8}}},
        {"pairs restart at their first point", {{0, 0}, {6, 0}, {6, 5}}, {{0, 0}, {4, 0}, {6, 0}, {6, 4}}},
        {"a zero-length pair adds nothing", {{5, 5}, {5, 5}, {8, 5}}, {{5, 5}}},
        {"a single point picks nowhere", {{5, 5}}, {}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(brushPickPoints(c.path), c.points);
    }
}

TEST(Brush3D, AddSetsAndSubClearsTheTouchedFibersOnly) {
    for (const int subtract : {0, 1}) {
        SCOPED_TRACE(subtract);
        Workspace ws;
        prepareWorkspace(ws, 5);
        lockIn(ws, SelectionBrush);
        ws.subtractMode = subtract;
        ws.leftSet.selected = flags({1, 0, 1, 0, 1});
        ws.leftSet.previousSelection = ws.leftSet.selected;
        FakeSelectionDevices devices;
        devices.fibersAt = fiberUnder;
        const SelectionHooks hooks = devices.hooks();
        onLeftButtonDown(ws, 85, 10, hooks);  // fiber 1 ...
        EXPECT_EQ(ws.dragRegion, Region3D);
        onMouseMove(ws, 200, 10, hooks);   // ... through fiber 2 ...
        onMouseMove(ws, 230, 500, hooks);  // ... down fiber 2
        EXPECT_EQ(ws.brushPath.size(), 3u);
        EXPECT_TRUE(devices.picks.empty()) << "nothing is picked until the release";
        onLeftButtonUp(ws, 230, 500, hooks);
        const std::vector<uint8_t> expected = subtract ? flags({1, 0, 0, 0, 1}) : flags({1, 1, 1, 0, 1});
        EXPECT_EQ(ws.leftSet.selected, expected);
        EXPECT_EQ(ws.leftSet.previousSelection, expected);
        EXPECT_TRUE(ws.brushPath.empty());
        EXPECT_EQ(ws.dragRegion, RegionNone);
        EXPECT_FALSE(devices.statuses.empty());
    }
}

TEST(Brush3D, AClickWithoutMovementSelectsNothingInEitherView) {
    for (const auto& [x, y] : {std::pair{100, 100}, std::pair{700, 300}}) {
        SCOPED_TRACE(x);
        Workspace ws;
        prepareWorkspace(ws, 5);
        ws.leftSet.embedding[2] = {0.0f, 0.0f};  // right under (700, 300)
        lockIn(ws, SelectionBrush);
        FakeSelectionDevices devices;
        devices.fibersAt = fiberUnder;
        onLeftButtonDown(ws, x, y, devices.hooks());
        onLeftButtonUp(ws, x, y, devices.hooks());
        EXPECT_TRUE(devices.picks.empty());
        EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 0, 0, 0}));
    }
}

TEST(Lasso, AStrokeLeavingTheViewportStillClosesFromTheLastPointToTheFirst) {
    Workspace ws;
    prepareWorkspace(ws, 5);  // points at x = 550, 580, 610, 640, 670 on row 300
    lockIn(ws, SelectionBrush);
    FakeSelectionDevices devices;
    const SelectionHooks hooks = devices.hooks();
    // Around fibers 1..3, out over the 3D view and beyond the window top,
    // released without returning: the closing line runs back to the start.
    onLeftButtonDown(ws, 565, 250, hooks);
    EXPECT_EQ(ws.dragRegion, Region2D);
    onMouseMove(ws, 300, 250, hooks);  // over the 3D view: still the lasso
    onMouseMove(ws, 300, -40, hooks);
    onMouseMove(ws, 655, -40, hooks);
    onMouseMove(ws, 655, 350, hooks);
    onMouseMove(ws, 565, 350, hooks);
    onLeftButtonUp(ws, 565, 350, hooks);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 1, 1, 1, 0}));
    EXPECT_EQ(ws.leftSet.previousSelection, flags({0, 1, 1, 1, 0}));
    EXPECT_EQ(devices.statuses.back().rfind("Selected line amount: 3", 0), 0u);

    // Sub mode takes them away again; hidden fibers are never reached.
    ws.subtractMode = 1;
    ws.leftSet.visible[2] = 0;
    ws.brushPath = {{565, 250}, {655, 250}, {655, 350}, {565, 350}};
    lasso2D(ws);
    EXPECT_EQ(ws.leftSet.selected, flags({0, 0, 1, 0, 0}));
}

// Strokes around the window's corner pixels or beyond its edges select
// what they enclose, whichever part of the window lies outside them.
TEST(Lasso, SelectsWhatTheStrokeEnclosesWhereverItRuns) {
    struct Case {
        const char* name;
        std::vector<Point2> path;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"around fibers 1-3 inside the view", {{565, 250}, {655, 250}, {655, 350}, {565, 350}},
         flags({0, 1, 1, 1, 0, 0})},
        {"around fibers 1-3 and the window's top-left corner",
         {{565, 250}, {-10, 250}, {-10, -10}, {655, -10}, {655, 350}, {565, 350}}, flags({0, 1, 1, 1, 0, 0})},
        {"through the top-left pixel (1, 1)", {{565, 250}, {1, 1}, {655, 1}, {655, 350}, {565, 350}},
         flags({0, 1, 1, 1, 0, 0})},
        {"along the window's top and left edges", {{0, 0}, {655, 0}, {655, 350}, {0, 350}},
         flags({1, 1, 1, 1, 0, 0})},
        {"a band across the whole window, beyond both sides", {{-50, 250}, {1100, 250}, {1100, 350}, {-50, 350}},
         flags({1, 1, 1, 1, 1, 0})},
        {"around the window's bottom-right corner", {{635, 250}, {1100, 250}, {1100, 900}, {635, 900}},
         flags({0, 0, 0, 1, 1, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws;
        prepareWorkspace(ws, 6);  // points at x = 550, 580, 610, 640, 670, 700 on row 300 ...
        ws.leftSet.embedding[5] = {0.5f, -0.5f};  // ... but fiber 5 at (850, 450)
        lockIn(ws, SelectionBrush);
        ws.brushPath = c.path;
        lasso2D(ws);
        EXPECT_EQ(ws.leftSet.selected, c.expected);
        EXPECT_EQ(ws.leftSet.previousSelection, c.expected);
    }
}

// Strokes that keep clear of the window's edges: the raster is the
// described one, a fill from pixel (1, 1).
TEST(Lasso, RasterInsideTheWindowIsTheFillFromTheCorner) {
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        Workspace ws;
        prepareWorkspace(ws, 1);
        computeLayout(ws, 240, 240);
        const int corners = 2 + static_cast<int>(unit(rng) * 8.0f);
        for (int k = 0; k < corners; ++k) ws.brushPath.push_back({5 + unit(rng) * 230.0f, 5 + unit(rng) * 230.0f});
        const cv::Mat raster = lassoRaster(ws);
        cv::Mat plain(240, 240, CV_8UC1, cv::Scalar(0));
        const auto point = [](Point2 p) { return cv::Point(static_cast<int>(p.x), static_cast<int>(p.y)); };
        for (int k = 0; k < corners; ++k)
            cv::line(plain, point(ws.brushPath[k]), point(ws.brushPath[(k + 1) % corners]), cv::Scalar(128), 1,
                     cv::LINE_8);
        cv::floodFill(plain, cv::Point(1, 1), cv::Scalar(255), nullptr, cv::Scalar(0), cv::Scalar(0), 4);
        ASSERT_EQ(raster.size(), plain.size());
        EXPECT_EQ(cv::countNonZero(raster != plain), 0);
    }
}

// Random strokes, many leaving the raster, over random points with pan,
// zoom, classes, hidden fibers and an earlier selection: the fast lasso
// selects exactly what a pick at every inside pixel selects.
TEST(Lasso, EqualsThePlainPixelScanOnRandomStrokes) {
    std::mt19937 rng(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int changed = 0;
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        Workspace ws;
        const int n = 60;
        prepareWorkspace(ws, n);
        // A small window keeps the plain scan quick: region 2 is
        // (60, 60, 240, 240), client x 60..240 and y 0..180; the raster is
        // 240 x 240 and strokes reach 40 pixels beyond it.
        computeLayout(ws, 240, 240);
        FiberSet& set = ws.leftSet;
        for (int i = 0; i < n; ++i) {
            set.embedding[static_cast<size_t>(i)] = {unit(rng) * 2.4f - 1.2f, unit(rng) * 2.4f - 1.2f};
            set.labels[static_cast<size_t>(i)] = unit(rng) < 0.5f ? static_cast<int>(unit(rng) * 6.0f) : -1;
            set.visible[static_cast<size_t>(i)] = unit(rng) < 0.9f;
            set.selected[static_cast<size_t>(i)] = unit(rng) < 0.3f;
        }
        set.classCount = 6;
        set.previousSelection = set.selected;
        ws.selectByClass = trial % 3 == 0;
        ws.subtractMode = trial % 4 == 1;
        ws.camera.zoom2D = 0.5f + 2.0f * unit(rng);
        ws.camera.pan2DX = unit(rng) - 0.5f;
        ws.camera.pan2DY = unit(rng) - 0.5f;
        if (trial % 10 == 9) {
            // A pan so far out that float rounding of the cursor reaches
            // pixels: every point is tested against every inside pixel.
            ws.camera.pan2DX = 5.0e4f;
            for (Point2& p : set.embedding) p.x = p.x / ws.camera.zoom2D - 5.0e4f / ws.camera.zoom2D;
        }
        const int corners = 2 + static_cast<int>(unit(rng) * 8.0f);
        ws.brushPath.clear();
        for (int k = 0; k < corners; ++k)
            ws.brushPath.push_back({unit(rng) * 320.0f - 40.0f, unit(rng) * 320.0f - 40.0f});

        Workspace plain = ws;
        const std::vector<uint8_t> before = ws.leftSet.selected;
        test::plainLasso2D(plain);
        lasso2D(ws);
        EXPECT_EQ(ws.leftSet.selected, plain.leftSet.selected);
        EXPECT_EQ(ws.leftSet.previousSelection, plain.leftSet.previousSelection);
        for (int i = 0; i < n; ++i) changed += ws.leftSet.selected[static_cast<size_t>(i)] != before[static_cast<size_t>(i)];
    }
    EXPECT_GT(changed, 100) << "the strokes reach points";
}

// Points right at the radius around inside pixels: the window around each
// point must not cut off a pixel that reaches it.
TEST(Lasso, EqualsThePlainPixelScanForPointsOnTheEdgeOfReach) {
    Workspace ws;
    prepareWorkspace(ws, 200);
    computeLayout(ws, 240, 240);
    const EmbeddingPickFrame frame(ws);
    ws.brushPath = {{195, 20}, {225, 20}, {225, 50}, {195, 50}};
    const float r = std::sqrt(frame.radiusSquared);
    for (int i = 0; i < 200; ++i) {
        // Around the square's corner pixel (196, 21), at distances about r.
        const float angle = static_cast<float>(i) * 0.0314159f;
        const Point2 corner = frame.cursor(196, 21);
        const float reach = r * (0.98f + 0.0002f * static_cast<float>(i % 200));
        ws.leftSet.embedding[static_cast<size_t>(i)] = {corner.x - reach * std::cos(angle),
                                                       corner.y + reach * std::sin(angle)};
    }
    Workspace plain = ws;
    test::plainLasso2D(plain);
    lasso2D(ws);
    EXPECT_EQ(ws.leftSet.selected, plain.leftSet.selected);
    int reached = 0;
    for (uint8_t s : ws.leftSet.selected) reached += s;
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, 200);
}

}  // namespace
}  // namespace vardel

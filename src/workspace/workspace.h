#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/representatives.h"
#include "data/fiber_set.h"
#include "data/volume_data.h"
#include "selection/regions.h"
#include "selection/undo_history.h"
#include "selection/unsaved_work.h"
#include "workspace/viewport.h"

namespace cv {
class Mat;
}

namespace vardel {

using Mat3 = std::array<float, 9>;   // column-major
using Mat4 = std::array<float, 16>;  // column-major

constexpr Mat3 kIdentity3{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr Mat4 kIdentity4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Camera of one 3D viewport and its 2D companion.
struct ViewCamera {
    Vec3 arcStart{};
    Vec3 arcEnd{};
    float arcScaleX = 2.0f, arcScaleY = 2.0f;
    Mat3 lastRotation = kIdentity3;
    Mat3 currentRotation = kIdentity3;
    Mat4 transform = kIdentity4;
    float zoom3D = 1.0f, pan3DX = 0.0f, pan3DY = 0.0f;
    float zoom2D = 1.0f, pan2DX = 0.0f, pan2DY = 0.0f;
};

// Screen regions under the pointer.
enum Region : int {
    RegionNone = 0,
    Region3D = 1,
    Region2D = 2,
    RegionLengthWidget = 3,
    RegionFaWidget = 4,
    RegionCurvatureWidget = 5,
    RegionLeft3D = 6,
    RegionLeft2D = 7,
    RegionRight3D = 8,
    RegionRight2D = 9,
};

enum SelectionMode : int { SelectionNone = 0, SelectionSingle = 1, SelectionBrush = 2 };
enum PointSizeMode : int { PointSizeNone = 0, PointSizeLength = 1, PointSizeFA = 2, PointSizeCurvature = 3 };
enum PresentationMode : int { PresentationLines = 0, PresentationPoints = 1, PresentationStreamTubes = 2 };
enum ColorMode : int { ColorOrientation = 0, ColorClassification = 1 };

// One box of the three-box selection, in the normalised space of the scene.
struct SelectionBox {
    Vec3 centre{};
    float halfSize = 0.0f;
    std::array<float, 3> colour{1.0f, 1.0f, 0.0f};
    std::vector<int> members;
};

// Indices into Workspace::twoViewRects.
enum TwoViewRect : int {
    Rect3D = 0, Rect2D, RectLengthWidget, RectFaWidget, RectCurvatureWidget,
    RectDtiMagnifier, RectMdsMagnifier, TwoViewRectCount
};
// Indices into Workspace::fourViewRects.
enum FourViewRect : int {
    RectLeft3D = 0, RectLeft2D, RectLeftCell1, RectLeftCell2, RectLeftCell3,
    RectRight3D, RectRight2D, RectRightCell1, RectRightCell2, RectRightCell3,
    FourViewRectCount
};

// The whole working state of the program. The two-viewport layout's camera
// is `camera`; its arcStart/arcEnd serve every rotation drag of both
// layouts (one drag exists at a time). The four-viewport layout has its own
// `leftCamera` and `rightCamera`, independent of `camera`.
struct Workspace {
    ViewCamera camera;
    Point2 mousePoint{};
    uint8_t cameraLocked = 0;
    uint8_t selectByClass = 0;
    int dragRegion = RegionNone;
    int selectionMode = SelectionNone;
    std::vector<Point2> brushPath;
    int subtractMode = 0;
    int viewWidth = 0, viewHeight = 0;
    std::array<Viewport, TwoViewRectCount> twoViewRects{};
    Point2 pointer3D{};
    Point2 pointer2D{};
    // Set by the first move over region 2; until then the layout keeps
    // pointer2D at the centre of region 2.
    uint8_t pointer2DMoved = 0;
    float lengthFilterLow = 0.0f, lengthFilterHigh = 1.0f;
    float faFilterLow = 0.0f, faFilterHigh = 1.0f;
    float curvatureFilterLow = 0.0f, curvatureFilterHigh = 1.0f;
    int distanceMethod = 0;
    int embeddingClusterMethod = 0;
    int classification3DMethod = 0;
    std::vector<SelectionBox> selectionBoxes;
    std::vector<int> boxCommonFibers;
    // The region selection of the left set: its regions, the fibers they
    // select (ascending) and the region the ribbon shows.
    std::vector<SelectionRegion> selectionRegions;
    std::vector<int> regionSelectedFibers;
    int chosenRegion = -1;
    FiberSet leftSet;
    uint8_t volumeLoaded = 0;
    VolumeData volume;
    std::array<uint32_t, 3> sliceTextures{};  // XY, XZ, YZ; made with the GL context
    int slicePositionXZ = 0, slicePositionYZ = 0, slicePositionXY = 0;
    // Planes (XY, XZ, YZ) whose texture the next frame rebuilds from the
    // volume: the upload needs the drawing context, which commands lack.
    std::array<uint8_t, 3> sliceUploadPending{};
    uint8_t dtiMagnifier = 1, mdsMagnifier = 1;
    int pointSizeMode = PointSizeNone;
    uint8_t keepCoherent = 0;
    uint8_t fourViewLayout = 0;
    FiberSet rightSet;
    std::array<Viewport, FourViewRectCount> fourViewRects{};
    ViewCamera leftCamera;
    ViewCamera rightCamera;
    uint8_t atlasOverlay = 0;
    int presentationMode = PresentationLines;
    int colorMode = ColorClassification;
    // The last FA statistics chart (8-bit, 3 channels); null until the first
    // one is made, replaced by each new one.
    std::shared_ptr<cv::Mat> faStatisticsImage;
    // Undo and redo of the hand-made state of the left set, and the fiber
    // list (fiber-list stamp and count) that it and the box memberships
    // belong to.
    UndoHistory undoHistory;
    uint64_t leftFiberListStamp = 0;
    int leftFiberListCount = 0;
    // The file the left set was read from (absolute; empty when it came from
    // none) with its size then, the files whose fibers follow its fibers
    // (opened with it or appended), and the hand-made work as it was when
    // the set was read or its result last saved: what tells unsaved work.
    std::string leftSourcePath;
    uint64_t leftSourceSize = 0;
    std::vector<SourceFile> leftFurtherSources;
    HandMadeWork savedWork;
    // When the analyses of the left set run on group representatives, and
    // the grouping they last ran on (null until then; it belongs to the
    // fiber list whose stamp it keeps, so views and gestures check that).
    RepresentativeSettings representativeSettings;
    std::shared_ptr<RepresentativeAnalysis> leftRepresentatives;
};

}  // namespace vardel

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/default_init_allocator.h"
#include "data/fiber.h"
#include "data/illumination_state.h"
#include "data/tractogram.h"

namespace vardel {

struct Point2 {
    float x = 0.0f, y = 0.0f;
};

constexpr int kHistogramBins = 50;

// The bound on a set's class ids: classCount stays below it. A class count
// from this value on cannot come from any clustering of a loadable set, and
// the class arrays sized by it would not fit in memory; a result file
// bringing one is refused, and the commands that add a class stop short of
// it, so that every set can be saved and read back.
inline constexpr int32_t kMaxClassCount = int32_t{1} << 20;

// RGBA per vertex. Its allocation leaves the memory untouched: the draw
// fills it, and until then (or forever, without a window) it costs nothing.
using ColorArray = std::vector<float, DefaultInitAllocator<float>>;

// One loaded data set: its fibers, everything derived from them for drawing
// and filtering, and the slots in which the analyses keep their results.
// Tables over fiber pairs are row-major N x N: entry (i, j) at i * N + j.
struct FiberSet {
    std::array<float, 3> boundsMax{};
    std::array<float, 3> boundsMin{};
    std::vector<Fiber> fibers;

    // 2D embedding, one point per fiber when present (it may be read with
    // another count, which the readers refuse for the left set).
    std::vector<Point2> embedding;

    uint8_t distancesValid = 0;  // closestPointDistances is current: keep it
    std::vector<float> closestPointDistances;
    std::vector<float> profileDistances;
    std::vector<float> faDistances;
    // Absent until first derived; present and empty for a set of 0 fibers.
    std::optional<std::vector<float>> combinedDistances;

    std::vector<int32_t> labels;  // class id per fiber, -1 = none
    int32_t classCount = 0;
    // The names the classes were given, by id; an id without one (beyond
    // the list, or empty) has its default name (selection/class_names.h).
    std::vector<std::string> classNames;

    std::array<float, 3> center{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;

    std::vector<int32_t> linkageTable;  // N x N cluster ids, row r after r merges
    std::vector<Fiber> classCurves;     // classCount + 1 slots once allocated
    std::vector<Point2> classCurveEmbedding;

    std::vector<uint8_t> selected;
    std::vector<uint8_t> previousSelection;
    std::vector<uint8_t> visible;
    std::vector<uint8_t> passesFilter;

    float lengthMin = 0.0f, lengthMax = 0.0f;
    std::vector<float> lengthHistogram = std::vector<float>(kHistogramBins, 0.0f);
    int lengthBinCount = kHistogramBins;
    std::vector<float> lengthBinEdges = std::vector<float>(kHistogramBins + 1, 0.0f);
    float faMin = 0.0f, faMax = 0.0f;
    std::vector<float> faHistogram = std::vector<float>(kHistogramBins, 0.0f);
    int faBinCount = kHistogramBins;
    std::vector<float> faBinEdges = std::vector<float>(kHistogramBins + 1, 0.0f);
    float curvatureMin = 0.0f, curvatureMax = 0.0f;
    std::vector<float> curvatureHistogram = std::vector<float>(kHistogramBins, 0.0f);
    int curvatureBinCount = kHistogramBins;
    std::vector<float> curvatureBinEdges = std::vector<float>(kHistogramBins + 1, 0.0f);

    std::vector<float> embedding3D;  // x, y, z per fiber
    uint8_t embeddingLoaded = 0;

    std::vector<int32_t> abstractIndex;  // original fiber -> abstract line
    uint8_t abstractionAvailable = 0;
    int32_t abstractShown = 0;  // 1: the abstract lines are the current fibers

    // Backups of the two fiber lists of an abstraction; whichever list is not
    // shown lives only here.
    std::vector<Fiber> originalFibers;
    std::vector<Point2> originalEmbedding;
    std::vector<float> originalClosestPointDistances;
    std::vector<float> originalProfileDistances;
    std::vector<float> originalFaDistances;
    std::vector<Fiber> abstractFibers;
    std::vector<Point2> abstractEmbedding;
    std::vector<float> abstractClosestPointDistances;
    std::vector<float> abstractProfileDistances;
    std::vector<float> abstractFaDistances;

    IlluminationState illumination;

    // Flat drawing arrays, rebuilt only when points change.
    std::vector<int32_t> firstVertex;
    std::vector<int32_t> vertexCounts;
    // RGBA per vertex, filled by each draw from client memory. The view's
    // draws keep this, the tangents and the tube rings in GL buffer objects
    // instead (render/fiber_buffers.h); the arrays here serve a context
    // without them.
    ColorArray colorArray;
    std::vector<float> vertexArray;   // xyz per vertex, fiber after fiber
    // Unit tangent per vertex for the lit lines, from vertexArray: built by
    // a line drawing from client memory on first use (buildTangentArray),
    // emptied whenever the vertex arrays are rebuilt, so a set that is never
    // drawn so never pays for it.
    std::vector<float> tangentArray;
    // Stream-tube rings: 8 vertices and 8 offsets (the normals) per vertex of
    // vertexArray, ring of vertex v at 8v .. 8v+7. At 192 bytes a point they
    // are built only when tubes are first drawn from client memory (through
    // buildTubeRings), and emptied whenever the vertex arrays are rebuilt.
    std::vector<Vec3> tubeVertices;
    std::vector<Vec3> tubeNormals;
    // Unique across all sets and renewed by every rebuildVertexArrays, so
    // whatever is drawn or picked from the points (GL buffers, pick
    // candidates) can tell that they were rebuilt.
    uint64_t pointsStamp = 0;
    // Unique across all sets and renewed only where a new fiber list is
    // installed (loading, the abstraction switch): what is kept against the
    // list's fiber indices (box memberships, the undo history) follows it.
    // Commands that merely rebuild the drawing arrays of the same fibers
    // (an atlas transfer) leave it as it is.
    uint64_t fiberListStamp = 0;

    // The tractography file the fibers were read from, without its points
    // (the fibers hold them): its space and named arrays, written back with
    // the fibers while they are still the file's streamlines.
    std::optional<Tractogram> tractogramSource;

    int fiberCount() const { return static_cast<int>(fibers.size()); }
    int embeddingCount() const { return static_cast<int>(embedding.size()); }
    int vertexTotal() const { return static_cast<int>(vertexArray.size() / 3); }

    // Indices of the fibers both visible and passing the range filters (a set
    // whose flags were never sized has hidden and filtered nothing).
    std::vector<int> shownFiberIndices() const;
    // Selection and labels for the current fiber list: nothing selected,
    // everything visible and passing the filters, every label -1.
    void resetFiberFlags();
    // Range and 50-bin histogram of each fiber measure.
    void computeLengthHistogram();
    void computeFaHistogram();
    void computeCurvatureHistogram();
    // center and scale from the bounding box of all points.
    void computeNormalisation();
    // A fresh fiberListStamp: the fibers are a new list.
    void renewFiberListStamp();
    // firstVertex, vertexCounts, vertexArray and the bounds; drops the
    // tangents and tube rings built from the previous points.
    void rebuildVertexArrays();
    // tangentArray from the current vertex arrays (computeLineTangents).
    void buildTangentArray();
    // 4 floats per vertex, contents undefined until a draw fills them.
    void allocateColorArray();
    // Drops every analysis result that is sized for the current fiber list:
    // distance tables, embedding and its 3D companion, linkage table, class
    // curves and abstraction backups; and the tractogram source.
    void discardAnalysisResults();
};

}  // namespace vardel

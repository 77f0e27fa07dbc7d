#pragma once

#include <array>
#include <vector>

namespace vardel {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// One sample's tensor data: eigenvalues as read (largest first), the
// eigenvector frame as a column-major 4x4 matrix, ready for glMultMatrixf,
// and the sample's FA as the file gave it (kept so that fibers written back
// out carry the values they were read with).
struct FiberSample {
    std::array<float, 3> eigenvalues{1.0f, 1.0f, 1.0f};
    std::array<float, 16> frame{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float fa = 0.0f;
};

// One fiber line with its per-point tensor samples and per-fiber summaries.
// `points`, `samples`, `tubeVertices` and `tubeNormals` are replaced wholesale
// by setPoints / setPointsAndSamples / copyFrom, which keep them in step.
struct Fiber {
    std::vector<Vec3> points;
    std::vector<FiberSample> samples;
    int pointCount = 0;
    float length = 0.0f;  // stored polyline length; 0 means not computed
    float meanFA = 0.0f;
    float meanFrameTrace = 0.0f;
    float meanCurvature = 0.0f;
    float meanLinear = 0.0f;
    float meanPlanar = 0.0f;
    float meanSpherical = 0.0f;
    std::vector<float> curvatureProfile;
    int profileSize = 0;
    std::vector<Vec3> tubeVertices;  // 8 ring vertices per point, point-major
    std::vector<Vec3> tubeNormals;   // the 8 ring offsets per point

    // Replaces the points, gives every point a default sample, stores the new
    // polyline length and rebuilds the tube rings.
    void setPoints(const std::vector<Vec3>& newPoints);
    // As setPoints, copying the given samples (same size as the points).
    void setPointsAndSamples(const std::vector<Vec3>& newPoints,
                             const std::vector<FiberSample>& newSamples);
    // Deep copy of points, samples, profile and the seven summary values; the
    // stored length is kept, not recomputed. Tube rings are rebuilt.
    void copyFrom(const Fiber& other);
    // The stored length when it is not 0, else the polyline length of the
    // points (not stored).
    float lineLength() const;
    // Curvature profile (20 entries) and mean curvature; needs `length`.
    void computeCurvature();
};

}  // namespace vardel

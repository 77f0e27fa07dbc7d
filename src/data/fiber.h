#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vardel {

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// One sample's tensor data: eigenvalues as read (largest first), the three
// eigenvector directions as the nine numbers the file holds (d1 d2 d3 is
// the principal direction, then those of the second and third eigenvalue)
// and the sample's FA as the file gave it (kept so that fibers written back
// out carry the values they were read with). 52 bytes: a load keeps one per
// point, so the 4x4 matrix the glyphs need is made where they are drawn.
struct FiberSample {
    std::array<float, 3> eigenvalues{1.0f, 1.0f, 1.0f};
    std::array<float, 9> directions{1, 0, 0, 0, 1, 0, 0, 0, 1};
    float fa = 0.0f;
};

// One fiber line with its per-point tensor samples and per-fiber summaries.
// `points` and `samples` are replaced wholesale by setPoints /
// setPointsAndSamples / copyFrom, which keep them in step. Geometry derived
// from the points for drawing (vertex arrays, tangents, tube rings) lives
// flat in the set, not here.
struct Fiber {
    std::vector<Vec3> points;
    // One sample per point, or none at all when every sample is the default:
    // a tractogram read without tensors would otherwise keep 52 bytes of the
    // same sample for each of its millions of points. Read through sample().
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

    // Replaces the points, gives every point a default sample and stores the
    // new polyline length.
    void setPoints(const std::vector<Vec3>& newPoints);
    // As setPoints, copying the given samples (same size as the points; a
    // shorter list is padded with defaults, and an empty one stays empty:
    // every sample the default).
    void setPointsAndSamples(const std::vector<Vec3>& newPoints,
                             const std::vector<FiberSample>& newSamples);
    // As above, taking over the given arrays instead of copying them (the
    // reader hands over each fiber's arrays as it parses them).
    void setPointsAndSamples(std::vector<Vec3>&& newPoints, std::vector<FiberSample>&& newSamples);
    // The sample of point j (j below pointCount), the default when the
    // fiber keeps no samples.
    FiberSample sample(size_t j) const { return samples.empty() ? FiberSample{} : samples[j]; }
    // Deep copy of points, samples, profile and the seven summary values; the
    // stored length is kept, not recomputed.
    void copyFrom(const Fiber& other);
    // The stored length when it is not 0, else the polyline length of the
    // points (not stored).
    float lineLength() const;
    // Curvature profile (20 entries) and mean curvature; needs `length`.
    void computeCurvature();
};

}  // namespace vardel

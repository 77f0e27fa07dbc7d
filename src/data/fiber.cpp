#include "data/fiber.h"

#include <utility>

#include "data/fiber_measures.h"

namespace vardel {

void Fiber::setPoints(const std::vector<Vec3>& newPoints) {
    points = newPoints;
    samples.assign(points.size(), FiberSample{});
    pointCount = static_cast<int>(points.size());
    length = polylineLength(points);
}

void Fiber::setPointsAndSamples(const std::vector<Vec3>& newPoints,
                                const std::vector<FiberSample>& newSamples) {
    setPointsAndSamples(std::vector<Vec3>(newPoints), std::vector<FiberSample>(newSamples));
}

void Fiber::setPointsAndSamples(std::vector<Vec3>&& newPoints, std::vector<FiberSample>&& newSamples) {
    points = std::move(newPoints);
    samples = std::move(newSamples);
    // Every point needs a sample; a short sample list is padded with
    // defaults, and no list at all stands for defaults throughout.
    if (!samples.empty()) samples.resize(points.size());
    pointCount = static_cast<int>(points.size());
    length = polylineLength(points);
}

void Fiber::copyFrom(const Fiber& other) {
    if (&other == this) return;
    points = other.points;
    samples = other.samples;
    pointCount = static_cast<int>(points.size());
    curvatureProfile = other.curvatureProfile;
    profileSize = other.profileSize;
    length = other.length;
    meanFA = other.meanFA;
    meanFrameTrace = other.meanFrameTrace;
    meanCurvature = other.meanCurvature;
    meanLinear = other.meanLinear;
    meanPlanar = other.meanPlanar;
    meanSpherical = other.meanSpherical;
}

float Fiber::lineLength() const {
    if (length != 0.0f) return length;
    return polylineLength(points);
}

void Fiber::computeCurvature() {
    CurvatureSummary summary = computeCurvatureProfile(points, length);
    curvatureProfile = std::move(summary.profile);
    profileSize = static_cast<int>(curvatureProfile.size());
    meanCurvature = summary.mean;
}

}  // namespace vardel
